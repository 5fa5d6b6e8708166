#!/usr/bin/env python3
"""Tests of the parse table extractor on copies of frontend/grammar.y run
through bison: each rule keeps the action it names wherever it moves, and a
rule whose action is missing or is not a single name stops the build with a
message naming it."""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

TOOLS = os.path.dirname(os.path.abspath(__file__))
EXTRACTOR = os.path.join(TOOLS, "extract_parse_tables.py")
GRAMMAR = os.path.join(TOOLS, "..", "frontend", "grammar.y")
BISON = os.environ.get("BISON", "bison")


class ExtractParseTables(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        with open(GRAMMAR, encoding="utf-8") as file:
            self.grammar = file.read()

    # Runs bison and the extractor over text; returns the extractor's result,
    # the header (None when none was written) and the rules of bison's report
    # as "lhs: rhs" by the tables' rule number.
    def extract(self, text):
        grammar = os.path.join(self.directory.name, "grammar.y")
        parser = os.path.join(self.directory.name, "grammar.tab.c")
        report = os.path.join(self.directory.name, "grammar.xml")
        header = os.path.join(self.directory.name, "parse_tables.h")
        for path in (parser, report, header):
            if os.path.exists(path):
                os.remove(path)
        with open(grammar, "w", encoding="utf-8") as file:
            file.write(text)
        made = subprocess.run([BISON, "--xml=" + report, "-o", parser, grammar],
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        result = subprocess.run([sys.executable, EXTRACTOR, parser, report, header],
                                capture_output=True, text=True)
        rules = {}
        for rule in ElementTree.parse(report).getroot().iter("rule"):
            symbols = [symbol.text for symbol in rule.find("rhs").findall("symbol")]
            number = int(rule.get("number")) + 1
            rules[number] = "%s: %s" % (rule.findtext("lhs"), " ".join(symbols))
        written = None
        if os.path.exists(header):
            with open(header, encoding="utf-8") as file:
                written = file.read()
        return result, written, rules

    # The action of each rule of the header's kRuleAction, by rule number.
    def actions_of(self, header):
        body = re.search(r"kRuleAction\[\d+\] = \{(.*?)\};", header, re.S).group(1)
        return re.findall(r"ParseAction::(\w+)", body)

    # The grammar with the two whole lines first and second exchanged.
    def swapped(self, first, second):
        lines = self.grammar.split("\n")
        plain = [" ".join(line.split()) for line in lines]
        first, second = " ".join(first.split()), " ".join(second.split())
        a = [i for i, line in enumerate(plain) if line == first]
        b = [i for i, line in enumerate(plain) if line == second]
        self.assertEqual((len(a), len(b)), (1, 1), "each line is in grammar.y once")
        lines[a[0]], lines[b[0]] = lines[b[0]], lines[a[0]]
        return "\n".join(lines)

    def test_actions_follow_moved_rules(self):
        result, header, rules = self.extract(self.grammar)
        self.assertEqual(result.returncode, 0, result.stderr)
        before = dict(zip(range(len(rules) + 1), self.actions_of(header)))
        numbers = {text: number for number, text in rules.items()}
        cases = [
            # two rules that both name an action
            ("| IF error  { SyntaxAfterIf }", "| IF '(' error  { SyntaxAfterIfParen }",
             "if_statement: IF error", "if_statement: IF '(' error"),
            # a rule that names one and a rule that passes its part on
            ("| signed_value", "| signed_value '-' signed_value  { Range }",
             "case_value: signed_value", "case_value: signed_value '-' signed_value"),
        ]
        for first_line, second_line, first, second in cases:
            with self.subTest(first=first, second=second):
                text = self.swapped(first_line, second_line)
                result, header, moved_rules = self.extract(text)
                self.assertEqual(result.returncode, 0, result.stderr)
                moved = self.actions_of(header)
                moved_numbers = {text: number for number, text in moved_rules.items()}
                # The two rules took each other's numbers ...
                self.assertEqual(moved_numbers[first], numbers[second])
                self.assertEqual(moved_numbers[second], numbers[first])
                self.assertNotEqual(before[numbers[first]], before[numbers[second]])
                # ... and each number the other's action.
                self.assertEqual(moved[numbers[first]], before[numbers[second]])
                self.assertEqual(moved[numbers[second]], before[numbers[first]])
                # Every rule still has the action it names.
                for number, rule in moved_rules.items():
                    self.assertEqual(moved[number], before[numbers[rule]], rule)

    def test_refuses_rules_without_a_single_name(self):
        cases = [
            ("  { SyntaxAfterIf }", "", "| IF error",
             "if_statement: IF error: an error rule must name its action"),
            ("  { Stop }", "", ": STOP",
             "stop_statement: STOP: a rule of one token must name its action"),
            ("{ Range }", "{ $$ = $1; }", "{ $$ = $1; }",
             "case_value: signed_value '-' signed_value: the action must be a single name"),
            ("{ Range }", "{ range }", "{ range }",
             "case_value: signed_value '-' signed_value: the action must be a single name"),
            ("{ Range }", "{ None }", "{ None }",
             "case_value: signed_value '-' signed_value: None is no action name"),
            ("'(' number_literal series_comma", "'(' number_literal { Open } series_comma",
             "{ Open }", "an action inside a rule is never run"),
        ]
        for old, new, marker, message in cases:
            with self.subTest(old=old, new=new):
                self.assertEqual(self.grammar.count(old), 1)
                text = self.grammar.replace(old, new)
                line = [i + 1 for i, l in enumerate(text.split("\n")) if marker in l]
                self.assertEqual(len(line), 1)
                result, header, _ = self.extract(text)
                self.assertNotEqual(result.returncode, 0)
                self.assertIsNone(header)
                self.assertIn("grammar.y:%d: " % line[0], result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
