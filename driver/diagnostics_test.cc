/*
 * Tests the diagnostics reporter against a catalog built on the spot, in which every text is its
 * message's number in eight hex digits followed by two argument fields. Each printed line
 * therefore shows exactly which message went out and with what. The fixture opens the catalog
 * under the message lock and routes every printed line into a static vector. Each test then calls
 * report_error and checks the printed lines, the class it returned or threw, or what a sink was
 * handed.
 */
#include "driver/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/messages.h"
#include "messages/test_catalog.h"

namespace {

// Opens a catalog of the compiler's facility whose texts show the message's
// number and arguments, and collects every delivered line.
struct DiagnosticsTest : testing::Test {
  // Static because collect is passed as a plain function pointer whose context is unused, so it
  // has nowhere else to keep lines; the vector outlives each test, hence the clear in SetUp.
  static inline std::vector<std::string> lines;
  std::string catalog;

  static void collect(std::uint32_t, char* text, std::intptr_t) { lines.push_back(text); }

  void SetUp() override {
    std::vector<test_catalog::Message> messages;
    for (std::uint32_t number : {kMsgNumberConversion, kMsgCannotOpen, kMsgUnknownMessage,
                                 kMsgOutOfMemory, kMsgUnknownWord, kMsgSyntaxStatementList,
                                 kMsgTypeMismatch, kMsgSeriesNotThree, kMsgVariableNotReadable}) {
      char text[32];
      std::snprintf(text, sizeof text, "%08X[$1|$2]", number);
      messages.push_back({number, text});
    }
    catalog = test_catalog::write("diagnostics.msg", test_catalog::build(0x5F2, messages));
    message_lock_init();
    ASSERT_EQ(open_message_file(catalog.c_str()), 0);
    set_output_callback(collect, 0);
    lines.clear();
    // The class carries over from one report to the next, so each test starts from 0.
    set_error_class(0);
  }

  void TearDown() override {
    close_message_file(catalog.c_str());
    message_lock_term();
  }
};

TEST_F(DiagnosticsTest, MessagesCarryTheirArgumentForms) {
  struct Case {
    std::uint32_t number;
    std::int32_t line;
    const char* text;
    const char* printed;
  } cases[] = {
      {kMsgNumberConversion, 0, "99999999999", "0DF28010[99999999999|]"},
      {kMsgUnknownWord, 12, "frobnicate", "0DF2806C[12|frobnicate]"},
      {kMsgSyntaxStatementList, 3, "endif", "0DF28074[3|endif]"},
      {kMsgTypeMismatch, 7, nullptr, "0DF28114[7|]"},
      {kMsgSeriesNotThree, 9, nullptr, "0DF2816C[9|]"},
      {kMsgVariableNotReadable, 4, "ignore_element", "0DF28134[4|ignore_element]"},
  };
  for (const Case& c : cases) {
    lines.clear();
    // A null text leaves its field empty, as in "0DF28114[7|]".
    report_error(c.number, c.line, c.text);
    ASSERT_EQ(lines.size(), 1u) << c.printed;
    EXPECT_EQ(lines[0], c.printed);
  }
}

// What a sink saw of each message besides its arguments.
struct SeenExtras {
  std::string detail;    // "-" when none was set
  std::string related;   // "offset:text", "-" when none was set
};

// Reads the extras while the sink is running; an extra that was not set shows as "-".
void see_extras(std::uint32_t, int, std::int32_t, const char*, void* context) {
  SeenExtras seen{"-", "-"};
  if (const char* detail = error_detail()) seen.detail = detail;
  std::size_t offset = 0;
  const char* text = nullptr;
  if (error_related(&offset, &text)) seen.related = std::to_string(offset) + ":" + text;
  static_cast<std::vector<SeenExtras>*>(context)->push_back(seen);
}

TEST_F(DiagnosticsTest, DetailAndRelatedPlaceGoToTheSinkOnceAndAreNeverPrinted) {
  std::vector<SeenExtras> seen;
  set_diagnostic_sink(see_extras, &seen);
  set_error_detail("did you mean \"weight\"?");
  set_error_related(17, "the if opened here");
  report_error(kMsgUnknownWord, 2, "wieght");
  // This second report sees "-" for both, because a detail and a related place serve only the next
  // report.
  report_error(kMsgUnknownWord, 3, "colr");
  set_diagnostic_sink(nullptr, nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].detail, "did you mean \"weight\"?");
  EXPECT_EQ(seen[0].related, "17:the if opened here");
  EXPECT_EQ(seen[1].detail, "-");
  EXPECT_EQ(seen[1].related, "-");

  // Printed, the message is what it always was.
  lines.clear();
  set_error_detail("did you mean \"weight\"?");
  set_error_related(17, "the if opened here");
  report_error(kMsgUnknownWord, 2, "wieght");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "0DF2806C[2|wieght]");
  // Even without a sink, the report consumes the detail, so it cannot attach to a later message.
  EXPECT_EQ(error_detail(), nullptr);
}

TEST_F(DiagnosticsTest, ClassIsTheLastClassedMessageNotTheWorst) {
  EXPECT_EQ(report_error(kMsgSeriesNotThree, 1), kClassSemantic);
  EXPECT_EQ(report_error(kMsgUnknownWord, 2, "x"), kClassSyntax);
  EXPECT_EQ(get_error_class(), kClassSyntax);
  EXPECT_EQ(report_error(kMsgTypeMismatch, 3), kClassSemantic);
  // A warning prints but leaves the class alone.
  EXPECT_EQ(report_error(kMsgNumberConversion, 0, "1e999"), kClassSemantic);
  EXPECT_EQ(lines.size(), 4u);
}

TEST_F(DiagnosticsTest, FatalClassesAbortTheCompile) {
  struct Case {
    std::uint32_t number;
    int error_class;
  } cases[] = {
      {kMsgCannotOpen, kClassFatal},
      {kMsgTokenTooLong, kClassFatal},
      {kMsgTooManyIfGroups, kClassFatal},
      {kMsgEscapeTooLarge, kClassFatal},
      {kMsgOutOfMemory, kClassOutOfMemory},
  };
  for (const Case& c : cases) {
    // Reset so that the class checked after the throw comes from this case alone.
    set_error_class(0);
    try {
      report_error(c.number, 1, "x");
      ADD_FAILURE() << std::hex << c.number << " returned";
    } catch (const CompileAbort& abort) {
      EXPECT_EQ(abort.error_class, c.error_class);
    }
    EXPECT_EQ(get_error_class(), c.error_class);
  }
}

TEST_F(DiagnosticsTest, UnknownNumberPrintsItsOwnMessageAndEndsWithClassFive) {
  try {
    // This number has no catalog entry, so the reporter prints kMsgUnknownMessage with empty
    // arguments and throws.
    report_error(0x0DF28FF8, 1, "x");
    ADD_FAILURE() << "returned";
  } catch (const CompileAbort& abort) {
    EXPECT_EQ(abort.error_class, kClassUnknown);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "0DF2805C[|]");
  EXPECT_EQ(get_error_class(), kClassUnknown);
}

TEST_F(DiagnosticsTest, SyntaxTextIsCutTo964Characters) {
  std::string word(1000, 'w');
  report_error(kMsgUnknownWord, 5, word.c_str());
  ASSERT_EQ(lines.size(), 1u);
  // A 1000-character word prints as its first 964 characters.
  EXPECT_EQ(lines[0], "0DF2806C[5|" + std::string(964, 'w') + "]");
  // Semantic messages keep their text whole.
  lines.clear();
  std::string name(970, 'n');
  report_error(kMsgVariableNotReadable, 6, name.c_str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "0DF28134[6|" + name + "]");
}

TEST(Diagnostics, EveryCompilerEntryHasAClassExceptTheDriversOwn) {
  // Entries 1 and 3 are printed by the driver and entry 11 replaces unknown
  // numbers; the other 43 of the 46 entries belong to the reporter.
  int known = 0;
  for (std::uint32_t entry = 1; entry <= 46; ++entry) {
    // Entry 13, for example, gives 0x0DF28000 | 0x68 = 0x0DF28068; the eight low values then cover
    // every number of that entry, and each classed one counts.
    std::uint32_t number = 0x0DF28000 | (entry << 3);
    for (std::uint32_t low = 0; low < 8; ++low) {
      if (message_class(number | low) >= 0)
        ++known;
    }
  }
  EXPECT_EQ(known, 43);
  // The three entries left out of the count answer -1, which means no class.
  EXPECT_EQ(message_class(kMsgCompiled), -1);
  EXPECT_EQ(message_class(kMsgNoInput), -1);
  EXPECT_EQ(message_class(kMsgUnknownMessage), -1);
}

}  // namespace
