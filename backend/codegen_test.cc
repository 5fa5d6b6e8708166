#include "backend/codegen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/output_stream.h"
#include "backend/test_tree.h"
#include "driver/compile_driver.h"
#include "driver/diagnostics.h"

namespace {

using namespace test_tree;

// Opcodes spelled as the tests expect them.
constexpr std::int32_t kHalt = 0x190;
constexpr std::int32_t kEnd = 0xFFFF;

class CodegenTest : public test_tree::WriterTest {
 protected:
  // The patched code words of the tree under root.
  std::vector<std::int32_t> code_of(std::int32_t root) {
    out_open(0, path("code.bin").c_str(), kOutFlagsBinary);
    generate_code(root);
    patch_jumps();
    std::vector<std::int32_t> words = image_words();
    out_close();
    return words;
  }

  // The words written so far to the open stream.
  static std::vector<std::int32_t> image_words() {
    std::vector<std::int32_t> words(static_cast<std::size_t>(out_size() / 4));
    std::memcpy(words.data(), out_image(), words.size() * 4);
    return words;
  }

  // Opens the stream and generates, unpatched, the code of
  // "if (level .eq. 5) then stop endif".
  void generate_if_level_is_five() {
    std::int32_t root = tree("if (level .eq. 5) then stop endif");
    out_open(0, path("code.bin").c_str(), kOutFlagsBinary);
    generate_code(root);
  }
};

// The two words of a double, as push_r carries them.
std::vector<std::int32_t> real_words(double value) {
  std::int32_t words[2];
  std::memcpy(words, &value, sizeof words);
  return {words[0], words[1]};
}

std::vector<std::int32_t> join(std::initializer_list<std::vector<std::int32_t>> parts) {
  std::vector<std::int32_t> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(CodegenTest, AssigningAConstantPushesAndAssigns) {
  EXPECT_EQ(code_of(tree("weight = 3")),
            (std::vector<std::int32_t>{0x10, 3, 0x30, 55, kHalt, 0, kEnd, 0}));
}

TEST_F(CodegenTest, IfJumpsPastItsBodyToTheHalt) {
  EXPECT_EQ(code_of(tree("if (level .eq. 5) then weight = 1 endif")),
            (std::vector<std::int32_t>{0x20, 26, 0x10, 5, 0x40, 0, 0x170, 12, 0x10, 1, 0x30, 55,
                                       kHalt, 0, kEnd, 0}));
}

TEST_F(CodegenTest, ComparisonConvertsTheIntOperandToReal) {
  EXPECT_EQ(code_of(tree("if (level .ge. 2.5) then stop endif")),
            join({{0x20, 26, 0x1A0, 0, 0x11, 0}, real_words(2.5),
                  {0x71, 0, 0x170, 14, kHalt, 0, kHalt, 0, kEnd, 0}}));
}

TEST_F(CodegenTest, AssignedValueIsConvertedToTheTargetType) {
  EXPECT_EQ(code_of(tree("priority = 1\npriority = 2.7")), join({{0x10, 1, 0x30, 41, 0x11, 0}, real_words(2.7),
                                     {0x1C0, 0, 0x30, 41, kHalt, 0, kEnd, 0}}));
}

TEST_F(CodegenTest, CaseValueUnderARealSwitchIsPushedAsReal) {
  EXPECT_EQ(code_of(tree("switch (angle) case 3 ? stop endswitch")),
            join({{0x21, 0, 0x130, 0, 0x11, 0}, real_words(3.0),
                  {0x41, 0, 0x170, 16, kHalt, 0, 0x180, 16, 0x120, 0, kHalt, 0, kEnd, 0}}));
}

TEST_F(CodegenTest, CaseValueUnderADistanceSwitchCountsMasterUnits) {
  // 1: is one master unit, 100 positional units.
  EXPECT_EQ(code_of(tree("switch (1:) case 3 ? stop endswitch")),
            (std::vector<std::int32_t>{0x12, 100, 0x130, 0, 0x12, 300, 0x42, 0, 0x170, 14, kHalt, 0,
                                       0x180, 14, 0x120, 0, kHalt, 0, kEnd, 0}));
}

TEST_F(CodegenTest, NiListEndsInEndlAndNot) {
  EXPECT_EQ(code_of(tree("if (level .ni. 10-12, 15) then stop endif")),
            (std::vector<std::int32_t>{0x20, 26, 0xF0, 0, 0x200, 0, 0x10, 10, 0x10, 12, 0x10, 15,
                                       0x110, 0, 0x160, 0, 0x170, 20, kHalt, 0, kHalt, 0, kEnd, 0}));
}

TEST_F(CodegenTest, StopInMidBlockIsFollowedByTheRest) {
  EXPECT_EQ(code_of(tree("weight = 1\nstop\nweight = 2")),
            (std::vector<std::int32_t>{0x10, 1, 0x30, 55, kHalt, 0, 0x10, 2, 0x30, 55, kHalt, 0,
                                       kEnd, 0}));
}

TEST_F(CodegenTest, IfElseJumpsToElseAndOverIt) {
  EXPECT_EQ(code_of(tree("if (level .eq. 1) then stop else weight = 2 endif")),
            (std::vector<std::int32_t>{0x20, 26, 0x10, 1, 0x40, 0, 0x170, 12, kHalt, 0, 0x180, 16,
                                       0x10, 2, 0x30, 55, kHalt, 0, kEnd, 0}));
}

TEST_F(CodegenTest, NestedSwitchCasesJumpToTheirOwnEnd) {
  EXPECT_EQ(code_of(tree("switch (level)\n"
                         "case 1 ?\n"
                         "  switch (color)\n"
                         "  case 7 ?\n"
                         "    stop\n"
                         "  endswitch\n"
                         "  weight = 1\n"
                         "case 2 ?\n"
                         "  stop\n"
                         "endswitch")),
            (std::vector<std::int32_t>{
                0x20, 26,    // 0 push_v_i level
                0x130, 0,    // 2 dup
                0x10, 1,     // 4 push_i 1
                0x40, 0,     // 6 eq_i
                0x170, 32,   // 8 jz to the second outer case
                0x20, 11,    // 10 push_v_i color
                0x130, 0,    // 12 dup
                0x10, 7,     // 14 push_i 7
                0x40, 0,     // 16 eq_i
                0x170, 24,   // 18 jz past the inner case
                kHalt, 0,    // 20 halt
                0x180, 24,   // 22 jmp to the inner end
                0x120, 0,    // 24 inner end: pop
                0x10, 1,     // 26 push_i 1
                0x30, 55,    // 28 assign_i weight
                0x180, 44,   // 30 jmp to the outer end
                0x130, 0,    // 32 dup
                0x10, 2,     // 34 push_i 2
                0x40, 0,     // 36 eq_i
                0x170, 44,   // 38 jz past the case
                kHalt, 0,    // 40 halt
                0x180, 44,   // 42 jmp to the outer end
                0x120, 0,    // 44 outer end: pop
                kHalt, 0, kEnd, 0}));
}

TEST_F(CodegenTest, DefaultJumpsToTheEndOfItsSwitch) {
  EXPECT_EQ(code_of(tree("switch (level) case 1 ? stop default ? weight = 2 endswitch")),
            (std::vector<std::int32_t>{0x20, 26, 0x130, 0, 0x10, 1, 0x40, 0, 0x170, 14, kHalt, 0,
                                       0x180, 20, 0x10, 2, 0x30, 55, 0x180, 20, 0x120, 0, kHalt, 0,
                                       kEnd, 0}));
}

TEST_F(CodegenTest, StringsAndSeriesNameTheirPools) {
  // Pattern strings go to pool 2; a colour series to pool 0.
  EXPECT_EQ(code_of(tree("pattern = 'abc'\ncolor = (255, 0, 0)")),
            (std::vector<std::int32_t>{0x13, 0, 2, 0, 0x33, 36,
                                       0x14, 0, 0, 0, 0x34, 13, kHalt, 0, kEnd, 0}));
}

TEST_F(CodegenTest, DeepExpressionCompilesWithoutRecursion) {
  constexpr int kTerms = 1000000;
  // weight = level + 1 + ... + 1: a left-deep chain as long as the sum;
  // level is not constant, so no range check sums the terms.
  std::string source = "weight = level";
  for (int i = 1; i < kTerms; ++i) source += " + 1";
  std::vector<std::int32_t> code = code_of(tree(source));
  // push_v_i level, then push_i 1 and add_i per further term, assign, halt,
  // end.
  ASSERT_EQ(code.size(), static_cast<std::size_t>(2 + 4 * (kTerms - 1) + 6));
  EXPECT_EQ(code[0], 0x20);
  EXPECT_EQ(code[2], 0x10);
  EXPECT_EQ(code[4], 0xB0);
  EXPECT_EQ(code[code.size() - 8], 0xB0);
  EXPECT_EQ(code[code.size() - 6], 0x30);
}

TEST_F(CodegenTest, LabelTableGrowsPastItsFirstStep) {
  // Enough labels for the table to grow by steps and then by half its size.
  constexpr int kIfs = 4000;
  std::string source;
  for (int i = 0; i < kIfs; ++i) source += "if (level .eq. 1) then stop endif\n";
  std::vector<std::int32_t> code = code_of(tree(source));
  // Each if is 10 words; its jz lands on the start of the next one.
  ASSERT_EQ(code.size(), static_cast<std::size_t>(kIfs * 10 + 4));
  for (int i = 0; i < kIfs; ++i) {
    ASSERT_EQ(code[i * 10 + 7], (i + 1) * 10) << i;
    ASSERT_EQ(label_address(i), (i + 1) * 10) << i;
  }
}

TEST_F(CodegenTest, PatchPassWithoutAnEndMarkerAborts) {
  // An if, so that the pass has a jump to patch before it runs out of code;
  // the end marker (and the word after it) overwritten, once by a plain
  // opcode and once by push_r, whose skip leaves the code part-way.
  for (std::int32_t in_place_of_end : {kHalt, 0x11}) {
    reset_compile();
    generate_if_level_is_five();
    out_seek(-8, kOutSeekCurrent);
    const std::int32_t tail[] = {in_place_of_end, 0};
    out_words(tail, 2);
    try {
      patch_jumps();
      ADD_FAILURE() << "no abort for " << in_place_of_end;
    } catch (const CompileAbort& abort) {
      EXPECT_EQ(abort.error_class, kClassFatal);
    }
    set_error_class(0);
    out_close();
  }
}

TEST_F(CodegenTest, PatchPassAfterAnErrorLeavesTheLabelNumbers) {
  generate_if_level_is_five();
  set_error_class(kClassSemantic);
  patch_jumps();
  std::vector<std::int32_t> words = image_words();
  set_error_class(0);
  out_close();
  // jz still holds label 0, not the address 8 of the halt after the stop.
  EXPECT_EQ(words, (std::vector<std::int32_t>{0x20, 26, 0x10, 5, 0x40, 0, 0x170, 0, kHalt, 0,
                                               kHalt, 0, kEnd, 0}));
}

TEST(CodegenNames, OpcodeNamesCarryTheirType) {
  struct Case {
    std::int32_t opcode;
    const char* name;
    std::int32_t type;
  };
  const Case cases[] = {
      {0x10, "push_i", -1},   {0x11, "push_r", -1},  {0x14, "push_a", -1},
      {0x15, "?", -1},        {0x20, "push_v", 0},   {0x24, "push_v", 4},
      {0x25, "?", -1},        {0x71, "ge", 1},       {0xA2, "neg", 2},
      {0xF0, "in", 0},        {0xF4, "in", 4},       {0x100, "?", -1},
      {0x103, "in_v_s", -1},  {0x110, "endl", -1},   {0x111, "?", -1},
      {0x170, "jz", -1},      {0x180, "jmp", -1},    {0x1F0, "cvt_wu_r", -1},
      {0x204, "range", 4},    {0x205, "?", -1},      {0x210, "cat", -1},
      {0x211, "?", -1},       {0x7, "?", -1},        {0xFFFF, "?", -1},
      {-1, "?", -1},          {0x7FFFFFFF, "?", -1},
  };
  for (const Case& c : cases) {
    std::int32_t type = 99;
    EXPECT_STREQ(opcode_name(c.opcode, &type), c.name) << std::hex << c.opcode;
    EXPECT_EQ(type, c.type) << std::hex << c.opcode;
  }
}

}  // namespace
