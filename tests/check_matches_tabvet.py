#!/usr/bin/env python3
"""Checks that `tabkit check` reports every message tabvet prints for the
tables of the end-to-end cases, each at the same line and with a column.

For every case whose input (the last word of its command line) is one of its
files, tabvet checks that file alone (`tabvet FILE`, no outputs, the test
product's catalog printing "0DF2806C[3|foo]") and tabkit check checks it in
its text form ("FILE:3:10: error: text [0DF2806C]"). Every message of
tabvet must be one diagnostic of check with the same code and, when the
message names a line, that line and a column; check must report nothing
else, and its status must be 1 exactly when tabvet's is not 0.

Feature tables: tabvet prints the reader's and translator's messages as
"Invalid message ID [0de48022]", without their line, and an error of the
translated pen table with a line of that table, which the user never sees.
Check reports both at the line of the feature table; STATED_LINES gives that
line for each such message of each case, in order (None: the message names
no line). A feature table that does not load is compiled as a pen table, and
those messages keep tabvet's lines. EXTRA_TABLES adds feature tables whose
translated pen table has errors, which no case has.

    check_matches_tabvet.py --tabvet BIN --tabkit BIN --registry FILE --cases DIR

The status is 1 when any table differs or when no table was compared.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(TESTS_DIR)
sys.path.insert(0, TESTS_DIR)
import run_case  # noqa: E402  (parse_case, body_bytes, skip_reason)

# Variables that change what the programs do; run_case.py drops them too.
DROPPED_ENV = ("MAREN_DEBUG", "MT_TEMPNAM_SLEEPSECS", "TABVET_REGISTRY", "TABVET_FILE_TOOLKIT")
COMPILER_TEXTS = os.path.join(SOURCE_DIR, "messages", "ptmsg.txt")
SUCCESS = "0DF28009"
CATALOG_START = re.compile(r"([0-9A-F]{8})\[")
FEATURE_MESSAGE = re.compile(r"Invalid message ID \[([0-9a-f]{8})\]$")
# Lines tabvet prints outside its catalog, and the code check gives each.
PLAIN_LINES = (
    (re.compile(r"Error loading feature table "), "feature-table-not-loaded"),
    (re.compile(r"Error writing temporary pen table "), "feature-table-incomplete"),
)
CHECK_LINE = re.compile(r"(?P<path>[^:]+)(?::(?P<line>\d+):(?P<column>\d+))?: (?P<severity>error|warning): "
                        r"(?P<text>.*) \[(?:-W)?(?P<code>[A-Za-z0-9-]+)\]$")

# The feature-table line of each message that tabvet prints without it, in
# the order printed: the reader's "Invalid message ID" lines and, for a
# table that loads, the compiler's messages of the translated pen table.
STATED_LINES = {
    "featuretable/load_failure": [3, 3],  # "def: nonsense .eq. 1": unknown name, empty section
    "featuretable/nul_in_a_feature_table": [4],  # the line holding the NUL
    "featuretable/translation_failure": [None, None],  # nesting too deep; too many if groups
    "check/ctrl_z_inside_a_feature_table": [7],  # the line holding the Ctrl-Z
    # The reader reads the 1,000,000-character comment of line 5 in pieces;
    # each piece after the first is an assignment without "=".
    "hostile/feature_table_long_line": [5] * 1001,
}

# Feature tables whose translated pen table does not compile: (name, text,
# the feature-table line of each message).
EXTRA_TABLES = [
    # "in" is a keyword of the pen tables, not a unit.
    ("units_keyword.ft", "MR_FETBL\nglobal:\nunits = in\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolor = 3\n", [3]),
    # A pattern number, which a pen table takes only as a string, in a child feature.
    ("pattern_number.ft",
     "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolor = 3\nname: roads.hatched\ndef:\nweight .eq. 2\n"
     "sym:\nstyle = 2\npattern = 12\n", [12]),
    # A shortened endcap name and a number the translation writes as "inf".
    ("short_endcap.ft",
     "MR_FETBL\nglobal:\nweight_base = 1e999\nname: roads\ndef:\nlevel .eq. 5\nsym:\nendcap = c\n", [3, 8]),
]


def line_messages():
    """The compiler messages whose first argument is the line they name."""
    numbers = set()
    with open(COMPILER_TEXTS, encoding="utf-8") as f:
        for line in f:
            words = line.split(None, 1)
            if len(words) == 2 and words[0].startswith("0x") and words[1].startswith("line $1"):
                numbers.add("%08X" % int(words[0], 16))
    return numbers


def tabvet_records(stderr):
    """tabvet's standard error as records: ("catalog", code, arguments),
    ("feature", code) or ("plain", line). A catalog message's argument may
    run over lines (a word that runs on): it ends at the line ending in "]"."""
    records = []
    open_text = None
    for line in stderr.replace("\r\n", "\n").split("\n"):
        if open_text is not None:
            open_text += "\n" + line
        elif CATALOG_START.match(line):
            open_text = line
        else:
            feature = FEATURE_MESSAGE.match(line)
            if feature:
                records.append(("feature", feature.group(1).upper()))
            elif line:
                records.append(("plain", line))
            continue
        if open_text.endswith("]"):
            records.append(("catalog", open_text[:8], open_text[9:-1].split("|")))
            open_text = None
    if open_text is not None:
        records.append(("plain", open_text))
    return records


def expected_messages(records, stated, feature_table, takes_line):
    """What check must report for tabvet's records: (code, line or None) in
    order, and the problems found (a stated line missing or left over)."""
    loaded = feature_table and not any(r[0] == "plain" and PLAIN_LINES[0][0].match(r[1]) for r in records)
    stated = list(stated) if stated is not None else None
    expected = []
    problems = []

    def next_stated(what):
        if stated is None or not stated:
            problems.append(f"no feature-table line is stated for {what}")
            return None
        return stated.pop(0)

    for record in records:
        if record[0] == "feature":
            expected.append((record[1], next_stated(f"message {record[1]}")))
        elif record[0] == "catalog":
            code, arguments = record[1], record[2]
            if code == SUCCESS:
                continue
            line = int(arguments[0]) if code in takes_line and arguments[0].isdigit() else None
            if loaded:
                line = next_stated(f"message {code}[{'|'.join(arguments)}] of the translated table")
            expected.append((code, line))
        else:
            for pattern, code in PLAIN_LINES:
                if pattern.match(record[1]):
                    expected.append((code, None))
    if stated:
        problems.append(f"{len(stated)} stated feature-table lines are left over")
    return expected, problems


def check_diagnostics(stdout, path):
    """check's text lines as (code, line, column); problems for others."""
    diagnostics = []
    problems = []
    for text in stdout.split("\n"):
        if not text:
            continue
        match = CHECK_LINE.fullmatch(text)
        if not match or match.group("path") != path:
            problems.append(f"check printed a line that is no diagnostic of {path}: {text}")
            continue
        line = int(match.group("line") or 0)
        column = int(match.group("column") or 0)
        diagnostics.append((match.group("code"), line, column))
    return diagnostics, problems


def compare(expected, diagnostics):
    """Problems unless every expected message is one diagnostic, at its line
    with a column, and every diagnostic one message."""
    problems = []
    unused = list(diagnostics)
    for code, line in expected:
        for index, (got_code, got_line, got_column) in enumerate(unused):
            if got_code == code and (line is None or (got_line == line and got_column > 0)):
                del unused[index]
                break
        else:
            where = f"at line {line} with a column" if line is not None else "at any place"
            problems.append(f"tabvet's {code} is not reported {where}")
    for code, line, column in unused:
        problems.append(f"check reports {code} at {line}:{column}, which tabvet does not")
    return problems


class Programs:
    def __init__(self, tabvet, tabkit, registry, work):
        self.tabvet = tabvet
        self.tabkit = tabkit
        self.env = {k: v for k, v in os.environ.items() if k not in DROPPED_ENV}
        self.env.update({"LC_ALL": "C", "TABVET_REGISTRY": registry, "TMPDIR": work})
        self.messages = 0  # tabvet's messages compared

    def run(self, argv, cwd):
        result = subprocess.run(argv, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=600)
        return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")

    def compare_table(self, directory, name, stated, takes_line):
        """The problems with one table: the diagnostics of check against the
        messages of tabvet, and their statuses. None when tabvet reports
        nothing for the table."""
        with open(os.path.join(directory, name), "rb") as f:
            data = f.read()
        if data[:4] == b"\x01\x00\x00\x00":
            return None  # a compiled file, which check refuses
        tabvet_status, _, tabvet_err = self.run([self.tabvet, name], directory)
        records = [r for r in tabvet_records(tabvet_err) if not (r[0] == "catalog" and r[1] == SUCCESS)]
        if not records:
            return None
        feature_table = data.lstrip(b"\xef\xbb\xbf").startswith(b"MR_FETBL")
        expected, problems = expected_messages(records, stated, feature_table, takes_line)
        self.messages += len(expected)
        check_status, check_out, check_err = self.run([self.tabkit, "check", name], directory)
        diagnostics, more = check_diagnostics(check_out, name)
        problems += more + compare(expected, diagnostics)
        want_status = 1 if tabvet_status != 0 else 0
        if check_status != want_status:
            problems.append(f"check's status is {check_status}, expected {want_status}:\n{check_err}")
        return problems


def case_input(case):
    """The case's input file, when the last word of its command line names
    one of its files."""
    if case["program"] != "tabvet" or not case["args"]:
        return None
    name = case["args"][-1]
    return name if any(file[0] == name for file in case["files"]) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tabvet", required=True)
    parser.add_argument("--tabkit", required=True)
    parser.add_argument("--registry", required=True)
    parser.add_argument("--cases", required=True)
    args = parser.parse_args()

    takes_line = line_messages()
    failures = []
    compared = 0
    stated_used = set()
    with tempfile.TemporaryDirectory(prefix="tabvet-check-") as work:
        programs = Programs(os.path.abspath(args.tabvet), os.path.abspath(args.tabkit),
                            os.path.abspath(args.registry), work)
        tables = []
        for root, _, files in sorted(os.walk(args.cases)):
            for file in sorted(files):
                if not file.endswith(".case"):
                    continue
                path = os.path.join(root, file)
                label = os.path.relpath(path, args.cases)[:-len(".case")]
                case = run_case.parse_case(path)
                name = case_input(case)
                if name is None or run_case.skip_reason(case, "posix") is not None:
                    continue
                names = {"WORK": work, "PRODUCT": "", "TMPDIR": work}
                contents = {n: run_case.body_bytes(body, flags, names) for n, body, flags in case["files"]}
                tables.append((label, name, contents))
        for name, text, lines in EXTRA_TABLES:
            tables.append((name, name, {name: text.encode("latin-1")}))
            STATED_LINES[name] = lines
        for label, name, contents in tables:
            directory = tempfile.mkdtemp(dir=work)
            for file, data in contents.items():
                target = os.path.join(directory, file)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(data)
            problems = programs.compare_table(directory, name, STATED_LINES.get(label), takes_line)
            if problems is None:
                continue
            compared += 1
            if label in STATED_LINES:
                stated_used.add(label)
            if problems:
                failures.append((label, problems))
    for label, problems in failures:
        print(f"{label}:")
        for problem in problems[:20]:
            print("  " + problem)
        if len(problems) > 20:
            print(f"  ... and {len(problems) - 20} more")
    for label in sorted(set(STATED_LINES) - stated_used):
        print(f"{label}: lines are stated for it, but it is no table tabvet reports messages for")
        failures.append((label, []))
    print(f"{compared} tables compared ({programs.messages} messages of tabvet), {len(failures)} differ")
    return 1 if failures or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
