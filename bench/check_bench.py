#!/usr/bin/env python3
"""Times tabkit check over a folder of many small pen tables, with one and two
processes, against tabvet run once per file by xargs -P 2.

    bench/check_bench.py [--build DIR | --tabkit PATH --tabvet PATH]
                         [--files 10000] [--size 4K] [--runs 5] [--work DIR]

The generator (bench/gen_tables.py) writes FILES pen tables of about SIZE
bytes each (seeds 1 to FILES, so runs are comparable) into WORK/tables,
unless they are there already. Each round then runs, in turn (the order
rotates every round, so that noise from other work on the machine spreads
over all of them):

    check -j 1   tabkit check -j 1 WORK/tables   (one process checks every file)
    check -j 2   tabkit check -j 2 WORK/tables   (two worker processes)
    xargs -P 2   xargs -0 -n 1 -P 2 tabvet < the list of files
                 (tabvet with no output option only checks a table)

whole processes, their output to /dev/null. The report gives the min, median
and max wall time of each over the rounds, the speed-up of -j 2 over -j 1 and
of -j 2 over xargs (both on medians), and the load average before and after:
figures taken while others compile are noisy.

The build directory is configured (Release) and built when it lacks tabkit
or tabvet; --tabkit and --tabvet name programs to time instead.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(BENCH_DIR)
sys.path.insert(0, BENCH_DIR)
import gen_tables  # noqa: E402
from run_bench import ensure_program, load  # noqa: E402


def generate(folder, files, size):
    """Writes the pen tables unless the folder holds them all; their paths."""
    paths = [os.path.join(folder, "t%05d.pt" % i) for i in range(1, files + 1)]
    if all(os.path.exists(p) for p in paths):
        return paths
    os.makedirs(folder, exist_ok=True)
    for i, path in enumerate(paths, 1):
        gen_tables.write_pen(size, path, None, i)
    return paths


def timed(argv, stdin=None):
    """Wall seconds of argv, which must end with status 0."""
    start = time.perf_counter()
    result = subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise RuntimeError("%s ended with status %d:\n%s" % (" ".join(argv), result.returncode,
                                                            result.stderr[-2000:].decode("latin-1")))
    return elapsed


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(SOURCE_DIR, "build-bench"))
    p.add_argument("--tabkit", help="the tabkit program to time (else the build's)")
    p.add_argument("--tabvet", help="the tabvet program to time (else the build's)")
    p.add_argument("--files", type=int, default=10000)
    p.add_argument("--size", default="4K", help="bytes of each table (K and M suffixes)")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--work", default="/tmp/tabvet-check-bench")
    a = p.parse_args(argv)
    tabkit = a.tabkit or ensure_program(a.build, "tabkit")
    tabvet = a.tabvet or ensure_program(a.build, "tabvet")
    folder = os.path.join(a.work, "tables")
    print("writing %d pen tables of %s bytes into %s" % (a.files, a.size, folder), flush=True)
    paths = generate(folder, a.files, gen_tables.parse_size(a.size))
    sizes = [os.path.getsize(path) for path in paths]
    print("tables: %d, %.1f KB each on average" % (len(paths), statistics.mean(sizes) / 1024))
    listing = os.path.join(a.work, "files.list")
    with open(listing, "wb") as f:
        f.write(b"".join(os.fsencode(path) + b"\0" for path in paths))

    def xargs_run():
        with open(listing, "rb") as f:
            return timed(["xargs", "-0", "-n", "1", "-P", "2", tabvet], stdin=f)

    runs = [
        ("check -j 1", lambda: timed([tabkit, "check", "-j", "1", folder])),
        ("check -j 2", lambda: timed([tabkit, "check", "-j", "2", folder])),
        ("xargs -P 2", xargs_run),
    ]
    times = {name: [] for name, _ in runs}
    print("load average before: %s" % load(), flush=True)
    for round_number in range(a.runs):
        shift = round_number % len(runs)
        for name, run in runs[shift:] + runs[:shift]:
            times[name].append(run())
        print("round %d of %d: %s" % (round_number + 1, a.runs,
                                      ", ".join("%s %.2f s" % (n, times[n][-1]) for n, _ in runs)), flush=True)
    print("load average after: %s" % load())
    print()
    print("%-12s %8s %8s %8s" % ("wall (s)", "min", "median", "max"))
    medians = {}
    for name, _ in runs:
        medians[name] = statistics.median(times[name])
        print("%-12s %8.2f %8.2f %8.2f" % (name, min(times[name]), medians[name], max(times[name])))
    print()
    print("-j 2 over -j 1:   %.2fx faster (target 1.6x)" % (medians["check -j 1"] / medians["check -j 2"]))
    print("-j 2 over xargs:  %.2fx faster (target 1.0x)" % (medians["xargs -P 2"] / medians["check -j 2"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
