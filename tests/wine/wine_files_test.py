#!/usr/bin/env python3
"""End-to-end checks of what tabvet.exe does to the files around it, under
Wine: outputs told apart from the input by identity whatever their spelling,
an output another program holds open, a full temporary folder, hidden and
system attributes, CON and NUL, folders past MAX_PATH, Ctrl+Break, and names
outside the ANSI code page.

tools/wine-tests.sh runs it after the end-to-end cases, with the prefix's
registry naming the test product directory (whose catalog prints each
message as its number, "0DF28009[|]") and TEMP and TMP expanding
%TABVET_E2E_TEMP%:

    wine_files_test.py --wine /usr/lib/wine/wine64 --tabvet build-win/bin/tabvet.exe \\
        --helper build-win/wine_helper.exe --generator bench/gen_tables.py \\
        --product build-win-e2e/tests/product [unittest options]

WINEPREFIX must name the prefix. A tmpfs for the full temporary folder needs
the superuser: without it that check is skipped; run as root, a tmpfs that
cannot be mounted fails it.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

# The helpers shared with the native checks lie one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import file_checks  # noqa: E402
from file_checks import Scratch, matching_files, read, write  # noqa: E402

OPTIONS = None          # the command line's options, set by main()
PRODUCT_KEY = r"HKLM\Software\Corvane\MAREN Provider\07.00.00.00"
COMPILED = "0DF28009[|]"  # "The pen table compiled without errors." in the test catalog
TEMP_NAME = re.compile(r"^tv[0-9A-F]{8}\.tmp$", re.IGNORECASE)        # a staged output
TRANSLATION_NAME = re.compile(r"^tvk[0-9A-F]+\.tmp$", re.IGNORECASE)  # a translated feature table
SMALL_TABLE = b"if (level .eq. 5) then\r\n    color = 3\r\n    weight = 2\r\nendif\r\n"
CONTROL_C_EXIT = 0xC000013A
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")  # a terminal's control sequences


def generated(kind, size, shape=None):
    return file_checks.generated(OPTIONS.generator, kind, size, shape)


def winpath(path):
    """A Unix path as a program under Wine names it: drive Z: is the root."""
    return "Z:" + path.replace("/", "\\")


def temporary_files(directory):
    """Staged outputs or translations left in directory."""
    return matching_files(directory, TEMP_NAME, TRANSLATION_NAME)


def wine(*args, **kwargs):
    """Runs a Windows program; returns the completed process. Its output goes
    to files rather than pipes: a program that Wine starts on the side (the
    desktop, the RPC service) inherits them and may outlive the run by many
    seconds, and a pipe would wait for it."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run([OPTIONS.wine] + list(args), stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err, timeout=300, **kwargs)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    return result


class Run(Scratch):
    """A scratch folder with a temporary folder of its own, and the program."""

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("MAREN_DEBUG", "MT_TEMPNAM_SLEEPSECS")}
        # Wine reads arguments and file names in the locale's character set:
        # UTF-8, which keeps the ANSI code page 1252 and the OEM code page 437.
        env.update(LC_ALL="C.UTF-8", WINEDEBUG="-all", TABVET_E2E_TEMP=winpath(self.tmp))
        return env

    def tabvet(self, args):
        """Runs tabvet.exe in the scratch folder; returns (status, stderr lines)."""
        result = wine(OPTIONS.tabvet, *args, cwd=self.work, env=self.environment())
        return result.returncode, result.stderr.decode("latin-1").replace("\r\n", "\n").splitlines()

    def helper(self, *args):
        """Runs the helper; returns its standard output, UTF-8, stripped."""
        result = wine(OPTIONS.helper, *args, cwd=self.work, env=self.environment())
        return result.stdout.decode("utf-8").strip()

    def compiled_for(self, table, option):
        """What a clean run writes for table with option."""
        reference = tempfile.mkdtemp(prefix="ref", dir=self.work)
        write(os.path.join(reference, "t.pt"), table)
        status, err = self.tabvet([option, winpath(os.path.join(reference, "out")),
                                   winpath(os.path.join(reference, "t.pt"))])
        self.assertEqual((status, err), (0, [COMPILED]))
        output = read(os.path.join(reference, "out"))
        shutil.rmtree(reference)
        return output

    def snapshot(self):
        """Every file below the scratch folder with its content."""
        files = {}
        for root, _, names in os.walk(self.work):
            for name in names:
                path = os.path.join(root, name)
                files[os.path.relpath(path, self.work)] = read(path)
        return files

    def assert_clean(self, *directories):
        for directory in directories or (self.work, self.tmp):
            self.assertEqual(temporary_files(directory), [], f"temporary files left in {directory}")


class SameFile(Run):
    """An output that is the input, or two outputs that are one file, are
    refused before anything is compiled, under every spelling Windows takes:
    case, either slash, a drive, "..", the 8.3 short name."""

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("sub"))
        write(self.path("r.pt"), SMALL_TABLE)
        write(self.path("roads_by_level.pt"), SMALL_TABLE)
        write(self.path("old.lst"), b"old listing\r\n")
        os.link(self.path("r.pt"), self.path("hard.pt"))

    def test_outputs_that_are_the_input_are_refused(self):
        short = self.helper("short", "roads_by_level.pt")
        self.assertNotEqual(short.lower(), "roads_by_level.pt", "no short name to test")
        drive = winpath(self.path("r.pt"))
        cases = [
            (["-o", "R.PT", "r.pt"], "R.PT"),
            (["-o", ".\\r.pt", "r.pt"], ".\\r.pt"),
            (["-s", drive, "r.pt"], drive),
            (["-a", "z:" + self.path("r.pt"), "r.pt"], "z:" + self.path("r.pt")),  # z:/tmp/.../r.pt
            (["-o", "sub\\..\\r.pt", "r.pt"], "sub\\..\\r.pt"),
            (["-o", "nowhere\\..\\r.pt", "r.pt"], "nowhere\\..\\r.pt"),
            (["-o", short, "roads_by_level.pt"], short),
            (["-o", "roads_by_level.pt", short], "roads_by_level.pt"),
            (["-o", "hard.pt", "r.pt"], "hard.pt"),          # a second name of the input
        ]
        before = self.snapshot()
        for args, shown in cases:
            with self.subTest(args=args):
                status, err = self.tabvet(args)
                self.assertEqual(status, 1)
                self.assertEqual(err, [f'tabvet: the output "{shown}" is the input file; '
                                       'nothing was written.'])
                self.assertEqual(self.snapshot(), before)

    def test_two_outputs_naming_one_file_are_refused(self):
        drive_x = winpath(self.path("X.lst"))
        cases = [
            (["-s", "new.lst", "-a", "NEW.LST"], "new.lst", "NEW.LST"),     # neither exists yet
            (["-s", "sub\\n.lst", "-o", ".\\SUB\\N.lst"], "sub\\n.lst", ".\\SUB\\N.lst"),
            (["-a", "old.lst", "-o", "sub/../OLD.LST"], "old.lst", "sub/../OLD.LST"),
            (["-s", "x.lst", "-o", drive_x], "x.lst", drive_x),
        ]
        before = self.snapshot()
        for args, first, second in cases:
            with self.subTest(args=args):
                status, err = self.tabvet(args + ["r.pt"])
                self.assertEqual(status, 1)
                self.assertEqual(err, [f'tabvet: the outputs "{first}" and "{second}" are the '
                                       'same file; nothing was written.'])
                self.assertEqual(self.snapshot(), before)

    def test_other_files_are_written(self):
        # Names that only look alike are different files.
        status, err = self.tabvet(["-o", "r.ptc", "-s", "sub\\r.pt", "-a", "old.lst", "r.pt"])
        self.assertEqual((status, err), (0, [COMPILED]))
        self.assertEqual(read(self.path("r.pt")), SMALL_TABLE)
        self.assertTrue(read(self.path("sub", "r.pt")).startswith(b"{"))
        self.assertIn(b"assign_i", read(self.path("old.lst")))
        self.assert_clean()


class HeldOutput(Run):
    """An output that another program holds open without letting it be
    deleted cannot be replaced: the run says so before writing anything."""

    def test_a_held_output_keeps_every_output(self):
        write(self.path("r.pt"), SMALL_TABLE)
        write(self.path("out.str"), b"old structure\r\n")
        write(self.path("out.ptc"), b"old compiled table")
        holder = subprocess.Popen([OPTIONS.wine, OPTIONS.helper, "hold", "out.ptc"], cwd=self.work,
                                  env=self.environment(), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            before = self.snapshot()
            status, err = self.tabvet(["-s", "out.str", "-o", "out.ptc", "-a", "new.asm", "r.pt"])
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
            holder.stdout.close()
        self.assertEqual(status, 1)
        self.assertEqual(err, ['tabvet: cannot replace "out.ptc": in use by another program; '
                               'no output was changed.'])
        self.assertEqual(self.snapshot(), before)


class ReadOnlyAndLinkedOutputs(Run):
    """A read-only output is refused before anything is written; an output
    with a second (hard-linked) name is replaced under the name given, and
    the other name keeps the old content."""

    def test_a_read_only_output_keeps_every_output(self):
        write(self.path("r.pt"), SMALL_TABLE)
        write(self.path("out.str"), b"old structure\r\n")
        write(self.path("out.ptc"), b"old compiled table")
        wine("attrib", "+r", "out.ptc", cwd=self.work, env=self.environment())
        before = self.snapshot()
        status, err = self.tabvet(["-s", "out.str", "-o", "out.ptc", "r.pt"])
        self.assertEqual(status, 1)
        self.assertTrue(any("out.ptc" in line for line in err), err)
        self.assertEqual(self.snapshot(), before)

    def test_other_names_of_a_hard_linked_output_keep_the_old_content(self):
        write(self.path("r.pt"), SMALL_TABLE)
        write(self.path("out.ptc"), b"old compiled table")
        os.link(self.path("out.ptc"), self.path("other.ptc"))
        status, err = self.tabvet(["-o", "out.ptc", "r.pt"])
        self.assertEqual((status, err), (0, [COMPILED]))
        self.assertEqual(read(self.path("out.ptc")), self.compiled_for(SMALL_TABLE, "-o"))
        self.assertEqual(read(self.path("other.ptc")), b"old compiled table")
        self.assert_clean()


class CutShortTranslation(Run):
    """A feature table whose translation does not fit the temporary folder is
    compiled for its messages, but writes no output and reports no success,
    even where the part written compiles cleanly."""

    def substitutions(self, padding):
        """A feature table of 600 character substitutions, each translated
        into one whole if-block; padding letters lengthen the first one's
        replacement, and so move every block after it."""
        lines = ["MR_FETBL", "global:", "units = inches"]
        for i in range(600):
            lines += [f"csub: 'a{i}'", f"'b{i}" + ("x" * padding if i == 0 else "") + "'"]
        return ("\n".join(lines) + "\n").encode()

    def kept_translation(self):
        kept = [name for name in os.listdir(self.tmp) if TRANSLATION_NAME.match(name)]
        self.assertEqual(len(kept), 1, kept)
        return os.path.join(self.tmp, kept[0])

    def test_a_partial_table_that_compiles_is_still_a_failure(self):
        # A full tmpfs cuts the translation at a page boundary. A first cut
        # shows where the last whole block ends before it; the padding then
        # moves that end onto the boundary, so that what is written of the
        # second translation compiles cleanly.
        self.tmp = self.mount_tmpfs("smalltmp", "16k")
        write(self.path("f.ft"), self.substitutions(0))
        self.tabvet(["-o", "out.ptc", "f.ft"])
        partial = self.kept_translation()
        text = read(partial)
        os.remove(partial)
        padding = len(text) - (text.rindex(b"endif\r\n") + len(b"endif\r\n"))
        write(self.path("f.ft"), self.substitutions(padding))
        write(self.path("out.ptc"), b"a good compiled table")
        status, err = self.tabvet(["-o", "out.ptc", "f.ft"])
        partial = self.kept_translation()
        self.assertEqual(len(read(partial)), len(text))
        self.assertTrue(read(partial).endswith(b"endif\r\n"))
        self.assertEqual(status, 1)
        self.assertEqual(err, ["Invalid message ID [0dee804a]", "Invalid message ID [0dee803a]",
                               f"Error writing temporary pen table {winpath(partial)}",
                               "tabvet: the feature table was not translated completely; "
                               "nothing was written."])
        self.assertEqual(read(self.path("out.ptc")), b"a good compiled table")
        self.assert_clean(self.work)
        # The same partial table, given as the input, compiles cleanly.
        status, err = self.tabvet(["-o", "part.ptc", winpath(partial)])
        self.assertEqual((status, err), (0, [COMPILED]))

    def test_a_full_temporary_folder_writes_no_output(self):
        self.tmp = self.mount_tmpfs("smalltmp", "64k")
        write(self.path("f.ft"), generated("feature", "256K", "mixed"))
        write(self.path("out.ptc"), b"a good compiled table")
        status, err = self.tabvet(["-o", "out.ptc", "f.ft"])
        self.assertNotEqual(status, 0)
        self.assertIn(f"Error writing temporary pen table {winpath(self.kept_translation())}", err)
        self.assertNotIn(COMPILED, err)
        self.assertEqual(read(self.path("out.ptc")), b"a good compiled table")
        self.assert_clean(self.work)


class WhatBelongsToTheFile(Run):
    """A replaced file keeps its hidden and system attributes; devices take
    their output directly and no file of their name appears."""

    def attributes(self, name):
        """The attribute letters attrib shows for name."""
        listing = wine("attrib", name, cwd=self.work, env=self.environment()).stdout
        return set(listing.decode("latin-1").split("Z:")[0].replace(" ", ""))

    def test_hidden_and_system_attributes_are_kept(self):
        write(self.path("r.pt"), SMALL_TABLE)
        expected = self.compiled_for(SMALL_TABLE, "-o")
        write(self.path("out.ptc"), b"old compiled table")
        for flag in ("+h", "+s"):
            wine("attrib", flag, "out.ptc", cwd=self.work, env=self.environment())
        self.assertTrue({"H", "S"} <= self.attributes("out.ptc"), "attrib did not set H and S")
        status, err = self.tabvet(["-o", "out.ptc", "r.pt"])
        self.assertEqual((status, err), (0, [COMPILED]))
        self.assertEqual(read(self.path("out.ptc")), expected)
        self.assertTrue({"H", "S"} <= self.attributes("out.ptc"))
        self.assert_clean()

    def in_console(self, args):
        """Runs tabvet.exe on a terminal of its own, so that it has a console;
        returns its status and what the console showed, without control
        sequences."""
        command = " ".join(f"'{word}'" for word in [OPTIONS.wine, OPTIONS.tabvet] + args)
        result = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=self.work,
                                env=self.environment(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=300)
        shown = ESCAPE.sub(b"", result.stdout).replace(b"\r", b"").decode("latin-1")
        return result.returncode, shown

    def test_con_and_nul_take_outputs_directly(self):
        write(self.path("r.pt"), SMALL_TABLE)
        listing = self.compiled_for(SMALL_TABLE, "-a").decode("latin-1").replace("\r", "")
        status, shown = self.in_console(["-a", "CON", "-o", "NUL", "-s", "nul", "r.pt"])
        self.assertEqual(status, 0, shown)
        self.assertIn(listing.expandtabs(8), shown)  # the console sets tab stops every 8
        self.assertEqual(sorted(os.listdir(self.work)), ["r.pt", "tmp"])

    def test_without_a_console_con_is_refused(self):
        write(self.path("r.pt"), SMALL_TABLE)
        status, err = self.tabvet(["-a", "CON", "-o", "out.ptc", "r.pt"])
        self.assertEqual((status, err), (1, ["0DF28024[CON|]"]))
        self.assertEqual(sorted(os.listdir(self.work)), ["r.pt", "tmp"])


class LongPaths(Run):
    """Folders past MAX_PATH and names of up to 255 characters take outputs,
    new and replaced."""

    def test_a_folder_past_max_path(self):
        folder = os.path.join(*("d" * 100 + str(level) for level in range(3)))
        os.makedirs(self.path(folder))
        self.assertGreater(len(winpath(self.path(folder))), 260 - 14)
        write(self.path(folder, "r.pt"), SMALL_TABLE)
        expected = self.compiled_for(SMALL_TABLE, "-o")
        write(self.path(folder, "old.ptc"), b"old compiled table")
        cases = [
            ["-o", folder.replace("/", "\\") + "\\new.ptc", folder.replace("/", "\\") + "\\r.pt"],
            ["-o", winpath(self.path(folder, "old.ptc")), winpath(self.path(folder, "r.pt"))],
        ]
        for args in cases:
            with self.subTest(args=args):
                status, err = self.tabvet(args)
                self.assertEqual((status, err), (0, [COMPILED]))
        self.assertEqual(read(self.path(folder, "new.ptc")), expected)
        self.assertEqual(read(self.path(folder, "old.ptc")), expected)
        self.assert_clean(self.path(folder), self.tmp)

    def test_names_up_to_the_file_system_limit(self):
        write(self.path("r.pt"), SMALL_TABLE)
        expected = self.compiled_for(SMALL_TABLE, "-o")
        for length in (247, 251, 255):
            with self.subTest(length=length):
                name = ("n" * (length - 4)) + ".ptc"
                for existing in (False, True):
                    status, err = self.tabvet(["-o", name, "r.pt"])
                    self.assertEqual((status, err), (0, [COMPILED]), f"existing: {existing}")
                    self.assertEqual(read(self.path(name)), expected)
        self.assert_clean()


class Interrupts(Run):
    """Ctrl+C, Ctrl+Break and closing the console part-way remove every
    temporary file and end the run with STATUS_CONTROL_C_EXIT. The helper
    sends Ctrl+Break to a new process group; where Wine's console refuses
    that, the helper says so and delivers the event through the system's
    control routine instead, which calls the same handlers, as it does for
    Ctrl+C and the closing. Where that fails too, the check is skipped and
    says why."""

    def interrupt(self, folder, pattern, args, event=None):
        """Runs tabvet.exe with args through the helper, which breaks it once
        a file matching pattern lies in folder (or sends it event through the
        control routine); returns the helper's last line."""
        command = " ".join([f'"{OPTIONS.tabvet_windows}"'] + args)
        how = ["break"] if event is None else ["control", event]
        lines = self.helper(*how, winpath(folder), pattern, "60", command).splitlines()
        for line in lines[:-1]:
            print(f"\n{self.id()}: {line}", file=sys.stderr)
        if lines[-1].startswith("skipped:"):
            print(f"\n{self.id()}: {lines[-1]}", file=sys.stderr)
            self.skipTest(lines[-1][len("skipped:"):].strip())
        return lines[-1]

    def test_ctrl_break_removes_the_translation(self):
        write(self.path("f.ft"), generated("feature", "2M", "mixed"))
        write(self.path("out.ptc"), b"old compiled table")
        shown = self.interrupt(self.tmp, "tvk*.tmp", ["-o", "out.ptc", "f.ft"])
        self.assertEqual(shown, f"exit 0x{CONTROL_C_EXIT:08X}")
        self.assertEqual(read(self.path("out.ptc")), b"old compiled table")
        self.assert_clean()

    def test_ctrl_c_and_closing_the_console_remove_the_translation(self):
        write(self.path("f.ft"), generated("feature", "2M", "mixed"))
        for event in ("c", "close"):
            with self.subTest(event=event):
                write(self.path("out.ptc"), b"old compiled table")
                shown = self.interrupt(self.tmp, "tvk*.tmp", ["-o", "out.ptc", "f.ft"], event)
                self.assertEqual(shown, f"exit 0x{CONTROL_C_EXIT:08X}")
                self.assertEqual(read(self.path("out.ptc")), b"old compiled table")
                self.assert_clean()

    def test_ctrl_break_leaves_each_output_old_or_new(self):
        table = generated("pen", "4M")
        names = {"-o": "out.ptc", "-a": "out.asm", "-s": "out.str"}
        expected = {option: self.compiled_for(table, option) for option in names}
        write(self.path("t.pt"), table)
        for option, name in names.items():
            write(self.path(name), b"old " + name.encode())
        args = [word for option, name in names.items() for word in (option, name)]
        shown = self.interrupt(self.work, "tv*.tmp", args + ["t.pt"])
        self.assertEqual(shown, f"exit 0x{CONTROL_C_EXIT:08X}")
        for option, name in names.items():
            self.assertIn(read(self.path(name)), (b"old " + name.encode(), expected[option]))
        self.assert_clean()


class NamesOutsideTheCodePage(Run):
    """Names that the ANSI code page cannot hold are opened as they are, never
    as a look-alike, and shown in the console's code page."""

    def test_an_output_is_not_mistaken_for_a_look_alike(self):
        write(self.path("r.pt"), SMALL_TABLE)
        write(self.path("Lódz.ptc"), b"an unrelated file")
        status, err = self.tabvet(["-o", "Łódź.ptc", "r.pt"])
        self.assertEqual((status, err), (0, [COMPILED]))
        self.assertEqual(read(self.path("Lódz.ptc")), b"an unrelated file")
        self.assertEqual(read(self.path("Łódź.ptc")), self.compiled_for(SMALL_TABLE, "-o"))
        self.assert_clean()

    def test_inputs_named_outside_the_code_page_compile(self):
        expected = self.compiled_for(SMALL_TABLE, "-o")
        for name in ("δρόμοι", "道路"):
            with self.subTest(name=name):
                write(self.path(name + ".pt"), SMALL_TABLE)
                status, err = self.tabvet(["-o", name + ".ptc", name + ".pt"])
                self.assertEqual((status, err), (0, [COMPILED]))
                self.assertEqual(read(self.path(name + ".ptc")), expected)
        self.assert_clean()

    def test_messages_show_paths_in_the_console_code_page(self):
        # Code page 437, the OEM code page of the C locale, has "é" as 0x82
        # and no "ő": that one shows as "?", not as a look-alike "o".
        write(self.path("café.pt"), SMALL_TABLE)
        write(self.path("ő.pt"), SMALL_TABLE)
        cases = [("café.pt", "caf\x82.pt"), ("ő.pt", "?.pt")]
        for name, shown in cases:
            with self.subTest(name=name):
                status, err = self.tabvet(["-o", name, name])
                self.assertEqual(status, 1)
                self.assertEqual(err, [f'tabvet: the output "{shown}" is the input file; '
                                       'nothing was written.'])

    def test_a_temporary_folder_outside_the_code_page(self):
        self.tmp = self.path("τεμπ")
        os.mkdir(self.tmp)
        write(self.path("f.ft"), generated("feature", "16K", "mixed"))
        status, err = self.tabvet(["-o", "out.ptc", "f.ft"])
        self.assertEqual((status, err), (0, [COMPILED]))
        self.assertTrue(os.path.getsize(self.path("out.ptc")) > 0)
        self.assertEqual(os.listdir(self.tmp), [])
        self.assert_clean(self.work)

    def test_a_product_folder_outside_the_code_page(self):
        product = self.path("產品 δ")
        shutil.copytree(OPTIONS.product, product)
        write(self.path("r.pt"), SMALL_TABLE)
        self.register(winpath(product))
        try:
            status, err = self.tabvet(["r.pt"])
        finally:
            self.register(winpath(OPTIONS.product))
        self.assertEqual((status, err), (0, [COMPILED]))

    def test_direct_messages_show_paths_in_the_console_code_page(self):
        # The lines that tabvet prints itself, not from the catalog, write a
        # path in the console's code page as catalog messages do. With
        # standard error in a file, as here, that is the OEM code page 437,
        # where "é" is 0x82; the ANSI code page 1252 would write 0xE9.
        broken = b"MR_FETBL\nname: a\ndef: nonsense .eq. 1\nsym:\n"
        os.mkdir(self.path("café"))
        write(self.path("café", "bad.ft"), broken)
        write(self.path("f.ft"), generated("feature", "256K", "mixed"))
        write(self.path("r.pt"), SMALL_TABLE)
        full = self.mount_tmpfs("café tmp", "64k")
        shown = winpath(self.work) + "\\caf\x82"  # the scratch folder's café
        cases = [  # name, arguments, the start of the line, the product folder
            ("a feature table that does not load", ["café\\bad.ft"],
             "Error loading feature table caf\x82\\bad.ft", OPTIONS.product),
            ("a translation cut short", ["-o", "out.ptc", "f.ft"],
             f"Error writing temporary pen table {shown} tmp\\tvk", OPTIONS.product),
            ("a product folder without a catalog", ["r.pt"],
             f"Could not open message file {shown}\\msg\\ptmsg.msg.", self.path("café")),
        ]
        self.tmp = full
        for name, args, line, product in cases:
            with self.subTest(name):
                self.register(winpath(product))
                try:
                    status, err = self.tabvet(args)
                finally:
                    self.register(winpath(OPTIONS.product))
                self.assertNotEqual(status, 0)
                self.assertTrue(any(shown_line.startswith(line) for shown_line in err), err)

    def register(self, directory):
        result = wine("reg", "add", PRODUCT_KEY, "/v", "PathName", "/t", "REG_SZ", "/d", directory,
                      "/f", env=self.environment())
        self.assertEqual(result.returncode, 0, result.stderr)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wine", required=True)
    parser.add_argument("--tabvet", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--generator", required=True, help="bench/gen_tables.py")
    parser.add_argument("--product", required=True, help="the test product directory")
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.tabvet = os.path.abspath(OPTIONS.tabvet)
    OPTIONS.tabvet_windows = winpath(OPTIONS.tabvet)
    OPTIONS.helper = os.path.abspath(OPTIONS.helper)
    OPTIONS.product = os.path.abspath(OPTIONS.product)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
