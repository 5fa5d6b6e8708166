#!/usr/bin/env python3
"""Times tabkit eval against lua5.4 running the Lua chunk of the same blocks,
per element, side by side in one run.

    bench/eval_bench.py [--build DIR | --tabkit PATH] [--sizes 64K,1M] [--count 20000]
                        [--runs 7] [--work DIR] [--lua lua5.4]

For each size the generator (bench/gen_tables.py) writes a pen table, the Lua
chunk that computes what it computes and COUNT elements (fixed seeds), and an
elements file with the header row alone. Each round then runs, for every size:

    tabkit   tabkit eval TABLE --elements E.csv --format json  (the table's source)
    lua      lua5.4 bench/eval_driver.lua CHUNK.lua E.csv
    and both again on the file of 0 elements: load and compile alone

whole processes, their output to a file, in turn (the order of the two
programs swaps every round). CPU time is user + system from the kernel's
accounting of each child. The time per element of a program is its median
CPU time over the rounds less its median CPU time on 0 elements, divided by
COUNT; min and max take the fastest and slowest run instead of the median.
The report gives both per size, the ratio of tabkit's median to Lua's, and
the load and compile time. At the end the outputs of the last round are
compared element by element (bench/eval_oracle.py's check), so a benchmark
of programs that disagree does not go unnoticed.

The build directory is configured (Release) and built when it has no tabkit.
"""

import argparse
import os
import statistics
import subprocess
import sys

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(BENCH_DIR)
sys.path.insert(0, BENCH_DIR)
import eval_oracle  # noqa: E402
import gen_tables  # noqa: E402
from run_bench import ensure_program, load  # noqa: E402


def generate(work, size_text, count):
    """Writes the inputs of one size unless they exist; returns their paths."""
    stem = os.path.join(work, "eval-%s" % size_text)
    paths = {"table": stem + ".pt", "chunk": stem + ".lua", "elements": "%s-%d.csv" % (stem, count),
             "none": stem + "-0.csv"}
    if not all(os.path.exists(p) for p in paths.values()):
        gen_tables.write_pen(gen_tables.parse_size(size_text), paths["table"], paths["chunk"], 1,
                             elements_path=paths["elements"], count=count, element_seed=1)
        with open(paths["none"], "w") as f:
            f.write(",".join(name for name, _ in gen_tables.ELEMENT_COLUMNS) + "\n")
    return paths


def cpu_of(argv, out_path):
    """Runs argv with its output to out_path; returns the child's CPU seconds."""
    with open(out_path, "wb") as out:
        child = subprocess.Popen(argv, stdout=out, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        err = child.stderr.read()
        child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("%s failed:\n%s" % (" ".join(argv), err.decode(errors="replace")[-2000:]))
    return usage.ru_utime + usage.ru_stime


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(SOURCE_DIR, "build-bench"))
    p.add_argument("--tabkit", help="time this tabkit as it is instead of building one")
    p.add_argument("--lua", default="lua5.4")
    p.add_argument("--sizes", default="64K,1M")
    p.add_argument("--count", type=int, default=20000)
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--work", default=os.path.join(SOURCE_DIR, "build-bench", "eval-inputs"))
    a = p.parse_args(argv)
    tabkit = os.path.abspath(a.tabkit) if a.tabkit else ensure_program(a.build, "tabkit")
    os.makedirs(a.work, exist_ok=True)
    sizes = a.sizes.split(",")
    inputs = {size: generate(a.work, size, a.count) for size in sizes}

    def argv_of(program, size, elements):
        paths = inputs[size]
        if program == "tabkit":
            return [tabkit, "eval", paths["table"], "--elements", paths[elements], "--format", "json"]
        return [a.lua, eval_oracle.DRIVER, paths["chunk"], paths[elements]]

    print("load average before: %s; %d runs; %d elements; tabkit %s" % (load(), a.runs, a.count, tabkit))
    cpu = {}  # (program, size, elements) -> CPU seconds of each run
    programs = ["tabkit", "lua"]
    for round_number in range(a.runs):
        order = programs if round_number % 2 == 0 else programs[::-1]
        for size in sizes:
            for program in order:
                for elements in ("elements", "none"):
                    out = os.path.join(a.work, "%s-%s-%s.out" % (program, size, elements))
                    cpu.setdefault((program, size, elements), []).append(
                        cpu_of(argv_of(program, size, elements), out))

    print("\nper element: CPU (user + system) microseconds, min/median/max over the runs, less the"
          "\nmedian of the same run on 0 elements; load+compile: CPU milliseconds on 0 elements")
    print("%-6s %-7s %26s %26s %7s" % ("size", "program", "per element min/med/max", "load+compile min/med/max",
                                      "ratio"))
    medians = {}
    for size in sizes:
        for program in programs:
            base = statistics.median(cpu[(program, size, "none")])
            per = sorted((t - base) / a.count * 1e6 for t in cpu[(program, size, "elements")])
            medians[program] = statistics.median(per)
            zero = [t * 1e3 for t in cpu[(program, size, "none")]]
            ratio = "" if program == "tabkit" else "%7.2f" % (medians["tabkit"] / max(medians["lua"], 1e-9))
            print("%-6s %-7s %8.2f %8.2f %8.2f %8.1f %8.1f %8.1f %s" % (
                size, program, per[0], medians[program], per[-1], min(zero), statistics.median(zero),
                max(zero), ratio))
    print("(ratio: tabkit's median time per element over Lua's; below 1 tabkit is faster)")

    # The last round's outputs must agree, element by element.
    differ = 0
    for size in sizes:
        with open(os.path.join(a.work, "tabkit-%s-elements.out" % size)) as f:
            ours = [eval_oracle.json_line(eval_oracle.json.loads(line)) for line in f]
        with open(os.path.join(a.work, "lua-%s-elements.out" % size)) as f:
            theirs = f.read().splitlines()
        differ += sum(1 for x, y in zip(ours, theirs) if x != y) + abs(len(ours) - len(theirs))
    print("\noutputs of the last round: %s" % ("alike" if differ == 0 else "%d elements differ" % differ))
    print("load average after: %s" % load())
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
