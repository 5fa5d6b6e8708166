/*
 * Tests that compile_in_memory turns pen-table and feature-table text into the object bytes,
 * instruction origins and structured messages that the command-line compiler gives for the same
 * text. Each test sends text through compile_text, which requires that nothing is printed, and
 * then checks the MemoryCompile result: error_class, object, instruction_origins, messages, and
 * for feature tables pen_text and pen_line_origins. code_opcodes walks the object's records to
 * list the compiled opcodes, so that their order and count can be matched one to one against
 * instruction_origins. The last test runs the TABVET_BINARY executable on every .pt and .ft
 * section of the case files and compares bytes and printed messages with the in-memory result.
 */
#include "driver/memory_compile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "backend/codegen.h"
#include "backend/compiled_file.h"
#include "driver/diagnostics.h"

namespace {

// Working-unit factors that every compile_text call passes; RepeatedCompilesGiveTheSameResults
// compiles the same text with 4.0 and 5.0 and expects a different object, so these values affect
// the bytes.
constexpr double kSuPerMu = 10.0;
constexpr double kPuPerSu = 10.0;

// A feature table with a global, a substitution, a value map and a feature
// whose child repeats its criterion and takes its tag.
constexpr const char* kRoads =
    "MR_FETBL\n"               // 1
    "global:\n"                // 2
    "units = inches\n"         // 3
    "csub: 'a'\n"              // 4
    "'b'\n"                    // 5
    "valmap: colors\n"         // 6
    "level\n"                  // 7
    "color\n"                  // 8
    "level .eq. 1\n"           // 9
    "color = 4\n"              // 10
    "name: roads\n"            // 11
    "defasg:\n"                // 12
    "tag_name = 't'\n"         // 13
    "def:\n"                   // 14
    "level .eq. 5\n"           // 15
    "sym:\n"                   // 16
    "  color = 3\n"            // 17
    "name: roads.major\n"      // 18
    "def: weight .in. 2-4\n"   // 19
    "sym: weight = 6\n";       // 20

// Compiles text in memory and checks that nothing reached the console.
MemoryCompile compile_text(const std::string& text, const std::string& name = "table.pt") {
  // Filled through the out-pointer; compile_in_memory returns nothing that is checked here.
  MemoryCompile result;
  // Both streams are captured so that anything compile_in_memory prints shows up in the EXPECT_EQ
  // checks below; messages must come back only as data in result.messages.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The explicit size lets embedded NUL bytes reach the compiler, which the run-of-NULs cases rely
  // on; the char data is passed as unsigned bytes as the interface requires.
  compile_in_memory(name, reinterpret_cast<const unsigned char*>(text.data()), text.size(), kSuPerMu,
                    kPuPerSu, &result);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  return result;
}

// Reads a little-endian 32-bit word and reinterprets it as signed; for example, bytes 01 00 00 80
// give bits 0x80000001, which is -2147483647. bytes.at throws std::out_of_range rather than
// reading past the end, which a test reports as an error.
std::int32_t word_at(const std::vector<unsigned char>& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i)
    bits |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

// The opcodes of the code record of a compiled file, the final halt and the
// end marker included.
std::vector<std::int32_t> code_opcodes(const std::vector<unsigned char>& object) {
  // Each record starts with a header of kRecordHeadBytes that holds a tag word and then a length
  // word; the length covers the whole record from its start, because the next record is taken at
  // at + length.
  std::vector<std::int32_t> opcodes;
  std::size_t at = 0;
  while (at + kRecordHeadBytes <= object.size()) {
    std::int32_t tag = word_at(object, at);
    std::int32_t length = word_at(object, at + 4);
    if (tag == kRecCode) {
      // Instructions start right after the header; each takes 8 bytes, except the three push forms
      // whose operand needs 16, so a push real at offset x puts the next opcode at x + 16.
      std::size_t code = at + kRecordHeadBytes;
      for (;;) {
        std::int32_t opcode = word_at(object, code);
        opcodes.push_back(opcode);
        // The end marker is returned as part of the list, so the count includes it and matches one
        // instruction origin per entry.
        if (opcode == kOpEndOfCode)
          return opcodes;
        bool wide = opcode == kOpPushReal || opcode == kOpPushString || opcode == kOpPushSeries;
        code += wide ? 16 : 8;
      }
    }
    // A zero or negative length would never move at forward, so the walk stops and reports no code
    // record instead of looping.
    if (length <= 0)
      break;
    at += static_cast<std::size_t>(length);
  }
  // Non-fatal, so the caller's size assertions still run against the empty list.
  ADD_FAILURE() << "no code record";
  return opcodes;
}

// Only the lines are kept, so two compiles can be compared on where their instructions came from
// without comparing the rest of each origin.
std::vector<std::int32_t> origin_lines(const MemoryCompile& result) {
  std::vector<std::int32_t> lines;
  for (const SourceOrigin& origin : result.instruction_origins)
    lines.push_back(origin.line);
  return lines;
}

// One pen table and the opcode and line of each of its instructions.
struct LineCase {
  const char* what;
  const char* table;
  std::vector<std::pair<std::int32_t, std::int32_t>> code;  // opcode, line
};

TEST(MemoryCompileTest, InstructionsNameTheLinesOfTheirStatements) {
  const LineCase cases[] = {
      {"an assignment names its line, blank lines and comments counted",
       "\n! a comment\nweight = 1 + 2\n\n",
       {{kOpPushInt, 3}, {kOpPushInt, 3}, {kOpAdd, 3}, {kOpAssign, 3}, {kOpHalt, 0}, {kOpEndOfCode, 0}}},
      {"a value continued on the next line keeps its statement's line",
       "weight = 1 +\n  2\nstyle = 3\n",
       {{kOpPushInt, 1},
        {kOpPushInt, 1},
        {kOpAdd, 1},
        {kOpAssign, 1},
        {kOpPushInt, 3},
        {kOpAssign + 0, 3},
        {kOpHalt, 0},
        {kOpEndOfCode, 0}}},
      {"an if over several lines: condition and jz the if, jmp the endif",
       "weight = 1\n"
       "if (level .eq. 5 .and.\n"
       "    color .eq. 2) then\n"
       "  weight = 2\n"
       "else\n"
       "  style = 3\n"
       "endif\n",
       {{kOpPushInt, 1},
        {kOpAssign, 1},
        {kOpPushVar, 2},
        {kOpPushInt, 2},
        {kOpEq, 2},
        {kOpPushVar, 2},
        {kOpPushInt, 2},
        {kOpEq, 2},
        {kOpAnd, 2},
        {kOpJumpIfZero, 2},
        {kOpPushInt, 4},
        {kOpAssign, 4},
        {kOpJump, 7},
        {kOpPushInt, 6},
        {kOpAssign, 6},
        {kOpHalt, 0},
        {kOpEndOfCode, 0}}},
      {"a switch: the tests name their case, the jumps and the pop the endswitch",
       "switch (level)\n"
       "case 1 ?\n"
       "  weight = 4\n"
       "case 2-3 ?\n"
       "  if (color .eq. 1) then\n"
       "    weight = 5\n"
       "  endif\n"
       "default ?\n"
       "  stop\n"
       "endswitch\n"
       "style = 1\n",
       {{kOpPushVar, 1},
        {kOpDup, 2},
        {kOpPushInt, 2},
        {kOpEq, 2},
        {kOpJumpIfZero, 2},
        {kOpPushInt, 3},
        {kOpAssign, 3},
        {kOpJump, 10},
        {kOpDup, 4},
        {kOpRange, 4},
        {kOpPushInt, 4},
        {kOpPushInt, 4},
        {kOpJumpIfZero, 4},
        {kOpPushVar, 5},
        {kOpPushInt, 5},
        {kOpEq, 5},
        {kOpJumpIfZero, 5},
        {kOpPushInt, 6},
        {kOpAssign, 6},
        {kOpJump, 10},
        {kOpHalt, 9},
        {kOpJump, 10},
        {kOpPop, 10},
        {kOpPushInt, 11},
        {kOpAssign, 11},
        {kOpHalt, 0},
        {kOpEndOfCode, 0}}},
      {"a switch in a case jumps to its own endswitch",
       "switch (level)\n"
       "case 1 ?\n"
       "  switch (color)\n"
       "  case 5 ?\n"
       "    weight = 1\n"
       "  endswitch\n"
       "endswitch\n",
       {{kOpPushVar, 1},
        {kOpDup, 2},
        {kOpPushInt, 2},
        {kOpEq, 2},
        {kOpJumpIfZero, 2},
        {kOpPushVar, 3},
        {kOpDup, 4},
        {kOpPushInt, 4},
        {kOpEq, 4},
        {kOpJumpIfZero, 4},
        {kOpPushInt, 5},
        {kOpAssign, 5},
        {kOpJump, 6},
        {kOpPop, 6},
        {kOpJump, 7},
        {kOpPop, 7},
        {kOpHalt, 0},
        {kOpEndOfCode, 0}}},
      {"a conversion takes its assignment's line",
       "\nweight = 2.5\n",
       {{kOpPushReal, 2}, {kOpCvtRealInt, 2}, {kOpAssign, 2}, {kOpHalt, 0}, {kOpEndOfCode, 0}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCompile result = compile_text(c.table);
    // ASSERT ends this case at once, because the indexed comparisons below would be meaningless
    // without a successful compile.
    ASSERT_EQ(result.error_class, 0);
    std::vector<std::int32_t> opcodes = code_opcodes(result.object);
    // Both sizes must equal the expected length: exactly one origin for each opcode, the trailing
    // halt and end marker included.
    ASSERT_EQ(opcodes.size(), c.code.size());
    ASSERT_EQ(result.instruction_origins.size(), c.code.size());
    for (std::size_t i = 0; i < c.code.size(); ++i) {
      SCOPED_TRACE("instruction " + std::to_string(i));
      // Typed opcodes are compared by their base.
      std::int32_t expected = c.code[i].first;
      std::int32_t opcode = opcodes[i];
      // A base is an opcode in [kOpPushVar, kOpInVarString) whose low four bits are zero; the
      // compiled opcode may set those bits, so they are cleared before comparing. For example,
      // base | 3 compares equal to base. kOpRange is always masked.
      bool typed_base = expected >= kOpPushVar && expected < kOpInVarString && (expected & 0xF) == 0;
      if (typed_base || expected == kOpRange)
        opcode &= ~0xF;
      EXPECT_EQ(opcode, expected);
      EXPECT_EQ(result.instruction_origins[i].line, c.code[i].second);
      // In a plain pen table, origins carry only a line: no column and no feature name.
      EXPECT_EQ(result.instruction_origins[i].first_column, 0);
      EXPECT_TRUE(result.instruction_origins[i].feature.empty());
    }
  }
}

// One table with errors and the messages it must give.
struct MessageCase {
  const char* what;
  const char* table;
  // The class the whole compile must end with, which is also the class of every message listed.
  int error_class;
  // Fields in order: number, error class, line, text.
  std::vector<CompileMessage> messages;
};

TEST(MemoryCompileTest, MessagesComeBackAsDataInPrintOrder) {
  const MessageCase cases[] = {
      {"a syntax error names its line and token", "weight = 1\n\nweight = = 2\n", kClassSyntax,
       {{kMsgSyntaxAfterEquals, kClassSyntax, 3, "="}}},
      {"an unknown word, then the syntax error it makes", "weight = 1\nfoo = 2\n", kClassSyntax,
       {{kMsgUnknownWord, kClassSyntax, 2, "foo"}, {kMsgSyntaxStatementList, kClassSyntax, 2, "foo"}}},
      {"a semantic error takes a line and no text", "weight = 1\nweight = 'text'\n", kClassSemantic,
       {{kMsgTypeMismatch, kClassSemantic, 2, ""}}},
      {"a fatal message ends the compile", "tag_name = '\\777'\n", kClassFatal,
       {{kMsgEscapeTooLarge, kClassFatal, 0, "\\777"}}},
      {"an empty input cannot be read", "", kClassFatal, {{kMsgCannotRead, kClassFatal, 0, ""}}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCompile result = compile_text(c.table);
    EXPECT_EQ(result.error_class, c.error_class);
    // A failed compile yields neither object bytes nor origins, so a caller cannot pick up a
    // partial object.
    EXPECT_TRUE(result.object.empty());
    EXPECT_TRUE(result.instruction_origins.empty());
    // Sizes must agree exactly: no extra messages may appear, and the order must be the order of
    // printing.
    ASSERT_EQ(result.messages.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(result.messages[i].number, c.messages[i].number) << i;
      EXPECT_EQ(result.messages[i].error_class, c.messages[i].error_class) << i;
      EXPECT_EQ(result.messages[i].line, c.messages[i].line) << i;
      EXPECT_EQ(result.messages[i].text, c.messages[i].text) << i;
    }
  }
}

// A table and where the first message of number must point: its line and
// the range, 1-based byte columns, the end exclusive.
struct RangeCase {
  const char* what;
  std::string table;
  std::uint32_t number;
  std::int32_t line;
  std::int32_t column;
  std::int32_t end_line;
  std::int32_t end_column;
};

TEST(MemoryCompileTest, MessagesNameTheRangeTheyAreAbout) {
  // In the first case "weight = " is 9 bytes, so "colour" starts at column 10, and its 6 letters
  // end at exclusive column 16. In the tab case the tab is column 1, so "zz" covers 11 and 12 and
  // ends at 13.
  const RangeCase cases[] = {
      {"an unknown word is the word", "weight = 1\nweight = colour\n", kMsgUnknownWord, 2, 10, 2, 16},
      {"a tab counts one column", "\tweight = zz\n", kMsgUnknownWord, 1, 11, 1, 13},
      {"a carriage return is no part of the word", "weight = zz\r\nstop\r\n", kMsgUnknownWord, 1, 10, 1, 12},
      {"a run of NULs is one unknown word", std::string("weight = 1 \0\0 stop\n", 18), kMsgUnknownWord,
       1, 12, 1, 14},
      {"a syntax error is the offending token", "weight = 1 )\n", kMsgSyntaxStatementList, 1, 12, 1, 13},
      {"a syntax error at an operator of two characters", "weight = 1\nweight >= 2\n",
       kMsgSyntaxAfterVariable, 2, 8, 2, 10},
      {"a syntax error at a string that spans lines", "weight 'a\nb'\n", kMsgSyntaxAfterVariable, 1, 8, 2, 3},
      {"end of input after a final newline: behind the added one", "weight =\n", kMsgSyntaxAfterEquals,
       3, 1, 3, 1},
      {"end of input without a final newline", "weight =", kMsgSyntaxAfterEquals, 2, 1, 2, 1},
      {"a token too long is the token so far", "weight = " + std::string(1100, 'a') + "\n",
       kMsgTokenTooLong, 1, 10, 1, 1110},
      {"a series starting on an earlier line gives way to the whole line", "color = (1,\n 2)\n", kMsgSeriesNotThree, 2, 1, 2, 4},
      {"an odd series is the literal", "style = (1, 2, 3)\nstop\n", kMsgSeriesOdd, 1, 9, 1, 18},
      {"a comparison of mismatched types is the comparison", "if (level .eq. 's') then stop endif\n",
       kMsgTypeMismatch, 1, 5, 1, 19},
      {"a value of the wrong type is the value, over its lines", "weight = 'a\nb'\n", kMsgTypeMismatch,
       1, 10, 2, 3},
      {"a case value of the wrong type is the value", "switch (level) case 's' ? stop endswitch\n",
       kMsgTypeMismatch, 1, 21, 1, 24},
      {"a value above the range is the variable", "weight = 32\n", kMsgAboveRange, 1, 1, 1, 7},
      {"a value below the range is the variable", "  weight = -1\n", kMsgBelowRange, 1, 3, 1, 9},
      {"a variable that cannot be assigned", "angle = 1\n", kMsgVariableNotAssignable, 1, 1, 1, 6},
      {"a variable that cannot be read", "weight = aperture\n", kMsgVariableNotReadable, 1, 10, 1, 18},
      {"units not a constant is the value", "units = 2 + 3 stop\n", kMsgUnitsNotConstant, 1, 9, 1, 14},
      {"an arithmetic operand error is the operation", "characters =\n\n'a' -\n'b'\n",
       kMsgArithmeticOperand, 3, 1, 4, 4},
      {"a logical operand error is the operation", "if (level .or. 2.5) then stop endif\n",
       kMsgLogicalOperand, 1, 5, 1, 19},
      {"a negation is the negated expression with its sign", "characters = - 's' stop\n",
       kMsgArithmeticOperand, 1, 14, 1, 19},
      {"a list element of the wrong type is the element", "if (level .in. 1, 'x', 3) then stop endif\n",
       kMsgListElementType, 1, 19, 1, 22},
      {"a variable as a list is the variable", "if (lname .in. mr_levels) then stop endif\n",
       kMsgVariableAsList, 1, 16, 1, 25},
      {"an if condition is the condition", "if (angle) then stop endif\n", kMsgIfConditionNotInt, 1, 5, 1, 10},
      {"a message naming a later line is the whole of that line", "if (angle) then\n  stop\nendif  \n",
       kMsgIfConditionNotInt, 3, 1, 3, 8},
      {"a line ending in a carriage return is the line without it", "if (angle) then\r\n  stop\r\nendif\r\n",
       kMsgIfConditionNotInt, 3, 1, 3, 6},
      {"a byte-order mark is no part of the first line", "\xEF\xBB\xBFweight = zz\n", kMsgUnknownWord,
       1, 10, 1, 12},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCompile result = compile_text(c.table);
    // found points into result.messages and is used only while result lives, within this
    // iteration.
    const CompileMessage* found = nullptr;
    for (const CompileMessage& message : result.messages) {
      if (message.number == c.number) {
        found = &message;
        break;
      }
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->line, c.line);
    EXPECT_EQ(found->column, c.column);
    EXPECT_EQ(found->end_line, c.end_line);
    EXPECT_EQ(found->end_column, c.end_column);
  }
}

// A table and the detail the first message of number must carry: an empty
// detail for a near miss whose message carries none, null for a near miss
// that gives no such message.
struct DetailCase {
  const char* what;
  std::string table;
  std::uint32_t number;
  const char* detail;
};

// Suggestions come only for close misses: one swapped or missing letter, in any letter case, or
// two edits in a long word. "colrx" is two edits from "color" and gets nothing; a word of three
// letters or fewer gets no guess at all.
TEST(MemoryCompileTest, MessagesExplainWhatTabvetDoesNotPrint) {
  const DetailCase cases[] = {
      {"a swapped pair of letters", "wieght = 1\n", kMsgUnknownWord, "did you mean \"weight\"?"},
      {"a swap at the end", "weight = 1\nlevle = 3\n", kMsgUnknownWord, "did you mean \"level\"?"},
      {"a letter left out", "colr = 3\n", kMsgUnknownWord, "did you mean \"color\"?"},
      {"any letter case", "COLR = 3\n", kMsgUnknownWord, "did you mean \"color\"?"},
      {"a keyword", "swich (weight)\ncase 1\nweight = 2\nendswitch\n", kMsgUnknownWord,
       "did you mean \"switch\"?"},
      {"a constant", "weight = 1\nif (weight .eq. ture) then\nstop\nendif\n", kMsgUnknownWord,
       "did you mean \"true\"?"},
      {"two edits in a long word", "weigth_bsae = 1.5\n", kMsgUnknownWord, "did you mean \"weight_base\"?"},
      {"nothing close", "zebra = 1\n", kMsgUnknownWord, ""},
      {"two edits are too many for a short word", "colrx = 3\n", kMsgUnknownWord, ""},
      {"a word of three letters gets none", "weight = inf\n", kMsgUnknownWord, ""},
      {"a word too short to guess at", "weight = zz\n", kMsgUnknownWord, ""},
      {"a run of NULs", std::string("weight = 1 \0\0 stop\n", 18), kMsgUnknownWord, ""},
      {"a string assigned to an integer", "weight = 'text'\n", kMsgTypeMismatch,
       "\"weight\" is an integer; the value is a string"},
      {"an operand the operator does not take carries none", "weight = 'a' * 2\n", kMsgArithmeticOperand, ""},
      {"a real assigned to an integer converts", "weight = 2.5\n", kMsgTypeMismatch, nullptr},
      {"a comparison of an integer and a string", "if (weight .eq. 'a') then\nstop\nendif\n",
       kMsgTypeMismatch, "the left side is an integer; the right side is a string"},
      {"a comparison of an integer and a real", "if (weight .eq. 2.5) then\nstop\nendif\n", kMsgTypeMismatch,
       nullptr},
      {"a case of another type", "switch (weight)\ncase 'a' ?\nstop\nendswitch\n", kMsgTypeMismatch,
       "the switch value is an integer; the case value is a string"},
      {"a value above the range", "weight = 40\n", kMsgAboveRange, "\"weight\" takes 0 to 31; the value is 40"},
      {"a value below the range", "level = 0\n", kMsgBelowRange, "\"level\" takes 1 to 128; the value is 0"},
      {"a value at the end of the range", "weight = 31\nlevel = 1\n", kMsgAboveRange, nullptr},
      {"a \"!=\" in an if", "if (level != 5) then\nweight = 2\nendif\n", kMsgSyntaxAfterIfCondition,
       "\"!\" starts a comment, so the rest of line 1 is not read; write \".ne.\" for \"not equal\""},
      {"a \"!=\" in a switch", "weight = 1\nswitch (level != 5)\ncase 1 ?\nstop\nendswitch\n",
       kMsgSyntaxAfterSwitchExpression,
       "\"!\" starts a comment, so the rest of line 2 is not read; write \".ne.\" for \"not equal\""},
      {"a comment before the if", "! a note\nif (level 5) then\nstop\nendif\n", kMsgSyntaxAfterIfCondition, ""},
      {"a comment after a whole condition", "if (level .ne. 5) then ! a note\nweight = 2\nendif\n",
       kMsgSyntaxAfterIfCondition, nullptr},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCompile result = compile_text(c.table);
    const CompileMessage* found = nullptr;
    for (const CompileMessage& message : result.messages) {
      // Only the first message with the number is kept; later ones with the same number are
      // ignored.
      if (message.number == c.number && found == nullptr) found = &message;
    }
    // A null detail means the message must not be given at all, as with a real assigned to an
    // integer, which is converted and not reported as a mismatch.
    if (c.detail == nullptr) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->detail, c.detail);
  }
}

// A table and the related place the first message of number must name:
// line 0 for a near miss that names none.
struct RelatedCase {
  const char* what;
  const char* table;
  std::uint32_t number;
  std::int32_t line;
  std::int32_t column;
  const char* text;
};

TEST(MemoryCompileTest, ASyntaxErrorAtTheEndNamesTheBlockLeftOpen) {
  const RelatedCase cases[] = {
      {"an if without its endif", "if (level .eq. 1) then\n    weight = 2\n", kMsgSyntaxThenStatements, 1, 1,
       "the if opened here"},
      {"the outer if when the inner one is closed",
       "weight = 1\n if (level .eq. 1) then\n  if (weight .eq. 2) then\nstop\nendif\n", kMsgSyntaxThenStatements, 2,
       2, "the if opened here"},
      {"the innermost block left open",
       "switch (level)\ncase 1 ?\n  if (weight .eq. 2) then\nstop\n", kMsgSyntaxThenStatements, 3, 3,
       "the if opened here"},
      {"a switch without its endswitch", "switch (level)\ncase 1 ?\nstop\n", kMsgSyntaxCaseList, 1, 1,
       "the switch opened here"},
      {"an error before the end", "if (level .eq. 1) then\nweight = = 2\nendif\n", kMsgSyntaxAfterEquals, 0, 0, ""},
      {"an error at the end with no block open", "weight =\n", kMsgSyntaxAfterEquals, 0, 0, ""},
  };
  for (const RelatedCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCompile result = compile_text(c.table);
    const CompileMessage* found = nullptr;
    for (const CompileMessage& message : result.messages) {
      if (message.number == c.number && found == nullptr) found = &message;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->related_line, c.line);
    EXPECT_EQ(found->related_column, c.column);
    EXPECT_EQ(found->related_text, c.text);
  }
}

TEST(MemoryCompileTest, ATranslatedTablesMessageNamesItsRangeInThePenText) {
  // The value c, copied as it is, is no word of a pen table: the message is
  // about it in the pen line that feature's sym: line became.
  std::string table = kRoads;
  table.replace(table.find("weight = 6"), 10, "endcap = c");
  MemoryCompile result = compile_text(table, "roads.ft");
  ASSERT_TRUE(result.feature_table);
  const CompileMessage* found = nullptr;
  for (const CompileMessage& message : result.messages) {
    // No break here, so the last unknown-word message is the one kept.
    if (message.number == kMsgUnknownWord) found = &message;
  }
  ASSERT_NE(found, nullptr);
  // line names the feature-table line, 20, while the range below is measured in the translated pen
  // text.
  EXPECT_EQ(found->line, 20);
  ASSERT_GT(found->pen_line, 0);
  std::size_t start = 0;
  // pen_line is 1-based, so start skips pen_line - 1 newlines; for pen_line 3, two finds place
  // start at the first byte of the third line.
  for (std::int32_t line = 1; line < found->pen_line; ++line) start = result.pen_text.find('\n', start) + 1;
  std::string pen_line = result.pen_text.substr(start, result.pen_text.find('\n', start) - start);
  // The range lies within a single pen line, so its columns can index that line directly.
  EXPECT_EQ(found->end_line, found->pen_line);
  ASSERT_GT(found->column, 0);
  ASSERT_GE(found->end_column, found->column);
  // Columns are 1-based with an exclusive end, so the text is column - 1 for end_column - column
  // bytes.
  EXPECT_EQ(pen_line.substr(static_cast<std::size_t>(found->column) - 1,
                            static_cast<std::size_t>(found->end_column - found->column)),
            "c")
      << pen_line;
}

TEST(MemoryCompileTest, AMessagePrintedWithoutALineKeepsThePlaceOfItsNumber) {
  // tabvet prints the inexact number without a line; the range still names it.
  MemoryCompile result = compile_text("weight = 1\ncase_sensitive = 99999999999\n");
  ASSERT_EQ(result.messages.size(), 1u);
  const CompileMessage& message = result.messages[0];
  EXPECT_EQ(message.number, kMsgNumberConversion);
  // line stays 0 because the message is printed without a line, while range_line keeps the line of
  // the number.
  EXPECT_EQ(message.line, 0);
  EXPECT_EQ(message.arguments, std::vector<std::string>{"99999999999"});
  EXPECT_EQ(message.range_line, 2);
  // "case_sensitive = " is 17 bytes, so the 11 digits cover columns 18 to 28 and end at exclusive
  // 29.
  EXPECT_EQ(message.column, 18);
  EXPECT_EQ(message.end_line, 2);
  EXPECT_EQ(message.end_column, 29);
}

TEST(MemoryCompileTest, MessagesWithoutAPlaceHaveNoRange) {
  // Nothing in the source is to blame for these.
  const RangeCase cases[] = {
      {"a fatal message about a string", "tag_name = '\\777'\n", kMsgEscapeTooLarge, 0, 0, 0, 0},
      {"an empty input", "", kMsgCannotRead, 0, 0, 0, 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryCompile result = compile_text(c.table);
    // Only the first message is checked; each of these inputs must yield at least one.
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages[0].number, c.number);
    EXPECT_EQ(result.messages[0].line, 0);
    EXPECT_EQ(result.messages[0].range_line, 0);
    EXPECT_EQ(result.messages[0].column, 0);
    EXPECT_EQ(result.messages[0].end_line, 0);
    EXPECT_EQ(result.messages[0].end_column, 0);
  }
}

TEST(MemoryCompileTest, AWarningLeavesTheCompileGood) {
  MemoryCompile result = compile_text("weight = 1\ncase_sensitive = 99999999999\n");
  // A warning-class message leaves error_class at 0 and still produces object bytes.
  EXPECT_EQ(result.error_class, 0);
  EXPECT_FALSE(result.object.empty());
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].number, kMsgNumberConversion);
  EXPECT_EQ(result.messages[0].error_class, kClassWarning);
  EXPECT_EQ(result.messages[0].line, 0);
  // The message text carries the number exactly as written in the source.
  EXPECT_EQ(result.messages[0].text, "99999999999");
}

// Checks that no state carries over between compiles: results that follow failed, fatal or
// feature-table compiles must equal those of an earlier good compile.
TEST(MemoryCompileTest, RepeatedCompilesGiveTheSameResults) {
  const std::string good = "weight = 1\nif (level .eq. 2) then\n  style = 3\nendif\n";
  // The reference compile; every later good compile must reproduce its bytes and origin lines
  // exactly.
  MemoryCompile first = compile_text(good);
  ASSERT_EQ(first.error_class, 0);
  for (int round = 0; round < 3; ++round) {
    // A failed compile between two good ones leaves nothing behind.
    MemoryCompile failed = compile_text("weight = = 1\n");
    EXPECT_EQ(failed.error_class, kClassSyntax);
    // A fatal failure is interleaved as well as a syntax error, since the two end the compile in
    // different ways.
    MemoryCompile fatal = compile_text("tag_name = '\\400'\n");
    EXPECT_EQ(fatal.error_class, kClassFatal);
    MemoryCompile again = compile_text(good);
    EXPECT_EQ(again.error_class, 0);
    EXPECT_EQ(again.object, first.object);
    EXPECT_EQ(origin_lines(again), origin_lines(first));
    // No warning or error from the failed compiles may show up in the next result.
    EXPECT_TRUE(again.messages.empty());
  }
  // A feature table between pen tables keeps its own lines.
  MemoryCompile roads = compile_text(kRoads, "roads.ft");
  for (int round = 0; round < 2; ++round) {
    MemoryCompile pen = compile_text(good);
    EXPECT_EQ(pen.object, first.object);
    // The pen table must not be marked as a feature table after a feature-table compile.
    EXPECT_FALSE(pen.feature_table);
    MemoryCompile again = compile_text(kRoads, "roads.ft");
    EXPECT_EQ(again.object, roads.object);
    // pen_text is compared too, so the translation itself must be repeatable.
    EXPECT_EQ(again.pen_text, roads.pen_text);
    EXPECT_EQ(origin_lines(again), origin_lines(roads));
  }
  // The working-unit factors of each compile are its own.
  MemoryCompile units;
  const std::string wu = "size = 1:0:0\n";
  // Called directly rather than through compile_text, so that factors other than kSuPerMu and
  // kPuPerSu can be passed.
  compile_in_memory("wu.pt", reinterpret_cast<const unsigned char*>(wu.data()), wu.size(), 4.0, 5.0,
                    &units);
  MemoryCompile units_default = compile_text(wu);
  // Different factors must give different bytes, which shows that each call uses the factors it is
  // given.
  EXPECT_NE(units.object, units_default.object);
}

// A line of the translation and the origin it must have.
struct PenLineCase {
  // Compared against whole lines of pen_text, leading blanks included.
  const char* text;  // the pen-table line
  // The feature-table line the pen line came from.
  std::int32_t line;
  // 1-based columns of the part of that line the pen line came from, end exclusive; both are 0 for
  // lines the translation adds on its own, such as endif, comments and stop.
  std::int32_t first_column;
  std::int32_t end_column;
  const char* feature;
};

TEST(MemoryCompileTest, TranslatedLinesNameTheirFeatureTableOrigins) {
  // The ".ft" name goes with the MR_FETBL text; this compile must succeed and be marked as a
  // translated feature table.
  MemoryCompile result = compile_text(kRoads, "roads.ft");
  ASSERT_EQ(result.error_class, 0);
  ASSERT_TRUE(result.feature_table);
  std::vector<std::string> pen_lines;
  // getline drops each newline, so pen_lines holds one entry per line of pen_text.
  std::istringstream pen(result.pen_text);
  for (std::string line; std::getline(pen, line);)
    pen_lines.push_back(line);
  // Exactly one origin per line of pen text.
  ASSERT_EQ(pen_lines.size(), result.pen_line_origins.size());

  // In the order of the translation; a text is looked for from the line
  // after the one found before.
  const PenLineCase cases[] = {
      {"units = inches", 3, 9, 15, ""},
      {"if (characters .eq. 'a') then", 4, 7, 10, ""},
      {"    characters = 'b'", 5, 1, 4, ""},
      {"endif", 4, 0, 0, ""},
      {"! colors", 6, 0, 0, ""},
      {"if (level .eq. 1) then", 9, 12, 13, ""},
      {"    color = 4", 10, 9, 10, ""},
      {"endif", 9, 0, 0, ""},
      {"! roads.major", 18, 0, 0, "roads.major"},
      {"tag_name = 't'", 13, 12, 15, "roads.major"},  // the parent's tag
      {"if (weight .in. 2-4) then", 19, 18, 21, "roads.major"},
      {"    if (level .eq. 5) then", 15, 12, 13, "roads.major"},  // the parent's criterion
      {"        ignore_element = .false.", 18, 0, 0, "roads.major"},
      {"        weight = 6", 20, 15, 16, "roads.major"},
      {"        stop", 18, 0, 0, "roads.major"},
      {"    endif", 18, 0, 0, "roads.major"},
      {"endif", 18, 0, 0, "roads.major"},
      {"        tag_name = ''", 18, 0, 0, "roads.major"},
      {"! roads", 11, 0, 0, "roads"},
      {"if (level .eq. 5) then", 15, 12, 13, "roads"},
      {"    color = 3", 17, 11, 12, "roads"},  // columns of the line as written, blanks and all
      {"    stop", 11, 0, 0, "roads"},
      {"    tag_name = ''", 11, 0, 0, "roads"},
  };
  // Matching continues after the previous match, so repeated texts such as "endif" resolve to the
  // next occurrence in translation order; the child roads.major comes before its parent roads.
  std::size_t from = 0;
  for (const PenLineCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t at = from;
    while (at < pen_lines.size() && pen_lines[at] != c.text)
      ++at;
    // ASSERT stops the walk, because a missing line would make later searches start from the wrong
    // place.
    ASSERT_LT(at, pen_lines.size());
    const SourceOrigin& origin = result.pen_line_origins[at];
    EXPECT_EQ(origin.line, c.line);
    EXPECT_EQ(origin.first_column, c.first_column);
    EXPECT_EQ(origin.end_column, c.end_column);
    EXPECT_EQ(origin.feature, c.feature);
    from = at + 1;
  }

  // Each instruction names its pen line and that line's origin; the final
  // halt and end marker name none.
  ASSERT_EQ(result.instruction_origins.size(), code_opcodes(result.object).size());
  bool weight_assigned = false;
  // The last two origins, the final halt and the end marker, are left out because they name no pen
  // line.
  for (std::size_t i = 0; i + 2 < result.instruction_origins.size(); ++i) {
    const SourceOrigin& origin = result.instruction_origins[i];
    ASSERT_GT(origin.pen_line, 0) << i;
    // pen_line is 1-based, so it must lie within 1 to the number of pen lines before it is used as
    // an index.
    ASSERT_LE(static_cast<std::size_t>(origin.pen_line), result.pen_line_origins.size());
    const SourceOrigin& line = result.pen_line_origins[static_cast<std::size_t>(origin.pen_line) - 1];
    EXPECT_EQ(origin.line, line.line) << i;
    EXPECT_EQ(origin.first_column, line.first_column) << i;
    EXPECT_EQ(origin.end_column, line.end_column) << i;
    EXPECT_EQ(origin.feature, line.feature) << i;
    weight_assigned |= origin.line == 20 && origin.feature == "roads.major";
  }
  EXPECT_TRUE(weight_assigned);
  EXPECT_EQ(result.instruction_origins.back().line, 0);
  EXPECT_EQ(result.instruction_origins.back().pen_line, 0);
}

TEST(MemoryCompileTest, AFeatureTableThatDoesNotLoadIsCompiledAsItIs) {
  // The sym: assignment to bogus makes the feature table fail to load.
  const std::string table = "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\nbogus = 3\n";
  MemoryCompile result = compile_text(table, "bad.ft");
  // The compile ends with syntax class even though the first message is fatal; the class comes
  // from compiling the text as a pen table.
  EXPECT_EQ(result.error_class, kClassSyntax);
  EXPECT_FALSE(result.feature_table);
  // Three messages come in order: the load error, the number-0 load failure line, and then the
  // errors of the pen-table compile.
  ASSERT_GE(result.messages.size(), 3u);
  const CompileMessage& unknown = result.messages[0];
  EXPECT_EQ(unknown.number, 0x0DE48022u);
  EXPECT_EQ(unknown.error_class, kClassFatal);
  EXPECT_EQ(unknown.line, 6);
  EXPECT_EQ(unknown.text, "bogus");
  // Arguments are the feature-table line as a string, the offending word, and a third slot;
  // parentheses keep the braced list a single macro argument.
  EXPECT_EQ(unknown.arguments, (std::vector<std::string>{"6", "bogus", "assignment"}));
  EXPECT_EQ(result.messages[1].number, 0u);
  EXPECT_EQ(result.messages[1].text, "Error loading feature table bad.ft");
  // The text itself then fails as a pen table, on its own lines.
  EXPECT_EQ(result.messages[2].number, kMsgUnknownWord);
  EXPECT_EQ(result.messages[2].line, 1);
  EXPECT_EQ(result.messages[2].pen_line, 0);
}

TEST(MemoryCompileTest, AFeatureTableTranslatedOnlyInPartFails) {
  // A chain of 101 features, each with one criterion, nests too deep.
  std::string table = "MR_FETBL\n";
  std::string name;
  // Each name extends the last, giving f0, f0.f1, f0.f1.f2 and so on, so each feature is the child
  // of the one before.
  for (int i = 0; i < 101; ++i) {
    name += (i == 0 ? "f" : ".f") + std::to_string(i);
    table += "name: " + name + "\ndef:\nlevel .eq. " + std::to_string(i + 1) + "\nsym:\ncolor = 3\n";
  }
  MemoryCompile result = compile_text(table, "deep.ft");
  EXPECT_NE(result.error_class, 0);
  // feature_table stays true because the text loaded as a feature table; only its translation fell
  // short, and no object is produced.
  EXPECT_TRUE(result.feature_table);
  EXPECT_TRUE(result.object.empty());
  ASSERT_FALSE(result.messages.empty());
  EXPECT_EQ(result.messages.front().number, 0x0DE4804Au);
  // The closing message has number 0 and is told apart by its text alone.
  EXPECT_EQ(result.messages.back().number, 0u);
  EXPECT_EQ(result.messages.back().text, "the feature table was not translated completely");
}

// The sections "=== file NAME" of an end-to-end case, by name.
std::vector<std::pair<std::string, std::string>> case_files(const std::filesystem::path& path) {
  // Binary mode keeps carriage returns in the section text as written.
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::vector<std::pair<std::string, std::string>> files;
  bool in_file = false;
  while (std::getline(in, line)) {
    // Any "=== " header ends the current section; only "=== file " headers start one that is
    // collected.
    if (line.rfind("=== ", 0) == 0) {
      in_file = line.rfind("=== file ", 0) == 0;
      if (in_file)
        files.emplace_back(line.substr(9), "");
      continue;
    }
    if (in_file)
      files.back().second += line + "\n";
  }
  return files;
}

std::vector<unsigned char> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One message as the test catalog prints it: its number, and its two
// argument slots when the catalog knows it ("[line|text]", "[text|]").
struct PrintedMessage {
  std::uint32_t number = 0;
  bool known = false;       // printed with its arguments
  // For a "[text|]" message the whole text is in slot 0 and slot 1 is empty.
  std::string arguments[2];  // the slots, empty when unused
  // Set only for number 0, which has no catalog entry.
  std::string text;          // the load failure line of number 0
};

// The messages tabvet printed with the test catalog, in order: the catalog's
// lines, unknown numbers, and the feature-table load failure line.
std::vector<PrintedMessage> printed_messages(const std::string& stderr_text) {
  std::vector<PrintedMessage> messages;
  std::istringstream in(stderr_text);
  std::string line;
  const std::string invalid = "Invalid message ID [";
  const std::string not_loaded = "Error loading feature table ";
  while (std::getline(in, line)) {
    // A text argument with line ends in it goes on over several lines.
    std::string more;
    // A message line has 8 hex digits and then '[' at index 8; while it lacks the closing ']',
    // following lines are joined back with newlines, so a text holding line ends becomes one
    // entry.
    while (line.size() > 9 && line[8] == '[' && line.back() != ']' && std::getline(in, more))
      line += "\n" + more;
    PrintedMessage message;
    std::size_t open = line.find('[');
    std::size_t bar = line.find('|');
    // Line format is 8 hex digits, '[' at index 8, slots split by '|', and a final ']'. For
    // example, "0000002A[12|foo]" gives number 0x2A with slots "12" and "foo".
    if (line.size() > 10 && open == 8 && bar != std::string::npos && line.back() == ']') {
      message.number = static_cast<std::uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16));
      message.known = true;
      // A line holds no bar; a text in the first slot may.
      if (line.find_first_not_of("0123456789", 9) < bar)
        bar = line.size() - 2;
      message.arguments[0] = line.substr(9, bar - 9);
      message.arguments[1] = line.substr(bar + 1, line.size() - bar - 2);
    } else if (line.rfind(invalid, 0) == 0) {
      // Only the 8 hex digits after the prefix are read; known stays false, so arguments of
      // unknown numbers are not compared.
      message.number = static_cast<std::uint32_t>(std::stoul(line.substr(invalid.size(), 8), nullptr, 16));
    } else if (line.rfind(not_loaded, 0) == 0) {
      // number stays 0, and the whole line is kept so the in-memory message text can be compared
      // with it.
      message.text = line;
    } else {
      continue;  // the driver's own lines, which the compile in memory words its own way
    }
    if (message.number != 0x0DF28009)  // the success line
      messages.push_back(message);
  }
  return messages;
}

std::string read_text(const std::filesystem::path& path) {
  std::vector<unsigned char> bytes = read_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every pen table and feature table of the end-to-end cases compiles in
// memory to the bytes tabvet -o writes for it, with the messages tabvet
// prints, or fails as tabvet does.
TEST(MemoryCompileTest, BytesAndMessagesMatchWhatTabvetDoes) {
  // One work directory is reused for every case; each run overwrites input, object and stderr
  // files.
  const std::filesystem::path work = std::filesystem::path(testing::TempDir()) / "memory_compile_test";
  std::filesystem::create_directories(work);
  int compared = 0;
  // Walks the case directory recursively; sections other than .pt and .ft are skipped.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TABVET_CASES_DIR)) {
    if (entry.path().extension() != ".case")
      continue;
    for (const auto& [name, text] : case_files(entry.path())) {
      std::string extension = std::filesystem::path(name).extension().string();
      if (extension != ".pt" && extension != ".ft")
        continue;
      SCOPED_TRACE(entry.path().string() + ": " + name);
      std::filesystem::path input = work / ("input" + extension);
      std::filesystem::path object = work / "out.ptc";
      std::filesystem::path errors = work / "stderr.txt";
      // Removed first so that a run that writes no object cannot leave stale bytes from an earlier
      // case to compare with.
      std::filesystem::remove(object);
      {
        std::ofstream out(input, std::ios::binary);
        out << text;
      }
      // Sets the registry variable for this command only; stdout is discarded and stderr goes to
      // the file that printed_messages parses.
      std::string command = std::string("TABVET_REGISTRY=\"") + TABVET_TEST_REGISTRY + "\" \"" + TABVET_BINARY +
                            "\" -o \"" + object.string() + "\" \"" + input.string() + "\" >/dev/null 2>\"" +
                            errors.string() + "\"";
      int status = std::system(command.c_str());
      // WIFEXITED and WEXITSTATUS are POSIX macros; a run ended by a signal fails here.
      ASSERT_TRUE(WIFEXITED(status));
      int tabvet_status = WEXITSTATUS(status);
      // The same path is passed as the name, so texts that contain the file name, such as the load
      // failure line, match.
      MemoryCompile result = compile_text(text, input.string());
      if (tabvet_status == 0) {
        EXPECT_EQ(result.error_class, 0);
        EXPECT_EQ(result.object, read_bytes(object));
        EXPECT_EQ(result.instruction_origins.size(), code_opcodes(result.object).size());
      } else {
        EXPECT_NE(result.error_class, 0);
        // Exit status 1 only has to mean failure; a higher status must equal the error class.
        if (tabvet_status > 1) {
          EXPECT_EQ(result.error_class, tabvet_status);
        }
        EXPECT_TRUE(result.object.empty());
      }
      std::vector<PrintedMessage> printed = printed_messages(read_text(errors));
      std::vector<const CompileMessage*> kept;
      for (const CompileMessage& message : result.messages) {
        // Number-0 messages are dropped because the printed list skips the driver's own lines,
        // except for the feature-table load failure, which both sides keep.
        if (message.number != 0 || message.text.rfind("Error loading feature table ", 0) == 0)
          kept.push_back(&message);
      }
      ASSERT_EQ(kept.size(), printed.size());
      for (std::size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(kept[i]->number, printed[i].number) << i;
        if (printed[i].number == 0) {
          EXPECT_EQ(kept[i]->text, printed[i].text) << i;
        }
        if (!printed[i].known)
          continue;
        // The arguments are as printed: a translated table's lines are its
        // pen-table lines there.
        std::vector<std::string> arguments = kept[i]->arguments;
        // Resized so that messages with fewer than two arguments compare their missing slots as
        // empty, as printed.
        arguments.resize(2);
        EXPECT_EQ(arguments[0], printed[i].arguments[0]) << i;
        EXPECT_EQ(arguments[1], printed[i].arguments[1]) << i;
        // For a translated table, the printed line slot is the pen-table line, not the
        // feature-table line.
        if (result.feature_table && kept[i]->pen_line > 0) {
          EXPECT_EQ(std::to_string(kept[i]->pen_line), printed[i].arguments[0]) << i;
        } else if (kept[i]->line > 0) {
          EXPECT_EQ(std::to_string(kept[i]->line), printed[i].arguments[0]) << i;
        }
      }
      ++compared;
    }
  }
  // Fails if no case section was found, so an empty or wrong case directory cannot pass silently.
  EXPECT_GT(compared, 0);
}

}  // namespace
