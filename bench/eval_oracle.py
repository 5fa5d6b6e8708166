#!/usr/bin/env python3
"""Checks tabkit eval against the Lua chunk of the same blocks, element by
element: the oracle of the evaluation benchmark.

    bench/eval_oracle.py --tabkit PATH [--lua lua5.4] [--cases SIZE:SEED:COUNT[:nostop],...]
                         [--work DIR]

For each case the generator (bench/gen_tables.py) writes a pen table of SIZE
bytes with its seed (with nostop, without its stops, so that every element
runs through every block, as the benchmark's elements seldom do), the Lua chunk that computes what the table computes and
COUNT elements; then `tabkit eval TABLE --elements E.csv --format json` runs
the table and bench/eval_driver.lua runs the chunk on the same CSV file. Each
element's JSON becomes a line of the driver's form (KEY=VALUE words, KEY the
variable's name for its first form and name:type for the others), and the
two lines must be equal: the same properties assigned, with the same values.
Any difference is a fault of the generator's Lua or of tabkit; the first few
are printed with the element's values and the status is 1. Without the Lua
interpreter the status is 77, which ctest reports as skipped.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)
import gen_tables  # noqa: E402

DRIVER = os.path.join(BENCH_DIR, "eval_driver.lua")
FIELD_ORDER = {gen_tables.lua_key(name, type_name): i
               for i, (name, type_name) in enumerate(gen_tables.LUA_FIELDS)}
SHOWN = 5  # differences printed


def value_text(type_name, value):
    """A JSON value in the driver's form."""
    if type_name == "string":
        return "'%s'" % value
    if type_name == "series":
        return "(%s)" % ",".join("%.17g" % v for v in value)
    if type_name == "real":
        return "%.17g" % value
    return str(value)


def json_line(record):
    """One element's JSON object as a line of the driver's form, or a note
    of what the driver cannot show (an error, a property it has no field for)."""
    if "error" in record:
        return "error: %s" % record["error"]["message"]
    words = []
    for entry in record["assigned"]:
        key = gen_tables.lua_key(entry["name"], entry["type"])
        if key not in FIELD_ORDER:
            return "assigns %s, which the chunk has no field for" % key
        words.append((FIELD_ORDER[key], "%s=%s" % (key, value_text(entry["type"], entry["value"]))))
    return " ".join(word for _, word in sorted(words))


def run(argv):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RuntimeError("%s exited with %d:\n%s" % (" ".join(argv), done.returncode,
                                                     done.stderr.decode(errors="replace")[-2000:]))
    return done.stdout.decode()


def check_case(tabkit, lua, work, size, seed, count, stops):
    """Returns the differences (lines of text) for one generated case."""
    stem = os.path.join(work, "oracle-%d-%d%s" % (size, seed, "" if stops else "-nostop"))
    table, chunk, elements = stem + ".pt", stem + ".lua", stem + ".csv"
    gen_tables.write_pen(size, table, chunk, seed, elements_path=elements, count=count,
                         element_seed=seed, stops=stops)
    records = [json.loads(line) for line in run([tabkit, "eval", table, "--elements", elements,
                                                 "--format", "json"]).splitlines()]
    ours = [json_line(r) for r in records]
    theirs = run([lua, DRIVER, chunk, elements]).splitlines()
    with open(elements) as f:
        rows = f.read().splitlines()
    problems = []
    if len(ours) != len(theirs) or len(ours) != count:
        problems.append("%d elements: tabkit printed %d, Lua %d" % (count, len(ours), len(theirs)))
    for i, (mine, other) in enumerate(zip(ours, theirs)):
        if mine != other:
            problems.append("%s element %d (%s; %s):\n  tabkit %s\n  Lua    %s"
                            % (table, i + 1, rows[0], rows[i + 1], mine, other))
    return problems


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--tabkit", required=True)
    p.add_argument("--lua", default="lua5.4")
    p.add_argument("--cases", default="4K:1:400,16K:2:400,64K:3:300,4K:4:300:nostop,"
                   "16K:5:300:nostop,64K:6:200:nostop",
                   help="SIZE:SEED:COUNT[:nostop] of each generated case, comma-separated")
    p.add_argument("--work", help="keep the generated files here")
    a = p.parse_args(argv)
    if shutil.which(a.lua) is None:
        print("%s is missing: the oracle check is skipped" % a.lua)
        return 77
    with tempfile.TemporaryDirectory() as scratch:
        work = a.work or scratch
        os.makedirs(work, exist_ok=True)
        problems, elements = [], 0
        for case in a.cases.split(","):
            size, seed, count, *rest = case.split(":")
            problems += check_case(a.tabkit, a.lua, work, gen_tables.parse_size(size), int(seed),
                                   int(count), rest != ["nostop"])
            elements += int(count)
    for problem in problems[:SHOWN]:
        print(problem)
    if problems:
        print("%d of %d elements differ" % (len(problems), elements))
        return 1
    print("%d elements alike" % elements)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
