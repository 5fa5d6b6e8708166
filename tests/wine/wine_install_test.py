#!/usr/bin/env python3
"""End-to-end checks of install.cmd and of the registry value it writes, under
Wine, with the real cmd.exe, reg.exe, tabvet.exe and tabkit.exe: folders
spelt with a final backslash, relatively, with spaces, "&", "^" and "!"; a
re-install over an existing value; another installation's value left as it
is; a copy over a running tabvet.exe or tabkit.exe and a registration that
fails, all undone; and values of type REG_EXPAND_SZ, which tabvet.exe
expands. After every install, tabvet.exe compiles the example from another
working folder and tabkit.exe runs from the folder.

tools/wine-tests.sh runs it in its fresh prefix, before the end-to-end cases
register their own product directory:

    wine_install_test.py --wine /usr/lib/wine/wine64 --package build-win/package \\
        --helper build-win/wine_helper.exe --example examples/example.pt \\
        --catalog build-win-e2e/tests/product/msg/ptmsg.msg [unittest options]

WINEPREFIX must name the prefix. Every run of cmd has a time limit, so a
prompt fails its check instead of hanging it.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

OPTIONS = None  # the command line's options, set by main()
VENDOR_KEY = r"HKLM\Software\Corvane"
PRODUCT_KEY = VENDOR_KEY + r"\MAREN Provider\07.00.00.00"
COMPILED = "The pen table compiled without errors."
TEST_CATALOG_COMPILED = "0DF28009[|]"  # the same message from the test product's catalog
SECONDS = 60                           # the most one run may take
UNDONE = "install: nothing was installed; the folder is as it was before the run"
PROGRAMS = ("tabvet.exe", "tabkit.exe")  # what install.cmd copies besides the catalog


def winpath(path):
    """A Unix path as a program under Wine names it: drive Z: is the root."""
    return "Z:" + path.replace("/", "\\")


def drive_c(windows_path):
    """The Unix path of a C:\\ path in the prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *windows_path[3:].split("\\"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def wine(*args, cwd=None, env=None, stdin=subprocess.DEVNULL):
    """Runs a Windows program; returns (status, stdout lines, stderr lines).
    Output goes to files, not pipes: a program that Wine starts on the side
    inherits them and may outlive the run. The prefix's TEMP may name
    %TABVET_E2E_TEMP% (tools/wine-tests.sh sets it so for the cases), which
    names a temporary folder of this run's."""
    env = dict(env or os.environ, TABVET_E2E_TEMP=winpath(OPTIONS.temp))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run([OPTIONS.wine] + list(args), cwd=cwd, env=env, stdin=stdin,
                                stdout=out, stderr=err, timeout=SECONDS)
        out.seek(0)
        err.seek(0)
        lines = [stream.read().decode("latin-1").replace("\r\n", "\n").splitlines()
                 for stream in (out, err)]
    return result.returncode, lines[0], lines[1]


def registered(view="/reg:64"):
    """PathName under the product key in a view of the registry, as (type,
    value), or None."""
    status, out, _ = wine("reg", "query", PRODUCT_KEY, "/v", "PathName", view)
    if status != 0:
        return None
    for line in out:
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[0] == "PathName":
            return fields[1], fields[2]
    return None


def register(kind, value):
    status, _, err = wine("reg", "add", PRODUCT_KEY, "/v", "PathName", "/t", kind, "/d", value,
                          "/f", "/reg:64")
    assert status == 0, err


def forget_registration():
    wine("reg", "delete", VENDOR_KEY, "/f")


class Install(unittest.TestCase):
    """A scratch folder outside the prefix and the C:\\ folders a check made,
    all removed afterwards, with the registry's product key."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tabvet-install-")
        self.folders = []
        self.mounts = []
        forget_registration()

    def tearDown(self):
        forget_registration()
        for mount in reversed(self.mounts):
            subprocess.run(["umount", mount], check=False)
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def on_c(self, windows_path):
        """The Unix path of a C:\\ folder the check uses; removed afterwards."""
        path = drive_c(windows_path)
        self.folders.append(path)
        return path

    def install(self, argument, cwd=None, shell="cmd"):
        """Runs install.cmd ARGUMENT as typed at a prompt in cwd (the scratch
        folder by default); returns (status, stdout lines, stderr lines)."""
        cwd = cwd or self.work
        script = os.path.join(self.work, "typed.cmd")
        install = winpath(os.path.join(OPTIONS.package, "install.cmd"))
        write(script, f'@call "{install}" {argument}\r\n@exit /b %errorlevel%\r\n'.encode())
        try:
            return wine(shell, "/c", winpath(script), cwd=cwd)
        except subprocess.TimeoutExpired:
            self.fail(f"install.cmd {argument} did not end within {SECONDS} s (a prompt?)")

    def assert_installed(self, result, folder, unix_folder):
        """A run that installed into folder: its messages, the files, the value
        in the 64-bit view only, and a compile from another folder."""
        self.assertEqual(result, (0, [f'tabvet installed in "{folder}"'], []))
        for name in PROGRAMS + (os.path.join("msg", "ptmsg.msg"),):
            self.assertEqual(read(os.path.join(unix_folder, name)),
                             read(os.path.join(OPTIONS.package, name)), name)
        self.assertEqual(registered(), ("REG_SZ", folder))
        self.assertIsNone(registered("/reg:32"), "the value lies in the 32-bit view too")
        self.assert_compiles(folder, COMPILED)
        status, out, err = wine(folder + "\\tabkit.exe", "--version", cwd=self.work)
        self.assertEqual((status, len(out), err), (0, 1, []))
        self.assertTrue(out[0].startswith("tabkit "), out)

    def assert_compiles(self, folder, message, env=None):
        """tabvet.exe from folder compiles the example in a working folder of
        its own, printing message."""
        elsewhere = tempfile.mkdtemp(dir=self.work)
        shutil.copy(OPTIONS.example, os.path.join(elsewhere, "roads.pt"))
        result = wine(folder + "\\tabvet.exe", "-o", "roads.ptc", "roads.pt", cwd=elsewhere,
                      env=env)
        self.assertEqual(result, (0, [], [message]))
        self.assertGreater(os.path.getsize(os.path.join(elsewhere, "roads.ptc")), 0)


class Folders(Install):
    """The folder as typed: its full path is registered, whatever the spelling."""

    def test_spellings_of_the_folder(self):
        os.makedirs(os.path.join(self.work, "from", "here"))
        x = os.path.join(self.work, "from", "x", "tabvet")
        cases = [  # as typed, the working folder, the full path, its Unix path
            ('"C:\\Program Files\\tabvet\\"', self.work, "C:\\Program Files\\tabvet",
             self.on_c("C:\\Program Files\\tabvet")),
            ("C:\\tv-plain\\", self.work, "C:\\tv-plain", self.on_c("C:\\tv-plain")),
            ("..\\x\\tabvet", os.path.join(self.work, "from", "here"), winpath(x), x),
            ('"C:\\tv a & b\\tab^vet!\\"', self.work, "C:\\tv a & b\\tab^vet!",
             drive_c("C:\\tv a & b\\tab^vet!")),
        ]
        self.on_c("C:\\tv a & b")
        for typed, cwd, folder, unix_folder in cases:
            with self.subTest(typed=typed):
                forget_registration()
                self.assert_installed(self.install(typed, cwd), folder, unix_folder)

    def test_a_re_install_replaces_the_value_without_asking(self):
        folder, unix_folder = "C:\\tv-again", self.on_c("C:\\tv-again")
        stale = self.on_c("C:\\tv-stale")
        os.makedirs(stale)
        cases = [  # the value before, as (type, data)
            ("REG_SZ", folder),
            ("REG_SZ", "c:\\TV-AGAIN\\"),
            ("REG_EXPAND_SZ", "%SystemDrive%\\tv-again"),
            ("REG_SZ", "C:\\tv-stale"),  # a folder without a catalog
            ("REG_SZ", "C:\\tv-nowhere"),
        ]
        self.assertEqual(self.install(folder)[0], 0)
        write(os.path.join(unix_folder, "tabvet.exe"), b"an older tabvet.exe")
        for kind, value in cases:
            with self.subTest(value=value):
                register(kind, value)
                self.assert_installed(self.install(folder), folder, unix_folder)

    def test_another_installation_keeps_its_value(self):
        # The plotting system's folder holds the test catalog, which prints
        # each message as its number: tabvet.exe is seen to read it.
        plotting = self.on_c("C:\\Plotting System")
        write(os.path.join(plotting, "msg", "ptmsg.msg"), read(OPTIONS.catalog))
        folder, unix_folder = "C:\\tv beside & co", self.on_c("C:\\tv beside & co")
        for kind, value in (("REG_SZ", "C:\\Plotting System\\"),
                            ("REG_EXPAND_SZ", "%SystemDrive%\\Plotting System")):
            with self.subTest(value=value):
                register(kind, value)
                status, out, err = self.install(f'"{folder}"')
                self.assertEqual((status, err), (0, []))
                self.assertEqual(out[0], f'tabvet installed in "{folder}"')
                self.assertIn('"C:\\Plotting System"', out[1])
                self.assertIn("will use that installation's message catalog", " ".join(out))
                self.assertEqual(registered(), (kind, value))
                self.assertEqual(sorted(os.listdir(unix_folder)), sorted(PROGRAMS))
                self.assert_compiles(folder, TEST_CATALOG_COMPILED)

    def test_a_32_bit_prompt_writes_the_64_bit_view(self):
        cmd32 = drive_c("C:\\windows\\syswow64\\cmd.exe")
        if not os.path.exists(cmd32):
            self.skipTest("the prefix has no 32-bit side (syswow64\\cmd.exe): Wine was built "
                          "64-bit only; the 64-bit checks read the value back with /reg:64")
        folder = "C:\\tv-32"
        result = self.install(folder, shell="C:\\windows\\syswow64\\cmd.exe")
        self.assert_installed(result, folder, self.on_c(folder))


class Failures(Install):
    """A step that fails is named with the system's reason, status 1, and what
    the run changed is put back."""

    def installed_with_old_files(self, folder):
        """folder, installed, then given old files whose return shows the undo."""
        unix_folder = self.on_c(folder)
        self.assertEqual(self.install(folder)[0], 0)
        old = {"tabvet.exe": b"an older tabvet.exe", "tabkit.exe": b"an older tabkit.exe",
               os.path.join("msg", "ptmsg.msg"): b"old"}
        for name, data in old.items():
            write(os.path.join(unix_folder, name), data)
        return unix_folder, old

    def test_a_copy_over_a_running_program_changes_nothing(self):
        # tabvet.exe is copied first: when tabkit.exe is the busy one, the new
        # tabvet.exe already copied is taken back too.
        for busy in PROGRAMS:
            with self.subTest(busy=busy):
                folder = "C:\\tv-busy-" + busy[:6]
                unix_folder = self.on_c(folder)
                self.assertEqual(self.install(folder)[0], 0)
                other = [name for name in PROGRAMS if name != busy][0]
                write(os.path.join(unix_folder, "msg", "ptmsg.msg"), b"old")
                write(os.path.join(unix_folder, other), b"an older " + other.encode())
                register("REG_SZ", "C:\\tv-nowhere")
                running = subprocess.Popen(
                    [OPTIONS.wine, OPTIONS.helper, "start", folder + "\\" + busy],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                try:
                    self.assertEqual(running.stdout.readline().strip(), b"started")
                    status, out, err = self.install(folder)
                finally:
                    running.stdin.close()
                    running.wait(SECONDS)
                    running.stdout.close()
                self.assertEqual((status, out), (1, []))
                self.assertTrue(err[0].startswith(
                    f'install: cannot copy {busy} to "{folder}\\{busy}": '), err)
                self.assertNotIn("no reason given", err[0])
                self.assertIn("is running or open in a program, end it", err[1])
                self.assertEqual(err[-1], UNDONE)
                self.assertEqual(read(os.path.join(unix_folder, "msg", "ptmsg.msg")), b"old")
                self.assertEqual(read(os.path.join(unix_folder, other)),
                                 b"an older " + other.encode())
                self.assertEqual(read(os.path.join(unix_folder, busy)),
                                 read(os.path.join(OPTIONS.package, busy)))
                self.assertEqual(registered(), ("REG_SZ", "C:\\tv-nowhere"))

    def test_a_failed_registration_puts_the_folder_back(self):
        # Below a volatile key no lasting key can be made, so reg add fails.
        self.on_c("C:\\tv-undo")
        os.makedirs(drive_c("C:\\tv-undo"))
        unix_folder, old = self.installed_with_old_files("C:\\tv-undo\\old")
        cases = [  # the folder, and what it holds before and after
            ("C:\\tv-undo\\old", old),
            ("C:\\tv-undo\\new\\tabvet", None),
        ]
        for folder, files in cases:
            with self.subTest(folder=folder):
                forget_registration()
                status, out, err = wine(OPTIONS.helper, "volatile",
                                        "Software\\Corvane\\MAREN Provider")
                self.assertEqual((status, out), (0, ["created"]), err)
                status, out, err = self.install(f'"{folder}\\"')
                self.assertEqual((status, out), (1, []))
                self.assertTrue(err[0].startswith(
                    f'install: cannot register "{folder}" as PathName under {PRODUCT_KEY}: '), err)
                self.assertEqual(err[-1], UNDONE)
                self.assertIsNone(registered())
                if files:
                    for name, data in files.items():
                        self.assertEqual(read(os.path.join(drive_c(folder), name)), data, name)
        self.assertEqual(sorted(os.listdir(drive_c("C:\\tv-undo"))), ["old"])


    def read_only_folder(self, *files):
        """A read-only file system in the scratch folder holding files, each
        with the content "old". Needs the superuser."""
        if os.geteuid() != 0:
            self.skipTest("mounting a read-only file system needs the superuser")
        mount = os.path.join(self.work, "read-only")
        os.mkdir(mount)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mount], check=True)
        self.mounts.append(mount)
        for name in files:
            write(os.path.join(mount, name), b"old")
        subprocess.run(["mount", "-o", "remount,ro", mount], check=True)
        return mount

    def test_a_folder_that_refuses_writing_names_the_step(self):
        mount = self.read_only_folder(os.path.join("tv", "tabvet.exe"),
                                      os.path.join("tv", "msg", "ptmsg.msg"))
        cases = [  # the folder, the start of the first message
            ("tv", "install: cannot copy tabvet.exe to \"{}\\tabvet.exe\": "),
            ("new", "install: cannot make the folder \"{}\": "),
        ]
        for name, message in cases:
            with self.subTest(name):
                folder = winpath(os.path.join(mount, name))
                status, out, err = self.install(f'"{folder}"')
                self.assertEqual((status, out), (1, []))
                self.assertTrue(err[0].startswith(message.format(folder)), err)
                self.assertNotIn("no reason given", err[0])
                self.assertIsNone(registered())
        self.assertEqual(read(os.path.join(mount, "tv", "tabvet.exe")), b"old")
        self.assertEqual(os.listdir(mount), ["tv"])


class ExpandableValues(Install):
    """A value of type REG_EXPAND_SZ names the product directory through
    environment variables, expanded in tabvet.exe's own environment; a REG_SZ
    value is taken as it is stored."""

    def test_values_by_type(self):
        folder = "C:\\Program Files\\tabvet"
        self.assertEqual(self.install(f'"{folder}"')[0], 0)
        self.on_c(folder)
        product = os.path.join(self.work, "home", "tabvet")
        write(os.path.join(product, "msg", "ptmsg.msg"), read(OPTIONS.catalog))
        env = dict(os.environ, TABVET_TEST_HOME=winpath(os.path.join(self.work, "home")))
        missing = "Could not open message file %ProgramFiles%\\tabvet\\msg\\ptmsg.msg."
        cases = [  # type, value, status, message
            ("REG_EXPAND_SZ", "%ProgramFiles%\\tabvet", 0, COMPILED),
            ("REG_EXPAND_SZ", "%TABVET_TEST_HOME%\\tabvet", 0, TEST_CATALOG_COMPILED),
            ("REG_SZ", "%ProgramFiles%\\tabvet", 1, missing),
        ]
        for kind, value, status, message in cases:
            with self.subTest(kind=kind, value=value):
                register(kind, value)
                elsewhere = tempfile.mkdtemp(dir=self.work)
                shutil.copy(OPTIONS.example, os.path.join(elsewhere, "roads.pt"))
                result = wine(folder + "\\tabvet.exe", "roads.pt", cwd=elsewhere, env=env)
                self.assertEqual(result, (status, [], [message]))


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wine", required=True)
    parser.add_argument("--package", required=True, help="tabvet.exe, msg\\ and install.cmd")
    parser.add_argument("--helper", required=True, help="wine_helper.exe")
    parser.add_argument("--example", required=True, help="a pen table that compiles")
    parser.add_argument("--catalog", required=True, help="the test product's catalog")
    OPTIONS, rest = parser.parse_known_args()
    for name in ("package", "helper", "example", "catalog"):
        setattr(OPTIONS, name, os.path.abspath(getattr(OPTIONS, name)))
    OPTIONS.temp = tempfile.mkdtemp(prefix="tabvet-install-temp-")
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        shutil.rmtree(OPTIONS.temp, ignore_errors=True)


if __name__ == "__main__":
    main()
