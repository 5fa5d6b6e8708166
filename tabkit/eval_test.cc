/*
 * Tests the eval subcommand in three ways: eval_text and eval_json on runs made directly with
 * run_element, run_eval end to end through tabkit_test::run_words with real files, and
 * find_property_variable. The fixture loads a table from source text and attaches hand-written
 * origins, so the output can name lines and features. Every run it makes is traced, and a test
 * clears traced to leave the trace lines out. A LoadedTable that copies only .table has no origins
 * and from_source false, so it is formatted as a compiled file, with offsets and addresses instead
 * of lines.
 */
#include "tabkit/eval.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/codegen.h"
#include "frontend/language_tables.h"
#include "runtime/runtime_test_support.h"
#include "tabkit/tabkit_test_support.h"
#include "codepage/codepage.h"

namespace {

// Each helper builds one piece: a LoadedTable, a run of it, or a command line. load, compile and
// path come from CompiledTest.
class Eval : public runtime_test::CompiledTest {
 protected:
  // The table of text as if compiled from source: instruction i came from
  // lines[i] (0: none) of feature features[i] ("" for a pen table).
  LoadedTable with_origins(std::string_view text, const std::vector<std::int32_t>& lines,
                         const std::vector<std::string>& features = {}) {
    LoadedTable table;
    table.table = load(text);
    table.from_source = true;
    // There must be one origin per instruction. A wrong hand-written list is reported with its
    // source text, but the loop below still uses lines.size() entries.
    EXPECT_EQ(lines.size(), table.table.code.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SourceOrigin origin;
      origin.line = lines[i];
      // When features is shorter than lines, the remaining instructions get "", as in a pen table.
      origin.feature = i < features.size() ? features[i] : "";
      table.origins.push_back(origin);
    }
    return table;
  }

  // The run of table on element, traced.
  EvalRun run_on(const LoadedTable& table, const std::vector<ElementProperty>& properties = {}) {
    EvalRun run;
    run.number = 1;
    // traced only controls whether the formatters print the trace. limits.trace below must also be
    // set, or result holds no trace to print.
    run.traced = true;
    Element element;
    element.properties = properties;
    RunLimits limits;
    limits.trace = true;
    // run.number stays 1, so every output from this helper starts with "element 1".
    run_element(table.table, element, limits, &run.result);
    return run;
  }

  // Runs "tabkit eval" with words after the subcommand.
  int eval(std::vector<std::string> words, std::string* out, std::string* err) {
    // "eval" goes first as the subcommand word, ahead of the test's own words.
    words.insert(words.begin(), "eval");
    return tabkit_test::run_words(std::move(words), out, err);
  }

  // Writes bytes to the file name in the test's folder and returns its path.
  std::string write_file(const char* name, const std::string& bytes) {
    std::string file = path(name);
    tabkit_test::write_file(file, bytes);
    return file;
  }

  // Assumes code page 1252 is known; the pointer is dereferenced unchecked.
  const CodePage& cp1252() { return *find_code_page(1252); }
};

// push_i 1, assign_i (weight) / push_s, assign_s (color) / push_a, assign_a
// (style) / push_wu, assign_wu (size) / push_r, assign_r (scale) / push_i 3,
// assign_i (weight) / halt, end.
constexpr const char* kEveryType =
    "weight = 1\ncolor = \"caf\xE9 'x'\"\nstyle = (1.5, 0.5)\nsize = 1:5\nscale = 2.0\nweight = 3";
// Fourteen entries: each of the six assignments is two instructions on one line, and halt and end
// have 0, meaning no line.
const std::vector<std::int32_t> kEveryTypeLines = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 0, 0};

TEST_F(Eval, TextShowsEachAssignedPropertyByNameTypeValueAndLine) {
  LoadedTable table = with_origins(kEveryType, kEveryTypeLines);
  EvalRun run = run_on(table);
  run.traced = false;
  EXPECT_EQ(eval_text(table, run, cp1252()),
            "element 1\n"
            "  weight int 3 line 6\n"
            "  color string 'caf\u00E9 \\047x\\047' line 2\n"
            "  style series (1.5, 0.5) line 3\n"
            "  size wu 150 line 4\n"
            "  scale real 2.0 line 5\n");
  // A compiled file knows no lines.
  LoadedTable compiled;
  compiled.table = table.table;
  // Without origins the line suffixes disappear. 31 characters cover "element 1\n" (10), "  weight
  // int 3\n" (15) and "  colo" (6).
  EXPECT_EQ(eval_text(compiled, run, cp1252()).substr(0, 31), "element 1\n  weight int 3\n  colo");
}

TEST_F(Eval, JsonGivesOneObjectPerElementWithTypedValues) {
  LoadedTable table = with_origins(kEveryType, kEveryTypeLines);
  EvalRun run = run_on(table);
  run.traced = false;
  // Code page 1251 decodes the string's bytes differently from 1252. Only string entries carry
  // "bytes", the raw bytes in hex, which stay the same whatever the page.
  EXPECT_EQ(eval_json(table, run, *find_code_page(1251)),
            "{\"element\":1,\"assigned\":["
            "{\"name\":\"weight\",\"type\":\"int\",\"value\":3,\"line\":6},"
            "{\"name\":\"color\",\"type\":\"string\",\"value\":\"caf\u0439 'x'\",\"line\":2,\"bytes\":\"636166e920277827\"},"
            "{\"name\":\"style\",\"type\":\"series\",\"value\":[1.5,0.5],\"line\":3},"
            "{\"name\":\"size\",\"type\":\"wu\",\"value\":150,\"line\":4},"
            "{\"name\":\"scale\",\"type\":\"real\",\"value\":2.0,\"line\":5}],"
            "\"stopped\":false}\n");
  LoadedTable compiled;
  compiled.table = table.table;
  nlohmann::json parsed = nlohmann::json::parse(eval_json(compiled, run, cp1252()));
  // In JSON a compiled file gives "line": null rather than leaving the key out.
  EXPECT_TRUE(parsed["assigned"][0]["line"].is_null());
  EXPECT_EQ(parsed["assigned"][1]["value"], "caf\u00E9 'x'");
}

TEST_F(Eval, FeatureTablesNameTheFeatureAndStopsAndErrorsShow) {
  // push_v level, push_i 1, eq, jz, push_i 1, assign (ignore_element), halt
  // (the stop), push_i 2, push_v level, div, assign (weight), halt, end.
  const char* text = "if (level .eq. 1) then\nignore_element = true\nstop\nendif\nweight = 2 / level";
  // Thirteen instructions. The then-branch carries feature "a" or "a.b"; the instructions after
  // the if carry "", so their trace lines show no feature.
  LoadedTable table = with_origins(text, {3, 3, 3, 3, 4, 4, 5, 7, 7, 7, 7, 0, 0},
                                 {"a", "a", "a", "a", "a.b", "a.b", "a.b", "", "", "", "", "", ""});
  EvalRun stopped = run_on(table, {{26, int_value(1)}});
  EXPECT_EQ(eval_text(table, stopped, cp1252()),
            "element 1\n"
            "  ignore_element int 1 line 4 feature a.b\n"
            "  stopped\n"
            "  trace line 3 feature a\n"
            "  trace line 4 feature a.b\n"
            "  trace line 5 feature a.b\n");
  EvalRun failed = run_on(table, {{26, int_value(0)}});
  EXPECT_EQ(eval_text(table, failed, cp1252()),
            "element 1\n"
            "  error line 7: division by zero\n"
            "  trace line 3 feature a\n"
            "  trace line 7\n");
  nlohmann::json parsed = nlohmann::json::parse(eval_json(table, failed, cp1252()));
  EXPECT_EQ(parsed["error"]["message"], "division by zero");
  EXPECT_EQ(parsed["error"]["line"], 7);
  EXPECT_EQ(parsed["trace"], nlohmann::json::parse("[{\"line\":3,\"feature\":\"a\"},{\"line\":7}]"));
  // With nothing assigned, JSON still has "assigned" as an empty array.
  EXPECT_EQ(parsed["assigned"], nlohmann::json::array());
  // A compiled file traces addresses and names the offset of a fault.
  LoadedTable compiled;
  compiled.table = table.table;
  std::string lines = eval_text(compiled, failed, cp1252());
  // code[9] is the div instruction: push_v, push_i, eq, jz, push_i, assign, halt, push_i, push_v,
  // div.
  EXPECT_NE(lines.find("  error offset " + std::to_string(table.table.code[9].offset) + ": division by zero\n"),
            std::string::npos)
      << lines;
  // A compiled trace lists every instruction by address, in words. Each instruction here spans two
  // words, so index 7 after the jump is address 14.
  EXPECT_NE(lines.find("  trace address 0\n  trace address 2\n  trace address 4\n  trace address 6\n"
                       "  trace address 14\n  trace address 16\n  trace address 18\n"),
            std::string::npos)
      << lines;
}

TEST_F(Eval, RunsACompiledFileOnElementsFromTheCommandLineAndCsv) {
  const char* text = "if (level .eq. 5) then\n    weight = 1\nendif\ncharacters = cellname\nscale = 10.0 / angle";
  std::string table = write_file("t.ptc", compile(text));
  std::string csv = write_file("e.csv", "level,cellname,angle\n5,NORTH,100\n");
  std::string out;
  std::string err;
  // Elements are numbered -e first, then the CSV rows. Both have level 5, so both assign weight.
  // scale is 10.0/200 = 0.05 and 10.0/100 = 0.1.
  EXPECT_EQ(eval({table, "-e", "level=5 cellname='Main St' angle=200", "--elements", csv, "--format=json"}, &out,
                 &err),
            kStatusSuccess)
      << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(out,
            "{\"element\":1,\"assigned\":[{\"name\":\"weight\",\"type\":\"int\",\"value\":1,\"line\":null},"
            "{\"name\":\"characters\",\"type\":\"string\",\"value\":\"Main St\",\"line\":null,"
            "\"bytes\":\"4d61696e205374\"},{\"name\":\"scale\",\"type\":\"real\",\"value\":0.05,\"line\":null}],"
            "\"stopped\":false}\n"
            "{\"element\":2,\"assigned\":[{\"name\":\"weight\",\"type\":\"int\",\"value\":1,\"line\":null},"
            "{\"name\":\"characters\",\"type\":\"string\",\"value\":\"NORTH\",\"line\":null,"
            "\"bytes\":\"4e4f525448\"},{\"name\":\"scale\",\"type\":\"real\",\"value\":0.1,\"line\":null}],"
            "\"stopped\":false}\n");
  // A run's error gives status 1 after every element ran.
  std::size_t div = 0;
  // The expected offset comes from loading the same source; the text has one division.
  for (const Instruction& in : load(text).code)
    if (in.base == kOpDiv)
      div = in.offset;
  out.clear();
  // The failing element 2 does not stop element 3, which gives 10.0/5 = 2.0. Without level, weight
  // stays unassigned, and a missing cellname assigns ''.
  EXPECT_EQ(eval({table, "-e", "angle=100", "-e", "angle=0", "-e", "angle=5"}, &out, &err), kStatusFailed);
  EXPECT_EQ(out,
            "element 1\n  characters string ''\n  scale real 0.1\n"
            "element 2\n  characters string ''\n  error offset " +
                std::to_string(div) +
                ": division by zero\n"
                "element 3\n  characters string ''\n  scale real 2.0\n");
  // Standard error names the failed element and the offset once more.
  EXPECT_EQ(err, "tabkit eval: element 2: the run failed at offset " + std::to_string(div) + ": division by zero\n");
  // Without elements the table runs once on an element without values.
  out.clear();
  err.clear();
  // An element with no values reads level as 0, so weight = 0 + 1 = 1.
  EXPECT_EQ(eval({write_file("w.ptc", compile("weight = level + 1"))}, &out, &err), kStatusSuccess);
  EXPECT_EQ(out, "element 1\n  weight int 1\n");
}

TEST_F(Eval, UnusableInputAndUsageErrorsGiveStatus2) {
  std::string table = write_file("t.ptc", compile("weight = level"));
  std::string damaged = compile("weight = level");
  // Three bytes cut off the end make loading fail at the truncated length. The reason text after
  // the offset is matched loosely with {ANY}.
  damaged.resize(damaged.size() - 3);
  std::string cut = write_file("cut.ptc", damaged);
  std::string bad_csv = write_file("bad.csv", "level\nx\n");
  struct UsageCase {
    std::vector<std::string> words;
    std::string message;  // the first line on standard error
  };
  const UsageCase cases[] = {
      {{}, "tabkit eval: expected a table"},
      {{table, table}, "tabkit eval: expected one table, and \"" + table + "\" is a second"},
      {{table, "-x"}, "tabkit eval: unknown option \"-x\""},
      {{table, "-e"}, "tabkit eval: -e needs a value"},
      {{table, "--format", "xml"}, "tabkit eval: --format takes text or json, not \"xml\""},
      {{table, "--elements"}, "tabkit eval: --elements needs a value"},
      {{path("none.ptc")}, "tabkit eval: " + path("none.ptc") + ": cannot open it: No such file or directory"},
      {{cut}, "tabkit eval: " + cut + ": offset " + std::to_string(damaged.size()) + ": {ANY}"},
      {{table, "-e", "level=1", "-e", "lvl=2"}, "tabkit eval: element 2: no variable is called \"lvl\""},
      {{table, "-e", "level=x"}, "tabkit eval: element 1: level takes an int, not \"x\""},
      {{table, "--elements", bad_csv},
       "tabkit eval: " + bad_csv + " line 2, column 1 (level): level takes an int, not \"x\""},
      {{table, "--codepage", "1251", "-e", "cellname=\u00E9"},
       "tabkit eval: element 1: cellname: U+00E9 is not in code page 1251"},
  };
  for (const UsageCase& c : cases) {
    std::string out;
    std::string err;
    // Every case must give status 2 and print nothing on standard output.
    EXPECT_EQ(eval(c.words, &out, &err), kStatusUsage) << c.message;
    EXPECT_EQ(out, "");
    // Only the first line is compared; usage_error follows it with the usage line.
    std::string first = err.substr(0, err.find('\n'));
    std::size_t any = c.message.find("{ANY}");
    // A message containing {ANY} is compared only up to that marker.
    if (any != std::string::npos) {
      EXPECT_EQ(first.substr(0, any), c.message.substr(0, any));
    } else {
      EXPECT_EQ(first, c.message);
    }
  }
}

// Results are named by the one variable that assigns a property number from
// a type; every pair names one variable and reads name theirs too.
TEST(PropertyVariable, EveryPropertyAndTypeNamesTheOneVariableOfIt) {
  // Each variable and type with a write id must map back to that variable, and with a read id,
  // through the read flag.
  for (std::int32_t variable = 0; variable < kVariableCount; ++variable) {
    for (std::int32_t type = 0; type < kValueTypeCount; ++type) {
      const PropertyIds& ids = kPredefinedVariables[variable].ids[type];
      if (ids.write_id >= 0) {
        EXPECT_EQ(find_property_variable(ids.write_id, type, false), variable) << var_name(variable);
      }
      if (ids.read_id >= 0) {
        EXPECT_EQ(find_property_variable(ids.read_id, type, true), variable) << var_name(variable);
      }
    }
  }
  // An unused id, a type the variable cannot assign from, a negative id and a type past the last
  // all give -1.
  EXPECT_EQ(find_property_variable(kUnusedPropertyId, kTypeInt, false), -1);
  EXPECT_EQ(find_property_variable(12, kTypeInt, false), -1);  // color assigns 12 from a string only
  EXPECT_EQ(std::string(var_name(find_property_variable(12, kTypeString, false))), "color");
  EXPECT_EQ(find_property_variable(-1, kTypeInt, true), -1);
  EXPECT_EQ(find_property_variable(11, kValueTypeCount, true), -1);
}

}  // namespace
