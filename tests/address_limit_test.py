#!/usr/bin/env python3
"""End-to-end checks that tabvet compiles under an address-space limit
(`ulimit -v`): its large blocks reserve what the input needs and take
smaller ranges when the system refuses larger ones.

    address_limit_test.py --tabvet build/bin/tabvet --registry build/tests/registry.reg \\
        --generator bench/gen_tables.py [--sanitized ON] [unittest options]

Each check runs the real program once without a limit and once under it, and
wants status 0 and the same outputs from both. A sanitized build skips them
all (status 77): AddressSanitizer reserves terabytes of shadow memory at
start and cannot start under such a limit.
"""

import os
import resource
import subprocess
import sys
import tempfile
import unittest

import file_checks

OPTIONS = None  # the command line's options, set by main()
KB = 1024
MB = 1024 * KB
SKIP_STATUS = 77  # CTest's SKIP_RETURN_CODE for this test
SMALL_TABLE = b"if (level .eq. 5) then\n    color = 3\n    weight = 2\nendif\n"
OUTPUTS = {"-o": "t.ptc", "-a": "t.asm", "-s": "t.str"}


def run(table, directory, limit=None):
    """Compiles table with -o -a -s in directory, under an address-space limit
    of limit bytes when given. Returns (status, stderr, peak resident bytes,
    {option: output bytes})."""
    os.makedirs(directory)
    source = os.path.join(directory, "t.pt")
    with open(source, "wb") as f:
        f.write(table)
    args = [word for option, name in OUTPUTS.items() for word in (option, os.path.join(directory, name))]
    env = dict(os.environ, TABVET_REGISTRY=OPTIONS.registry, LC_ALL="C")

    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    process = subprocess.Popen([OPTIONS.tabvet] + args + [source], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               preexec_fn=set_limit if limit is not None else None)
    err = process.stderr.read()
    process.stderr.close()
    # wait4 gives this child's own peak; getrusage would give the largest of
    # every child waited for so far.
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    outputs = {}
    for option, name in OUTPUTS.items():
        path = os.path.join(directory, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                outputs[option] = f.read()
    return process.returncode, err.decode("latin-1"), usage.ru_maxrss * KB, outputs


class AddressLimit(unittest.TestCase):
    def compiles_under(self, table, limit_of_peak):
        """Compiles table without a limit, then under limit_of_peak(peak
        resident bytes of that run), and checks both succeed alike."""
        with tempfile.TemporaryDirectory(prefix="tabvet-limit-") as work:
            status, err, peak, expected = run(table, os.path.join(work, "free"))
            self.assertEqual((status, sorted(expected)), (0, sorted(OUTPUTS)), err)
            limit = limit_of_peak(peak)
            status, err, _, outputs = run(table, os.path.join(work, "limited"), limit)
            self.assertEqual(status, 0, "under a limit of %d KB: %s" % (limit // KB, err))
            for option in OUTPUTS:
                self.assertTrue(outputs.get(option) == expected[option],
                                "%s differs under a limit of %d KB" % (option, limit // KB))

    def test_small_table_under_200000_kb(self):
        self.compiles_under(SMALL_TABLE, lambda peak: 200000 * KB)

    def test_32_mb_table_under_twice_its_peak_and_100_mb(self):
        table = file_checks.generated(OPTIONS.generator, "pen", "32M")
        self.compiles_under(table, lambda peak: 2 * peak + 100 * MB)


def main():
    global OPTIONS
    parser = file_checks.native_parser(__doc__)
    parser.add_argument("--sanitized", default="OFF", help="ON for a sanitized build of tabvet")
    OPTIONS, rest = parser.parse_known_args()
    if OPTIONS.sanitized.upper() in ("ON", "1", "TRUE", "YES"):
        print("skipped: AddressSanitizer cannot start under an address-space limit")
        return SKIP_STATUS
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
