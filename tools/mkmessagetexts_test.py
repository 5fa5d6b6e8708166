#!/usr/bin/env python3
"""Tests of the built-in message texts: the rows the writer makes and the
sources it refuses, and that every feature-table message has a text that
docs/messages.md explains."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
MKMESSAGETEXTS = os.path.join(TOOLS, "mkmessagetexts.py")
FEATURE_HEADER = os.path.join(ROOT, "featuretable", "feature_messages.h")
FEATURE_TEXTS = os.path.join(ROOT, "messages", "feature_messages.txt")
MESSAGES_DOC = os.path.join(ROOT, "docs", "messages.md")

sys.path.insert(0, TOOLS)
from mkcatalog import read_source  # noqa: E402


class Writer(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def run_writer(self, *sources):
        paths = []
        for index, source in enumerate(sources):
            path = os.path.join(self.directory.name, f"source{index}.txt")
            with open(path, "w", encoding="utf-8") as file:
                file.write(source)
            paths.append(path)
        output = os.path.join(self.directory.name, "out", "texts.inc")
        result = subprocess.run([sys.executable, MKMESSAGETEXTS, output, *paths],
                                capture_output=True, text=True)
        rows = None
        if os.path.exists(output):
            with open(output, encoding="ascii") as file:
                rows = [line for line in file.read().splitlines() if not line.startswith("//")]
        return result, rows

    def test_rows_by_number_with_quotes_and_backslashes_escaped(self):
        result, rows = self.run_writer(
            '# comment\n0x0DF2806C  line $1: word "$2" \\n $$ $*  \n',
            "0x0DE48012  Second.\n0x0DEE800A  Third.\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rows, [
            '{0x0DE48012u, "Second."},',
            '{0x0DEE800Au, "Third."},',
            '{0x0DF2806Cu, "line $1: word \\"$2\\" \\\\n $$ $*"},',
        ])

    def test_refuses_what_cannot_be_built_in(self):
        cases = [
            (("0x0DF28009  A.\n", "0x0DF28009  B.\n"), "already has a text"),
            (("0x0DF28009  line $0.\n",), '"$0" is not a form'),
            (("0x0DF28009  costs $x.\n",), '"$x" is not a form'),
            (("0x0DF28009  ends in $\n",), "is not a form"),
            (("0x0DF28009  position $12.\n",), "one digit only"),
            (("0x0DF28009  caf\u00e9\n",), "printable ASCII"),
            (("0x0DF28009  tab\there\n",), "printable ASCII"),
            (("zero  text\n",), "is not a message number"),
            (("# only a comment\n",), "no messages"),
        ]
        for sources, expected in cases:
            with self.subTest(sources=sources):
                result, rows = self.run_writer(*sources)
                self.assertEqual(result.returncode, 1)
                self.assertIn(expected, result.stderr)
                self.assertIsNone(rows)


def header_numbers():
    """{name: number} of the constants in featuretable/feature_messages.h."""
    with open(FEATURE_HEADER, encoding="utf-8") as file:
        found = re.findall(r"constexpr std::uint32_t (kMsg\w+) = (0x[0-9A-Fa-f]{8});", file.read())
    return {name: int(number, 16) for name, number in found}


def documented_forms():
    """{number: argument count} from the headings and "Arguments:" lines of docs/messages.md."""
    with open(MESSAGES_DOC, encoding="utf-8") as file:
        text = file.read()
    forms = {}
    for section in re.split(r"^### ", text, flags=re.M)[1:]:
        heading = re.match(r"(0x[0-9A-F]{8}) ", section)
        arguments = re.search(r"^- Arguments: (.*)$", section, re.M)
        if heading is None or arguments is None:
            continue
        form = re.match(r"`((?:%[ds])+)`", arguments.group(1))
        forms[int(heading.group(1), 16)] = 0 if arguments.group(1).startswith("none") else (
            len(form.group(1)) // 2 if form else None)
    return forms


class FeatureMessages(unittest.TestCase):
    def test_every_message_has_a_text_and_an_entry_in_the_guide(self):
        numbers = header_numbers()
        self.assertGreaterEqual(len(numbers), 20)
        texts = {number: text for _, number, text in read_source(FEATURE_TEXTS)}
        forms = documented_forms()
        for name, number in numbers.items():
            with self.subTest(name=name):
                self.assertTrue(number in texts, f"{name} 0x{number:08X} has no text in {FEATURE_TEXTS}")
                self.assertTrue(number in forms, f"{name} 0x{number:08X} has no entry in {MESSAGES_DOC}")
                self.assertIsNotNone(forms[number], f"0x{number:08X}: its arguments are not given as %d/%s")
                # A text takes no more arguments than the message is printed with.
                positions = [int(p) for p in re.findall(r"\$([1-9])", texts[number].replace("$$", ""))]
                self.assertLessEqual(max(positions, default=0), forms[number], texts[number])
        stray = sorted(set(texts) - set(numbers.values()))
        self.assertEqual(stray, [], "texts of numbers the feature-table code does not have")


if __name__ == "__main__":
    unittest.main()
