#include "runtime/machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "backend/codegen.h"
#include "runtime/runtime_test_support.h"

namespace {

using runtime_test::put_word;

constexpr std::int32_t kLevel = 26;       // read and assigned as int
constexpr std::int32_t kColor = 11;       // read as int; also assigned as string (12), series (13)
constexpr std::int32_t kCellname = 8;     // read as string
constexpr std::int32_t kCharacters = 9;   // read and assigned as string
constexpr std::int32_t kAngle = 0;        // read as real
constexpr std::int32_t kSize = 44;        // read and assigned as wu
constexpr std::int32_t kWidth = 58;       // read as wu
constexpr std::int32_t kLocked = 27;      // read as int
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A value as the cases write it: 3, r:2.5, wu:200, s:red, a:1,0.5.
std::string describe_value(const Value& value) {
  switch (value.type) {
    case kTypeReal: return "r:" + number(value.real);
    case kTypeWu: return "wu:" + std::to_string(value.integer);
    case kTypeString: return "s:" + value.text;
    case kTypeSeries: {
      std::string text = "a:";
      for (std::size_t i = 0; i < value.series.size(); ++i)
        text += (i > 0 ? "," : "") + number(value.series[i]);
      return text;
    }
    default: return std::to_string(value.integer);
  }
}

// A run as text: "55=3 12=s:red", then " stop" or " error: what".
std::string describe_run(const RunResult& result) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  for (const AssignedProperty& a : result.assignments)
    add(std::to_string(a.property) + "=" + describe_value(a.value));
  if (result.stopped)
    add("stop");
  if (result.error.failed)
    add("error: " + result.error.what);
  return text;
}

class MachineTest : public runtime_test::CompiledTest {
 protected:
  RunResult run(const CompiledTable& table, const std::vector<ElementProperty>& properties,
                const RunLimits& limits = RunLimits{}) {
    Element element;
    element.properties = properties;
    return run_on(table, element, limits);
  }

  RunResult run_on(const CompiledTable& table, const Element& element, const RunLimits& limits = RunLimits{}) {
    RunResult result;
    bool ok = run_element(table, element, limits, &result);
    EXPECT_EQ(ok, !result.error.failed);
    return result;
  }

  // The table of text with the instruction at index replaced by opcode and
  // operand (a two-word instruction over a two-word one).
  CompiledTable patched(const char* text, std::size_t index, std::int32_t opcode, std::int32_t operand) {
    std::string bytes = compile(text);
    CompiledTable table = load(text);
    put_word(&bytes, table.code[index].offset, opcode);
    put_word(&bytes, table.code[index].offset + 4, operand);
    LoadError error;
    EXPECT_TRUE(load_compiled_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &table,
                                    &error))
        << load_error_text(error);
    return table;
  }

  // The loaded table of text with the instruction at index made an untyped
  // opcode in memory, past the loader's checks, as a tool building a table
  // by hand could; target is the index a jump goes to.
  CompiledTable edited(const char* text, std::size_t index, std::int32_t opcode, std::int32_t target = -1) {
    CompiledTable table = load(text);
    Instruction& in = table.code[index];
    in.opcode = opcode;
    in.base = opcode;
    in.type = -1;
    in.operand = 0;
    in.target = target;
    return table;
  }
};

struct RunCase {
  const char* table;   // pen-table text
  std::vector<ElementProperty> element;  // the element it runs on
  const char* result;  // describe_run of the run
};

TEST_F(MachineTest, RunsTablesOnElements) {
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const RunCase cases[] = {
      {"weight = 3", {}, "55=3"},
      // Branches.
      {"if (level .eq. 5) then weight = 1 else weight = 2 endif", {{kLevel, int_value(5)}}, "55=1"},
      {"if (level .eq. 5) then weight = 1 else weight = 2 endif", {{kLevel, int_value(4)}}, "55=2"},
      // An assignment changes what a later read of its property number
      // gives; color = 'red' assigns property 12, and color still reads 11.
      {"level = 9\nif (level .eq. 9) then weight = 4 endif", {{kLevel, int_value(1)}}, "26=9 55=4"},
      {"color = 'red'\nif (color .eq. 7) then weight = 1 endif", {{kColor, int_value(7)}}, "12=s:red 55=1"},
      {"color = 3\nif (color .eq. 3) then weight = 1 endif", {{kColor, int_value(7)}}, "11=3 55=1"},
      // Order of first assignment, final values.
      {"weight = 1\ncolor = 2\nweight = 3\nstyle = (1.5, 0.5)", {}, "55=3 11=2 47=a:1.5,0.5"},
      // stop ends the run; the table's own end is no stop.
      {"if (level .eq. 63) then ignore_element = true stop endif\nweight = 1", {{kLevel, int_value(63)}},
       "25=1 stop"},
      {"if (level .eq. 63) then ignore_element = true stop endif\nweight = 1", {{kLevel, int_value(1)}}, "55=1"},
      // Properties not given read as empty values.
      {"if (level .eq. 0 .and. cellname .eq. '' .and. angle .eq. 0.0 .and. size .eq. ::0) then weight = 1 endif",
       {},
       "55=1"},
      {"if (level .eq. 5) then weight = 1 endif", {{kLevel, string_value("5")}},
       "error: property 26 holds string and is read as int"},
      {"weight = 1", {{153, int_value(1)}}, "error: element property 153 is no property number"},
      // Arithmetic: ints wrap as 32-bit two's complement; division cuts
      // toward zero; division by zero is an error of the element.
      {"case_sensitive = level + 2147483647", {{kLevel, int_value(1)}}, "101=-2147483648"},
      {"case_sensitive = level / -1", {{kLevel, int_value(kMin)}}, "101=-2147483648"},
      {"case_sensitive = -level", {{kLevel, int_value(kMin)}}, "101=-2147483648"},
      {"case_sensitive = level * 65536", {{kLevel, int_value(65536)}}, "101=0"},
      {"case_sensitive = -7 / level", {{kLevel, int_value(2)}}, "101=-3"},
      {"case_sensitive = 10 / level", {{kLevel, int_value(0)}}, "error: division by zero"},
      {"scale = 1.0 / angle", {{kAngle, real_value(0.0)}}, "error: division by zero"},
      {"scale = 1.0 / angle", {{kAngle, real_value(-0.0)}}, "error: division by zero"},
      {"scale = angle * 2.5 - 1.0", {{kAngle, real_value(2.0)}}, "42=r:4"},
      {"size = size / ::0", {{kSize, wu_value(10)}}, "error: division by zero"},
      // A distance mixed with an int: the int counts master units (10 x 10
      // positional units each), so size * 2 multiplies by 200.
      {"size = size * 2", {{kSize, wu_value(10)}}, "44=wu:2000"},
      {"size = size + 1:2:3", {{kSize, wu_value(10)}}, "44=wu:133"},
      {"if (width .gt. 1) then weight = 3 endif", {{kWidth, wu_value(150)}}, "55=3"},
      {"if (width .gt. 1) then weight = 3 endif", {{kWidth, wu_value(50)}}, ""},
      // Conversions.
      {"weight = angle", {{kAngle, real_value(2.9)}}, "55=2"},
      {"weight = angle", {{kAngle, real_value(-2.9)}}, "55=-2"},
      {"weight = angle", {{kAngle, real_value(kNaN)}}, "55=0"},
      {"weight = angle", {{kAngle, real_value(1e300)}}, "55=2147483647"},
      {"weight = angle", {{kAngle, real_value(-1e300)}}, "55=-2147483648"},
      {"size = level", {{kLevel, int_value(2)}}, "44=wu:200"},
      {"size = angle", {{kAngle, real_value(1.5)}}, "44=wu:150"},
      {"size = angle", {{kAngle, real_value(1e12)}}, "44=wu:2147483647"},
      {"weight = size", {{kSize, wu_value(123)}}, "55=123"},
      {"scale = size", {{kSize, wu_value(123)}}, "42=r:123"},
      {"scale = level", {{kLevel, int_value(-4)}}, "42=r:-4"},
      // Comparisons: reals by IEEE 754, strings byte for byte (unsigned).
      {"if (angle .eq. angle) then weight = 1 else weight = 2 endif", {{kAngle, real_value(kNaN)}}, "55=2"},
      {"if (angle .ne. angle) then weight = 1 endif", {{kAngle, real_value(kNaN)}}, "55=1"},
      {"if (cellname .lt. 'b') then weight = 1 else weight = 2 endif", {{kCellname, string_value("ab")}}, "55=1"},
      {"if (cellname .lt. 'b') then weight = 1 else weight = 2 endif", {{kCellname, string_value("b")}}, "55=2"},
      {"if (cellname .lt. 'b') then weight = 1 else weight = 2 endif", {{kCellname, string_value("")}}, "55=1"},
      {"if (cellname .lt. 'b') then weight = 1 else weight = 2 endif", {{kCellname, string_value("\xe9")}},
       "55=2"},
      {"if (cellname .ge. 'ab') then weight = 1 endif", {{kCellname, string_value("a")}}, ""},
      {"if (cellname .eq. 'Road') then weight = 1 endif", {{kCellname, string_value("road")}}, ""},
      {"characters = 'North ' + cellname", {{kCellname, string_value("Road")}}, "9=s:North Road"},
      // Logic.
      {"if (.not. locked .and. (level .eq. 1 .or. level .eq. 2)) then weight = 1 endif",
       {{kLevel, int_value(2)}}, "55=1"},
      {"if (.not. locked .and. (level .eq. 1 .or. level .eq. 2)) then weight = 1 endif",
       {{kLevel, int_value(2)}, {kLocked, int_value(5)}}, ""},
      {"if (level) then weight = 1 endif", {{kLevel, int_value(-3)}}, "55=1"},
      // Membership lists.
      {"weight = level .in. 1-5, 8, 10-12", {{kLevel, int_value(0)}}, "55=0"},
      {"weight = level .in. 1-5, 8, 10-12", {{kLevel, int_value(1)}}, "55=1"},
      {"weight = level .in. 1-5, 8, 10-12", {{kLevel, int_value(5)}}, "55=1"},
      {"weight = level .in. 1-5, 8, 10-12", {{kLevel, int_value(8)}}, "55=1"},
      {"weight = level .in. 1-5, 8, 10-12", {{kLevel, int_value(9)}}, "55=0"},
      {"weight = level .in. 1-5, 8, 10-12", {{kLevel, int_value(12)}}, "55=1"},
      {"weight = level .in. 5-1", {{kLevel, int_value(3)}}, "55=0"},
      {"weight = level .ni. 2.5, 7-8", {{kLevel, int_value(2)}}, "55=0"},
      {"weight = angle .in. 0.5-1.5, 3.0", {{kAngle, real_value(1.5)}}, "55=1"},
      {"weight = angle .in. 0.5-1.5, 3.0", {{kAngle, real_value(kNaN)}}, "55=0"},
      {"weight = size .in. 1: - 2:", {{kSize, wu_value(150)}}, "55=1"},
      {"weight = size .in. 1, ::5", {{kSize, wu_value(5)}}, "55=1"},
      {"if (cellname .ni. 'NORTH', 'SOUTH') then ignore_element = true endif", {{kCellname, string_value("NORTH")}},
       ""},
      {"if (cellname .ni. 'NORTH', 'SOUTH') then ignore_element = true endif", {{kCellname, string_value("EAST")}},
       "25=1"},
      // Switches: labels and ranges, default, the first match wins.
      {"switch (level)\ncase 1 ? weight = 1\ncase 2-4 ? weight = 2\ncase 3 ? weight = 9\ndefault ? weight = 3\n"
       "endswitch",
       {{kLevel, int_value(3)}}, "55=2"},
      {"switch (level)\ncase 1 ? weight = 1\ncase 2-4 ? weight = 2\ndefault ? weight = 3\nendswitch",
       {{kLevel, int_value(5)}}, "55=3"},
      {"switch (level)\ncase 1 ? weight = 1\ncase 4-2 ? weight = 2\nendswitch", {{kLevel, int_value(3)}}, ""},
      {"switch (cellname)\ncase 'a' ? weight = 1\ncase 'b' ? weight = 2\nendswitch",
       {{kCellname, string_value("b")}}, "55=2"},
      {"switch (angle)\ncase 1 ? weight = 1\ncase 1.5-2 ? weight = 2\nendswitch", {{kAngle, real_value(2.0)}},
       "55=2"},
      {"switch (size)\ncase 1: ? weight = 1\ncase 2-3 ? weight = 2\nendswitch", {{kSize, wu_value(250)}}, "55=2"},
      {"switch (level)\ncase 1 ? switch (angle)\ncase 2.0 ? weight = 2\nendswitch\ncase 2 ? weight = 3\n"
       "endswitch\ncharacters = 'end'",
       {{kLevel, int_value(1)}, {kAngle, real_value(2.0)}}, "55=2 9=s:end"},
  };
  for (const RunCase& c : cases) {
    CompiledTable table = load(c.table);
    EXPECT_EQ(describe_run(run(table, c.element)), c.result) << c.table;
  }
}

struct TagCase {
  const char* table;   // pen-table text
  const char* tag;     // "SET:NAME=value" of the element's one tag, or nullptr
  const char* env;     // "NAME=value" of its one environment value, or nullptr
  const char* result;  // describe_run of the run
};

// "a:b=c" into its parts.
ElementTag make_tag(const std::string& text) {
  std::size_t colon = text.find(':');
  std::size_t equals = text.find('=');
  return ElementTag{text.substr(0, colon), text.substr(colon + 1, equals - colon - 1), text.substr(equals + 1)};
}

TEST_F(MachineTest, TagsAndEnvironmentValuesComeFromTheElement) {
  const char* kChoose = "tag_set = 'roads'\ntag_name = 'surface'\n";
  const std::string kPrefix = "102=s:roads 103=s:surface ";
  const TagCase cases[] = {
      {"characters = tag_character", "roads:surface=gravel", nullptr, "9=s:gravel"},
      {"case_sensitive = tag_integer", "roads:surface=42", nullptr, "101=42"},
      {"case_sensitive = tag_integer", "roads:surface= -7 ", nullptr, "101=-7"},
      {"case_sensitive = tag_integer", "roads:surface=+7", nullptr, "101=7"},
      // Not an integer, or beyond 32 bits: no_tag_num.
      {"case_sensitive = tag_integer", "roads:surface=4.5", nullptr, "101=-2147483648"},
      {"case_sensitive = tag_integer", "roads:surface=2147483648", nullptr, "101=-2147483648"},
      {"case_sensitive = tag_integer", "roads:surface=", nullptr, "101=-2147483648"},
      {"case_sensitive = tag_integer", "roads:surface=+-7", nullptr, "101=-2147483648"},
      {"case_sensitive = tag_integer", nullptr, nullptr, "101=-2147483648"},
      {"scale = tag_real", "roads:surface=2.5", nullptr, "42=r:2.5"},
      {"scale = tag_real", "roads:surface=3", nullptr, "42=r:3"},
      {"scale = tag_real", "roads:surface=1e3", nullptr, "42=r:1000"},
      {"scale = tag_real", "roads:surface=gravel", nullptr, "42=r:0"},
      {"scale = tag_real", nullptr, nullptr, "42=r:0"},
      {"case_sensitive = tag_display", "roads:surface=", nullptr, "101=1"},
      {"case_sensitive = tag_display", nullptr, nullptr, "101=0"},
      // Set and name must both match, byte for byte.
      {"case_sensitive = tag_display", "roads:width=3", nullptr, "101=0"},
      {"case_sensitive = tag_display", "rivers:surface=3", nullptr, "101=0"},
      {"case_sensitive = tag_display", "Roads:surface=3", nullptr, "101=0"},
      {"characters = tag_character", nullptr, nullptr, "9=s:"},
  };
  for (const TagCase& c : cases) {
    std::string text = std::string(kChoose) + c.table;
    Element element;
    if (c.tag != nullptr)
      element.tags.push_back(make_tag(c.tag));
    EXPECT_EQ(describe_run(run_on(load(text), element)), kPrefix + c.result) << text << " / " << c.tag;
  }
  // Before tag_set and tag_name are assigned they name the set '' and tag ''.
  Element unnamed;
  unnamed.tags.push_back(ElementTag{"", "", "x"});
  EXPECT_EQ(describe_run(run_on(load("characters = tag_character"), unnamed)), "9=s:x");
  // The tag read is the one named when the read runs.
  Element two;
  two.tags = {ElementTag{"s", "a", "first"}, ElementTag{"s", "b", "second"}};
  EXPECT_EQ(describe_run(run_on(load("tag_set = 's'\ntag_name = 'a'\ncharacters = tag_character\n"
                                     "tag_name = 'b'\nfont_name = tag_character"),
                                two)),
            "102=s:s 103=s:b 9=s:first 99=s:second");
}

TEST_F(MachineTest, EnvironmentValuesAreReadAndAssignedByName) {
  const TagCase cases[] = {
      {"envr_variable = 'PLOT_MODE'\ncharacters = envr_value", nullptr, "PLOT_MODE=draft",
       "108=s:PLOT_MODE 9=s:draft"},
      // Names compare as Windows compares them: letters in any case.
      {"envr_variable = 'plot_mode'\ncharacters = envr_value", nullptr, "PLOT_MODE=draft",
       "108=s:plot_mode 9=s:draft"},
      {"envr_variable = 'OTHER'\ncharacters = envr_value", nullptr, "PLOT_MODE=draft", "108=s:OTHER 9=s:"},
      // An assignment sets the value that later reads give, under the name
      // envr_variable holds then.
      {"envr_variable = 'PLOT_MODE'\nenvr_value = 'final'\ncharacters = envr_value", nullptr, "PLOT_MODE=draft",
       "108=s:PLOT_MODE 109=s:final 9=s:final"},
      {"envr_variable = 'A'\nenvr_value = 'x'\nenvr_variable = 'B'\ncharacters = envr_value\n"
       "envr_variable = 'A'\nfont_name = envr_value",
       nullptr, nullptr, "108=s:A 109=s:x 9=s: 99=s:x"},
  };
  for (const TagCase& c : cases) {
    Element element;
    if (c.env != nullptr) {
      std::string text = c.env;
      std::size_t equals = text.find('=');
      element.environment.push_back(ElementEnvironment{text.substr(0, equals), text.substr(equals + 1)});
    }
    EXPECT_EQ(describe_run(run_on(load(c.table), element)), c.result) << c.table;
  }
  // Each run starts from the element's own values again.
  Element element;
  element.environment.push_back(ElementEnvironment{"A", "given"});
  CompiledTable table = load("envr_variable = 'A'\ncharacters = envr_value\nenvr_value = 'changed'");
  EXPECT_EQ(describe_run(run_on(table, element)), "108=s:A 9=s:given 109=s:changed");
  EXPECT_EQ(describe_run(run_on(table, element)), "108=s:A 9=s:given 109=s:changed");
}

TEST_F(MachineTest, TraceListsTheInstructionsRunInOrder) {
  // push_v_i level, push_i 5, eq_i, jz, push_i 1, assign_i weight, halt ...
  CompiledTable table = load("if (level .eq. 5) then\n    weight = 1\nendif\ncolor = 2");
  RunLimits limits;
  limits.trace = true;
  RunResult taken = run(table, {{kLevel, int_value(5)}}, limits);
  RunResult skipped = run(table, {{kLevel, int_value(4)}}, limits);
  EXPECT_EQ(taken.trace, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(skipped.trace, (std::vector<std::size_t>{0, 1, 2, 3, 6, 7, 8}));
  EXPECT_EQ(run(table, {}).trace.size(), 0u);
  // Assignments and errors name the instruction by its index too.
  EXPECT_EQ(taken.assignments[0].index, 5u);
  RunResult failed = run(load("weight = 1 / level"), {});
  EXPECT_EQ(failed.error.index, 2u);  // push_i 1, push_v level, div_i
}

TEST_F(MachineTest, AssignmentsNameTheInstructionThatGaveTheirValue) {
  CompiledTable table = load("weight = 1\ncolor = 2\nweight = 3");
  RunResult result = run(table, {});
  ASSERT_EQ(result.assignments.size(), 2u);
  // push_i 1, assign_i 55, push_i 2, assign_i 11, push_i 3, assign_i 55.
  EXPECT_EQ(result.assignments[0].offset, table.code[5].offset);
  EXPECT_EQ(result.assignments[1].offset, table.code[3].offset);
  EXPECT_EQ(result.steps, 7);
  EXPECT_FALSE(result.stopped);
}

// A result run again, as eval runs many elements with one, holds that run
// alone: nothing of the run before (its assignments, stop, fault, steps or
// trace) stays.
TEST_F(MachineTest, AResultRunAgainHoldsTheNewRunAlone) {
  CompiledTable table =
      load("weight = 1\nif (level .eq. 2) then\n  stop\nendif\ncase_sensitive = 10 / level\ncharacters = 'x'");
  RunLimits limits;
  limits.trace = true;
  const std::vector<ElementProperty> elements[] = {
      {{kLevel, int_value(0)}},  // division by zero
      {{kLevel, int_value(2)}},  // stop
      {{kLevel, int_value(5)}},  // the final halt
  };
  for (const auto& before : elements) {
    for (const auto& after : elements) {
      Element first, second;
      first.properties = before;
      second.properties = after;
      RunResult reused;
      run_element(table, first, limits, &reused);
      bool ok = run_element(table, second, limits, &reused);
      RunResult fresh = run_on(table, second, limits);
      EXPECT_EQ(ok, !fresh.error.failed);
      EXPECT_EQ(describe_run(reused), describe_run(fresh));
      EXPECT_EQ(reused.error.offset, fresh.error.offset);
      EXPECT_EQ(reused.steps, fresh.steps);
      EXPECT_EQ(reused.trace, fresh.trace);
    }
  }
}

TEST_F(MachineTest, ErrorsNameTheFaultingInstruction) {
  CompiledTable table = load("weight = 1\ncase_sensitive = 10 / level\nweight = 2");
  RunResult result = run(table, {{kLevel, int_value(0)}});
  std::size_t div = 0;
  for (const Instruction& in : table.code)
    if (in.opcode == kOpDiv + kTypeInt)
      div = in.offset;
  EXPECT_TRUE(result.error.failed);
  EXPECT_EQ(result.error.offset, div);
  EXPECT_EQ(run_error_text(result.error), "offset " + std::to_string(div) + ": division by zero");
  // What was assigned before the fault stays.
  EXPECT_EQ(describe_run(result), "55=1 error: division by zero");
}

TEST_F(MachineTest, LimitsEndRunawayTables) {
  RunLimits limits;
  limits.max_steps = 1000;
  limits.max_stack = 100;
  limits.max_bytes = 1000;
  // weight = 1 in a loop: push_i 1, assign_i 55, jmp 0.
  CompiledTable loop = patched("weight = 1\nweight = 2", 2, kOpJump, 0);
  RunResult result = run(loop, {}, limits);
  EXPECT_EQ(result.error.what, "the run takes more than 1000 steps");
  EXPECT_EQ(result.steps, 1000);
  // push_i 1 and jmp 0: the stack grows. The loader refuses such code (the
  // stack differs where the paths meet), so the table is edited in memory.
  CompiledTable grow = edited("weight = 1\nweight = 2", 1, kOpJump, 0);
  result = run(grow, {}, limits);
  EXPECT_EQ(result.error.what, "stack holds more than 100 values");
  EXPECT_EQ(result.error.offset, grow.code[0].offset);
  // characters doubles on each round.
  CompiledTable doubling = patched("characters = characters + characters\nweight = 1", 4, kOpJump, 0);
  result = run(doubling, {{kCharacters, string_value("ab")}}, limits);
  EXPECT_EQ(result.error.what, "stack holds more than 1000 bytes of strings and series");
}

TEST_F(MachineTest, ValuesOfTheWrongTypeOnTheStackAreErrors) {
  // The loader refuses such code; a table built by hand is checked as it runs.
  CompiledTable table = edited("weight = 1", 0, kOpPushWu);
  RunResult result = run(table, {});
  EXPECT_EQ(result.error.what, "assign_i needs int and finds wu");
  CompiledTable empty = edited("weight = 1", 0, kOpPop);
  result = run(empty, {});
  EXPECT_EQ(result.error.what, "pop finds the stack empty");
}

// The compiler converts the constant labels of a switch at compile time; the
// machine converts assigned values at run time. Both must agree.
TEST_F(MachineTest, RunTimeConversionsMatchTheCompilersConstants) {
  const char* values[] = {"2.9", "-2.9", "0.5", "1.55", "3000000000.0", "-3000000000.0", "99999999999999.0",
                          "0.004"};
  for (const char* value : values) {
    std::string text = value;
    CompiledTable int_switch = load("switch (level)\ncase " + text + " ? weight = 1\nendswitch");
    CompiledTable wu_switch = load("switch (size)\ncase " + text + " ? weight = 1\nendswitch");
    // push_v, dup, the label's push.
    ASSERT_EQ(int_switch.code[2].opcode, kOpPushInt);
    ASSERT_EQ(wu_switch.code[2].opcode, kOpPushWu);
    RunResult as_int = run(load("case_sensitive = " + text), {});
    RunResult as_wu = run(load("size = " + text), {});
    ASSERT_EQ(as_int.assignments.size(), 1u);
    ASSERT_EQ(as_wu.assignments.size(), 1u);
    EXPECT_EQ(as_int.assignments[0].value.integer, int_switch.code[2].operand) << value;
    EXPECT_EQ(as_wu.assignments[0].value.integer, wu_switch.code[2].operand) << value;
  }
}

TEST_F(MachineTest, DistancesUseTheFactorsOfTheFile) {
  std::string bytes = compile("size = level");
  // su_per_mu is the real of record 5 at bytes 77..84.
  double twelve = 12.0;
  std::memcpy(&bytes[77], &twelve, sizeof twelve);
  CompiledTable table;
  LoadError error;
  ASSERT_TRUE(load_compiled_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &table,
                                  &error));
  EXPECT_EQ(describe_run(run(table, {{kLevel, int_value(3)}})), "44=wu:360");
}

}  // namespace
