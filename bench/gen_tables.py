#!/usr/bin/env python3
"""Writes realistic pen tables, feature tables and Lua programs of a given size
for the benchmarks.

    gen_tables.py pen SIZE OUT.pt [--lua OUT.lua] [--seed N]
    gen_tables.py feature SIZE OUT.ft [--shape mixed|wide|deep|strings] [--seed N]

SIZE is a byte count with an optional K or M suffix (1M = 1048576 bytes). The
output is at least SIZE bytes and ends at the first block boundary after it.

A pen table is a run of blocks, each a few hundred bytes of what hand-written
tables hold: nested if / else if / else, switch with single and range labels,
membership tests with ranges, string tests and assignments in all four string
pools (many distinct texts and a few repeated ones), series in both series
pools, working-units literals, named constants and comments. Every so often a
block nests further blocks inside it, a few levels deep. The Lua program has
the same blocks in the same order: an if / elseif chain with the same
comparisons, and assignments to fields of a table `t` read from a table `e`.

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


def parse_size(text):
    factor = 1
    if text[-1] in "kK":
        factor, text = 1024, text[:-1]
    elif text[-1] in "mM":
        factor, text = 1024 * 1024, text[:-1]
    return int(float(text) * factor)


class PenWriter:
    """Writes pen-table and Lua blocks side by side."""

    def __init__(self, rng):
        self.rng = rng
        self.pen = []   # pieces of the pen table
        self.lua = []   # pieces of the Lua program
        self.pen_size = 0
        self.serial = 0  # distinct-string counter

    def emit(self, depth, pen_line, lua_line):
        pad = "    " * depth
        if pen_line is not None:
            text = pad + pen_line + "\n"
            self.pen.append(text)
            self.pen_size += len(text)
        if lua_line is not None:
            self.lua.append(pad + lua_line + "\n")

    def distinct(self, stem):
        self.serial += 1
        return "%s_%d" % (stem, self.serial)

    def text(self, stem):
        # One string in three repeats; the rest are new.
        if self.rng.random() < 0.33:
            return self.rng.choice(REPEATED_STRINGS)
        return self.distinct(stem)

    def assignments(self, depth, n):
        r = self.rng
        for _ in range(n):
            pick = r.randrange(10)
            if pick == 0:
                v = r.randrange(256)
                self.emit(depth, "color = %d" % v, "t.color = %d" % v)
            elif pick == 1:
                v = r.randrange(32)
                self.emit(depth, "weight = %d" % v, "t.weight = %d" % v)
            elif pick == 2:
                s = self.text("label")
                self.emit(depth, "characters = '%s'" % s, "t.characters = '%s'" % s)
            elif pick == 3:
                s = self.text("dash")
                self.emit(depth, "style = \"%s\"" % s, "t.style = \"%s\"" % s)
            elif pick == 4:
                s = self.text("hatch")
                self.emit(depth, "pattern = '%s'" % s, "t.pattern = '%s'" % s)
            elif pick == 5:
                a, b, c = r.randrange(256), r.randrange(256), r.randrange(256)
                self.emit(depth, "color = (%d, %d, %d)" % (a, b, c),
                          "t.color = {%d, %d, %d}" % (a, b, c))
            elif pick == 6:
                vals = ["%d.%d" % (r.randrange(10), r.randrange(10)) for _ in range(4)]
                self.emit(depth, "style = (%s)" % ", ".join(vals),
                          "t.style = {%s}" % ", ".join(vals))
            elif pick == 7:
                v = r.randrange(-1000, 1000)
                self.emit(depth, "priority = %d" % v, "t.priority = %d" % v)
            elif pick == 8:
                mu, su = r.randrange(1, 10), r.randrange(10)
                self.emit(depth, "size = %d:%d" % (mu, su),
                          "t.size = %d" % (mu * 1000 + su * 10))
            else:
                # A string test assigned to font puts its text in pool 1.
                s = self.text("font")
                self.emit(depth, "font = characters .eq. '%s'" % s,
                          "t.font = (e.characters == '%s')" % s)

    def condition(self):
        """Returns a pen condition and its Lua equivalent."""
        r = self.rng
        pick = r.randrange(6)
        if pick == 0:
            v = r.randrange(1, 129)
            return "level .eq. %d" % v, "e.level == %d" % v
        if pick == 1:
            lo = r.randrange(1, 20)
            hi = lo + r.randrange(1, 10)
            one, two = r.randrange(1, 64), r.randrange(1, 64)
            return ("type .in. %d-%d, %d, %d" % (lo, hi, one, two),
                    "(e.type >= %d and e.type <= %d) or e.type == %d or e.type == %d"
                    % (lo, hi, one, two))
        if pick == 2:
            s = self.text("cell")
            return ("characters .eq. '%s'" % s, "e.characters == '%s'" % s)
        if pick == 3:
            mu, su, pu = r.randrange(1, 5), r.randrange(10), r.randrange(10)
            return ("size .gt. %d:%d:%d" % (mu, su, pu),
                    "e.size > %d" % (mu * 1000 + su * 10 + pu))
        if pick == 4:
            a, b = r.randrange(0, 7), r.randrange(1, 129)
            return ("class .eq. %d .and. .not. level .ne. %d" % (a, b),
                    "e.class == %d and not e.level ~= %d" % (a, b))
        v = r.randrange(0, 32)
        return ("weight + 1 .ge. %d .or. color .lt. %d" % (v, v * 2),
                "e.weight + 1 >= %d or e.color < %d" % (v, v * 2))

    def switch(self, depth):
        r = self.rng
        self.emit(depth, "switch (color)", None)
        first = True
        for _ in range(r.randrange(2, 5)):
            if r.random() < 0.5:
                lo = r.randrange(0, 200)
                hi = lo + r.randrange(1, 20)
                pen, lua = "case %d-%d ?" % (lo, hi), "e.color >= %d and e.color <= %d" % (lo, hi)
            else:
                v = r.randrange(0, 256)
                pen, lua = "case %d ?" % v, "e.color == %d" % v
            self.emit(depth, pen, ("if " if first else "elseif ") + lua + " then")
            first = False
            self.assignments(depth + 1, r.randrange(1, 3))
        self.emit(depth, "default ?", "else")
        self.emit(depth + 1, "ignore_element = .true.", "t.ignore_element = true")
        self.emit(depth, "endswitch", "end")

    def block(self, depth):
        r = self.rng
        self.emit(depth, "! group %d" % self.serial, "-- group %d" % self.serial)
        cond, lua = self.condition()
        self.emit(depth, "if (%s) then" % cond, "if %s then" % lua)
        self.assignments(depth + 1, r.randrange(1, 4))
        if depth < MAX_NEST and r.randrange(NEST_EVERY) == 0:
            for _ in range(r.randrange(1, 3)):
                self.block(depth + 1)
        if r.random() < 0.4:
            self.switch(depth + 1)
        for _ in range(r.randrange(0, 4)):
            cond, lua = self.condition()
            self.emit(depth, "else if (%s) then" % cond, "elseif %s then" % lua)
            self.assignments(depth + 1, r.randrange(1, 3))
        if r.random() < 0.5:
            self.emit(depth, "else", "else")
            self.assignments(depth + 1, 1)
            if r.random() < 0.3:
                self.emit(depth + 1, "stop", "return t")
        self.emit(depth, "endif", "end")


def write_pen(size, pen_path, lua_path, seed):
    w = PenWriter(random.Random(seed))
    w.emit(0, "! Generated pen table for the benchmarks.",
           "-- Generated program for the benchmarks.\nlocal e, t = ...")
    while w.pen_size < size:
        w.block(0)
    w.emit(0, None, "return t")
    with open(pen_path, "w") as f:
        f.write("".join(w.pen))
    if lua_path:
        with open(lua_path, "w") as f:
            f.write("".join(w.lua))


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
    p.add_argument("--lua", help="also write the Lua program of the same shape")
    p.add_argument("--shape", default="mixed", choices=["mixed", "wide", "deep", "strings"])
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args(argv)
    size = parse_size(a.size)
    if a.kind == "pen":
        write_pen(size, a.out, a.lua, a.seed)
    else:
        write_feature(size, a.out, a.shape, a.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
