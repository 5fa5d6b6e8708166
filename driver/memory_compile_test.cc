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

constexpr double kSuPerMu = 10.0;
constexpr double kPuPerSu = 10.0;

// Compiles text in memory and checks that nothing reached the console.
MemoryCompile compile_text(const std::string& text, const std::string& name = "table.pt") {
  MemoryCompile result;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  compile_in_memory(name, reinterpret_cast<const unsigned char*>(text.data()), text.size(), kSuPerMu,
                    kPuPerSu, &result);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  return result;
}

std::int32_t word_at(const std::vector<unsigned char>& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i)
    bits |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

// The opcodes of the code record of a compiled file, the final halt and the
// end marker included.
std::vector<std::int32_t> code_opcodes(const std::vector<unsigned char>& object) {
  std::vector<std::int32_t> opcodes;
  std::size_t at = 0;
  while (at + kRecordHeadBytes <= object.size()) {
    std::int32_t tag = word_at(object, at);
    std::int32_t length = word_at(object, at + 4);
    if (tag == kRecCode) {
      std::size_t code = at + kRecordHeadBytes;
      for (;;) {
        std::int32_t opcode = word_at(object, code);
        opcodes.push_back(opcode);
        if (opcode == kOpEndOfCode)
          return opcodes;
        bool wide = opcode == kOpPushReal || opcode == kOpPushString || opcode == kOpPushSeries;
        code += wide ? 16 : 8;
      }
    }
    if (length <= 0)
      break;
    at += static_cast<std::size_t>(length);
  }
  ADD_FAILURE() << "no code record";
  return opcodes;
}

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
    ASSERT_EQ(result.error_class, 0);
    std::vector<std::int32_t> opcodes = code_opcodes(result.object);
    ASSERT_EQ(opcodes.size(), c.code.size());
    ASSERT_EQ(result.instruction_origins.size(), c.code.size());
    for (std::size_t i = 0; i < c.code.size(); ++i) {
      SCOPED_TRACE("instruction " + std::to_string(i));
      // Typed opcodes are compared by their base.
      std::int32_t expected = c.code[i].first;
      std::int32_t opcode = opcodes[i];
      bool typed_base = expected >= kOpPushVar && expected < kOpInVarString && (expected & 0xF) == 0;
      if (typed_base || expected == kOpRange)
        opcode &= ~0xF;
      EXPECT_EQ(opcode, expected);
      EXPECT_EQ(result.instruction_origins[i].line, c.code[i].second);
      EXPECT_EQ(result.instruction_origins[i].first_column, 0);
      EXPECT_TRUE(result.instruction_origins[i].feature.empty());
    }
  }
}

// One table with errors and the messages it must give.
struct MessageCase {
  const char* what;
  const char* table;
  int error_class;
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
    EXPECT_TRUE(result.object.empty());
    EXPECT_TRUE(result.instruction_origins.empty());
    ASSERT_EQ(result.messages.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(result.messages[i].number, c.messages[i].number) << i;
      EXPECT_EQ(result.messages[i].error_class, c.messages[i].error_class) << i;
      EXPECT_EQ(result.messages[i].line, c.messages[i].line) << i;
      EXPECT_EQ(result.messages[i].text, c.messages[i].text) << i;
    }
  }
}

TEST(MemoryCompileTest, AWarningLeavesTheCompileGood) {
  MemoryCompile result = compile_text("weight = 1\ncase_sensitive = 99999999999\n");
  EXPECT_EQ(result.error_class, 0);
  EXPECT_FALSE(result.object.empty());
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].number, kMsgNumberConversion);
  EXPECT_EQ(result.messages[0].error_class, kClassWarning);
  EXPECT_EQ(result.messages[0].line, 0);
  EXPECT_EQ(result.messages[0].text, "99999999999");
}

TEST(MemoryCompileTest, RepeatedCompilesGiveTheSameResults) {
  const std::string good = "weight = 1\nif (level .eq. 2) then\n  style = 3\nendif\n";
  MemoryCompile first = compile_text(good);
  ASSERT_EQ(first.error_class, 0);
  for (int round = 0; round < 3; ++round) {
    // A failed compile between two good ones leaves nothing behind.
    MemoryCompile failed = compile_text("weight = = 1\n");
    EXPECT_EQ(failed.error_class, kClassSyntax);
    MemoryCompile fatal = compile_text("tag_name = '\\400'\n");
    EXPECT_EQ(fatal.error_class, kClassFatal);
    MemoryCompile again = compile_text(good);
    EXPECT_EQ(again.error_class, 0);
    EXPECT_EQ(again.object, first.object);
    EXPECT_EQ(origin_lines(again), origin_lines(first));
    EXPECT_TRUE(again.messages.empty());
  }
  // The working-unit factors of each compile are its own.
  MemoryCompile units;
  const std::string wu = "size = 1:0:0\n";
  compile_in_memory("wu.pt", reinterpret_cast<const unsigned char*>(wu.data()), wu.size(), 4.0, 5.0,
                    &units);
  MemoryCompile units_default = compile_text(wu);
  EXPECT_NE(units.object, units_default.object);
}

// The sections "=== file NAME" of an end-to-end case, by name.
std::vector<std::pair<std::string, std::string>> case_files(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::vector<std::pair<std::string, std::string>> files;
  bool in_file = false;
  while (std::getline(in, line)) {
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
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every pen table and feature table of the end-to-end cases compiles in
// memory to the bytes tabvet -o writes for it, or fails with tabvet's status.
TEST(MemoryCompileTest, BytesMatchWhatTabvetWrites) {
  const std::filesystem::path work = std::filesystem::path(testing::TempDir()) / "memory_compile_test";
  std::filesystem::create_directories(work);
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TABVET_CASES_DIR)) {
    if (entry.path().extension() != ".case")
      continue;
    for (const auto& [name, text] : case_files(entry.path())) {
      std::string extension = std::filesystem::path(name).extension().string();
      if (extension != ".pt")
        continue;
      SCOPED_TRACE(entry.path().string() + ": " + name);
      std::filesystem::path input = work / ("input" + extension);
      std::filesystem::path object = work / "out.ptc";
      std::filesystem::remove(object);
      {
        std::ofstream out(input, std::ios::binary);
        out << text;
      }
      std::string command = std::string("\"") + TABVET_BINARY + "\" -o \"" + object.string() + "\" \"" +
                            input.string() + "\" >/dev/null 2>&1";
      int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      int tabvet_status = WEXITSTATUS(status);
      MemoryCompile result = compile_text(text, input.string());
      if (tabvet_status == 0) {
        EXPECT_EQ(result.error_class, 0);
        EXPECT_EQ(result.object, read_bytes(object));
        EXPECT_EQ(result.instruction_origins.size(), code_opcodes(result.object).size());
      } else {
        EXPECT_NE(result.error_class, 0);
        EXPECT_TRUE(result.object.empty());
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
