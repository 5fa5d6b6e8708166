#!/usr/bin/env python3
"""Tests of the catalog writer: the bytes it lays out and the sources it refuses."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

MKCATALOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mkcatalog.py")


class MkCatalog(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def run_writer(self, source, *options):
        source_path = os.path.join(self.directory.name, "source.txt")
        output_path = os.path.join(self.directory.name, "out", "catalog.msg")
        with open(source_path, "w", encoding="utf-8") as file:
            file.write(source)
        result = subprocess.run([sys.executable, MKCATALOG, *options, source_path, output_path],
                                capture_output=True, text=True)
        data = None
        if os.path.exists(output_path):
            with open(output_path, "rb") as file:
                data = file.read()
        return result, data

    def text_of(self, data, entry):
        number, offset = struct.unpack_from("<II", data, 20 + 12 * entry)
        (length,) = struct.unpack_from("<h", data, offset)
        return number, data[offset + 2:offset + 2 + length]

    def test_lays_out_header_entries_and_texts(self):
        result, data = self.run_writer(
            "# comment\n\n0x0DF28009  Done.\n0x0DF2801C  line $1: caf\u00e9  \n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(data[:3], b"KVT")
        self.assertEqual(struct.unpack_from("<H", data, 4)[0], 0x5F2)
        self.assertEqual(struct.unpack_from("<I", data, 16)[0], 3)
        self.assertEqual(self.text_of(data, 1), (0x0DF28009, b"Done."))
        self.assertEqual(struct.unpack_from("<I", data, 20 + 12 * 2)[0], 0)  # the gap
        self.assertEqual(self.text_of(data, 3), (0x0DF2801C, b"line $1: caf\xe9"))

    def test_test_texts_show_the_number(self):
        result, data = self.run_writer("0x0DF2806C  unknown word\n", "--test")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.text_of(data, 13), (0x0DF2806C, b"0DF2806C[$1|$2]"))

    def test_refuses_bad_sources(self):
        cases = {
            "mixed facilities": "0x0DF28009 a\n0x0DE48010 b\n",
            "duplicate entry": "0x0DF28009 a\n0x0DF2800A b\n",
            "text too long": "0x0DF28009 " + "x" * 32768 + "\n",
            "entry number 0": "0x0DF28000 a\n",
            "no messages": "# nothing\n",
            "not a number": "zz a\n",
            "outside cp1252": "0x0DF28009 \u4e00\n",
        }
        for why, source in cases.items():
            with self.subTest(why):
                result, data = self.run_writer(source)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("mkcatalog:", result.stderr)
                self.assertIsNone(data)


if __name__ == "__main__":
    unittest.main()
