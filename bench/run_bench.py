#!/usr/bin/env python3
"""Times tabvet against luac5.4 and cat on generated tables of growing size.

    bench/run_bench.py [--build DIR | --tabvet PATH] [--sizes 1,8,32] [--runs 5]
                       [--work DIR] [--only NAMES] [--peer-tabvet PATH [--peer-name base]]
                       [--callgrind [--callgrind-commands -o,check]]

For each size (in MB of pen-table source) the command generates a pen table,
the Lua program of the same blocks and feature tables of each tree shape
(bench/gen_tables.py), then runs these, round-robin over all commands and
sizes so that noise from other work on the machine spreads over all of them:

    cat            cat of the pen table to /dev/null: the I/O floor
    check          tabvet with no output: read, parse, analyse
    -o / -a / -s   tabvet writing the compiled file / assembly / structure listing
    luac -p        luac5.4 -p on the Lua program (parse and compile, no output)
    ft-SHAPE       tabvet on a feature table: load, translate, compile, no output

and prints, per command and size, the min, median and max wall time and CPU
time (user + system, from the kernel's accounting, in microseconds) of the runs, the throughput on the median wall time (MB/s
of that command's own source), the
peak resident memory of the child (GNU time's %M) and its ratio to the source
size; then the ratio of tabvet -o to luac -p, and the time per byte at each
size relative to the smallest size, both for wall and for CPU time. CPU time
counts only the child's own work, so it is the steadier figure on a busy
machine. The machine's load average before and
after is printed too: figures taken while others compile are noisy.

With --peer-tabvet a second tabvet (an older build, say) is timed in the
same rounds: each tabvet command (check, -o, -a, -s, ft-SHAPE) runs for both
programs one after the other, the peer first in every other round, and shows
up in the tables as NAME:command (the peer's name, "base" by default). A
comparison follows: per command and size, the CPU min/median/max of both, the
ratio of the medians (this tabvet over the peer's; below 1 is faster), and
both peaks of resident memory.

With --callgrind each of the --callgrind-commands (-o by default) runs once
per size and program under valgrind's callgrind, which counts the
instructions executed; the count does not depend on the machine's load, so
it shows small changes that the timings hide. The counts (callgrind's
"totals") and their ratio are printed; the callgrind files stay in the work
directory's callgrind/ directory for callgrind_annotate.

Without these options the report is as it always was.

The build directory is configured (Release) and built when it has no tabvet;
luac5.4 is installed with apt-get when it is missing.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(BENCH_DIR)
MB = 1024 * 1024
FEATURE_SHAPES = ["mixed", "wide", "deep", "strings"]
TIME = "/usr/bin/time"  # GNU time, for the child's peak resident memory


def ensure_program(build, name):
    """bin/NAME of the Release tree build, configured when it is missing and
    brought up to date; its path."""
    program = os.path.join(build, "bin", name)
    if not os.path.exists(program):
        # GCC 12 warns falsely about overlapping copies (-Wrestrict) at -O3 in
        # std::string assignments; keep it a warning in the benchmark build only.
        subprocess.check_call(["cmake", "-S", SOURCE_DIR, "-B", build, "-G", "Ninja",
                               "-DCMAKE_BUILD_TYPE=Release",
                               "-DCMAKE_CXX_FLAGS=-Wno-error=restrict"])
    subprocess.check_call(["ninja", "-C", build, "-j2", "bin/" + name])
    return program


def ensure_luac():
    luac = shutil.which("luac5.4")
    if luac is None:
        print("luac5.4 is missing; installing the Debian package lua5.4", flush=True)
        prefix = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.check_call(prefix + ["apt-get", "install", "-y", "lua5.4"],
                              env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        luac = shutil.which("luac5.4")
    return luac


def generate(work, size_mb, shapes):
    """Writes the inputs for one size unless they exist: the pen table, its Lua
    program and the feature tables of the given shapes; returns their paths."""
    stem = os.path.join(work, "s%d" % size_mb)
    paths = {"pen": stem + ".pt", "lua": stem + ".lua"}
    size = "%dM" % size_mb
    gen = [sys.executable, os.path.join(BENCH_DIR, "gen_tables.py")]
    if not os.path.exists(paths["pen"]) or not os.path.exists(paths["lua"]):
        # The compile comparison's Lua program keeps the shape it always had.
        subprocess.check_call(gen + ["pen", size, paths["pen"], "--lua-compile", paths["lua"]])
    for shape in FEATURE_SHAPES:
        path = "%s-%s.ft" % (stem, shape)
        paths[shape] = path
        if shape in shapes and not os.path.exists(path):
            subprocess.check_call(gen + ["feature", size, path, "--shape", shape])
    return paths


def run_once(argv, stdout_path):
    """Runs argv; returns wall seconds, CPU seconds (user and system) and peak
    resident bytes of the child.

    The peak comes from /usr/bin/time: the rusage of a child forked from this
    Python process would count Python's own pages from before the exec. The
    CPU time comes from the kernel's accounting of that time process, which
    includes the program it ran, in microseconds rather than the 10 ms steps
    GNU time prints; time's own share is about a millisecond."""
    rss_path = stdout_path + ".rss"
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        child = subprocess.Popen([TIME, "-f", "%M", "-o", rss_path] + argv,
                                 stdout=out, stderr=subprocess.STDOUT)
        _, wait_status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(wait_status)
    status = child.returncode
    if status != 0:
        with open(stdout_path, "rb") as f:
            tail = f.read()[-2000:].decode("latin-1")
        raise RuntimeError("%s exited with %d:\n%s" % (" ".join(argv), status, tail))
    with open(rss_path) as f:
        peak_kb = f.read().split()[-1]
    return elapsed, usage.ru_utime + usage.ru_stime, int(peak_kb) * 1024


def commands(tabvet, luac, paths, out):
    """The benchmark's commands as (name, argv, source path)."""
    pen = paths["pen"]
    rows = [
        ("cat", ["cat", pen], pen),
        ("check", [tabvet, pen], pen),
        ("-o", [tabvet, "-o", os.path.join(out, "t.ptc"), pen], pen),
        ("-a", [tabvet, "-a", os.path.join(out, "t.asm"), pen], pen),
        ("-s", [tabvet, "-s", os.path.join(out, "t.str"), pen], pen),
        ("luac -p", [luac, "-p", paths["lua"]], paths["lua"]),
    ]
    for shape in FEATURE_SHAPES:
        rows.append(("ft-" + shape, [tabvet, paths[shape]], paths[shape]))
    return rows


TABVET_COMMANDS = ("check", "-o", "-a", "-s")


def is_tabvet_command(name):
    return name in TABVET_COMMANDS or name.startswith("ft-")


def callgrind_count(argv, out_file, log_file):
    """Runs argv under callgrind; returns the instructions it counted."""
    with open(log_file, "wb") as log:
        status = subprocess.call(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file]
                                 + argv, stdout=log, stderr=subprocess.STDOUT)
    if status != 0:
        with open(log_file, "rb") as f:
            tail = f.read()[-2000:].decode("latin-1")
        raise RuntimeError("callgrind on %s exited with %d:\n%s" % (" ".join(argv), status, tail))
    count = None
    with open(out_file) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                count = int(line.split()[1])
    if count is None:
        raise RuntimeError("no totals in " + out_file)
    return count


def large_pages():
    """The kernel's transparent large page setting (the bracketed word): tabvet
    asks for large pages for its big blocks, which only "madvise" and
    "always" grant."""
    try:
        text = open("/sys/kernel/mm/transparent_hugepage/enabled").read()
    except OSError:
        return "unknown"
    start, end = text.find("["), text.find("]")
    return text[start + 1:end] if 0 <= start < end else text.strip()


def load():
    try:
        return " ".join(open("/proc/loadavg").read().split()[:3])
    except OSError:
        return "?"


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(SOURCE_DIR, "build-bench"))
    p.add_argument("--sizes", default="1,8,32", help="MB of pen-table source, comma-separated")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--work", default=os.path.join(SOURCE_DIR, "build-bench", "bench-inputs"))
    p.add_argument("--only", default="", help="comma-separated command names to run")
    p.add_argument("--tabvet", help="time this tabvet as it is instead of building one")
    p.add_argument("--peer-tabvet", help="time this tabvet too, in the same rounds, and compare")
    p.add_argument("--peer-name", default="base", help="the peer's name in the report")
    p.add_argument("--callgrind", action="store_true",
                   help="count instructions with valgrind's callgrind (and of the peer)")
    p.add_argument("--callgrind-commands", default="-o",
                   help="comma-separated tabvet commands for --callgrind")
    a = p.parse_args(argv)
    if a.peer_tabvet and ":" in a.peer_name:
        p.error("the peer's name may not hold ':'")

    tabvet = a.tabvet or ensure_program(a.build, "tabvet")
    luac = ensure_luac()
    os.makedirs(a.work, exist_ok=True)
    out = os.path.join(a.work, "out")
    os.makedirs(out, exist_ok=True)
    sizes = [int(s) for s in a.sizes.split(",")]
    only = set(filter(None, a.only.split(",")))

    print("load average before: %s; %d runs per command; cpus %d; large pages: %s" %
          (load(), a.runs, os.cpu_count(), large_pages()))
    results = {}  # (name, size) -> (wall times, cpu times, peak, source bytes)
    names = []
    shapes = [x for x in FEATURE_SHAPES if not only or "ft-" + x in only]
    rows = []  # (name, size, argv, source path)
    peer = a.peer_tabvet and os.path.abspath(a.peer_tabvet)
    peer_out = os.path.join(out, a.peer_name)
    if peer:
        os.makedirs(peer_out, exist_ok=True)
    for size in sizes:
        paths = generate(a.work, size, shapes)
        peer_rows = dict((name, argv) for name, argv, _ in
                         commands(peer, luac, paths, peer_out)) if peer else {}
        for name, argv, src in commands(tabvet, luac, paths, out):
            if only and name not in only:
                continue
            named = [(name, argv)]
            if peer and is_tabvet_command(name):
                named.append(("%s:%s" % (a.peer_name, name), peer_rows[name]))
            for row_name, row_argv in named:
                rows.append((row_name, size, row_argv, src))
                if row_name not in names:
                    names.append(row_name)
    # Every round runs every command at every size, so that a slow spell of
    # the machine falls on all sizes alike and the ratios between sizes hold.
    times = {(name, size): [] for name, size, _, _ in rows}
    cpus = {(name, size): [] for name, size, _, _ in rows}
    peaks = {(name, size): 0 for name, size, _, _ in rows}
    for round_number in range(a.runs):
        order = list(rows)
        if round_number % 2:
            # The peer goes first in every other round, so that neither
            # program always runs with the other's pages in the cache.
            for i in range(len(order) - 1):
                if order[i + 1][0].startswith(a.peer_name + ":") and ":" not in order[i][0]:
                    order[i], order[i + 1] = order[i + 1], order[i]
        for name, size, argv, _ in order:
            elapsed, cpu, peak = run_once(argv, os.path.join(out, "stdout.txt"))
            times[(name, size)].append(elapsed)
            cpus[(name, size)].append(cpu)
            peaks[(name, size)] = max(peaks[(name, size)], peak)
    for name, size, _, src in rows:
        key = (name, size)
        results[key] = (times[key], cpus[key], peaks[key], os.path.getsize(src))

    def spread(t):
        return "%8.3f %8.3f %8.3f" % (min(t), statistics.median(t), max(t))

    width = max([10] + [len(name) for name in names])  # the peer's names are longer
    print("\nwall and CPU (user + system) seconds: min, median, max; MB/s on the median wall time")
    print("%-*s %6s %26s %26s %7s %8s %8s" %
          (width, "command", "MB", "wall min/median/max", "cpu min/median/max", "MB/s", "peak MB", "peak/src"))
    for name in names:
        for size in sizes:
            if (name, size) not in results:
                continue
            t, c, peak, src = results[(name, size)]
            print("%-*s %6.1f %26s %26s %7.1f %8.1f %8.2f" %
                  (width, name, src / MB, spread(t), spread(c), src / MB / statistics.median(t),
                   peak / MB, peak / src))

    if "-o" in names and "luac -p" in names:
        print("\ntabvet -o / luac -p on the same blocks (ratios of sorted runs: min, median, max):")
        for size in sizes:
            for label, k in (("wall", 0), ("cpu", 1)):
                to = sorted(results[("-o", size)][k])
                tl = sorted(results[("luac -p", size)][k])
                ratios = [x / y if y > 0 else float("inf") for x, y in zip(to, tl)]
                print("  %3d MB %-4s: %.2f %.2f %.2f" % (size, label, min(ratios),
                                                        statistics.median(ratios), max(ratios)))

    base = sizes[0]
    for label, k in (("wall", 0), ("cpu", 1)):
        print("\n%s time per byte relative to %d MB (median; [min..max] pairs the extremes):" % (label, base))
        for name in names:
            if name == "cat" or (name, base) not in results:
                continue
            r0 = results[(name, base)]
            t0, s0 = r0[k], r0[3]
            per0 = statistics.median(t0) / s0
            cells = []
            for size in sizes[1:]:
                if (name, size) not in results:
                    continue
                r = results[(name, size)]
                t, sz = r[k], r[3]
                if per0 <= 0 or min(t0) <= 0:
                    cells.append("%d MB n/a" % size)
                    continue
                cells.append("%d MB %.2f [%.2f..%.2f]" % (size, statistics.median(t) / sz / per0,
                                                          min(t) / sz / (max(t0) / s0),
                                                          max(t) / sz / (min(t0) / s0)))
            print("  %-*s %s" % (width, name, "  ".join(cells)))
    if peer:
        print("\nthis tabvet against %s, CPU seconds min/median/max; ratio of the medians"
              " (this / %s); peak MB" % (a.peer_name, a.peer_name))
        print("%-10s %6s %26s %26s %7s %8s %8s" % ("command", "MB", "this cpu", a.peer_name + " cpu",
                                                 "ratio", "peak", a.peer_name + " peak"))
        for name in names:
            peer_name = "%s:%s" % (a.peer_name, name)
            for size in sizes:
                if (peer_name, size) not in results:
                    continue
                mine, theirs = results[(name, size)], results[(peer_name, size)]
                ratio = statistics.median(mine[1]) / max(statistics.median(theirs[1]), 1e-9)
                print("%-10s %6.1f %26s %26s %7.3f %8.1f %8.1f" % (
                    name, mine[3] / MB, spread(mine[1]), spread(theirs[1]), ratio,
                    mine[2] / MB, theirs[2] / MB))

    if a.callgrind:
        grind_dir = os.path.join(a.work, "callgrind")
        os.makedirs(grind_dir, exist_ok=True)
        wanted = [x for x in a.callgrind_commands.split(",") if x]
        # Both write to the same paths, so that no count differs by a name.
        programs = [("this", tabvet)] + ([(a.peer_name, peer)] if peer else [])
        print("\ninstructions counted by callgrind (one run each)%s" %
              ("; ratio this / %s" % a.peer_name if peer else ""))
        for size in sizes:
            paths = generate(a.work, size, [x[3:] for x in wanted if x.startswith("ft-")])
            for name in wanted:
                counts = []
                for label, program in programs:
                    argv = dict((n, v) for n, v, _ in commands(program, luac, paths, out))[name]
                    stem = os.path.join(grind_dir, "%s-%s-s%d" % (label, name.lstrip("-"), size))
                    counts.append(callgrind_count(argv, stem + ".out", stem + ".log"))
                cells = "  ".join("%s %15d" % (label, c) for (label, _), c in zip(programs, counts))
                ratio = ("  ratio %.5f (%+d)" % (counts[0] / counts[1], counts[0] - counts[1])
                         if peer else "")
                print("  %-10s %4d MB  %s%s" % (name, size, cells, ratio), flush=True)

    print("\nload average after: %s" % load())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
