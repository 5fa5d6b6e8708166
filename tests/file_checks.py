"""What the checks of tabvet's files share, natively and under Wine: generated
inputs made once per run, whole-file reads and writes, the temporary files a
run may leave, and a scratch directory with a temporary directory and small
tmpfs mounts of its own."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CACHE = {}  # generated inputs by (kind, size, shape)


def native_parser(doc):
    """The command line of a native check: the program, the test registry and
    the table generator; the caller may add options before parsing."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--tabvet", required=True)
    parser.add_argument("--registry", required=True)
    parser.add_argument("--generator", required=True, help="bench/gen_tables.py")
    return parser


def generated(generator, kind, size, shape=None):
    """A table of about size bytes from bench/gen_tables.py, made once and shared."""
    key = (kind, size, shape)
    if key not in CACHE:
        directory = tempfile.mkdtemp(prefix="tabvet-files-input-")
        path = os.path.join(directory, "big")
        command = [sys.executable, generator, kind, size, path]
        if shape:
            command += ["--shape", shape]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        with open(path, "rb") as f:
            CACHE[key] = f.read()
        shutil.rmtree(directory)
    return CACHE[key]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def matching_files(directory, *patterns):
    """The names in directory that match any of the patterns, sorted."""
    return sorted(name for name in os.listdir(directory)
                  if any(pattern.match(name) for pattern in patterns))


class Scratch(unittest.TestCase):
    """A scratch directory with a temporary directory of its own, removed with
    whatever was mounted inside it."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tabvet-files-")
        self.tmp = os.path.join(self.work, "tmp")
        os.mkdir(self.tmp)
        self.mounts = []

    def tearDown(self):
        for mount in reversed(self.mounts):
            subprocess.run(["umount", mount], check=False)
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def mount_tmpfs(self, name, size):
        """A small tmpfs at name in the scratch directory, for a full disk. Without
        the superuser the check is skipped; as the superuser a mount that fails
        fails the check."""
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs the superuser")
        target = self.path(name)
        os.mkdir(target)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", target],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, f"cannot mount a tmpfs: {result.stderr}")
        self.mounts.append(target)
        return target
