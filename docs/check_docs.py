#!/usr/bin/env python3
"""Keeps the user documentation honest: each check below fails when a document
and the program disagree.

  examples   Every ```pentable and ```featuretable block of docs/*.md and
             README.md is run through the real tabvet with the product's
             catalog. A block must end with the status of the line right
             above its fence ("<!-- expect status 3 -->"; 0 without one) and
             print exactly the lines of the ```messages block that comes next
             (a last line "..." leaves the lines after those unchecked), or,
             without such a block, only the success message. With --write the
             messages blocks are rewritten from what tabvet printed.
             A ```hex, ```asm-listing or ```structure-listing block that
             follows a table block is compared with the compiled file, the
             assembly listing or the structure listing of that table. The
             status line may set one environment variable for the run
             ("<!-- expect status 3 with TMPDIR=/no/such/folder -->").
             A ```tabkit block is a tabkit command line ("tabkit eval
             table.pt -e level=5") run in the folder of the tables before
             it, with the status of the line above its fence; it must print
             exactly the ```output block that follows it on standard output
             and the ```stderr block after that (none: nothing) on standard
             error. A ```file:NAME block is written to NAME in that folder
             first (a CSV file of elements), and a table block whose fence
             names a file after its kind (```pentable roads.pt) is written
             under that name too, for the tabkit blocks that name it. With --write the output blocks
             are rewritten.
  tables     Every block between "<!-- generated: doc_tables ARG -->" and
             "<!-- end generated -->" equals what `doc_tables ARG` prints.
             With --write the blocks are rewritten.
  forms      Every shortest form in the generated variable and constant
             tables of docs/pen-tables.md, written in a table that tabvet
             compiles, names its own row (the structure listing shows which
             variable or constant tabvet read), and no shorter leading part
             does; a row whose form "cannot be written" is not
             named by its whole name.
  messages   docs/messages.md has one entry ("### 0x0D......") for every
             message number the sources use, and none for a number they do
             not; compiler entries state the class and argument form that
             driver/diagnostics.cc gives the number; every number the
             documents mention has its entry.
  compiled   The record and instruction tables of docs/compiled-format.md name
             the tags and opcodes of backend/compiled_file.h and
             backend/codegen.h/.cc, no more and no fewer.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

DOCS = ["docs/pen-tables.md", "docs/feature-tables.md", "docs/messages.md",
        "docs/compiled-format.md", "docs/evaluation.md", "docs/checking.md", "README.md"]

# Information strings of the fenced blocks the examples check runs or compares.
TABLE_KINDS = {"pentable": "table.pt", "featuretable": "table.ft"}
OUTPUT_KINDS = {"hex": "out.ptc", "asm-listing": "out.asm", "structure-listing": "out.str"}

class DocError(Exception):
    pass


def read(root, relative):
    try:
        with open(os.path.join(root, relative), encoding="utf-8") as f:
            return f.read()
    except OSError as error:
        raise DocError(f"cannot read {relative}: {error.strerror}")


# ---------------------------------------------------------------- fenced blocks

def fenced_blocks(text):
    """The fenced blocks of a document, in order, as dicts: line (of the
    opening fence, from 1), first and last (indices of the fence lines), info,
    name (a word after the info, as in "```pentable roads.pt", else None),
    body, status (from an "<!-- expect status N -->" line right above the
    fence, else 0), environment ({NAME: VALUE} from "with NAME=VALUE" after
    the status, else empty)."""
    lines = text.split("\n")
    blocks, i = [], 0
    while i < len(lines):
        match = re.match(r"^```(\S*)(?:[ \t]+(\S+))?\s*$", lines[i])
        if not match:
            i += 1
            continue
        j = i + 1
        while j < len(lines) and lines[j].rstrip() != "```":
            j += 1
        if j == len(lines):
            raise DocError(f"line {i + 1}: a fenced block is not closed")
        status_line = re.match(r"^<!-- expect status (\d+)(?: with (\w+)=(\S*))? -->$",
                               lines[i - 1].strip()) if i else None
        environment = {status_line.group(2): status_line.group(3)} if status_line and status_line.group(2) else {}
        blocks.append({"line": i + 1, "first": i, "last": j, "info": match.group(1),
                       "name": match.group(2),
                       "body": "\n".join(lines[i + 1:j]) + "\n",
                       "status": int(status_line.group(1)) if status_line else 0,
                       "environment": environment})
        i = j + 1
    return blocks


def success_text(root):
    """The text tabvet prints when a table compiled: 0x0DF28009 of the catalog."""
    match = re.search(r"^0x0DF28009\s+(.*)$", read(root, "messages/ptmsg.txt"), re.M)
    if not match:
        raise DocError("messages/ptmsg.txt has no text for 0x0DF28009")
    return match.group(1).strip()


def expected_messages(block, following):
    """The stderr lines a table block must give: the ```messages block that
    comes next (text may stand between them, another block may not), or else
    the success text alone (None stands for it)."""
    if following is not None and following["info"] == "messages":
        return [line for line in following["body"].split("\n") if line.strip()]
    return None


def run_tabvet(args, work, table_name, body, environment=None):
    """Writes body to table_name in work and runs tabvet on it with every
    output option, with the variables of environment added to its
    environment; returns (status, stderr lines)."""
    with open(os.path.join(work, table_name), "w", encoding="utf-8") as f:
        f.write(body)
    env = dict(os.environ, TABVET_REGISTRY=args.registry, **(environment or {}))
    command = shlex.split(args.wrapper or "") + [args.tabvet]
    result = subprocess.run(command + ["-o", "out.ptc", "-a", "out.asm", "-s", "out.str", table_name],
                            cwd=work, env=env, capture_output=True)
    stderr = result.stderr.decode("utf-8", "replace").split("\n")
    return result.returncode, [line for line in stderr if line]


def hex_bytes(body):
    """The bytes of a hex block: pairs of hex digits; text after '#' ignored."""
    digits = "".join(line.split("#")[0] for line in body.split("\n"))
    digits = re.sub(r"\s+", "", digits)
    if len(digits) % 2 or re.search(r"[^0-9a-fA-F]", digits):
        raise DocError("a hex block holds something other than hexadecimal pairs")
    return bytes.fromhex(digits)


def check_output_block(work, info, body):
    """Compares an output block with the file the last table block wrote."""
    path = os.path.join(work, OUTPUT_KINDS[info])
    if not os.path.exists(path):
        raise DocError(f"the ```{info} block follows no table that wrote {OUTPUT_KINDS[info]}")
    with open(path, "rb") as f:
        written = f.read()
    if info == "hex":
        expected = hex_bytes(body)
        if written != expected:
            at = next((k for k in range(min(len(written), len(expected))) if written[k] != expected[k]),
                      min(len(written), len(expected)))
            raise DocError(f"the compiled file ({len(written)} bytes) differs from the hex block "
                           f"({len(expected)} bytes) from byte {at} on")
    elif written.decode("utf-8", "replace").rstrip("\n") != body.rstrip("\n"):
        # A listing may or may not end with a line feed; a block always does.
        raise DocError(f"the {info} differs from the block:\n--- written\n"
                       f"{written.decode('utf-8', 'replace')}--- documented\n{body}")


def compare_messages(expected, got):
    """Whether got matches expected; a last expected line "..." leaves the
    lines after the ones before it unchecked (a feature table's example shows
    its own messages, not the compile of the raw file that follows them)."""
    if expected and expected[-1] == "...":
        return got[:len(expected) - 1] == expected[:-1]
    return got == expected


def rewritten_messages(expected, got):
    """The messages block --write puts in place of expected."""
    if expected and expected[-1] == "...":
        cut = next((k for k, line in enumerate(got) if line.startswith("Error loading feature table")), None)
        return got[:cut + 1] + ["..."] if cut is not None else got
    return got


def tabkit_program(args):
    """The tabkit program: --tabkit, else the one beside tabvet."""
    if getattr(args, "tabkit", None):
        return args.tabkit
    name = "tabkit.exe" if args.tabvet.lower().endswith(".exe") else "tabkit"
    return os.path.join(os.path.dirname(args.tabvet), name)


def run_tabkit_block(args, work, block, blocks, k):
    """Runs the command line of the ```tabkit block k in work and compares it
    with the ```output (and ```stderr) blocks after it. Returns (problems,
    edits) where edits are (block, new lines) for --write."""
    words = shlex.split(block["body"].strip())
    if not words or words[0] != "tabkit":
        raise DocError("a ```tabkit block must hold one command line that starts with 'tabkit'")
    command = shlex.split(args.wrapper or "") + [tabkit_program(args)] + words[1:]
    result = subprocess.run(command, cwd=work, capture_output=True,
                            env=dict(os.environ, **block["environment"]))
    out = result.stdout.decode("utf-8", "replace")
    err = result.stderr.decode("utf-8", "replace")
    following = blocks[k + 1] if k + 1 < len(blocks) else None
    if following is None or following["info"] != "output":
        raise DocError("a ```tabkit block must be followed by an ```output block")
    after = blocks[k + 2] if k + 2 < len(blocks) else None
    expected_err = after["body"] if after is not None and after["info"] == "stderr" else ""
    problems, edits = [], []
    if result.returncode != block["status"]:
        problems.append(f"expected status {block['status']}, got {result.returncode}:\n{err}")
    if out != following["body"] and not (out == "" and following["body"].strip() == ""):
        if args.write:
            edits.append((following, out.rstrip("\n").split("\n") if out else []))
        else:
            problems.append(f"the output differs from the block:\n--- printed\n{out}--- documented\n"
                            f"{following['body']}")
    if err != expected_err and expected_err.strip() != err.strip():
        problems.append(f"standard error differs:\n--- printed\n{err}--- documented\n{expected_err}")
    return problems, edits


def check_examples(args):
    problems, tables = [], 0
    success = success_text(args.root)
    for doc in DOCS:
        work = tempfile.mkdtemp(prefix="docs-")
        text = read(args.root, doc)
        lines = text.split("\n")
        blocks = fenced_blocks(text)
        edits = []
        for k, block in enumerate(blocks):
            where = f"{doc}:{block['line']}"
            try:
                if block["info"] in TABLE_KINDS:
                    for name in OUTPUT_KINDS.values():
                        if os.path.exists(os.path.join(work, name)):
                            os.remove(os.path.join(work, name))
                    following = blocks[k + 1] if k + 1 < len(blocks) else None
                    expected = expected_messages(block, following)
                    got_status, got = run_tabvet(args, work, TABLE_KINDS[block["info"]], block["body"],
                                                 block["environment"])
                    tables += 1
                    if block["name"]:
                        shutil.copyfile(os.path.join(work, TABLE_KINDS[block["info"]]),
                                        os.path.join(work, os.path.basename(block["name"])))
                    if expected is None:
                        ok = got == [success]
                    else:
                        ok = compare_messages(expected, got)
                        if not ok and args.write:
                            edits.append((following, rewritten_messages(expected, got)))
                    if got_status != block["status"] or (not ok and not (args.write and expected)):
                        problems.append(f"{where}: expected status {block['status']} and "
                                        f"{expected or [success]}, got status {got_status} and {got}")
                elif block["info"] in OUTPUT_KINDS:
                    check_output_block(work, block["info"], block["body"])
                elif block["info"].startswith("file:"):
                    path = os.path.join(work, block["info"][len("file:"):])
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(block["body"])
                elif block["info"] == "tabkit":
                    found, new_edits = run_tabkit_block(args, work, block, blocks, k)
                    problems.extend(f"{where}: {problem}" for problem in found)
                    edits.extend(new_edits)
            except DocError as error:
                problems.append(f"{where}: {error}")
        for following, new_lines in reversed(edits):
            lines[following["first"] + 1:following["last"]] = new_lines
        if edits:
            with open(os.path.join(args.root, doc), "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
    if tables == 0:
        problems.append("no ```pentable or ```featuretable block was found")
    return problems


# ---------------------------------------------------------- generated tables

GENERATED = re.compile(r"(<!-- generated: doc_tables (\w+) -->\n)(.*?)(<!-- end generated -->)", re.S)


def check_tables(args):
    problems, found = [], 0
    for doc in DOCS:
        text = read(args.root, doc)

        def replace(match):
            nonlocal found
            found += 1
            run = subprocess.run([args.doc_tables, match.group(2)], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"doc_tables {match.group(2)} failed with status {run.returncode}: "
                                f"{run.stderr.strip()}")
                return match.group(0)
            printed = run.stdout
            if match.group(3) != printed:
                problems.append(f"{doc}: the generated table '{match.group(2)}' differs from "
                                f"what doc_tables prints; rerun with --write")
            return match.group(1) + printed + match.group(4)

        updated = GENERATED.sub(replace, text)
        if args.write and updated != text:
            with open(os.path.join(args.root, doc), "w", encoding="utf-8") as f:
                f.write(updated)
    if found == 0:
        problems.append("no generated table was found")
    failed = [problem for problem in problems if problem.startswith("doc_tables ")]
    return problems if not args.write else failed


# ------------------------------------------------------------- shortest forms

FORMS_DOC = "docs/pen-tables.md"
UNREACHABLE = "cannot be written"
# A value of each type that every variable taking that type accepts: 1 lies in
# every int range, and `units` takes only a named constant.
VALUES = {"int": "true", "real": "1.0", "wu": "1:", "string": "'x'", "series": "(1, 2, 3)"}
NAMED = re.compile(r"\((lval|var|const) ([^)]*)\)")


def generated_rows(text, table):
    """The rows of a generated table of text as dicts keyed by its header."""
    match = re.search(r"<!-- generated: doc_tables " + table + r" -->\n(.*?)<!-- end generated -->", text, re.S)
    if not match:
        raise DocError(f"{FORMS_DOC} has no generated table '{table}'")
    lines = [line.strip().strip("|").split("|") for line in match.group(1).strip().split("\n")]
    header = [cell.strip() for cell in lines[0]]
    return [dict(zip(header, (cell.strip() for cell in line))) for line in lines[2:]]


def form_statement(kind, word, row):
    """A statement that names word first, as the variable or constant row
    describes: an assignment when the variable takes a value, else a test."""
    if kind == "const":
        return f"if ({word} .eq. 1) then\n    stop\nendif\n"
    assign = [t for t in row["Assign from"].split(", ") if t in VALUES]
    if assign:
        return f"{word} = {VALUES[assign[0]]}\n"
    return f"if ({word} .eq. {VALUES[row['Read as']]}) then\n    stop\nendif\n"


def first_named(args, work, body):
    """(kind, name) of the first variable or constant in the structure listing
    of body, or None when tabvet does not compile it."""
    for name in OUTPUT_KINDS.values():
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    status, _ = run_tabvet(args, work, "table.pt", body)
    if status != 0:
        return None
    with open(os.path.join(work, OUTPUT_KINDS["structure-listing"]), encoding="utf-8") as f:
        match = NAMED.search(f.read())
    return (match.group(1), match.group(2)) if match else None


def check_forms(args):
    problems = []
    text = read(args.root, FORMS_DOC)
    work = tempfile.mkdtemp(prefix="docs-forms-")
    for table, kind, column in (("variables", "var", "Variable"), ("constants", "const", "Constant")):
        for row in generated_rows(text, table):
            name = row[column].strip("`")
            form = row["Shortest form"]
            if form == UNREACHABLE:
                named = first_named(args, work, form_statement(kind, name, row))
                if named is not None and named[1] == name:
                    problems.append(f"{name}: said to be unreachable, but tabvet reads its name as {named}")
                continue
            word = form.strip("`")
            statement = form_statement(kind, word, row)
            named = first_named(args, work, statement)
            if named is None:
                problems.append(f"{name}: the shortest form {word!r} does not compile in {statement!r}")
            elif named[1] != name or named[0] not in ((kind,) if kind == "const" else ("var", "lval")):
                problems.append(f"{name}: the shortest form {word!r} is read as the {named[0]} {named[1]!r}")
            for length in range(1, len(word)):
                named = first_named(args, work, form_statement(kind, word[:length], row))
                if named is not None and named[1] == name:
                    problems.append(f"{name}: {word[:length]!r} names it too, so {word!r} is not the shortest form")
                    break
    return problems


# ------------------------------------------------------------------- messages

MESSAGE_NUMBER = r"0x0D(?:F2|E4|EE)8[0-9A-Fa-f]{3}"
CONSTANT = re.compile(r"constexpr\s+std::uint32_t\s+(kMsg\w+)\s*=\s*(" + MESSAGE_NUMBER + r")\s*;")
DIRECT_CALL = re.compile(r"(?:print_message|report_error)\s*\(\s*(" + MESSAGE_NUMBER + r")\b")
SKIPPED_DIRS = {"docs", "fuzz", "tests", ".git"}


def source_files(root):
    """The program's own .h and .cc files: no build trees, tests or fuzzers."""
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if not os.path.isdir(path) or top in SKIPPED_DIRS or top.startswith("build"):
            continue
        for folder, _, names in os.walk(path):
            for name in sorted(names):
                if name.endswith((".h", ".cc")) and "_test" not in name:
                    yield os.path.join(folder, name)


def code_message_numbers(root):
    """{number: where} for every message number the sources declare as a
    kMsg constant or pass directly to print_message or report_error, and
    every number of the compiler catalog's source."""
    numbers = {}
    for path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in list(CONSTANT.finditer(text)) + list(DIRECT_CALL.finditer(text)):
            number = int(match.group(2 if match.re is CONSTANT else 1), 16)
            numbers.setdefault(number, os.path.relpath(path, root))
    for line in read(root, "messages/ptmsg.txt").split("\n"):
        match = re.match(r"^(" + MESSAGE_NUMBER + r")\s", line)
        if match:
            numbers.setdefault(int(match.group(1), 16), "messages/ptmsg.txt")
    return numbers


def compiler_table(root):
    """{number: (class, argument form)} from the reporter's table."""
    constants = {m.group(1): int(m.group(2), 16) for m in CONSTANT.finditer(read(root, "driver/diagnostics.h"))}
    classes = {"kClassWarning": "warning", "kClassFatal": "1", "kClassOutOfMemory": "2",
               "kClassSyntax": "3", "kClassSemantic": "4"}
    forms = {"kNone": "none", "kText": "%s", "kLine": "%d", "kLineText": "%d%s"}
    table = {}
    for m in re.finditer(r"\{(kMsg\w+),\s*(kClass\w+),\s*ArgForm::(k\w+)\}", read(root, "driver/diagnostics.cc")):
        table[constants[m.group(1)]] = (classes[m.group(2)], forms[m.group(3)])
    if not table:
        raise DocError("no row of the reporter's table was found in driver/diagnostics.cc")
    return table


def documented_messages(text):
    """{number: entry text} for each "### 0x0D......" entry of messages.md."""
    entries = {}
    parts = re.split(r"^### (" + MESSAGE_NUMBER + r")\b.*$", text, flags=re.M)
    for k in range(1, len(parts), 2):
        number = int(parts[k], 16)
        if number in entries:
            raise DocError(f"0x{number:08X} has two entries")
        entries[number] = parts[k + 1]
    return entries


def check_messages(args):
    problems = []
    code = code_message_numbers(args.root)
    docs = documented_messages(read(args.root, "docs/messages.md"))
    for number in sorted(set(code) - set(docs)):
        problems.append(f"0x{number:08X} ({code[number]}) has no entry in docs/messages.md")
    for number in sorted(set(docs) - set(code)):
        problems.append(f"docs/messages.md documents 0x{number:08X}, which no source uses")
    for number, (klass, form) in compiler_table(args.root).items():
        entry = docs.get(number, "")
        got_class = re.search(r"^- Class: (\S+)", entry, re.M)
        got_form = re.search(r"^- Arguments: (none|`(%[^`]*)`)", entry, re.M)
        if number in docs and (not got_class or got_class.group(1) != klass):
            problems.append(f"0x{number:08X}: the entry must say '- Class: {klass}'")
        shown = got_form and (got_form.group(2) or got_form.group(1))
        if number in docs and shown != form:
            problems.append(f"0x{number:08X}: the entry must give the arguments as {form!r}")
    for doc in DOCS:
        for match in re.finditer(MESSAGE_NUMBER, read(args.root, doc)):
            if int(match.group(0), 16) not in docs:
                problems.append(f"{doc} refers to {match.group(0)}, which docs/messages.md lacks")
    for number, entry in docs.items():
        for field in ("- Class:", "- Arguments:", "- When:", "- What to do:"):
            if field not in entry:
                problems.append(f"0x{number:08X}: the entry lacks '{field}'")
    return problems


# --------------------------------------------------------------- compiled file

def check_compiled(args):
    problems = []
    doc = read(args.root, "docs/compiled-format.md")
    header = read(args.root, "backend/compiled_file.h")
    tags = {int(m.group(1)) for m in re.finditer(r"constexpr std::int32_t kRec\w+ = (\d+);", header)}
    documented_tags = {int(m.group(1)) for m in re.finditer(r"^\| (\d+) \| `\w+` \|", doc, re.M)}
    if tags != documented_tags:
        problems.append(f"record tags: the code has {sorted(tags)}, the document {sorted(documented_tags)}")

    values = {m.group(1): int(m.group(2), 16) for m in
              re.finditer(r"constexpr std::int32_t (kOp\w+) = (0x[0-9A-Fa-f]+);", read(args.root, "backend/codegen.h"))}
    code = set()
    for m in re.finditer(r"\{(kOp\w+), (true|false), \"(\w+)\"\}", read(args.root, "backend/codegen.cc")):
        code.add((values[m.group(1)], m.group(2) == "true", m.group(3)))
    code.add((values["kOpEndOfCode"], False, "end"))
    documented = set()
    for m in re.finditer(r"^\| `(0x[0-9A-F]+)( \+ T)?` \| `(\w+)` \|", doc, re.M):
        documented.add((int(m.group(1), 16), bool(m.group(2)), m.group(3)))
    for row in sorted(code - documented):
        problems.append(f"opcode 0x{row[0]:X} '{row[2]}' (typed: {row[1]}) is not documented")
    for row in sorted(documented - code):
        problems.append(f"the document lists opcode 0x{row[0]:X} '{row[2]}' (typed: {row[1]}), which the code lacks")
    return problems


CHECKS = {"examples": check_examples, "tables": check_tables, "forms": check_forms,
          "messages": check_messages, "compiled": check_compiled}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--tabvet", help="the tabvet program (examples, forms)")
    parser.add_argument("--tabkit", help="the tabkit program (examples; the one beside tabvet by default)")
    parser.add_argument("--wrapper", default="", help="a command to run tabvet under (examples, forms)")
    parser.add_argument("--registry", help="a registry file naming the product directory (examples, forms)")
    parser.add_argument("--doc-tables", help="the doc_tables program (tables)")
    parser.add_argument("--write", action="store_true", help="rewrite generated tables and messages blocks")
    args = parser.parse_args()
    for name in ("tabvet", "tabkit", "registry", "doc_tables"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    try:
        problems = CHECKS[args.check](args)
    except DocError as error:
        problems = [str(error)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
