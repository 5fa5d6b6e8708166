#!/usr/bin/env python3
"""Checks that `tabkit dis` reads back what tabvet wrote: for every table,
the code part of `tabkit dis t.ptc` must match `tabvet -o t.ptc -a t.asm`'s
listing line by line.

The tables are every file of the end-to-end cases that tabvet compiles
without a message of any class (pen tables and feature tables alike), and
generated tables of every benchmark shape (the pen table and each feature
shape), small enough to run in seconds.

Only what the binary cannot know is normalised, and nothing else:
- named constants: the listing may name the constant a push_i came from
  ("push_i  2  (mm)"), dis shows the number alone;
- strings as written: the listing shows a string with the escapes of its
  source, dis the bytes the file holds, decoded from the code page, with
  control bytes and backslashes as three-digit octal escapes; the listing's
  text is resolved as the compiler resolves it and shown as dis shows it;
- labels: the listing numbers them as the generator does and places one per
  statement, dis numbers the jump targets in the order of their addresses;
  both are compared by the instruction they stand at (labels at one place
  are one label, a label no jump names is none);
- the end: dis lists the final halt and end marker, the listing leaves them
  out.

    dis_roundtrip.py --tabvet BIN --tabkit BIN --registry FILE --cases DIR

The status is 1 when any table differs (each difference is shown as a diff)
or when no table was compared.
"""

import argparse
import difflib
import hashlib
import os
import re
import subprocess
import sys
import tempfile

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(TOOLS_DIR)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "bench"))
import run_case  # noqa: E402  (parse_case, body_bytes, skip_reason)
import run_bench  # noqa: E402  (FEATURE_SHAPES)

GEN_TABLES = os.path.join(SOURCE_DIR, "bench", "gen_tables.py")
# Variables that change what the programs do; run_case.py drops them too.
DROPPED_ENV = ("MAREN_DEBUG", "MT_TEMPNAM_SLEEPSECS", "TABVET_REGISTRY", "TABVET_FILE_TOOLKIT")
CODE_PAGE = "cp1252"  # what tabkit dis decodes by default
CODE_START = re.compile(r"code at offset \d+, \d+ instructions?$")
LABEL_LINE = re.compile(r"(label\d+):$")
JUMP_LINE = re.compile(r"(\t(?:jz|jmp)\t\t?)(label\d+)$")
CONSTANT_PUSH = re.compile(r"^(\tpush_i\t\t-?\d+)\t\(.*\)$", re.M)
STRING_PUSH = re.compile(r"^(\tpush_s\t\t\d+ \d+\t)\((.*)\)$", re.M)
FINAL_LINES = ["\thalt", "\tend"]
MAX_SHOWN_DIFF = 60  # lines of one table's diff printed


def resolve_escapes(written):
    """The bytes the compiler stores for a string as written: a backslash and
    up to three octal digits is one byte, a backslash before anything else
    stays with that character, and the text ends at the first NUL."""
    out = bytearray()
    i = 0
    while i < len(written):
        if written[i:i + 1] == b"\\" and written[i + 1:i + 2] in b"01234567" and i + 1 < len(written):
            i += 1
            value = digits = 0
            while digits < 3 and i < len(written) and written[i:i + 1] in b"01234567":
                value = value * 8 + written[i] - ord("0")
                i += 1
                digits += 1
            out.append(value)
        elif written[i:i + 1] == b"\\" and i + 1 < len(written):
            out += written[i:i + 2]
            i += 2
        else:
            out.append(written[i])
            i += 1
    return bytes(out).split(b"\0", 1)[0]


def shown_text(data):
    """A string's bytes as dis shows them: decoded from the code page (a
    byte the page leaves undefined is the character of its number), with
    control bytes, DEL and backslashes as three-digit octal escapes."""
    out = []
    for byte in data:
        if byte < 0x20 or byte == 0x7F or byte == 0x5C:
            out.append("\\%03o" % byte)
        else:
            try:
                out.append(bytes([byte]).decode(CODE_PAGE))
            except UnicodeDecodeError:
                out.append(chr(byte))
    return "".join(out)


def normalise_labels(lines):
    """Renames labels by the instruction they stand at: the places jumps
    name, numbered in order, one label line for each, none elsewhere.
    (Tables of a million lines pass through here: the lines are scanned by
    comprehensions, and only label and jump lines are looked at one by one.)"""
    labels = [i for i, line in enumerate(lines) if line.startswith("label") and LABEL_LINE.match(line)]
    jumps = [i for i, line in enumerate(lines) if line.startswith("\tj") and JUMP_LINE.match(line)]
    place = {}  # label name -> the instruction it stands at
    for before, i in enumerate(labels):
        place[lines[i][:-1]] = i - before
    targets = sorted({place.get(JUMP_LINE.match(lines[i]).group(2), -1) for i in jumps})
    number = {target: n for n, target in enumerate(targets)}
    out = list(lines)
    for i in jumps:
        jump = JUMP_LINE.match(lines[i])
        target = place.get(jump.group(2))
        out[i] = jump.group(1) + ("label%d" % number[target] if target is not None else "unplaced-" + jump.group(2))
    placed = set()
    for before, i in enumerate(labels):
        position = i - before
        keep = position in number and position not in placed
        placed.add(position)
        out[i] = "label%d:" % number[position] if keep else None
    return [line for line in out if line is not None]


def normalise_listing(data):
    """The lines of an assembly listing (its bytes), normalised."""
    text = data.decode("latin-1")
    text = CONSTANT_PUSH.sub(r"\1", text)
    text = STRING_PUSH.sub(lambda m: "%s(%s)" % (m.group(1), shown_text(resolve_escapes(m.group(2).encode("latin-1")))),
                           text)
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return normalise_labels(lines)


def normalise_dis(text):
    """The code lines of tabkit dis's output (text), normalised; raises
    ValueError when the code line or the final halt and end marker are
    missing."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    starts = [i for i, line in enumerate(lines) if CODE_START.match(line)]
    if len(starts) != 1:
        raise ValueError("dis printed %d lines that start the code" % len(starts))
    code = lines[starts[0] + 1:]
    if code[-len(FINAL_LINES):] != FINAL_LINES:
        raise ValueError("dis's code does not end with the final halt and end marker")
    return normalise_labels(code[:-len(FINAL_LINES)])


def difference(listing, dis, label):
    """A unified diff of the normalised listing and dis, or None when equal."""
    if listing == dis:
        return None
    diff = list(difflib.unified_diff(listing, dis, "tabvet -a " + label, "tabkit dis " + label, lineterm=""))
    if len(diff) > MAX_SHOWN_DIFF:
        diff = diff[:MAX_SHOWN_DIFF] + ["... (%d more lines)" % (len(diff) - MAX_SHOWN_DIFF)]
    return "\n".join(repr(line)[1:-1] if line[:1] in "+- " else line for line in diff)


class Runner:
    """Runs the two programs in a work directory."""

    def __init__(self, tabvet, tabkit, registry, work):
        self.tabvet, self.tabkit, self.work = tabvet, tabkit, work
        self.env = {k: v for k, v in os.environ.items() if k not in DROPPED_ENV}
        self.env.update({"LC_ALL": "C", "TABVET_REGISTRY": registry, "TMPDIR": work})
        self.seen = set()

    def run(self, argv, cwd):
        return subprocess.run(argv, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300)

    def check(self, directory, name, label):
        """Compiles directory/name and compares; returns "same", "skipped"
        (it does not compile cleanly, or the same bytes were compared
        before) or the text of the difference."""
        with open(os.path.join(directory, name), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        if digest in self.seen:
            return "skipped"
        out = os.path.join(self.work, "out")
        os.makedirs(out, exist_ok=True)
        ptc, asm = os.path.join(out, "t.ptc"), os.path.join(out, "t.asm")
        for path in (ptc, asm):
            if os.path.exists(path):
                os.remove(path)
        compiled = self.run([self.tabvet, "-o", ptc, "-a", asm, name], directory)
        if compiled.returncode != 0 or not os.path.exists(ptc) or not os.path.exists(asm):
            return "skipped"
        self.seen.add(digest)
        dis = self.run([self.tabkit, "dis", ptc], directory)
        if dis.returncode != 0:
            return "tabkit dis %s: status %d\n%s" % (label, dis.returncode, dis.stderr.decode("utf-8", "replace"))
        with open(asm, "rb") as f:
            listing = normalise_listing(f.read())
        try:
            code = normalise_dis(dis.stdout.decode("utf-8"))
        except (ValueError, UnicodeDecodeError) as e:
            return "tabkit dis %s: %s" % (label, e)
        return difference(listing, code, label) or "same"


def case_tables(runner, cases_dir):
    """Checks the files of every end-to-end case; yields (label, result)."""
    paths = sorted(os.path.join(root, name) for root, _, names in os.walk(cases_dir)
                   for name in names if name.endswith(".case"))
    for path in paths:
        case = run_case.parse_case(path)
        if run_case.skip_reason(case, "posix") is not None:
            continue
        with tempfile.TemporaryDirectory(dir=runner.work) as directory:
            names = {"WORK": directory, "PRODUCT": os.path.join(directory, "product"),
                     "TMPDIR": runner.work}
            for name, body, flags in case["files"]:
                target = os.path.join(directory, name)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(run_case.body_bytes(body, flags, names))
            for name, _, _ in case["files"]:
                label = "%s: %s" % (os.path.relpath(path, cases_dir), name)
                yield label, runner.check(directory, name, label)


def generated_tables(runner, size, seeds):
    """Checks generated tables of every benchmark shape; yields (label, result)."""
    directory = os.path.join(runner.work, "generated")
    os.makedirs(directory, exist_ok=True)
    for seed in seeds:
        kinds = [("pen", None, "s%d.pt" % seed)]
        kinds += [("feature", shape, "s%d-%s.ft" % (seed, shape)) for shape in run_bench.FEATURE_SHAPES]
        for kind, shape, name in kinds:
            argv = [sys.executable, GEN_TABLES, kind, size, os.path.join(directory, name), "--seed", str(seed)]
            if shape:
                argv += ["--shape", shape]
            subprocess.run(argv, check=True)
            label = "generated %s" % name
            result = runner.check(directory, name, label)
            # A generated table must compile: a skip would hide a shape.
            yield label, result if result != "skipped" else "%s: does not compile cleanly" % label


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--tabvet", required=True, help="the tabvet program")
    p.add_argument("--tabkit", required=True, help="the tabkit program")
    p.add_argument("--registry", required=True, help="the registry file the programs read")
    p.add_argument("--cases", required=True, help="the folder of end-to-end cases")
    p.add_argument("--size", default="24K", help="size of each generated table (gen_tables.py's SIZE)")
    p.add_argument("--seeds", default="1,2", help="seeds of the generated tables, comma-separated")
    a = p.parse_args(argv)
    tabvet, tabkit, registry = (os.path.abspath(x) for x in (a.tabvet, a.tabkit, a.registry))
    compared, failed = {"cases": 0, "generated": 0}, 0
    with tempfile.TemporaryDirectory() as work:
        runner = Runner(tabvet, tabkit, registry, work)
        seeds = [int(s) for s in a.seeds.split(",") if s]
        for source, results in (("cases", case_tables(runner, a.cases)),
                                ("generated", generated_tables(runner, a.size, seeds))):
            for label, result in results:
                if result == "skipped":
                    continue
                compared[source] += 1
                if result != "same":
                    failed += 1
                    print(result, flush=True)
    total = compared["cases"] + compared["generated"]
    print("%d tables compared (%d from the cases, %d generated), %d differ"
          % (total, compared["cases"], compared["generated"], failed))
    return 1 if failed or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
