#!/usr/bin/python3
"""Validates the JSON Lines and SARIF forms of check diagnostics against
their schemas: each JSON line against docs/check-diagnostic.schema.json,
the SARIF log against the SARIF 2.1.0 schema, which
tools/fetch-sarif-schema.sh fetches once into a cache outside the clone.

The output comes from `tabkit check --format json|sarif` run over a folder
holding every table of the end-to-end cases (pen tables and feature tables,
most of them broken) and tables whose names need percent-encoding or are no
UTF-8; and from check_formats_sample, which writes diagnostics of every shape
the record can take, warnings and related places included.

    /usr/bin/python3 tests/check_formats_test.py --tabkit build/bin/tabkit \\
        --sample build/tests/bin/check_formats_sample --cases tests/cases \\
        --schema docs/check-diagnostic.schema.json --fetch-sarif tools/fetch-sarif-schema.sh \\
        [unittest options]

It runs under Debian's /usr/bin/python3 with the jsonschema module of
python3-jsonschema, which tools/install-deps.sh installs.
"""

import argparse
import copy
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_case  # noqa: E402

try:
    import jsonschema
except ImportError:
    sys.exit("check_formats_test: the jsonschema module is missing: install python3-jsonschema "
             "(tools/install-deps.sh does)")

OPTIONS = None  # the command line's options, set by main()
FETCH_SECONDS = 600  # a fetch of the SARIF schema that takes longer has hung


CHECKED_SUFFIXES = (".pt", ".tbl", ".ft")  # the names tabkit check looks for in a folder
# Tables of our own: names a URI must percent-encode, and one that is no UTF-8.
OWN_TABLES = [
    (b"with space/caf\xc3\xa9 100%#1.pt", b"color = 3\nweigth = 2\n"),
    (b"latin/caf\xe9.pt", b"characters = 'caf\xe9\n"),
    (b"ok.pt", b"color = 3\n"),
]
TREE = None  # the folder of tables, made once by table_tree()


def run_sample(form):
    """The bytes check_formats_sample writes in form ("json" or "sarif")."""
    return subprocess.run([OPTIONS.sample, form], check=True, stdout=subprocess.PIPE).stdout


def table_tree():
    """A folder holding each case's tables under the case's name, and
    OWN_TABLES; made once, removed when the tests end."""
    global TREE
    if TREE is None:
        TREE = tempfile.mkdtemp(prefix="tabvet-check-formats-")
        names = {"WORK": TREE, "PRODUCT": "/product", "TMPDIR": "/tmp"}
        for path in sorted(glob.glob(os.path.join(OPTIONS.cases, "**", "*.case"), recursive=True)):
            case = run_case.parse_case(path)
            folder = os.path.join(TREE, os.path.relpath(path, OPTIONS.cases)[:-len(".case")])
            for name, body, flags in case["files"]:
                if "generate" in flags or not name.lower().endswith(CHECKED_SUFFIXES):
                    continue
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, os.path.basename(name)), "wb") as f:
                    f.write(run_case.body_bytes(body, flags, names))
        for name, data in OWN_TABLES:
            path = os.path.join(os.fsencode(TREE), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    return TREE


def run_check(form):
    """The bytes `tabkit check --format form` writes over table_tree()."""
    done = subprocess.run([OPTIONS.tabkit, "check", "--format", form, table_tree()],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # 1: some table has an error, as most of the cases' tables do.
    if done.returncode != 1 or done.stderr:
        raise AssertionError("tabkit check --format %s: status %d, %r"
                             % (form, done.returncode, done.stderr[-2000:]))
    return done.stdout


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


def json_records(data):
    """The records of JSON Lines output, checking that it is UTF-8 and ends
    its last line."""
    text = data.decode("utf-8")  # fails on bytes that are no UTF-8
    if not text.endswith("\n"):
        raise AssertionError("the last line has no newline")
    return [json.loads(line) for line in text[:-1].split("\n")]


class JsonLines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(OPTIONS.schema, encoding="utf-8") as f:
            cls.check = validator(json.load(f))

    def valid_records(self, data):
        records = json_records(data)
        self.assertGreater(len(records), 1)
        for record in records:
            with self.subTest(record=record):
                self.assertEqual(errors(self.check, record), [])
        return records

    def test_check_writes_valid_records(self):
        records = self.valid_records(run_check("json"))
        paths = {record["path"] for record in records}
        self.assertTrue(any(path.endswith(".ft") for path in paths))
        self.assertIn(os.path.join(table_tree(), "with space", "caf\u00e9 100%#1.pt"), paths)
        self.assertIn(os.path.join(table_tree(), "latin", "caf\ufffd.pt"), paths)

    def test_sample_writes_valid_records(self):
        records = self.valid_records(run_sample("json"))
        self.assertIn("\ufffd", records[4]["text"])  # bytes that are no UTF-8

    def test_schema_refuses_what_is_no_record(self):
        # The schema is no formality: each of these breaks it.
        good = json_records(run_sample("json"))[1]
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

    def valid_log(self, data):
        log = json.loads(data.decode("utf-8"))
        self.assertEqual(errors(self.check, log), [])
        self.assertEqual(log["version"], "2.1.0")
        self.assertEqual(len(log["runs"]), 1)
        return log

    def test_check_writes_a_valid_log(self):
        log = self.valid_log(run_check("sarif"))
        # The same diagnostics as the JSON form, in the same order.
        records = json_records(run_check("json"))
        results = log["runs"][0]["results"]
        self.assertEqual([(r["ruleId"], r["level"]) for r in results],
                         [(r["code"], r["severity"]) for r in records])
        uris = {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] for r in results}
        tree = "file://" + table_tree()
        self.assertIn(tree + "/with%20space/caf%C3%A9%20100%25%231.pt", uris)

    # The workers hand their diagnostics to tabkit check's parent as JSON
    # lines, where a name's bytes that are no UTF-8 become U+FFFD; the URI
    # must still name the file by its byte %E9, not %EF%BF%BD.
    def test_check_names_a_file_whose_name_is_no_utf8(self):
        results = json.loads(run_check("sarif").decode("utf-8"))["runs"][0]["results"]
        uris = {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] for r in results}
        self.assertIn("file://" + table_tree() + "/latin/caf%E9.pt", uris)

    def test_sample_writes_a_valid_log(self):
        self.assertGreater(len(self.valid_log(run_sample("sarif"))["runs"][0]["results"]), 1)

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
    parser.add_argument("--tabkit", required=True, help="the tabkit program")
    parser.add_argument("--cases", required=True, help="the folder of the end-to-end cases")
    parser.add_argument("--sample", required=True, help="the check_formats_sample program")
    parser.add_argument("--schema", required=True, help="the schema of one JSON line")
    parser.add_argument("--fetch-sarif", required=True, help="tools/fetch-sarif-schema.sh")
    OPTIONS, rest = parser.parse_known_args()
    try:
        unittest.main(argv=[sys.argv[0]] + rest)
    finally:
        if TREE is not None:
            shutil.rmtree(TREE)


if __name__ == "__main__":
    main()
