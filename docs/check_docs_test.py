#!/usr/bin/env python3
"""Tests of check_docs.py on small made-up source trees: each check must fail
for the fault it exists to catch, and pass when the tree is consistent."""

import os
import stat
import sys
import tempfile
import textwrap
import unittest
from types import SimpleNamespace

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs  # noqa: E402


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(textwrap.dedent(text))
    return path


def entry(number, klass="4", form="`%d`"):
    return (f"### {number} — a message\n- Class: {klass}\n- Arguments: {form} — the line\n"
            f"- When: always.\n- What to do: nothing.\n\n")


class MessagesCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        write(self.root, "driver/diagnostics.h", """\
            constexpr std::uint32_t kMsgUnitsNotConstant = 0x0DF280FC;
            """)
        write(self.root, "driver/diagnostics.cc", """\
            {kMsgUnitsNotConstant, kClassSemantic, ArgForm::kLine},
            """)
        write(self.root, "messages/ptmsg.txt", "0x0DF280FC  line $1: units.\n")
        write(self.root, "featuretable/feature_messages.h", """\
            constexpr std::uint32_t kMsgUnexpectedEnd = 0x0DE4800A;  // none
            """)
        self.args = SimpleNamespace(root=self.root)
        self.saved_docs = check_docs.DOCS
        check_docs.DOCS = ["docs/messages.md"]

    def tearDown(self):
        check_docs.DOCS = self.saved_docs

    def document(self, *entries):
        write(self.root, "docs/messages.md", "# Messages\n\n" + "".join(entries))

    def test_consistent_tree_passes(self):
        self.document(entry("0x0DF280FC"), entry("0x0DE4800A", "reader", "none"))
        self.assertEqual(check_docs.check_messages(self.args), [])

    def test_new_constant_without_entry_fails(self):
        self.document(entry("0x0DF280FC"), entry("0x0DE4800A", "reader", "none"))
        write(self.root, "translator/new_messages.h",
              "constexpr std::uint32_t kMsgSomethingNew = 0x0DE480E2;  // none\n")
        problems = check_docs.check_messages(self.args)
        self.assertEqual(len(problems), 1)
        self.assertIn("0x0DE480E2", problems[0])

    def test_number_passed_directly_without_entry_fails(self):
        self.document(entry("0x0DF280FC"), entry("0x0DE4800A", "reader", "none"))
        write(self.root, "translator/writer.cc", "void f() { print_message(0x0DEE807A, nullptr); }\n")
        problems = check_docs.check_messages(self.args)
        self.assertTrue(any("0x0DEE807A" in p for p in problems), problems)

    def test_test_sources_and_build_trees_are_not_scanned(self):
        self.document(entry("0x0DF280FC"), entry("0x0DE4800A", "reader", "none"))
        write(self.root, "translator/writer_test.cc", "constexpr std::uint32_t kMsgFake = 0x0DE48FF2;\n")
        write(self.root, "build-x/gen.h", "constexpr std::uint32_t kMsgFake = 0x0DE48FF2;\n")
        self.assertEqual(check_docs.check_messages(self.args), [])

    def test_entry_for_unused_number_fails(self):
        self.document(entry("0x0DF280FC"), entry("0x0DE4800A", "reader", "none"), entry("0x0DE48FFA"))
        problems = check_docs.check_messages(self.args)
        self.assertTrue(any("0x0DE48FFA" in p and "no source" in p for p in problems), problems)

    def test_wrong_compiler_class_or_form_fails(self):
        self.document(entry("0x0DF280FC", "3", "`%d%s`"), entry("0x0DE4800A", "reader", "none"))
        problems = check_docs.check_messages(self.args)
        self.assertEqual(len(problems), 2, problems)

    def test_reference_to_undocumented_number_fails(self):
        self.document(entry("0x0DF280FC"), entry("0x0DE4800A", "reader", "none"))
        check_docs.DOCS = ["docs/messages.md", "docs/other.md"]
        write(self.root, "docs/other.md", "See 0x0DF280FC and 0x0DF2810C.\n")
        problems = check_docs.check_messages(self.args)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("0x0DF2810C", problems[0])

    def test_entry_without_advice_fails(self):
        self.document(entry("0x0DF280FC").replace("- What to do: nothing.\n", ""),
                      entry("0x0DE4800A", "reader", "none"))
        problems = check_docs.check_messages(self.args)
        self.assertTrue(any("What to do" in p for p in problems), problems)


class ExamplesCheck(unittest.TestCase):
    """Runs the examples check against a stand-in for tabvet that fails every
    table containing the word 'bad' with status 3."""

    def setUp(self):
        self.root = tempfile.mkdtemp()
        write(self.root, "messages/ptmsg.txt", "0x0DF28009  Compiled.\n")
        fake = write(self.root, "fake_tabvet.py", """\
            #!/usr/bin/env python3
            import sys
            import os
            text = open(sys.argv[-1]).read()
            if "environment" in text:
                print(os.environ.get("DOCS_TEST_VARIABLE", "unset"), file=sys.stderr)
                sys.exit(3)
            if "bad" in text:
                print("line 1: bad word", file=sys.stderr)
                print("line 2: more", file=sys.stderr)
                sys.exit(3)
            open("out.str", "w").write("listing of " + text)
            print("Compiled.", file=sys.stderr)
            """)
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
        self.args = SimpleNamespace(root=self.root, tabvet=fake, registry="unused", wrapper="", write=False)
        self.saved_docs = check_docs.DOCS
        check_docs.DOCS = ["doc.md"]

    def tearDown(self):
        check_docs.DOCS = self.saved_docs

    def run_doc(self, text):
        write(self.root, "doc.md", text)
        return check_docs.check_examples(self.args)

    def test_compiling_example_passes(self):
        self.assertEqual(self.run_doc("```pentable\nweight = 1\n```\n"), [])

    def test_example_that_stops_compiling_fails(self):
        self.assertEqual(len(self.run_doc("```pentable\nbad = 1\n```\n")), 1)

    def test_stated_error_passes_and_a_different_one_fails(self):
        good = ("<!-- expect status 3 -->\n```pentable\nbad\n```\nprints\n\n"
                "```messages\nline 1: bad word\nline 2: more\n```\n")
        self.assertEqual(self.run_doc(good), [])
        self.assertEqual(len(self.run_doc(good.replace("line 2: more", "line 3: more"))), 1)
        self.assertEqual(len(self.run_doc(good.replace("status 3", "status 4"))), 1)

    def test_ellipsis_leaves_later_lines_unchecked_but_not_earlier_ones(self):
        text = "<!-- expect status 3 -->\n```featuretable\nbad\n```\n```messages\n{}\n...\n```\n"
        self.assertEqual(self.run_doc(text.format("line 1: bad word")), [])
        self.assertEqual(len(self.run_doc(text.format("line 9: bad word"))), 1)

    def test_write_rewrites_the_messages_block(self):
        text = "<!-- expect status 3 -->\n```pentable\nbad\n```\n\n```messages\nold text\n```\n"
        self.args.write = True
        self.assertEqual(self.run_doc(text), [])
        with open(os.path.join(self.root, "doc.md"), encoding="utf-8") as f:
            self.assertIn("```messages\nline 1: bad word\nline 2: more\n```", f.read())

    def test_listing_block_is_compared(self):
        text = "```pentable\nx\n```\n\n```structure-listing\nlisting of x\n```\n"
        self.assertEqual(self.run_doc(text), [])
        self.assertEqual(len(self.run_doc(text.replace("listing of x\n```", "listing of y\n```"))), 1)

    def test_status_line_sets_an_environment_variable_for_its_table_alone(self):
        text = "<!-- expect status 3{} -->\n```pentable\nenvironment\n```\n\n```messages\n{}\n```\n"
        self.assertEqual(self.run_doc(text.format(" with DOCS_TEST_VARIABLE=here", "here")), [])
        self.assertEqual(len(self.run_doc(text.format(" with DOCS_TEST_VARIABLE=here", "unset"))), 1)
        self.assertEqual(self.run_doc(text.format("", "unset")), [])

    def test_document_without_examples_fails(self):
        self.assertEqual(len(self.run_doc("no examples\n")), 1)


class TabkitBlocks(unittest.TestCase):
    """tabkit blocks against a stand-in that prints the file its last word
    names (status 1 when there is none) and its other words on stderr, in
    the examples check's setting."""

    tearDown = ExamplesCheck.tearDown
    run_doc = ExamplesCheck.run_doc

    def setUp(self):
        ExamplesCheck.setUp(self)
        fake = write(self.root, "fake_tabkit.py", """\
            #!/usr/bin/env python3
            import sys
            print(" ".join(sys.argv[1:-1]), file=sys.stderr)
            try:
                sys.stdout.write(open(sys.argv[-1]).read())
            except OSError:
                sys.exit(1)
            """)
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
        self.args.tabkit = fake

    def test_output_status_and_stderr_are_compared(self):
        text = ("```pentable\nweight = 1\n```\n{status}```tabkit\ntabkit eval {file}\n```\n"
                "```output\n{output}\n```\n```stderr\neval\n```\n")
        good = {"status": "", "file": "table.pt", "output": "weight = 1"}
        self.assertEqual(self.run_doc(text.format(**good)), [])
        for change in ({"output": "weight = 2"}, {"status": "<!-- expect status 1 -->\n"},
                       {"file": "other.pt"}):
            with self.subTest(change=change):
                self.assertTrue(self.run_doc(text.format(**dict(good, **change))))
        self.assertTrue(self.run_doc(text.format(**good).replace("stderr\neval", "stderr\ndis")))

    def test_files_and_named_tables_are_written_for_the_command(self):
        self.assertEqual(self.run_doc("```pentable\nx\n```\n```file:rows.csv\nlevel\n5\n```\n```tabkit\ntabkit eval rows.csv\n```\n"
                                      "```output\nlevel\n5\n```\n```stderr\neval\n```\n"), [])
        self.assertEqual(self.run_doc("```pentable roads.pt\nweight = 1\n```\n```tabkit\ntabkit x roads.pt\n```\n"
                                      "```output\nweight = 1\n```\n```stderr\nx\n```\n"), [])

    def test_a_tabkit_block_needs_an_output_block_and_a_tabkit_command(self):
        self.assertTrue(self.run_doc("```pentable\nx\n```\n```tabkit\ntabkit eval table.pt\n```\n"))
        self.assertTrue(self.run_doc("```pentable\nx\n```\n```tabkit\ntabvet table.pt\n```\n```output\n```\n"))


class TablesCheck(unittest.TestCase):
    def test_generated_block_must_match_the_program(self):
        root = tempfile.mkdtemp()
        program = write(root, "fake_tables.py", "#!/usr/bin/env python3\nprint('| a |')\n")
        os.chmod(program, os.stat(program).st_mode | stat.S_IEXEC)
        saved, check_docs.DOCS = check_docs.DOCS, ["doc.md"]
        try:
            args = SimpleNamespace(root=root, doc_tables=program, write=False)
            block = "<!-- generated: doc_tables x -->\n{}<!-- end generated -->\n"
            write(root, "doc.md", block.format("| a |\n"))
            self.assertEqual(check_docs.check_tables(args), [])
            write(root, "doc.md", block.format("| b |\n"))
            self.assertEqual(len(check_docs.check_tables(args)), 1)
        finally:
            check_docs.DOCS = saved

    def test_failing_doc_tables_is_reported_even_when_writing(self):
        root = tempfile.mkdtemp()
        program = write(root, "fake_tables.py", "#!/usr/bin/env python3\nimport sys\n"
                                                "print('| a |')\nprint('a gap', file=sys.stderr)\nsys.exit(1)\n")
        os.chmod(program, os.stat(program).st_mode | stat.S_IEXEC)
        saved, check_docs.DOCS = check_docs.DOCS, ["doc.md"]
        try:
            write(root, "doc.md", "<!-- generated: doc_tables x -->\n| a |\n<!-- end generated -->\n")
            for writing in (False, True):
                problems = check_docs.check_tables(SimpleNamespace(root=root, doc_tables=program, write=writing))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn("a gap", problems[0])
        finally:
            check_docs.DOCS = saved


class FormsCheck(unittest.TestCase):
    """Runs the forms check against a stand-in for tabvet that knows a few
    words, reads the first word of a table and lists what that word names."""

    WORDS = {"an": "var angle", "ang": "var angle", "ar": "var area_fill", "arc": "const arc",
             "mr_long": "var mr_long"}

    def setUp(self):
        self.root = tempfile.mkdtemp()
        fake = write(self.root, "fake_tabvet.py", f"""\
            #!/usr/bin/env python3
            import re, sys
            word = re.match(r"(?:if \\()?(\\w+)", open(sys.argv[-1]).read()).group(1)
            named = {self.WORDS!r}.get(word)
            if named is None:
                sys.exit(3)
            kind, name = named.split()
            open("out.str", "w").write("{{ (" + kind + " " + name + ") }}")
            """)
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
        self.args = SimpleNamespace(root=self.root, tabvet=fake, registry="unused", wrapper="")

    def check(self, variables, constants):
        header = "| # | {} | Shortest form | {} |\n|---|---|---|---|\n"
        write(self.root, "docs/pen-tables.md",
              "<!-- generated: doc_tables variables -->\n" + header.format("Variable", "Read as | Assign from") +
              variables + "<!-- end generated -->\n<!-- generated: doc_tables constants -->\n" +
              header.format("Constant", "Value") + constants + "<!-- end generated -->\n")
        return check_docs.check_forms(self.args)

    ANGLE = "| 0 | `angle` | `an` | real | — |\n"
    LONG = "| 1 | `mr_long` | cannot be written | string | — |\n"
    ARC = "| 0 | `arc` | `arc` | 16 |\n"

    def test_forms_that_name_their_rows_pass(self):
        self.assertEqual(self.check(self.ANGLE, self.ARC), [])

    def test_form_that_an_earlier_row_takes_fails(self):
        problems = self.check(self.ANGLE, self.ARC.replace("`arc` | 16", "`ar` | 16"))
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("area_fill", problems[0])

    def test_form_with_a_shorter_one_that_works_fails(self):
        problems = self.check(self.ANGLE.replace("`an`", "`ang`"), self.ARC)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("not the shortest", problems[0])

    def test_unreachable_row_whose_name_works_fails(self):
        problems = self.check(self.ANGLE + self.LONG, self.ARC)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("mr_long", problems[0])


class CompiledCheck(unittest.TestCase):
    def test_missing_opcode_and_record_fail(self):
        root = tempfile.mkdtemp()
        write(root, "backend/compiled_file.h", "constexpr std::int32_t kRecTitle = 1;\n"
                                               "constexpr std::int32_t kRecEnd = 21;\n")
        write(root, "backend/codegen.h", "constexpr std::int32_t kOpPushInt = 0x10;\n"
                                         "constexpr std::int32_t kOpEq = 0x40;\n"
                                         "constexpr std::int32_t kOpEndOfCode = 0xFFFF;\n")
        write(root, "backend/codegen.cc", '{kOpPushInt, false, "push_i"},\n{kOpEq, true, "eq"},\n')
        doc = ("| 1 | `title` | 25 | x |\n| 21 | `end` | 0 | none |\n"
               "| `0x10` | `push_i` | `push_i` | value | push |\n"
               "| `0x40 + T` | `eq` | `eq_i` ... | 0 | equal |\n"
               "| `0xFFFF` | `end` | (not listed) | 0 | end |\n")
        write(root, "docs/compiled-format.md", doc)
        args = SimpleNamespace(root=root)
        self.assertEqual(check_docs.check_compiled(args), [])
        write(root, "docs/compiled-format.md", doc.replace("| `0x40 + T` | `eq` | `eq_i` ... | 0 | equal |\n", ""))
        self.assertEqual(len(check_docs.check_compiled(args)), 1)
        write(root, "docs/compiled-format.md", doc.replace("| 21 | `end` | 0 | none |\n", ""))
        self.assertEqual(len(check_docs.check_compiled(args)), 1)


if __name__ == "__main__":
    unittest.main()
