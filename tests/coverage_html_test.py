#!/usr/bin/env python3
"""End-to-end checks of the page that `tabkit test --coverage-html DIR`
writes, loaded in a real browser: headless Chromium runs its scripts and
dumps the document, in which every line's run count and class and every
branch mark must agree with what the test expects of the table and with the
text report of `--coverage`, and no script may have failed.

    coverage_html_test.py --tabkit build/bin/tabkit --tabvet build/bin/tabvet \\
        --registry build/tests/registry.reg [--chromium /usr/bin/chromium] [unittest options]

Without Chromium the checks are skipped (status 77): tools/install-deps.sh
installs it.
"""

import argparse
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

OPTIONS = None  # the command line's options, set by main()
SKIP_STATUS = 77  # CTest's SKIP_RETURN_CODE for this test
BROWSER_SECONDS = 120  # a browser run that takes longer has hung

# A pen table with an if never false, an inner if taken both ways, an else
# part never run, a case chosen once, a case tried and never chosen and a
# default chosen once.
PEN_TABLE = """\
! roads and manholes
if (level .eq. 5) then
    color = 3
    if (cellname .eq. 'MH') then
        weight = 2
    endif
else
    color = 1
endif
switch (type)
case 3 ?
    style = 1
case 4 ?
    style = 2
default ?
    style = 0
endswitch
characters = 'A & <B>'
"""
PEN_CASES = """\
case,level,cellname,type,=color,=weight,=style
manhole,5,MH,3,3,2,1
other,5,XY,5,3,-,0
"""
# Line: expected count, None for a line without a statement; the branch
# marks expected on it.
PEN_LINES = {
    1: None, 2: 2, 3: 2, 4: 2, 5: 1, 6: None, 7: None, 8: 0, 9: None, 10: 2, 11: 2, 12: 1, 13: 1, 14: 0,
    15: None, 16: 1, 17: None, 18: 2,
}
PEN_BRANCHES = {2: ["if never false"], 13: ["case never chosen"]}

# A feature table with a global line, a child that inherits its parent's
# symbology (so the parent's lines run for both features) and a feature that
# no case chooses.
FEATURE_TABLE = """\
MR_FETBL
global:
weight_base = 0.5
name: roads
def:
level .eq. 5
sym:
color = 3
weight = 4
name: roads.minor
def:
class .eq. 1
sym:
inherit = .true.
priority = 5
name: rails
def:
level .eq. 9
sym:
color = 2
"""
FEATURE_CASES = """\
case,level,class,=color,=priority
minor,5,1,3,5
major,5,2,3,0
"""


class DomReader(html.parser.HTMLParser):
    """What a test reads from a dumped document: the attributes of the root
    and the body, of each line's row, of the summary and of the list of lines
    to look at, and the marks inside each row."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = {}
        self.body = {}
        self.summary = None
        self.summary_text = ""
        self.nav = None
        self.rows = {}  # line number -> {"attrs", "marks": [(class, attrs, text)], "code"}
        self._row = None
        self._mark = None
        self._cell = None
        self._in_summary = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "html":
            self.root = attrs
        elif tag == "body":
            self.body = attrs
        elif tag == "p" and attrs.get("id") == "summary":
            self.summary = attrs
            self._in_summary = 1
        elif tag == "nav" and attrs.get("id") == "look":
            self.nav = attrs
        elif tag == "tr" and "line" in attrs.get("class", "").split():
            self._row = {"attrs": attrs, "marks": [], "code": ""}
            self.rows[int(attrs["data-line"])] = self._row
        elif tag == "td" and self._row is not None:
            self._cell = attrs.get("class")
        elif tag == "span" and self._row is not None and attrs.get("class") in ("branch", "feature-never"):
            self._mark = [attrs["class"], attrs, ""]
        elif tag == "span" and self._in_summary:
            self._in_summary += 1

    def handle_endtag(self, tag):
        if tag == "tr":
            self._row = None
        elif tag == "span" and self._mark is not None:
            self._row["marks"].append(tuple(self._mark))
            self._mark = None
        elif tag == "p":
            self._in_summary = 0

    def handle_data(self, data):
        if self._mark is not None:
            self._mark[2] += data
        elif self._row is not None and self._cell == "code":
            self._row["code"] += data
        elif self._in_summary == 2:
            self.summary_text += data


def run_tabkit(*args, cwd):
    """Runs tabkit with args in cwd; returns (status, stdout, stderr)."""
    result = subprocess.run([OPTIONS.tabkit] + list(args), cwd=cwd, capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def browser_dom(page, work):
    """Loads page in headless Chromium with a fresh profile under work, lets
    its scripts run, and returns (the document as text, the console lines the
    browser logged)."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    command = [OPTIONS.chromium, "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
               "--no-first-run", "--enable-logging=stderr", "--v=0", "--dump-dom",
               "file://" + os.path.abspath(page)]
    result = subprocess.run(command, capture_output=True, timeout=BROWSER_SECONDS, stdin=subprocess.DEVNULL)
    err = result.stderr.decode("utf-8", "replace")
    if result.returncode != 0:
        raise AssertionError("chromium ended with status %d:\n%s" % (result.returncode, err))
    console = [line for line in err.splitlines() if ":CONSOLE" in line]
    return result.stdout.decode("utf-8"), console


def read_dom(text):
    reader = DomReader()
    reader.feed(text)
    reader.close()
    return reader


class CoverageReport:
    """The text of --coverage: what its "FILE:LINE: what" lines say of each
    line, and the line with the share of statements run."""

    def __init__(self, text, table):
        self.said = {}  # line -> ["never run", "if never false for feature roads", ...]
        self.share = None
        place = re.compile(r"^" + re.escape(table) + r":(\d+): (.*)$")
        for line in text.splitlines():
            found = place.match(line)
            if found:
                self.said.setdefault(int(found.group(1)), []).append(found.group(2))
            elif " statements run (" in line:
                self.share = line


class CoverageHtml(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tabkit-coverage-html-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)

    def page_of(self, table, table_text, cases_text):
        """Runs the cases of table with --coverage and --coverage-html into a
        folder that does not exist yet; returns the report and the page read
        back from the browser."""
        self.write(table, table_text)
        self.write("cases.csv", cases_text)
        status, out, err = run_tabkit("test", table, "cases.csv", "--coverage", "--coverage-html", "pages/cov",
                                      cwd=self.work)
        self.assertEqual(status, 0, out + err)
        page = os.path.join(self.work, "pages", "cov", "index.html")
        self.assertTrue(os.path.isfile(page))
        text, console = browser_dom(page, self.work)
        dom = read_dom(text)
        self.assertEqual(console, [])
        self.assertNotIn("data-script-error", dom.root)
        self.assertEqual(dom.body.get("data-ready"), "1", "the page's script did not finish")
        return CoverageReport(out, table), dom

    def check_against_report(self, report, dom, table_text):
        """Every line of the page agrees with the text report: a line without
        features that it calls never run is red and counts 0, and the badges
        of each line say what it says of the line; its share is the
        summary's."""
        source = table_text.splitlines()
        self.assertEqual(sorted(dom.rows), list(range(1, len(source) + 1)))
        for number, row in dom.rows.items():
            attrs = row["attrs"]
            self.assertEqual(row["code"], source[number - 1], number)
            classes = attrs["class"].split()
            said = [text for _, _, text in row["marks"]]
            if "blank" in classes:
                self.assertNotIn("data-count", attrs, number)
            else:
                count = int(attrs["data-count"])
                self.assertIn("never" if count == 0 else "run", classes, number)
                features = attrs.get("data-features")
                if features is None:
                    if count == 0:
                        said.append("never run")
                else:
                    counts = [int(entry.rsplit("=", 1)[1]) for entry in features.split(" ")]
                    self.assertEqual(sum(counts), count, number)
            self.assertEqual(sorted(said), sorted(report.said.get(number, [])), number)
        self.assertIsNotNone(report.share)
        self.assertEqual(dom.summary_text, report.share)

    def test_pen_table(self):
        report, dom = self.page_of("roads.pt", PEN_TABLE, PEN_CASES)
        for number, expected in PEN_LINES.items():
            attrs = dom.rows[number]["attrs"]
            classes = attrs["class"].split()
            if expected is None:
                self.assertIn("blank", classes, number)
                self.assertNotIn("data-count", attrs, number)
            else:
                self.assertEqual(int(attrs["data-count"]), expected, number)
                self.assertIn("run" if expected else "never", classes, number)
            marks = [attributes["data-branch"] for _, attributes, _ in dom.rows[number]["marks"]]
            self.assertEqual(marks, PEN_BRANCHES.get(number, []), number)
        self.assertEqual(dom.rows[4]["attrs"]["data-branches"], "if:true=1,false=1")
        self.assertEqual(dom.rows[11]["attrs"]["data-branches"], "case:chosen=1,passed=1")
        # The source shows as written, escaped and unescaped again.
        self.assertEqual(dom.rows[18]["code"], "characters = 'A & <B>'")
        self.assertEqual((dom.summary["data-statements"], dom.summary["data-run"]), ("12", "10"))
        self.assertEqual(dom.summary_text, "10 of 12 statements run (83.3%)")
        # The script listed the lines to look at: never run, or a branch never taken.
        self.assertEqual(dom.nav["data-lines"], "2 8 13 14")
        self.check_against_report(report, dom, PEN_TABLE)

    def test_feature_table(self):
        report, dom = self.page_of("roads.ft", FEATURE_TABLE, FEATURE_CASES)
        rows = dom.rows
        # The global line belongs to no feature; the parent's colour line ran
        # once for the child that inherits it and once for the parent.
        self.assertEqual((rows[3]["attrs"]["data-count"], rows[3]["attrs"].get("data-features")), ("2", None))
        self.assertEqual(rows[8]["attrs"]["data-features"], "roads.minor=1 roads=1")
        self.assertEqual(rows[8]["attrs"]["title"], "features: roads.minor 1, roads 1")
        self.assertEqual(rows[15]["attrs"]["data-features"], "roads.minor=1")
        self.assertIn("run", rows[15]["attrs"]["class"].split())
        # The feature no case chose: its name: line, its criterion tried and
        # always false, its symbology never run.
        self.assertEqual([text for _, _, text in rows[16]["marks"]], ["feature rails never chosen"])
        self.assertEqual([(a["data-branch"], a["data-feature"]) for _, a, _ in rows[18]["marks"]],
                         [("if never true", "rails")])
        self.assertEqual(rows[20]["attrs"]["class"], "line never")
        self.assertEqual([text for _, _, text in rows[20]["marks"]], ["never run for feature rails"])
        self.assertEqual(dom.nav["data-lines"], "6 16 18 20")
        self.check_against_report(report, dom, FEATURE_TABLE)

    def test_script_error_is_seen(self):
        """The checks above would notice a failing script: a page whose data
        disagree with its summary makes the script throw, and the error is
        both in the document and in the browser's log."""
        self.write("t.pt", "color = 3\n")
        self.write("cases.csv", "level\n5\n")
        status, out, err = run_tabkit("test", "t.pt", "cases.csv", "--coverage-html", "cov", cwd=self.work)
        self.assertEqual(status, 0, out + err)
        page = os.path.join(self.work, "cov", "index.html")
        with open(page, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('data-statements="1"', text)
        with open(page, "w", encoding="utf-8") as f:
            f.write(text.replace('data-statements="1"', 'data-statements="2"'))
        text, console = browser_dom(page, self.work)
        dom = read_dom(text)
        self.assertIn("the summary does not", dom.root.get("data-script-error", ""))
        self.assertNotIn("data-ready", dom.body)
        self.assertTrue(any("Uncaught" in line for line in console), console)

    def test_compiled_file_is_refused(self):
        """A compiled file has no source to show: status 2, no page."""
        self.write("t.pt", "color = 3\n")
        self.write("cases.csv", "level\n5\n")
        env = dict(os.environ, TABVET_REGISTRY=OPTIONS.registry, LC_ALL="C")
        compiled = subprocess.run([OPTIONS.tabvet, "-o", "t.ptc", "t.pt"], cwd=self.work, env=env,
                                  capture_output=True, timeout=120)
        self.assertEqual(compiled.returncode, 0, compiled.stderr)
        # Without the page the compiled file runs its cases.
        status, out, err = run_tabkit("test", "t.ptc", "cases.csv", "--coverage", cwd=self.work)
        self.assertEqual(status, 0, out + err)
        status, out, err = run_tabkit("test", "t.ptc", "cases.csv", "--coverage-html", "cov", cwd=self.work)
        self.assertEqual(status, 2, out + err)
        self.assertIn("--coverage-html", err)
        self.assertFalse(os.path.exists(os.path.join(self.work, "cov")))


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tabkit", required=True)
    parser.add_argument("--tabvet", required=True)
    parser.add_argument("--registry", required=True)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "")
    OPTIONS, rest = parser.parse_known_args()
    # The checks run the programs in folders of their own.
    OPTIONS.tabkit, OPTIONS.tabvet, OPTIONS.registry = (
        os.path.abspath(path) for path in (OPTIONS.tabkit, OPTIONS.tabvet, OPTIONS.registry))
    if not OPTIONS.chromium or not os.access(OPTIONS.chromium, os.X_OK):
        print("skipped: chromium is not installed (tools/install-deps.sh installs it)")
        return SKIP_STATUS
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
