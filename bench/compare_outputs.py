#!/usr/bin/env python3
"""Runs two tabvet programs on the same inputs and checks that they behave
byte for byte alike: every file they leave, their standard output and error,
and their exit status.

    bench/compare_outputs.py OLD_TABVET NEW_TABVET [--sizes 1,8] [--work DIR]
                             [--inputs PATH ...] [--registry FILE --product DIR]

The inputs are:
- for each size (MB of pen-table source), the benchmark's generated pen table
  and a feature table of every shape (bench/gen_tables.py; files already in
  the work directory are reused, so the benchmark and this share them); each
  is run as a plain check and with -o, -a and -s at once;
- with --inputs, end-to-end case files (*.case, as tests/run_case.py reads
  them, with the same environment and input files; a case for Windows only
  is skipped) and other tables (any file named directly, *.pt and *.ft files
  found in a directory), which run as the generated ones do. A directory is
  searched recursively, so --inputs tests/cases runs every case.

Each run happens in a sandbox directory of the same absolute path for both
programs, holding a copy of the input under the same relative name and an
empty tmp/ that TMPDIR names, because listings and messages name the input,
output and temporary paths. After a run the sandbox is renamed to old/ or
new/ and the two trees are compared file by file. Temporary files that stay
behind, and the temporary names a program prints, are random: in each run's
file names and printed text they become tv#1.tmp, tv#2.tmp, ... in the order
they appear (printed text first). File contents are compared unchanged.

Every run names the same registry file, so both programs read one product
directory and the comparison is of the programs alone: --registry and
--product, by default the test ones in the build tree of OLD_TABVET (its
"catalogs" target writes them; <build>/bin/tabvet is the program).

One line is printed per case; the status is 1 when any case differs, and the
first difference of each is named with its byte offset.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(BENCH_DIR)
sys.path.insert(0, BENCH_DIR)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests"))
import run_bench  # noqa: E402  (generate, FEATURE_SHAPES)
import run_case   # noqa: E402  (parse_case, body_bytes, fill)

# Variables that change what tabvet does; run_case.py drops them too.
DROPPED_ENV = ("MAREN_DEBUG", "MT_TEMPNAM_SLEEPSECS", "TABVET_REGISTRY", "TABVET_FILE_TOOLKIT")
# The names of temporary files: the translated pen table (prefix, a hex number)
# and an output written beside its final name (six random letters).
TEMP_NAME = re.compile(rb"tvk[0-9A-F]{1,4}\.tmp|tv[0-9A-Za-z]{6}\.tmp")
TABLE_ARGS = [[], ["-o", "out.ptc", "-a", "out.asm", "-s", "out.str"]]


def table_cases(path):
    """Cases for one table: a check and a run with every output, as
    (label, {name: bytes or source path}, args, extra env, registry?)."""
    name = os.path.basename(path)
    label = os.path.relpath(path)
    return [("%s %s" % (label, " ".join(args) or "check"), {name: path}, args + [name], {}, True)
            for args in TABLE_ARGS]


def e2e_case(path, sandbox, product):
    """The case from an end-to-end case file, or None for a Windows-only one."""
    case = run_case.parse_case(path)
    if run_case.skip_reason(case, "posix") is not None:
        return None
    names = {"WORK": sandbox, "PRODUCT": product, "TMPDIR": os.path.join(sandbox, "tmp")}
    files = {name: run_case.body_bytes(body, flags, names) for name, body, flags in case["files"]}
    env = {key: run_case.fill(value, names) for key, value in case["env"].items()}
    return (path, files, case["args"], env, case["registry"])


def run(tabvet, sandbox, files, args, extra_env, registry):
    """Runs tabvet in a fresh sandbox; returns its status, stdout and stderr."""
    shutil.rmtree(sandbox, ignore_errors=True)
    os.makedirs(os.path.join(sandbox, "tmp"))
    for name, data in files.items():
        target = os.path.join(sandbox, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if isinstance(data, bytes):
            with open(target, "wb") as f:
                f.write(data)
        else:
            shutil.copyfile(data, target)
    env = {k: v for k, v in os.environ.items() if k not in DROPPED_ENV}
    env["LC_ALL"] = "C"
    env["TMPDIR"] = os.path.join(sandbox, "tmp")
    if registry:
        env["TABVET_REGISTRY"] = registry
    env.update(extra_env)
    try:
        result = subprocess.run([tabvet] + args, cwd=sandbox, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=600)
        return result.returncode, result.stdout, result.stderr
    except subprocess.TimeoutExpired as e:
        return "timeout", e.stdout or b"", e.stderr or b""


def masks_for(streams, paths):
    """Numbered stand-ins for the temporary names that appear in what a run
    printed (in order of appearance) and among the files it left (in order of
    path), as a list of (name, mask)."""
    names = []
    for text in list(streams) + [os.path.basename(p).encode() for p in sorted(paths)]:
        for name in TEMP_NAME.findall(text):
            if name not in names:
                names.append(name)
    return [(name, b"tv#%d.tmp" % (i + 1)) for i, name in enumerate(names)]


def masked(text, masks):
    """text with each temporary name replaced by its stand-in."""
    for name, mask in masks:
        text = text.replace(name, mask)
    return text


def tree(root, masks):
    """The files, links and directories below root by relative path, with
    temporary names masked."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            rel = masked(os.path.relpath(path, root).encode(), masks).decode()
            entries[rel] = path
    return entries


def first_difference(a, b):
    """The offset of the first byte where a and b differ, or None."""
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return None if len(a) == len(b) else min(len(a), len(b))


def file_difference(a, b):
    """The offset of the first differing byte of two files, or None."""
    offset = 0
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            at = first_difference(x, y)
            if at is not None:
                return offset + at
            if not x:
                return None
            offset += len(x)


def kind(path):
    """What path is, for comparing entries that are not both files."""
    if os.path.islink(path):
        return "link to " + os.readlink(path)
    return "directory" if os.path.isdir(path) else "file"


def differences(old, new):
    """What differs between two runs, as texts; each is (status, stdout,
    stderr, tree directory)."""
    (old_status, *old_streams, old_dir), (new_status, *new_streams, new_dir) = old, new
    problems = []
    if old_status != new_status:
        problems.append("exit status %s, was %s" % (new_status, old_status))
    old_paths = [os.path.join(d, f) for d, _, fs in os.walk(old_dir) for f in fs]
    new_paths = [os.path.join(d, f) for d, _, fs in os.walk(new_dir) for f in fs]
    old_masks, new_masks = masks_for(old_streams, old_paths), masks_for(new_streams, new_paths)
    old_files, new_files = tree(old_dir, old_masks), tree(new_dir, new_masks)
    for stream, a, b in zip(("stdout", "stderr"), old_streams, new_streams):
        a, b = masked(a, old_masks), masked(b, new_masks)
        at = first_difference(a, b)
        if at is not None:
            problems.append("%s differs at byte %d (%d bytes, were %d)" % (stream, at, len(b), len(a)))
    for rel in sorted(set(old_files) | set(new_files)):
        if rel not in new_files:
            problems.append("%s is missing" % rel)
        elif rel not in old_files:
            problems.append("%s is new" % rel)
        elif kind(old_files[rel]) != kind(new_files[rel]):
            problems.append("%s is a %s, was a %s" % (rel, kind(new_files[rel]), kind(old_files[rel])))
        elif kind(old_files[rel]) == "file":
            at = file_difference(old_files[rel], new_files[rel])
            if at is not None:
                problems.append("%s differs at byte %d (%d bytes, were %d)" % (
                    rel, at, os.path.getsize(new_files[rel]), os.path.getsize(old_files[rel])))
    return problems


def collect_inputs(paths):
    """Case files and tables named by --inputs, in a stable order."""
    cases, tables = [], []
    for path in paths:
        if os.path.isdir(path):
            for dirpath, dirnames, filenames in os.walk(path):
                dirnames.sort()
                for name in sorted(filenames):
                    full = os.path.join(dirpath, name)
                    if name.endswith(".case"):
                        cases.append(full)
                    elif name.endswith((".pt", ".ft")):
                        tables.append(full)
        elif path.endswith(".case"):
            cases.append(path)
        else:
            tables.append(path)
    return cases, tables


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("old", help="the tabvet program to compare against")
    p.add_argument("new", help="the tabvet program under test")
    p.add_argument("--sizes", default="1,8", help="MB of generated tables, comma-separated; "
                   "empty for none")
    p.add_argument("--work", default=os.path.join(SOURCE_DIR, "build-bench", "bench-inputs"),
                   help="where the generated tables are (shared with run_bench.py)")
    p.add_argument("--inputs", nargs="*", default=[], help="case files, tables or directories")
    p.add_argument("--registry", help="the registry file every run names")
    p.add_argument("--product", help="the product directory that registry names")
    a = p.parse_args(argv)

    old, new = os.path.abspath(a.old), os.path.abspath(a.new)
    build = os.path.dirname(os.path.dirname(old))
    registry = os.path.abspath(a.registry or os.path.join(build, "tests", "registry.reg"))
    product = os.path.abspath(a.product or os.path.join(build, "tests", "product"))
    if not os.path.isfile(registry):
        p.error("no registry file %s: build the catalogs target of the old program's tree, "
                "or name one with --registry and --product" % registry)

    work = os.path.abspath(a.work)
    compare_dir = os.path.join(work, "compare")
    sandbox = os.path.join(compare_dir, "run")
    old_dir, new_dir = os.path.join(compare_dir, "old"), os.path.join(compare_dir, "new")
    os.makedirs(compare_dir, exist_ok=True)

    cases = []
    for size in [int(s) for s in a.sizes.split(",") if s]:
        paths = run_bench.generate(work, size, run_bench.FEATURE_SHAPES)
        for key in ["pen"] + run_bench.FEATURE_SHAPES:
            cases += table_cases(paths[key])
    case_files, tables = collect_inputs(a.inputs)
    for path in tables:
        cases += table_cases(path)
    skipped = 0
    for path in case_files:
        case = e2e_case(path, sandbox, product)
        if case is None:
            skipped += 1
        else:
            cases.append(case)

    print("old: %s\nnew: %s\nregistry: %s" % (old, new, registry), flush=True)
    failed = 0
    for label, files, args, env, use_registry in cases:
        runs = []
        for tabvet, keep in ((old, old_dir), (new, new_dir)):
            status, out, err = run(tabvet, sandbox, files, args, env,
                                   registry if use_registry else None)
            shutil.rmtree(keep, ignore_errors=True)
            os.rename(sandbox, keep)
            runs.append((status, out, err, keep))
        problems = differences(*runs)
        print("%-4s %s (status %s)" % ("DIFF" if problems else "same", label, runs[0][0]), flush=True)
        for problem in problems:
            print("       " + problem)
        failed += bool(problems)
    print("%d cases, %d differ%s" % (len(cases), failed,
                                     ", %d Windows-only cases skipped" % skipped if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
