#!/usr/bin/env python3
"""Writes realistic pen tables, feature tables and Lua programs of a given size
for the benchmarks.

    gen_tables.py pen SIZE OUT.pt [--lua OUT.lua] [--lua-compile OUT.lua] [--seed N]
                  [--elements E.csv [--count N] [--element-seed N]]
    gen_tables.py feature SIZE OUT.ft [--shape mixed|wide|deep|strings] [--seed N]

SIZE is a byte count with an optional K or M suffix (1M = 1048576 bytes). The
output is at least SIZE bytes and ends at the first block boundary after it.

A pen table is a run of blocks, each a few hundred bytes of what hand-written
tables hold: nested if / else if / else, switch with single and range labels,
membership tests with ranges, string tests and assignments in all four string
pools (many distinct texts and a few repeated ones), series in both series
pools, working-units literals, named constants and comments. Every so often a
block nests further blocks inside it, a few levels deep.

The Lua chunk (--lua) computes what the table computes, for the oracle check
and the evaluation benchmark (bench/eval_oracle.py, bench/eval_bench.py): it
is called as chunk(e, t) with the element's values in e (keyed by variable
name) and fills t with one field per property the table assigns, keyed as
`tabkit eval --format json` names it: the variable's name for its first
assignable form ("color", "size"), name:type for the others ("color:string",
"color:series"). Working units are positional units by the table's factors
(LUA_SU_PER_MU, LUA_PU_PER_SU: 1:7:3 is 173), a test assigned to font is 0
or 1, and the variables the table both reads and assigns live in locals, so
that a read after an assignment gives the assigned value as in the table.

The compile program (--lua-compile) is the older Lua program of the same
blocks that the compile benchmark (bench/run_bench.py) hands to luac -p: an
if / elseif chain over fields of `e` assigning fields of `t`. It keeps its
shape so that the compile figures stay comparable over time; it does not
compute what the table computes.

--elements writes COUNT elements (a fixed seed of their own, so the table
does not change) as CSV with a column for each variable the table reads:
level, type, class, color, weight, characters, size. Values come from the
ranges the conditions test, half of them the very values (and their
neighbours) that some condition or case label of the table names.

A feature table has global settings, character substitutions, value maps and
feature blocks with criteria, tag definitions and symbology. The shape decides
the tree:
    mixed    a little of everything below, in turn
    wide     every feature a child of one parent
    deep     chains of nested features (each chain 40 levels deep)
    strings  top-level features, each testing and setting distinct strings
Everything is deterministic for a given seed, so runs are comparable.
"""

import argparse
import random
import sys

MAX_NEST = 6           # levels of nested blocks in a pen table (the lexer allows 100 groups)
NEST_EVERY = 7         # one block in this many holds nested blocks
REPEATED_STRINGS = ["main", "minor", "hidden", "dashed", "solid", "label"]
DEEP_CHAIN = 40        # levels of a deep feature chain
VALUE_MAP_EVERY = 50   # one value map per this many features, up to MAX_VALUE_MAPS
MAX_VALUE_MAPS = 200
SUBSTITUTIONS = 20
LUA_SU_PER_MU = 10     # the factors tabkit eval compiles a source table with
LUA_PU_PER_SU = 10
# Each field of the Lua chunk's t as the JSON of tabkit eval names it: the
# variable's name for its first assignable type, else name:type. The order is
# the one the oracle driver prints them in.
LUA_FIELDS = [
    ("color", "int"), ("color", "string"), ("color", "series"),
    ("style", "int"), ("style", "string"), ("style", "series"),
    ("weight", "int"), ("characters", "string"), ("pattern", "string"),
    ("priority", "int"), ("size", "wu"), ("font", "int"), ("ignore_element", "int"),
]
FIRST_FORM = {}
for _name, _type in LUA_FIELDS:
    FIRST_FORM.setdefault(_name, _type)
# The columns of the elements, the variables the table reads, and the type
# each is read as.
ELEMENT_COLUMNS = [("level", "int"), ("type", "int"), ("class", "int"), ("color", "int"),
                   ("weight", "int"), ("characters", "string"), ("size", "wu")]


def parse_size(text):
    factor = 1
    if text[-1] in "kK":
        factor, text = 1024, text[:-1]
    elif text[-1] in "mM":
        factor, text = 1024 * 1024, text[:-1]
    return int(float(text) * factor)


def lua_key(name, type_name):
    """The key of a property of the Lua chunk's t, as tabkit eval's JSON
    names the property (name and type)."""
    return name if FIRST_FORM.get(name) == type_name else "%s:%s" % (name, type_name)


def lua_field(name, type_name):
    key = lua_key(name, type_name)
    return "t." + key if ":" not in key else 't["%s"]' % key


def positional(mu, su=0, pu=0):
    """Working units mu:su:pu as a whole number of positional units."""
    return int(mu * LUA_SU_PER_MU * LUA_PU_PER_SU + su * LUA_PU_PER_SU + pu)


class PenWriter:
    """Writes pen-table blocks with the Lua chunk that computes the same and
    the older Lua program of the compile benchmark, side by side; notes the
    values the conditions test, for the elements."""

    def __init__(self, rng, stops=True):
        self.rng = rng
        self.stops = stops  # False: leave out the stops, so that runs go through every block
        self.pen = []   # pieces of the pen table
        self.lua = []   # pieces of the Lua chunk
        self.old = []   # pieces of the compile benchmark's Lua program
        self.pen_size = 0
        self.serial = 0  # distinct-string counter
        # Values some condition or case label names, by element column.
        self.tested = {name: set() for name, _ in ELEMENT_COLUMNS}

    def emit(self, depth, pen_line, lua_line, old_line=None):
        """Adds a line to each output; old_line defaults to lua_line."""
        pad = "    " * depth
        if pen_line is not None:
            text = pad + pen_line + "\n"
            self.pen.append(text)
            self.pen_size += len(text)
        if lua_line is not None:
            self.lua.append(pad + lua_line + "\n")
        old_line = lua_line if old_line is None else old_line
        if old_line is not None:
            self.old.append(pad + old_line + "\n")

    def distinct(self, stem):
        self.serial += 1
        return "%s_%d" % (stem, self.serial)

    def text(self, stem):
        # One string in three repeats; the rest are new.
        if self.rng.random() < 0.33:
            return self.rng.choice(REPEATED_STRINGS)
        return self.distinct(stem)

    def assign(self, depth, pen, name, type_name, value, old, local=None):
        """One assignment: the pen statement, the chunk's field (and the
        local the chunk reads the variable from) and the older program's."""
        line = "%s = %s" % (lua_field(name, type_name), value)
        if local:
            line += "; %s = %s" % (local, value)
        self.emit(depth, pen, line, old)

    def assignments(self, depth, n):
        r = self.rng
        for _ in range(n):
            pick = r.randrange(10)
            if pick == 0:
                v = r.randrange(256)
                self.assign(depth, "color = %d" % v, "color", "int", v, "t.color = %d" % v, "color")
            elif pick == 1:
                v = r.randrange(32)
                self.assign(depth, "weight = %d" % v, "weight", "int", v, "t.weight = %d" % v, "weight")
            elif pick == 2:
                s = self.text("label")
                self.assign(depth, "characters = '%s'" % s, "characters", "string", "'%s'" % s,
                            "t.characters = '%s'" % s, "characters")
            elif pick == 3:
                s = self.text("dash")
                self.assign(depth, "style = \"%s\"" % s, "style", "string", "\"%s\"" % s,
                            "t.style = \"%s\"" % s)
            elif pick == 4:
                s = self.text("hatch")
                self.assign(depth, "pattern = '%s'" % s, "pattern", "string", "'%s'" % s,
                            "t.pattern = '%s'" % s)
            elif pick == 5:
                a, b, c = r.randrange(256), r.randrange(256), r.randrange(256)
                self.assign(depth, "color = (%d, %d, %d)" % (a, b, c), "color", "series",
                            "{%d, %d, %d}" % (a, b, c), "t.color = {%d, %d, %d}" % (a, b, c))
            elif pick == 6:
                vals = ["%d.%d" % (r.randrange(10), r.randrange(10)) for _ in range(4)]
                self.assign(depth, "style = (%s)" % ", ".join(vals), "style", "series",
                            "{%s}" % ", ".join(vals), "t.style = {%s}" % ", ".join(vals))
            elif pick == 7:
                v = r.randrange(-1000, 1000)
                self.assign(depth, "priority = %d" % v, "priority", "int", v, "t.priority = %d" % v)
            elif pick == 8:
                mu, su = r.randrange(1, 10), r.randrange(10)
                self.assign(depth, "size = %d:%d" % (mu, su), "size", "wu", positional(mu, su),
                            "t.size = %d" % (mu * 1000 + su * 10), "size")
            else:
                # A string test assigned to font puts its text in pool 1.
                s = self.text("font")
                self.tested["characters"].add(s)
                self.assign(depth, "font = characters .eq. '%s'" % s, "font", "int",
                            "characters == '%s' and 1 or 0" % s,
                            "t.font = (e.characters == '%s')" % s)

    def condition(self):
        """Returns a pen condition, the chunk's and the older program's."""
        r = self.rng
        pick = r.randrange(6)
        tested = self.tested
        if pick == 0:
            v = r.randrange(1, 129)
            tested["level"].add(v)
            return "level .eq. %d" % v, "level == %d" % v, "e.level == %d" % v
        if pick == 1:
            lo = r.randrange(1, 20)
            hi = lo + r.randrange(1, 10)
            one, two = r.randrange(1, 64), r.randrange(1, 64)
            tested["type"].update((lo - 1, lo, hi, hi + 1, one, two))
            return ("type .in. %d-%d, %d, %d" % (lo, hi, one, two),
                    "(type_ >= %d and type_ <= %d) or type_ == %d or type_ == %d" % (lo, hi, one, two),
                    "(e.type >= %d and e.type <= %d) or e.type == %d or e.type == %d"
                    % (lo, hi, one, two))
        if pick == 2:
            s = self.text("cell")
            tested["characters"].add(s)
            return ("characters .eq. '%s'" % s, "characters == '%s'" % s, "e.characters == '%s'" % s)
        if pick == 3:
            mu, su, pu = r.randrange(1, 5), r.randrange(10), r.randrange(10)
            v = positional(mu, su, pu)
            tested["size"].update((v, v + 1))
            return ("size .gt. %d:%d:%d" % (mu, su, pu), "size > %d" % v,
                    "e.size > %d" % (mu * 1000 + su * 10 + pu))
        if pick == 4:
            # .not. binds tighter than .ne.: (.not. level) .ne. b.
            a, b = r.randrange(0, 7), r.randrange(1, 129)
            tested["class"].add(a)
            tested["level"].add(b)
            return ("class .eq. %d .and. .not. level .ne. %d" % (a, b),
                    "class == %d and (level == 0 and 1 or 0) ~= %d" % (a, b),
                    "e.class == %d and not e.level ~= %d" % (a, b))
        v = r.randrange(0, 32)
        tested["weight"].update((v - 1, v))
        tested["color"].update((v * 2 - 1, v * 2))
        return ("weight + 1 .ge. %d .or. color .lt. %d" % (v, v * 2),
                "weight + 1 >= %d or color < %d" % (v, v * 2),
                "e.weight + 1 >= %d or e.color < %d" % (v, v * 2))

    def switch(self, depth):
        r = self.rng
        self.emit(depth, "switch (color)", None)
        first = True
        for _ in range(r.randrange(2, 5)):
            if r.random() < 0.5:
                lo = r.randrange(0, 200)
                hi = lo + r.randrange(1, 20)
                self.tested["color"].update((lo - 1, lo, hi, hi + 1))
                pen = "case %d-%d ?" % (lo, hi)
                lua = "color >= %d and color <= %d" % (lo, hi)
                old = "e.color >= %d and e.color <= %d" % (lo, hi)
            else:
                v = r.randrange(0, 256)
                self.tested["color"].add(v)
                pen, lua, old = "case %d ?" % v, "color == %d" % v, "e.color == %d" % v
            keyword = "if " if first else "elseif "
            self.emit(depth, pen, keyword + lua + " then", keyword + old + " then")
            first = False
            self.assignments(depth + 1, r.randrange(1, 3))
        self.emit(depth, "default ?", "else")
        self.emit(depth + 1, "ignore_element = .true.", "%s = 1" % lua_field("ignore_element", "int"),
                  "t.ignore_element = true")
        self.emit(depth, "endswitch", "end")

    def block(self, depth):
        r = self.rng
        self.emit(depth, "! group %d" % self.serial, "-- group %d" % self.serial)
        cond, lua, old = self.condition()
        self.emit(depth, "if (%s) then" % cond, "if %s then" % lua, "if %s then" % old)
        self.assignments(depth + 1, r.randrange(1, 4))
        if depth < MAX_NEST and r.randrange(NEST_EVERY) == 0:
            for _ in range(r.randrange(1, 3)):
                self.block(depth + 1)
        if r.random() < 0.4:
            self.switch(depth + 1)
        for _ in range(r.randrange(0, 4)):
            cond, lua, old = self.condition()
            self.emit(depth, "else if (%s) then" % cond, "elseif %s then" % lua, "elseif %s then" % old)
            self.assignments(depth + 1, r.randrange(1, 3))
        if r.random() < 0.5:
            self.emit(depth, "else", "else")
            self.assignments(depth + 1, 1)
            if r.random() < 0.3 and self.stops:
                self.emit(depth + 1, "stop", "return t")
        self.emit(depth, "endif", "end")


# The chunk's locals: the variables the table reads, from the element, and
# updated where the table assigns them.
LUA_PROLOGUE = """-- Generated chunk for the benchmarks: computes what the pen table of the
-- same blocks computes, called as chunk(e, t).
local e, t = ...
local level, type_, class, color = e.level, e.type, e.class, e.color
local weight, characters, size = e.weight, e.characters, e.size"""


def draw_elements(w, count, seed):
    """count elements as rows of values, one per ELEMENT_COLUMNS entry."""
    r = random.Random(seed)
    spans = {"level": (1, 128), "type": (0, 64), "class": (0, 6), "color": (0, 255),
             "weight": (0, 31), "size": (0, positional(5))}
    tested = {name: sorted(v for v in values if name == "characters" or
                           spans[name][0] <= v <= spans[name][1])
              for name, values in w.tested.items()}
    strings = tested["characters"] + REPEATED_STRINGS
    rows = []
    for _ in range(count):
        row = []
        for name, _ in ELEMENT_COLUMNS:
            if name == "characters":
                row.append(r.choice(strings) if r.random() < 0.9 else "other")
                continue
            if tested[name] and r.random() < 0.5:
                v = r.choice(tested[name])
            else:
                v = r.randint(*spans[name])
            if name == "size":
                # Working units as an element gives them: master:sub:positional.
                unit = LUA_PU_PER_SU * LUA_SU_PER_MU
                row.append("%d:%d:%d" % (v // unit, v % unit // LUA_PU_PER_SU, v % LUA_PU_PER_SU))
            else:
                row.append(str(v))
        rows.append(row)
    return rows


def write_pen(size, pen_path, lua_path, seed, compile_path=None, elements_path=None, count=0,
              element_seed=1, stops=True):
    w = PenWriter(random.Random(seed), stops)
    w.emit(0, "! Generated pen table for the benchmarks.", LUA_PROLOGUE,
           "-- Generated program for the benchmarks.\nlocal e, t = ...")
    while w.pen_size < size:
        w.block(0)
    w.emit(0, None, "return t")
    with open(pen_path, "w") as f:
        f.write("".join(w.pen))
    if lua_path:
        with open(lua_path, "w") as f:
            f.write("".join(w.lua))
    if compile_path:
        with open(compile_path, "w") as f:
            f.write("".join(w.old))
    if elements_path:
        with open(elements_path, "w") as f:
            f.write(",".join(name for name, _ in ELEMENT_COLUMNS) + "\n")
            for row in draw_elements(w, count, element_seed):
                f.write(",".join(row) + "\n")


class FeatureWriter:
    def __init__(self, rng):
        self.rng = rng
        self.out = []
        self.size = 0
        self.serial = 0

    def line(self, text):
        self.out.append(text + "\n")
        self.size += len(text) + 1

    def distinct(self, stem):
        self.serial += 1
        return "%s_%d" % (stem, self.serial)

    def criteria(self, strings):
        r = self.rng
        if strings:
            self.line("character .eq. '%s'" % self.distinct("txt"))
            return
        pick = r.randrange(4)
        if pick == 0:
            self.line("level .eq. %d" % r.randrange(1, 64))
        elif pick == 1:
            lo = r.randrange(0, 200)
            self.line("color .in. %d-%d, %d" % (lo, lo + r.randrange(1, 20), r.randrange(256)))
        elif pick == 2:
            self.line("weight .in. %d-%d" % (r.randrange(0, 10), r.randrange(10, 31)))
        else:
            self.line("type .eq. %s" % r.choice(["line", "shape", "text", "arc", "cell"]))
        if r.random() < 0.3:
            self.line("class .in. 0-%d" % r.randrange(1, 6))

    def symbology(self, strings):
        r = self.rng
        self.line("sym:")
        self.line("color = %d" % r.randrange(256))
        self.line("weight = %d" % r.randrange(32))
        if strings:
            self.line("characters = '%s'" % self.distinct("txt"))
        elif r.random() < 0.5:
            self.line("priority = %d" % r.randrange(-1000, 1000))
        if r.random() < 0.2:
            self.line("ignore = .false.")

    def feature(self, name, strings=False):
        self.line("name: %s" % name)
        if self.rng.random() < 0.1:
            self.line("defasg:")
            self.line("tag_name = 't%d'" % self.rng.randrange(100))
        self.line("def:")
        self.criteria(strings)
        self.symbology(strings)

    def header(self, value_maps):
        self.line("MR_FETBL")
        self.line("! Generated feature table for the benchmarks.")
        self.line("global:")
        self.line("units = inches")
        self.line("weight_base = 0.25")
        for i in range(SUBSTITUTIONS):
            self.line("csub: 'a%d'" % i)
            self.line("'b%d'" % i)
        for i in range(value_maps):
            self.line("valmap: widths_%d" % i)
            self.line("color")
            self.line("weight")
            for j in range(3):
                self.line("color .eq. %d" % (j + i % 100))
                self.line("weight = %d" % (j % 32))
            self.line("color .in. 200-210")
            self.line("weight = 1")


def write_feature(size, path, shape, seed):
    w = FeatureWriter(random.Random(seed))
    # About 100 bytes a feature: one value map per VALUE_MAP_EVERY features.
    w.header(min(MAX_VALUE_MAPS, size // (100 * VALUE_MAP_EVERY)) if shape == "mixed" else 1)
    n = 0
    if shape == "wide":
        w.feature("root")
        while w.size < size:
            n += 1
            w.feature("root.f%d" % n)
    elif shape == "deep":
        while w.size < size:
            n += 1
            name = "c%d" % n
            w.feature(name)
            for _ in range(DEEP_CHAIN - 1):
                name += ".d"
                w.feature(name)
    elif shape == "strings":
        while w.size < size:
            n += 1
            w.feature("s%d" % n, strings=True)
    else:
        while w.size < size:
            n += 1
            top = "m%d" % n
            w.feature(top)
            for k in range(w.rng.randrange(1, 20)):
                w.feature("%s.k%d" % (top, k))
            if n % 10 == 0:
                name = top + ".k0"
                for _ in range(8):
                    name += ".x"
                    w.feature(name, strings=True)
    with open(path, "w") as f:
        f.write("".join(w.out))


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("kind", choices=["pen", "feature"])
    p.add_argument("size")
    p.add_argument("out")
    p.add_argument("--lua", help="also write the Lua chunk that computes what the table computes")
    p.add_argument("--lua-compile", help="also write the compile benchmark's Lua program of the same blocks")
    p.add_argument("--elements", help="also write elements for the table as CSV")
    p.add_argument("--count", type=int, default=20000, help="elements to write (20000)")
    p.add_argument("--element-seed", type=int, default=1)
    p.add_argument("--shape", default="mixed", choices=["mixed", "wide", "deep", "strings"])
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args(argv)
    size = parse_size(a.size)
    if a.kind == "pen":
        write_pen(size, a.out, a.lua, a.seed, a.lua_compile, a.elements, a.count, a.element_seed)
    else:
        write_feature(size, a.out, a.shape, a.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
