#!/usr/bin/env python3
"""Copies the LALR(1) tables out of the C parser that bison writes for
frontend/grammar.y into a header of constexpr arrays, so that the parser's own
engine can drive them without compiling bison's parser code.

It also reads the action each rule names in grammar.y ("{ If }" at the rule's
end) and writes them as the ParseAction enum, in the order the names first
appear, and a table of each rule's action by the tables' rule number. It stops
with a message naming the grammar line and the rule when an action is not a
single name, when a rule with the error token or of one token names none, or
when an action sits inside a rule.

usage: extract_parse_tables.py GENERATED.c REPORT.xml OUTPUT.h
  GENERATED.c  bison's C parser (-o)
  REPORT.xml   bison's XML report of the same run (--xml), which lists the rules
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

ARRAYS = ["yytranslate", "yypact", "yydefact", "yypgoto", "yydefgoto",
          "yytable", "yycheck", "yyr1", "yyr2"]
DEFINES = ["YYFINAL", "YYLAST", "YYNTOKENS", "YYNNTS", "YYNRULES",
           "YYNSTATES", "YYMAXUTOK", "YYPACT_NINF", "YYTABLE_NINF"]
# Names in the header, in the order of DEFINES.
CONSTANTS = ["kFinalState", "kLastTableIndex", "kTokenSymbols", "kNonterminals",
             "kRuleCount", "kStateCount", "kMaxUserToken", "kPactDefault",
             "kTableError"]
NO_ACTION = "None"  # the action of a rule that only passes its part on
ACTION_NAME = re.compile(r"\{\s*([A-Z][A-Za-z0-9]*)\s*\}\Z")
MAX_ACTIONS = 256  # ParseAction is a std::uint8_t


def fail(message):
    sys.stderr.write("extract_parse_tables: %s\n" % message)
    sys.exit(1)


# The #define values, yytable_value_is_error and the arrays of the C parser.
def read_tables(text, path):
    values = {}
    for name in DEFINES:
        match = re.search(r"#define %s\s+\(?(-?\d+)\)?" % name, text)
        if not match:
            fail("no #define %s in %s" % (name, path))
        values[name] = int(match.group(1))

    match = re.search(r"#define yytable_value_is_error\(Yyn\)\s*\\\s*(.*)", text)
    if not match:
        fail("no yytable_value_is_error in %s" % path)
    table_has_errors = match.group(1).strip() != "0"

    arrays = {}
    for name in ARRAYS + ["yyrline"]:
        match = re.search(r"static const \w+ %s\[\] =\s*\{([^}]*)\}" % name, text)
        if not match:
            fail("no table %s in %s" % (name, path))
        arrays[name] = [int(v) for v in match.group(1).replace("\n", " ").split(",") if v.strip()]

    if len(arrays["yytranslate"]) != values["YYMAXUTOK"] + 1:
        fail("yytranslate does not cover every token")
    if len(arrays["yypact"]) != values["YYNSTATES"]:
        fail("yypact does not cover every state")
    for name in ["yyr1", "yyr2", "yyrline"]:
        if len(arrays[name]) != values["YYNRULES"] + 1:
            fail("%s does not cover every rule" % name)
    return values, table_has_errors, arrays


# The rules of the XML report as (lhs, [rhs symbols]), by the C parser's rule
# number: the report numbers $accept 0, the C tables number it 1.
def read_rules(path):
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        fail("cannot read the bison report %s: %s" % (path, error))
    grammar_file = root.findtext("filename") or "grammar.y"
    rules = {}
    for rule in root.iter("rule"):
        number = int(rule.get("number")) + 1
        symbols = [symbol.text for symbol in rule.find("rhs").findall("symbol")]
        rules[number] = (rule.findtext("lhs"), symbols)
        # bison leaves a useless rule out of the tables, which numbers the
        # rules after it differently from the report.
        if rule.get("usefulness") != "useful":
            fail("%s: %s: the rule is %s; bison leaves it out of the tables"
                 % (grammar_file, rule_text(rules[number]), rule.get("usefulness")))
    terminals = {terminal.get("name") for terminal in root.iter("terminal")}
    return grammar_file, rules, terminals


# The text of each action in the C parser's yyreduce switch, by rule number,
# with the "lhs: rhs" comment bison puts on its case.
def read_actions(text, path):
    start = text.find("switch (yyn)")
    end = text.find("default: break;", start)
    if start < 0 or end < 0:
        fail("no yyreduce switch in %s" % path)
    actions = {}
    case = re.compile(r"^  case (\d+): /\* (.*?) \*/\n(.*?)^    break;\n", re.M | re.S)
    for match in case.finditer(text, start, end):
        code = [line for line in match.group(3).split("\n") if not line.startswith("#line")]
        actions[int(match.group(1))] = (match.group(2).strip(), "\n".join(code).strip())
    return actions


def rule_text(rule):
    lhs, symbols = rule
    return "%s: %s" % (lhs, " ".join(symbols) if symbols else "%empty")


# The action name of every rule by the C parser's rule number, with the names
# in the order they first appear. Names every rule in error, then stops.
def rule_actions(grammar_file, rules, terminals, actions, lines):
    errors = []
    names = []
    by_rule = [NO_ACTION]
    for number in range(1, len(rules) + 1):
        rule = rules[number]
        where = "%s:%d: %s" % (grammar_file, lines[number], rule_text(rule))
        lhs, symbols = rule
        name = NO_ACTION
        if number in actions:
            comment, code = actions[number]
            if comment != rule_text(rule):
                fail("bison's parser and its report disagree on rule %d: '%s' against '%s'"
                     % (number, comment, rule_text(rule)))
            match = ACTION_NAME.match(code)
            if lhs.startswith("$@") or lhs.startswith("@"):
                errors.append("%s: an action inside a rule is never run; name it at the "
                              "rule's end" % where)
            elif not match:
                errors.append("%s: the action must be a single name, as in { If }, not %s"
                              % (where, " ".join(code.split())))
            elif match.group(1) == NO_ACTION:
                errors.append("%s: %s is no action name; leave a rule that passes its part "
                              "on without braces" % (where, NO_ACTION))
            else:
                name = match.group(1)
        elif number > 1 and ("error" in symbols or
                             (len(symbols) == 1 and symbols[0] in terminals)):
            kind = "an error rule" if "error" in symbols else "a rule of one token"
            errors.append("%s: %s must name its action, as in { If }" % (where, kind))
        if name != NO_ACTION and name not in names:
            names.append(name)
        by_rule.append(name)
    if errors:
        fail("\n".join(errors))
    if len(names) + 1 > MAX_ACTIONS:
        fail("%d action names do not fit ParseAction" % len(names))
    return names, by_rule


def main():
    if len(sys.argv) != 4:
        fail("usage: extract_parse_tables.py GENERATED.c REPORT.xml OUTPUT.h")
    with open(sys.argv[1], encoding="utf-8") as source:
        text = source.read()
    values, table_has_errors, arrays = read_tables(text, sys.argv[1])
    grammar_file, rules, terminals = read_rules(sys.argv[2])
    if len(rules) != values["YYNRULES"]:
        fail("the bison report lists %d rules, the parser %d" % (len(rules), values["YYNRULES"]))
    actions = read_actions(text, sys.argv[1])
    names, by_rule = rule_actions(grammar_file, rules, terminals, actions, arrays["yyrline"])

    out = []
    out.append("// Generated by tools/extract_parse_tables.py from the bison output for")
    out.append("// frontend/grammar.y. Do not edit.")
    out.append("#ifndef TABVET_FRONTEND_PARSE_TABLES_H_")
    out.append("#define TABVET_FRONTEND_PARSE_TABLES_H_")
    out.append("")
    out.append("#include <cstdint>")
    out.append("")
    out.append("namespace parse_tables {")
    out.append("")
    for name, constant in zip(DEFINES, CONSTANTS):
        out.append("constexpr int %s = %d;  // %s" % (constant, values[name], name))
    out.append("constexpr bool kTableHasErrors = %s;  // yytable_value_is_error" %
               ("true" if table_has_errors else "false"))
    out.append("")
    for name in ARRAYS:
        data = arrays[name]
        out.append("constexpr std::int16_t %s[%d] = {" % (name, len(data)))
        for start in range(0, len(data), 12):
            out.append("    " + ", ".join(str(v) for v in data[start:start + 12]) + ",")
        out.append("};")
        out.append("")
    out.append("// The actions the rules of grammar.y name, in the order they first appear.")
    out.append("enum class ParseAction : std::uint8_t {")
    out.append("  %s,  // the rule passes its part on" % NO_ACTION)
    for name in names:
        out.append("  %s," % name)
    out.append("};")
    out.append("")
    out.append("// The action of each rule, by the tables' rule number.")
    out.append("constexpr ParseAction kRuleAction[%d] = {" % len(by_rule))
    out.append("    ParseAction::%s,  // no rule" % NO_ACTION)
    for number in range(1, len(by_rule)):
        out.append("    ParseAction::%s,  // line %d: %s"
                   % (by_rule[number], arrays["yyrline"][number], rule_text(rules[number])))
    out.append("};")
    out.append("")
    out.append("}  // namespace parse_tables")
    out.append("")
    out.append("#endif  // TABVET_FRONTEND_PARSE_TABLES_H_")

    with open(sys.argv[3], "w", encoding="utf-8") as header:
        header.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
