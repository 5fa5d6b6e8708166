#!/usr/bin/python3
"""Validates the JSON Lines and SARIF forms of check diagnostics against
their schemas: each JSON line against docs/check-diagnostic.schema.json,
the SARIF log against the SARIF 2.1.0 schema, which
tools/fetch-sarif-schema.sh fetches once into a cache outside the clone.
The output comes from check_formats_sample, which writes diagnostics of
every shape the record can take.

    /usr/bin/python3 tests/check_formats_test.py --sample build/tests/bin/check_formats_sample \\
        --schema docs/check-diagnostic.schema.json --fetch-sarif tools/fetch-sarif-schema.sh \\
        [unittest options]

It runs under Debian's /usr/bin/python3 with the jsonschema module of
python3-jsonschema, which tools/install-deps.sh installs.
"""

import argparse
import copy
import json
import subprocess
import sys
import unittest

try:
    import jsonschema
except ImportError:
    sys.exit("check_formats_test: the jsonschema module is missing: install python3-jsonschema "
             "(tools/install-deps.sh does)")

OPTIONS = None  # the command line's options, set by main()
FETCH_SECONDS = 600  # a fetch of the SARIF schema that takes longer has hung


def run_sample(form):
    """The bytes check_formats_sample writes in form ("json" or "sarif")."""
    return subprocess.run([OPTIONS.sample, form], check=True, stdout=subprocess.PIPE).stdout


def validator(schema):
    """A validator of the draft the schema names, after checking the schema
    itself against that draft."""
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    return cls(schema)


def errors(check, instance):
    """The schema's complaints about instance, one line each."""
    return ["%s: %s" % ("/".join(str(p) for p in e.absolute_path), e.message)
            for e in check.iter_errors(instance)]


class JsonLines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(OPTIONS.schema, encoding="utf-8") as f:
            cls.check = validator(json.load(f))

    def test_every_line_is_a_valid_record(self):
        data = run_sample("json")
        text = data.decode("utf-8")  # fails on bytes that are no UTF-8
        self.assertTrue(text.endswith("\n"))
        lines = text[:-1].split("\n")
        self.assertGreater(len(lines), 1)
        for line in lines:
            with self.subTest(line=line):
                record = json.loads(line)
                self.assertEqual(errors(self.check, record), [])
        # Bytes that are no UTF-8 reached the output as U+FFFD.
        self.assertIn("\ufffd", text)

    def test_schema_refuses_what_is_no_record(self):
        # The schema is no formality: each of these breaks it.
        good = json.loads(run_sample("json").decode("utf-8").split("\n")[1])
        self.assertEqual(errors(self.check, good), [])
        broken = [
            {k: v for k, v in good.items() if k != "code"},
            dict(good, line=-1),
            dict(good, column=1.5),
            dict(good, severity="note"),
            dict(good, arguments=[3]),
            dict(good, related=[{"path": "a.pt", "line": 1, "column": 1}]),
            dict(good, extra=True),
        ]
        for record in broken:
            with self.subTest(record=record):
                self.assertNotEqual(errors(self.check, record), [])


class Sarif(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        path = subprocess.run([OPTIONS.fetch_sarif], check=True, stdout=subprocess.PIPE,
                              timeout=FETCH_SECONDS, text=True).stdout.strip()
        with open(path, encoding="utf-8") as f:
            cls.check = validator(json.load(f))

    def test_log_is_valid_sarif(self):
        log = json.loads(run_sample("sarif").decode("utf-8"))
        self.assertEqual(errors(self.check, log), [])
        self.assertEqual(log["version"], "2.1.0")
        results = log["runs"][0]["results"]
        self.assertGreater(len(results), 1)

    def test_schema_refuses_a_broken_log(self):
        # The schema is no formality: each change breaks it.
        log = json.loads(run_sample("sarif").decode("utf-8"))

        def first_result(instance):
            return instance["runs"][0]["results"][0]

        def region(instance):
            return first_result(instance)["locations"][0]["physicalLocation"]["region"]

        changes = [
            lambda instance: instance.update(version="2.0.0"),
            lambda instance: instance["runs"][0].update(columnKind="bytes"),
            lambda instance: first_result(instance).update(level="fatal"),
            lambda instance: first_result(instance).update(message={}),
            lambda instance: region(instance).update(startLine=0),
        ]
        for number, change in enumerate(changes):
            instance = copy.deepcopy(log)
            change(instance)
            with self.subTest(change=number):
                self.assertNotEqual(errors(self.check, instance), [])


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sample", required=True, help="the check_formats_sample program")
    parser.add_argument("--schema", required=True, help="the schema of one JSON line")
    parser.add_argument("--fetch-sarif", required=True, help="tools/fetch-sarif-schema.sh")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
