#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers into OUT/<fuzzer>/: the input files
of the end-to-end cases and the examples for the compile, feature tables for
the feature-table fuzzer, the catalogs a build wrote for the catalog fuzzer,
registry files for the registry fuzzer, a table of values for the value
fuzzer, and the tables of both kinds again for the check fuzzer. Sections
that are generated (big inputs) are left out.

The inputs of compile_fuzzer and feature_table_fuzzer open with a selector
byte (laid out in fuzz/output_faults.h): which output operation fails, and
which outputs exist before the run. Each of their seeds is written once with
0x00 (no fault, every output replaces a file), once with 0x70 (no fault, every
output is new) and once for each operation made to fail, its call and the
outputs that exist taken from the seed's hash."""

import argparse
import glob
import hashlib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests"))
import run_case  # noqa: E402

MAX_SEED = 64 * 1024
FEATURE_MAGIC = b"MR_FETBL"
FAULTED_FUZZERS = ("compile_fuzzer", "feature_table_fuzzer")

# The selector byte's fields: bits 0-1 the operation (write, flush, rename,
# temporary-file creation), bits 2-3 its call that fails (0: none), bits 4-6
# one per output with no file before the run.
PLAIN_RUN = 0x00
ALL_NEW_RUN = 0x70
FAULT_POINTS = 4
NTH_SHIFT = 2
MISSING_SHIFT = 4
OUTPUTS = 3

# (kind, is_list, text) rows for values_fuzzer: each kind in both forms.
VALUES = [
    (1, 0, "3"), (1, 0, "level + 2 * (3 - 1)"), (1, 1, "1, 2-4, .true."), (1, 0, "(1"),
    (2, 0, "1.5 / weight"), (2, 1, "0.5, 1.0-2.5"), (2, 0, "-.5"),
    (3, 0, "'abc' + cell_name"), (3, 1, "'a', \"b\""), (3, 0, "'unclosed"),
    (4, 0, ".true."), (4, 0, "inches"),
    (5, 0, "(255,0,12)"), (5, 0, "'red'"), (5, 1, "1, 3-7"), (5, 0, "(1,2)"),
    (6, 0, "3"), (6, 0, "'dashed'"), (6, 0, "(1, 0.5, 0.25)"), (6, 0, "(1, -2)"),
    (7, 0, "1:2:3"), (7, 0, "1::3"), (7, 1, "1:2, :2:3"), (7, 0, "(1:2)"),
    (8, 0, "level * 2"), (8, 1, "1, .false."),
    (9, 0, "'name_1'"), (9, 0, "'1bad'"),
    (10, 0, "'A123456789012345678901234567890123'"), (10, 0, "'_x'"),
    (11, 0, "'NO_CELL'"), (11, 0, "'ABCDEFG'"), (11, 0, "'it''s'"),
    (12, 0, "'a name of some length here'"),
    (13, 0, "ci"), (13, 0, "extend"), (14, 0, "mit"), (14, 0, "round"),
    (15, 0, "'short'"), (16, 0, "45.5"), (16, 1, "0-90, 270, 400"), (16, 0, "angle + 1"),
    (0, 0, "1"), (17, 1, "1"),
]


def selectors(data):
    """The selector bytes a seed of a faulted fuzzer is written with."""
    digest = hashlib.sha1(data).digest()
    chosen = [PLAIN_RUN, ALL_NEW_RUN]
    for point in range(FAULT_POINTS):
        nth = 1 + digest[point] % OUTPUTS
        missing = digest[FAULT_POINTS + point] % (1 << OUTPUTS)
        chosen.append(point | nth << NTH_SHIFT | missing << MISSING_SHIFT)
    return chosen


def write(directory, data):
    if not data:
        return
    if os.path.basename(directory) in FAULTED_FUZZERS:
        for selector in selectors(data):
            write_one(directory, bytes([selector]) + data)
    else:
        write_one(directory, data)


def write_one(directory, data):
    if len(data) > MAX_SEED:
        return
    os.makedirs(directory, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def check_seeds(directory, data):
    """Writes the inputs of check_fuzzer for one table: the whole table after
    selector 0x00 (text form without caret, code page 1252) and after 0x06
    (caret, code page 437); a feature table's body without its first line
    also after 0x01, which puts that line back."""
    write_one(directory, bytes([0x00]) + data)
    write_one(directory, bytes([0x06]) + data)
    if data.startswith(FEATURE_MAGIC):
        write_one(directory, bytes([0x01]) + data.split(b"\n", 1)[-1])


def case_files():
    names = {"WORK": "/work", "PRODUCT": "/product", "TMPDIR": "/tmp"}
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "cases", "**", "*.case"),
                                 recursive=True)):
        case = run_case.parse_case(path)
        for name, body, flags in case["files"]:
            if "generate" in flags:
                continue
            yield name, run_case.body_bytes(body, flags, names)


def deep_feature_chain():
    """A chain of features, each one condition deeper than its parent, one
    past the deepest nesting the translator writes: the translation stops
    part-way, and the harness sees a cut-short pen table compiled."""
    with open(os.path.join(ROOT, "translator", "criterion_text.h")) as f:
        deepest = int(re.search(r"kMaxConditionDepth = (\d+);", f.read()).group(1))
    lines = [FEATURE_MAGIC.decode()]
    for depth in range(1, deepest + 2):
        lines += ["name: " + ".".join(["n"] * depth), "def: level .eq. %d" % depth, "sym:"]
    return ("\n".join(lines) + "\n").encode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="a build directory with the catalogs")
    parser.add_argument("out")
    options = parser.parse_args()
    out = options.out

    for name, data in case_files():
        if data.startswith(FEATURE_MAGIC):
            write(os.path.join(out, "feature_table_fuzzer"), data)
            check_seeds(os.path.join(out, "check_fuzzer"), data)
        elif name.endswith(".reg"):
            write(os.path.join(out, "registry_fuzzer"), data)
        elif name.endswith(".msg"):
            write(os.path.join(out, "catalog_fuzzer"), data)
        else:
            write(os.path.join(out, "compile_fuzzer"), data)
            check_seeds(os.path.join(out, "check_fuzzer"), data)
    for path in glob.glob(os.path.join(ROOT, "examples", "*")):
        with open(path, "rb") as f:
            data = f.read()
        write(os.path.join(out, "compile_fuzzer"), data)
        check_seeds(os.path.join(out, "check_fuzzer"), data)
    for path in glob.glob(os.path.join(HERE, "seeds", "feature_table", "*")):
        with open(path, "rb") as f:
            write(os.path.join(out, "feature_table_fuzzer"), f.read())
    write(os.path.join(out, "feature_table_fuzzer"), deep_feature_chain())
    for path in glob.glob(os.path.join(options.build, "**", "ptmsg.msg"), recursive=True):
        with open(path, "rb") as f:
            write(os.path.join(out, "catalog_fuzzer"), f.read())
    with open(os.path.join(ROOT, "tools", "registry.reg.in"), "rb") as f:
        write(os.path.join(out, "registry_fuzzer"),
              f.read().replace(b"@REGISTRY_PATH_NAME@", b"/opt/tabvet"))
    for kind, is_list, text in VALUES:
        write(os.path.join(out, "values_fuzzer"), bytes([kind, is_list]) + text.encode("latin-1"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
