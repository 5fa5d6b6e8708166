#!/usr/bin/env python3
"""End-to-end checks of what tabvet does to the files around it, on POSIX:
after any run each output is exactly its old file or exactly the new one, a
failed or refused run creates nothing, and no temporary file stays behind,
whether the run fails at a full disk, a file-size limit, a link, a device or
an interrupt.

The checks run the real program, the way the end-to-end cases do:

    files_test.py --tabvet build/bin/tabvet --registry build/tests/registry.reg \\
        --generator bench/gen_tables.py [unittest options]

Checks that need the superuser (a tmpfs of our own, other owners, device
nodes) are skipped without it; run as root, a tmpfs that cannot be mounted
fails the check rather than skipping it.
"""

import os
import re
import resource
import signal
import stat
import subprocess
import sys
import threading
import time
import unittest

import file_checks
from file_checks import Scratch, matching_files, read, write

OPTIONS = None          # the command line's options, set by main()
NOBODY = 65534          # a user and group that own nothing of ours
TEMP_NAME = re.compile(r"^tv[A-Za-z0-9]{6}\.tmp$")        # a staged output
TRANSLATION_NAME = re.compile(r"^tvk[0-9A-F]+\.tmp$")     # a translated feature table
SMALL_TABLE = b"if (level .eq. 5) then\n    color = 3\n    weight = 2\nendif\n"


def is_root():
    return os.geteuid() == 0


def generated(kind, size, shape=None):
    return file_checks.generated(OPTIONS.generator, kind, size, shape)


def temporary_files(directory):
    """Staged outputs or translations left in directory."""
    return matching_files(directory, TEMP_NAME, TRANSLATION_NAME)


class Run(Scratch):
    """A scratch directory with its own temporary directory, and the program."""

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("MAREN_DEBUG", "MT_TEMPNAM_SLEEPSECS", "TABVET_FILE_TOOLKIT")}
        env.update(TABVET_REGISTRY=OPTIONS.registry, LC_ALL="C", TMPDIR=self.tmp)
        return env

    def start(self, args, preexec_fn=None):
        return subprocess.Popen([OPTIONS.tabvet] + args, cwd=self.work, env=self.environment(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=preexec_fn)

    def tabvet(self, args, preexec_fn=None):
        """Runs tabvet in the scratch directory; returns (status, stderr lines)."""
        process = self.start(args, preexec_fn)
        _, err = process.communicate(timeout=300)
        return process.returncode, err.decode("latin-1").splitlines()

    def reference_outputs(self, table, options=("-o", "-a", "-s")):
        """What a clean run writes for table, by option."""
        reference = os.path.join(self.work, "reference")
        os.mkdir(reference)
        write(os.path.join(reference, "t.pt"), table)
        names = {"-o": "r.ptc", "-a": "r.asm", "-s": "r.str"}
        args = [word for option in options for word in (option, os.path.join(reference, names[option]))]
        status, err = self.tabvet(args + [os.path.join(reference, "t.pt")])
        self.assertEqual(status, 0, err)
        outputs = {option: read(os.path.join(reference, names[option])) for option in options}
        subprocess.run(["rm", "-rf", reference], check=True)
        return outputs

    def assert_clean(self, *directories):
        for directory in directories or (self.work, self.tmp):
            self.assertEqual(temporary_files(directory), [], f"temporary files left in {directory}")


class SameFile(Run):
    """An output that is the input, or two outputs that are one file, are
    refused before anything is compiled: by identity, never by spelling."""

    def test_outputs_that_are_the_input_are_refused(self):
        os.mkdir(self.path("sub"))
        os.symlink("t.pt", self.path("link.pt"))
        write(self.path("t.pt"), SMALL_TABLE)
        os.link(self.path("t.pt"), self.path("hard.pt"))
        cases = [
            (["-o", "t.pt"], "t.pt"),                        # the path meant for -o forgotten
            (["-o", "t.pt", "t.pt"], "t.pt"),
            (["-s", "./t.pt", "t.pt"], "./t.pt"),
            (["-a", "sub/../t.pt", "t.pt"], "sub/../t.pt"),
            (["-o", self.path("t.pt"), "t.pt"], self.path("t.pt")),
            (["-o", "link.pt", "t.pt"], "link.pt"),          # a link to the input
            (["-o", "hard.pt", "t.pt"], "hard.pt"),          # another name of the input
        ]
        for args, shown in cases:
            with self.subTest(args=args):
                status, err = self.tabvet(args)
                self.assertEqual(status, 1)
                self.assertEqual(err, [f'tabvet: the output "{shown}" is the input file; '
                                       'nothing was written.'])
                self.assertEqual(read(self.path("t.pt")), SMALL_TABLE)
                self.assertTrue(os.path.islink(self.path("link.pt")))
        self.assertEqual(sorted(os.listdir(self.work)), ["hard.pt", "link.pt", "sub", "t.pt", "tmp"])

    def test_two_outputs_naming_one_file_are_refused(self):
        write(self.path("t.pt"), SMALL_TABLE)
        os.mkdir(self.path("sub"))
        write(self.path("old.lst"), b"old listing\n")
        cases = [
            (["-s", "new.lst", "-a", "./new.lst"], "new.lst", "./new.lst"),   # neither exists yet
            (["-a", "old.lst", "-o", "sub/../old.lst"], "old.lst", "sub/../old.lst"),
            (["-s", "x.lst", "-o", self.path("x.lst")], "x.lst", self.path("x.lst")),
        ]
        for args, first, second in cases:
            with self.subTest(args=args):
                status, err = self.tabvet(args + ["t.pt"])
                self.assertEqual(status, 1)
                self.assertEqual(err, [f'tabvet: the outputs "{first}" and "{second}" are the same '
                                       'file; nothing was written.'])
        self.assertEqual(read(self.path("old.lst")), b"old listing\n")
        self.assertEqual(sorted(os.listdir(self.work)), ["old.lst", "sub", "t.pt", "tmp"])

    def test_devices_may_take_several_outputs(self):
        # Writing twice to a device loses nothing: it is no refusal.
        write(self.path("t.pt"), SMALL_TABLE)
        status, err = self.tabvet(["-o", "/dev/null", "-a", "/dev/null", "t.pt"])
        self.assertEqual((status, err), (0, ["0DF28009[|]"]))


class FailedWrites(Run):
    """A write that fails part-way (a full disk, a file-size limit) changes no
    output, creates none and leaves no temporary file."""

    def test_full_disk_keeps_every_output(self):
        full = self.mount_tmpfs("full", "256k")
        write(self.path("t.pt"), generated("pen", "1M"))
        write(os.path.join(full, "out.ptc"), b"an older compiled table")
        status, err = self.tabvet(["-o", "full/out.ptc", "-a", "full/out.asm", "-s", "out.str", "t.pt"])
        self.assertEqual(status, 1)
        self.assertEqual(err, ["0DF28044[|]"])
        self.assertEqual(sorted(os.listdir(full)), ["out.ptc"])
        self.assertEqual(read(os.path.join(full, "out.ptc")), b"an older compiled table")
        self.assertFalse(os.path.exists(self.path("out.str")))
        self.assert_clean(self.work, full, self.tmp)

    def test_file_size_limit_fails_the_run_instead_of_killing_it(self):
        write(self.path("t.pt"), generated("pen", "1M"))
        write(self.path("out.asm"), b"an older listing\n")

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (200000, 200000))

        status, err = self.tabvet(["-a", "out.asm", "-o", "out.ptc", "t.pt"], preexec_fn=limit)
        self.assertEqual(status, 1)
        self.assertEqual(err, ["0DF28044[|]"])
        self.assertEqual(read(self.path("out.asm")), b"an older listing\n")
        self.assertFalse(os.path.exists(self.path("out.ptc")))
        self.assert_clean()


class CutShortTranslation(Run):
    """A feature table whose translation cannot be written completely is still
    compiled for its messages, but never writes an output or reports success."""

    def run_limited(self, limit, args):
        def apply():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return self.tabvet(args, preexec_fn=apply)

    def kept_translation(self):
        kept = [name for name in os.listdir(self.tmp) if TRANSLATION_NAME.match(name)]
        self.assertEqual(len(kept), 1, kept)
        return os.path.join(self.tmp, kept[0])

    def test_a_partial_table_that_compiles_is_still_a_failure(self):
        write(self.path("f.ft"), generated("feature", "64K", "mixed"))
        # The file-size limit that cuts the translation short would also stop
        # a regular output; a FIFO is written without one, so any byte the
        # run wrote to it would be read back below.
        os.mkfifo(self.path("out.ptc"))
        pipe = os.open(self.path("out.ptc"), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, pipe)
        args = ["-o", "out.ptc", "f.ft"]
        # A first cut shows the translation's text; the second ends it right
        # after a whole statement, so that what was written compiles cleanly.
        self.run_limited(6000, args)
        partial = self.kept_translation()
        text = read(partial)
        os.remove(partial)
        end = text.rindex(b"endif\n") + len(b"endif\n")
        status, err = self.run_limited(end, args)
        partial = self.kept_translation()
        self.assertEqual(len(read(partial)), end)
        self.assertEqual(status, 1)
        self.assertEqual(err, ["Invalid message ID [0dee803a]",
                               f"Error writing temporary pen table {partial}",
                               "tabvet: the feature table was not translated completely; "
                               "nothing was written."])
        self.assertEqual(os.read(pipe, 65536), b"")
        self.assert_clean(self.work)
        # The same partial table, given as the input, compiles cleanly.
        status, err = self.tabvet(["-o", "part.ptc", partial])
        self.assertEqual((status, err), (0, ["0DF28009[|]"]))

    def test_a_full_temporary_directory_writes_no_output(self):
        self.tmp = self.mount_tmpfs("smalltmp", "64k")
        write(self.path("f.ft"), generated("feature", "256K", "mixed"))
        write(self.path("out.ptc"), b"a good compiled table")
        status, err = self.tabvet(["-o", "out.ptc", "f.ft"])
        self.assertNotEqual(status, 0)
        self.assertIn(f"Error writing temporary pen table {self.kept_translation()}", err)
        self.assertNotIn("0DF28009[|]", err)
        self.assertEqual(read(self.path("out.ptc")), b"a good compiled table")
        self.assert_clean(self.work)


class LinksAndSpecialFiles(Run):
    """Links, hard links, devices, FIFOs, owners and long names."""

    def setUp(self):
        super().setUp()
        write(self.path("t.pt"), SMALL_TABLE)
        self.expected = self.reference_outputs(SMALL_TABLE)

    def test_a_link_has_its_target_replaced(self):
        os.mkdir(self.path("real"))
        write(self.path("real", "out.ptc"), b"old")
        os.symlink("real/out.ptc", self.path("link.ptc"))
        os.symlink("real/new.asm", self.path("dangling.asm"))
        status, err = self.tabvet(["-o", "link.ptc", "-a", "dangling.asm", "t.pt"])
        self.assertEqual((status, err), (0, ["0DF28009[|]"]))
        self.assertTrue(os.path.islink(self.path("link.ptc")))
        self.assertTrue(os.path.islink(self.path("dangling.asm")))
        self.assertEqual(read(self.path("real", "out.ptc")), self.expected["-o"])
        self.assertEqual(read(self.path("real", "new.asm")), self.expected["-a"])
        self.assert_clean(self.work, self.path("real"))

    def test_a_link_planted_in_a_shared_directory_is_refused(self):
        if not is_root():
            self.skipTest("a link of another user needs the superuser to make")
        shared = self.path("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        write(self.path("victim"), b"keep me")
        os.symlink(self.path("victim"), os.path.join(shared, "out.ptc"))
        os.lchown(os.path.join(shared, "out.ptc"), NOBODY, NOBODY)
        status, err = self.tabvet(["-o", "shared/out.ptc", "t.pt"])
        self.assertEqual(status, 1)
        self.assertEqual(err, ['tabvet: the output "shared/out.ptc" is a link that another user '
                               'made in a shared directory; nothing was written.'])
        self.assertEqual(read(self.path("victim")), b"keep me")
        # The same link is followed where the kernel would follow it: in a
        # directory that is not shared, or when it is ours.
        os.lchown(os.path.join(shared, "out.ptc"), 0, 0)
        status, err = self.tabvet(["-o", "shared/out.ptc", "t.pt"])
        self.assertEqual((status, err), (0, ["0DF28009[|]"]))
        self.assertEqual(read(self.path("victim")), self.expected["-o"])

    def test_other_names_of_a_hard_linked_output_keep_the_old_content(self):
        write(self.path("out.ptc"), b"old")
        os.link(self.path("out.ptc"), self.path("other.ptc"))
        status, _ = self.tabvet(["-o", "out.ptc", "t.pt"])
        self.assertEqual(status, 0)
        self.assertEqual(read(self.path("out.ptc")), self.expected["-o"])
        self.assertEqual(read(self.path("other.ptc")), b"old")

    def test_an_existing_output_keeps_its_permissions_and_owner(self):
        write(self.path("out.asm"), b"old")
        os.chmod(self.path("out.asm"), 0o640)
        if is_root():
            os.chown(self.path("out.asm"), NOBODY, NOBODY)
        status, _ = self.tabvet(["-a", "out.asm", "t.pt"])
        self.assertEqual(status, 0)
        info = os.stat(self.path("out.asm"))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o640)
        if is_root():
            self.assertEqual((info.st_uid, info.st_gid), (NOBODY, NOBODY))
        self.assertEqual(read(self.path("out.asm")), self.expected["-a"])

    def test_a_device_is_written_directly_and_stays_a_device(self):
        status, err = self.tabvet(["-o", "/dev/null", "t.pt"])
        self.assertEqual((status, err), (0, ["0DF28009[|]"]))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        self.assert_clean(self.work, "/dev")

    def test_a_fifo_receives_the_output(self):
        os.mkfifo(self.path("pipe"))
        received = []
        reader = threading.Thread(target=lambda: received.append(read(self.path("pipe"))))
        reader.start()
        status, err = self.tabvet(["-s", "pipe", "t.pt"])
        reader.join(timeout=60)
        self.assertEqual((status, err), (0, ["0DF28009[|]"]))
        self.assertEqual(received, [self.expected["-s"]])
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("pipe")).st_mode))

    def test_names_up_to_the_file_system_limit_are_written(self):
        for length in (247, 251, 255):
            with self.subTest(length=length):
                name = ("n" * (length - 4)) + ".ptc"
                write(self.path(name), b"old")
                status, err = self.tabvet(["-o", name, "t.pt"])
                self.assertEqual((status, err), (0, ["0DF28009[|]"]))
                self.assertEqual(read(self.path(name)), self.expected["-o"])
        self.assert_clean()


class PipedInput(Run):
    """The input is read once, to its end, without seeking: a FIFO or a
    process substitution reads like a file, for both kinds of table."""

    FEATURE_TABLE = b"MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolor = 3\n"

    def feed(self, name, data):
        """A FIFO at name that a thread fills with data once a reader opens it."""
        os.mkfifo(self.path(name))
        writer = threading.Thread(target=lambda: write(self.path(name), data))
        writer.start()
        return writer

    def test_tables_are_read_from_a_fifo(self):
        for data in (SMALL_TABLE, self.FEATURE_TABLE):
            with self.subTest(table=data[:8]):
                write(self.path("t.pt"), data)
                status, err = self.tabvet(["-s", "want.str", "t.pt"])
                self.assertEqual((status, err), (0, ["0DF28009[|]"]))
                writer = self.feed("fifo", data)
                status, err = self.tabvet(["-s", "got.str", "fifo"])
                writer.join(timeout=60)
                self.assertEqual((status, err), (0, ["0DF28009[|]"]))
                self.assertEqual(read(self.path("got.str")), read(self.path("want.str")))
                os.remove(self.path("fifo"))
                self.assert_clean()

    def test_a_process_substitution_is_an_input(self):
        write(self.path("t.pt"), SMALL_TABLE)
        command = f'"{OPTIONS.tabvet}" -o out.ptc <(cat t.pt)'
        result = subprocess.run(["bash", "-c", command], cwd=self.work, env=self.environment(),
                                capture_output=True, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, b"0DF28009[|]\n"))
        self.assertEqual(read(self.path("out.ptc")), self.reference_outputs(SMALL_TABLE, ("-o",))["-o"])


class Interrupts(Run):
    """SIGINT, SIGTERM and SIGHUP part-way remove every temporary file, and the
    caller sees a run ended by that signal."""

    def interrupt_when(self, process, directory, pattern, signal_number):
        """Sends signal_number once a file matching pattern with some content
        shows up in directory; fails when the run ends first."""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and process.poll() is None:
            for name in os.listdir(directory):
                if pattern.match(name) and os.path.getsize(os.path.join(directory, name)) > 0:
                    process.send_signal(signal_number)
                    process.communicate(timeout=120)
                    return
            time.sleep(0.001)
        process.communicate(timeout=120)
        self.fail("the run ended before it could be interrupted")

    def test_an_interrupted_compile_leaves_each_output_old_or_new(self):
        table = generated("pen", "4M")
        expected = self.reference_outputs(table)
        write(self.path("t.pt"), table)
        names = {"-o": "out.ptc", "-a": "out.asm", "-s": "out.str"}
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal_number.name):
                for option, name in names.items():
                    write(self.path(name), b"old " + name.encode())
                args = [word for option, name in names.items() for word in (option, name)]
                process = self.start(args + ["t.pt"])
                self.interrupt_when(process, self.work, TEMP_NAME, signal_number)
                self.assertEqual(process.returncode, -signal_number)
                for option, name in names.items():
                    self.assertIn(read(self.path(name)), (b"old " + name.encode(), expected[option]))
                self.assert_clean()

    def test_an_interrupted_translation_is_removed(self):
        write(self.path("f.ft"), generated("feature", "2M", "mixed"))
        process = self.start(["-o", "out.ptc", "f.ft"])
        self.interrupt_when(process, self.tmp, TRANSLATION_NAME, signal.SIGINT)
        self.assertEqual(process.returncode, -signal.SIGINT)
        self.assertFalse(os.path.exists(self.path("out.ptc")))
        self.assert_clean()

    def test_a_hangup_the_caller_ignores_stays_ignored(self):
        # nohup: the run goes on to the end.
        write(self.path("t.pt"), generated("pen", "4M"))

        def ignore_hangup():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        process = self.start(["-o", "out.ptc", "t.pt"], preexec_fn=ignore_hangup)
        self.interrupt_when(process, self.work, TEMP_NAME, signal.SIGHUP)
        self.assertEqual(process.returncode, 0)
        self.assertTrue(os.path.exists(self.path("out.ptc")))
        self.assert_clean()


def main():
    global OPTIONS
    OPTIONS, rest = file_checks.native_parser(__doc__).parse_known_args()
    OPTIONS.tabvet = os.path.abspath(OPTIONS.tabvet)
    OPTIONS.registry = os.path.abspath(OPTIONS.registry)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
