/*
 * Exercises the message services through catalogs built on the fly. Each fixture test writes a
 * catalog with test_catalog, opens it, installs a collecting routine, prints by number and
 * compares the delivered texts. SetUp takes a lock reference and TearDown releases the whole
 * message context before dropping it, so catalogs, mode and routine never carry from one test into
 * the next. The tests cover template forms, how a description splits into positions, where long
 * texts are cut, queued mode, and catalog counting. make_path and the case-blind comparisons are
 * tested apart, and two tests run only when the build names the real catalogs.
 */
#include "messages/messages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "messages/test_catalog.h"
#include "platform/path.h"

namespace {

// Numbers of the compiler's facility used as templates below.
constexpr std::uint32_t kTemplate = 0x0DF28009;      // entry 1: the template under test
constexpr std::uint32_t kLineAndText = 0x0DF28010;   // entry 2: "line $1: $2"
constexpr std::uint32_t kPlain = 0x0DF2801C;         // entry 3: "plain"
// No catalog written by open_with holds this number, so printing it yields kMsgNotFound unless
// another catalog holding it is open.
constexpr std::uint32_t kOtherFacility = 0x0DE48009;  // a facility without a catalog

// One call of the output routine, kept as a std::string so the text outlives the buffer the
// routine was handed.
struct Delivered {
  std::uint32_t number;
  std::string text;
  std::intptr_t context;
};

// Opens a catalog whose first entry holds the template a test sets, and
// collects every delivered message.
struct MessagesTest : testing::Test {
  // Static because MessageCallback is a plain function pointer: collect has no object to reach, so
  // the records must live at class scope.
  static inline std::vector<Delivered> delivered;
  std::string catalog;

  static void collect(std::uint32_t number, char* text, std::intptr_t context) {
    delivered.push_back({number, text, context});
  }

  void SetUp() override {
    message_lock_init();
    delivered.clear();
  }

  void TearDown() override {
    // Releasing here drops catalogs, queued messages, mode and routine, so a test that leaves a
    // catalog open or messages queued still hands the next test a fresh context; kMsgOk also shows
    // the queue was not damaged.
    EXPECT_EQ(release_message_context(), kMsgOk);
    message_lock_term();
  }

  // Opens a fresh catalog with template as entry 1 and installs the collector.
  void open_with(const std::string& pattern, const std::string& name = "messages.msg") {
    // build places each message at entry (number >> 3) & 0xFFF, so these three numbers land at
    // entries 1, 2 and 3, and the catalog declares three entries.
    catalog = test_catalog::write(
        name, test_catalog::build(0x5F2, {{kTemplate, pattern},
                                          {kLineAndText, "line $1: $2"},
                                          {kPlain, "plain"}}));
    ASSERT_EQ(open_message_file(catalog.c_str()), kMsgOk);
    // The context 77 is checked on delivery to show it is passed through unchanged.
    set_output_callback(collect, 77);
  }

  // The one text delivered since the last call.
  std::string only_delivered() {
    EXPECT_EQ(delivered.size(), 1u);
    // Falling back to "<nothing>" avoids calling back() on an empty vector and turns a missing
    // delivery into a readable mismatch.
    std::string text = delivered.empty() ? "<nothing>" : delivered.back().text;
    delivered.clear();
    return text;
  }
};

TEST_F(MessagesTest, LineAndTextFillTheirPositions) {
  open_with("$2 at $1, all: $*");
  // "%d%s" splits into $1 = "3" and $2 = "foo", while $* is the whole formatted description,
  // "3foo".
  EXPECT_EQ(print_message(kTemplate, "%d%s", 3, "foo"), kMsgOk);
  EXPECT_EQ(only_delivered(), "foo at 3, all: 3foo");
  EXPECT_EQ(print_message(kLineAndText, "%d%s", 12, "endif"), kMsgOk);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].number, kLineAndText);
  EXPECT_EQ(delivered[0].context, 77);
  EXPECT_EQ(only_delivered(), "line 12: endif");
}

TEST_F(MessagesTest, TemplateForms) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // A backslash drops itself and keeps the next character, except \t and \n; "\\$1" therefore
  // prints a literal "$1", "$$" prints one "$", a trailing backslash vanishes, and a position with
  // no argument ($3 or $9 here) prints nothing.
  const Case kCases[] = {
      {"a\\tb", "a\tb"},
      {"one\\ntwo", "one\ntwo"},
      {"\\q\\\\\\$1", "q\\$1"},
      {"cost $$5", "cost $5"},
      {"ends here\\", "ends here"},
      {"[$1|$2|$3]", "[7|x|]"},
      {"$9", ""},
      {"no forms at all", "no forms at all"},
  };
  int index = 0;
  for (const Case& c : kCases) {
    open_with(c.pattern, "forms" + std::to_string(index++) + ".msg");
    EXPECT_EQ(print_message(kTemplate, "%d%s", 7, "x"), kMsgOk) << c.pattern;
    EXPECT_EQ(only_delivered(), c.expected) << c.pattern;
    ASSERT_EQ(close_message_file(catalog.c_str()), kMsgOk);
  }
}

TEST_F(MessagesTest, BadPositionsFailAndDeliverNothing) {
  // Only single-digit positions from 1 to 9 are accepted: "$12" fails outright instead of reading
  // as $1 followed by "2", as do a bare "$" at the end and "$" before anything other than a digit,
  // "$" or "*".
  const char* const kPatterns[] = {"$0", "$12", "$10", "line $1$", "$x", "$-1", "$ 1"};
  int index = 0;
  for (const char* pattern : kPatterns) {
    open_with(pattern, "bad" + std::to_string(index++) + ".msg");
    EXPECT_EQ(print_message(kTemplate, "%d%s", 7, "x"), kMsgFailed) << pattern;
    EXPECT_TRUE(delivered.empty()) << pattern;
    ASSERT_EQ(close_message_file(catalog.c_str()), kMsgOk);
  }
}

TEST_F(MessagesTest, ArgumentsAreReadByTheirConversionLetter) {
  open_with("$1/$2");
  // Each position is one conversion plus the literal text up to the next "%", which is why "%s of
  // file%d" gives $1 = "name of file" and "%5.1e|%-4d|" keeps each "|" with its own value.
  EXPECT_EQ(print_message(kTemplate, "%lf%s", 2.5, "after"), kMsgOk);
  EXPECT_EQ(only_delivered(), "2.500000/after");
  EXPECT_EQ(print_message(kTemplate, "%s of file%d", "name", 4), kMsgOk);
  EXPECT_EQ(only_delivered(), "name of file/4");
  EXPECT_EQ(print_message(kTemplate, "%5.1e|%-4d|", 1500.0, 9), kMsgOk);
  EXPECT_EQ(only_delivered(), "1.5e+03|/9   |");
  // The int -1 printed by "%lx" gives "ffffffff", eight digits, as an int argument supplies.
  EXPECT_EQ(print_message(kTemplate, "%lx%08X", -1, 0x1234), kMsgOk);
  EXPECT_EQ(only_delivered(), "ffffffff/00001234");
  EXPECT_EQ(print_message(kTemplate, "%s%.2s", nullptr, "abc"), kMsgOk);
  EXPECT_EQ(only_delivered(), "(null)/ab");
  // Text before the first "%" belongs to no position, only to "$*".
  EXPECT_EQ(print_message(kTemplate, "[%s]", "text"), kMsgOk);
  EXPECT_EQ(only_delivered(), "text]/");
  // A null description leaves every position empty, so "$1/$2" collapses to its literal "/".
  EXPECT_EQ(print_message(kTemplate, nullptr), kMsgOk);
  EXPECT_EQ(only_delivered(), "/");
}

TEST_F(MessagesTest, WholeDescriptionKeepsItsLiteralText) {
  open_with("<$*>");
  EXPECT_EQ(print_message(kTemplate, "at %d: %s!", 5, "word"), kMsgOk);
  EXPECT_EQ(only_delivered(), "<at 5: word!>");
  EXPECT_EQ(print_message(kTemplate, nullptr), kMsgOk);
  EXPECT_EQ(only_delivered(), "<>");
}

TEST_F(MessagesTest, UnreadableConversionFailsOnlyWhenUsed) {
  open_with("$1 and $2");
  // "%n" and a "*" width take arguments of unknown type: nothing past them is read.
  EXPECT_EQ(print_message(kTemplate, "%d%n", 1, nullptr), kMsgFailed);
  EXPECT_EQ(print_message(kTemplate, "%d%*d", 1, 2, 3), kMsgFailed);
  EXPECT_TRUE(delivered.empty());
  // The same unreadable description succeeds when the template uses no position, so the template
  // is delivered unchanged.
  EXPECT_EQ(print_message(kPlain, "%n", nullptr), kMsgOk);
  EXPECT_EQ(only_delivered(), "plain");
}

TEST_F(MessagesTest, LongTextsAreCutNotOverrun) {
  open_with("$1$1$1");
  std::string word(900, 'w');
  EXPECT_EQ(print_message(kTemplate, "%s", word.c_str()), kMsgOk);
  // Three copies of 900 characters would be 2700; message text is cut to 1015 characters.
  EXPECT_EQ(only_delivered(), std::string(1015, 'w'));
  EXPECT_EQ(print_message(kTemplate, "%3000d", 1), kMsgOk);
  // A 3000-wide field is padded first and then cut to the same 1015.
  EXPECT_EQ(only_delivered().size(), 1015u);
  std::string long_text(3000, 't');
  EXPECT_EQ(print_text(long_text.c_str(), 0), kMsgOk);
  // A literal text is cut at 1023 characters, eight more than a formatted message keeps.
  EXPECT_EQ(only_delivered(), std::string(1023, 't'));
}

TEST_F(MessagesTest, LongTemplateTextIsCutInsideItsRun) {
  open_with(std::string(600, 'a') + "$1" + std::string(600, 'b') + "\\n");
  EXPECT_EQ(print_message(kTemplate, "%s", "xy"), kMsgOk);
  // 600 "a" plus "xy" fill 602 characters, so only 1015 - 602 = 413 "b" remain, and the trailing
  // "\n" never appears.
  EXPECT_EQ(only_delivered(), std::string(600, 'a') + "xy" + std::string(1015 - 602, 'b'));
}

TEST_F(MessagesTest, UnknownNumberDeliversInvalidId) {
  open_with("unused");
  // The fallback text is still delivered, under the number that was asked for, and the result
  // reports the miss.
  EXPECT_EQ(print_message(kOtherFacility, "%d", 1), kMsgNotFound);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].number, kOtherFacility);
  EXPECT_EQ(only_delivered(), "Invalid message ID [0de48009]");
  // Entry (0x0DF28174 >> 3) & 0xFFF is 46, past the three entries the catalog declares, so it is
  // missing as well.
  EXPECT_EQ(print_message(0x0DF28174, nullptr), kMsgNotFound);
  EXPECT_EQ(only_delivered(), "Invalid message ID [0df28174]");
}

TEST_F(MessagesTest, WithoutCallbackLinesGoToStandardError) {
  open_with("line $1: $2");
  // With no routine each text goes to standard error with a newline added, and the byte 0xE9
  // passes through unchanged.
  set_output_callback(nullptr, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(print_message(kTemplate, "%d%s", 4, "caf\xE9"), kMsgOk);
  EXPECT_EQ(print_text("literal", 0), kMsgOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "line 4: caf\xE9\nliteral\n");
  EXPECT_TRUE(delivered.empty());
}

TEST_F(MessagesTest, QueuedModeHoldsMessagesBack) {
  open_with("queued $1");
  int previous = -1;
  EXPECT_EQ(set_pass_through(0, &previous), kMsgOk);
  // A fresh context starts in pass-through mode.
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(print_message(kTemplate, "%d", 1), kMsgOk);
  EXPECT_EQ(print_text("held", 0), kMsgOk);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(set_pass_through(1, &previous), kMsgOk);
  EXPECT_EQ(previous, 0);
  // Only the new message reaches the routine; the held ones stay queued.
  EXPECT_EQ(print_message(kTemplate, "%d", 2), kMsgOk);
  // The two held messages are discarded by the release in TearDown.
  EXPECT_EQ(only_delivered(), "queued 2");
}

TEST_F(MessagesTest, BadModeIsRefusedAndChangesNothing) {
  int previous = -1;
  EXPECT_EQ(set_pass_through(2, &previous), kMsgBadMode);
  // A refused mode leaves *previous untouched, and the following call shows the mode still at 1.
  EXPECT_EQ(previous, -1);
  EXPECT_EQ(set_pass_through(-1, nullptr), kMsgBadMode);
  EXPECT_EQ(set_pass_through(1, &previous), kMsgOk);
  EXPECT_EQ(previous, 1);
}

TEST_F(MessagesTest, ClosingTheLastCatalogReleasesTheContext) {
  open_with("found");
  EXPECT_EQ(set_pass_through(0, nullptr), kMsgOk);
  EXPECT_EQ(close_message_file(catalog.c_str()), kMsgOk);
  // A fresh context: pass-through, no routine, no catalog.
  testing::internal::CaptureStderr();
  // The routine was released too, so the fallback text goes to standard error and collect sees
  // nothing.
  EXPECT_EQ(print_message(kTemplate, nullptr), kMsgNotFound);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid message ID [0df28009]\n");
  EXPECT_TRUE(delivered.empty());
}

TEST_F(MessagesTest, SecondCatalogKeepsTheContextUntilItsClose) {
  open_with("first");
  std::string second = test_catalog::write(
      "second.msg", test_catalog::build(0x5E4, {{kOtherFacility, "other $1"}}));
  ASSERT_EQ(open_message_file(second.c_str()), kMsgOk);
  EXPECT_EQ(print_message(kOtherFacility, "%s", "x"), kMsgOk);
  EXPECT_EQ(only_delivered(), "other x");
  // Closing the first catalog keeps the context while the second is open, so the routine stays
  // installed and the second catalog's message is still found.
  EXPECT_EQ(close_message_file(catalog.c_str()), kMsgOk);
  EXPECT_EQ(print_message(kOtherFacility, "%s", "y"), kMsgOk);
  EXPECT_EQ(only_delivered(), "other y");
  EXPECT_EQ(print_message(kTemplate, nullptr), kMsgNotFound);
  EXPECT_EQ(only_delivered(), "Invalid message ID [0df28009]");
}

TEST_F(MessagesTest, OpenAndCloseResults) {
  std::string missing = testing::TempDir() + "missing.msg";
  EXPECT_EQ(open_message_file(missing.c_str()), kMsgCannotOpenCatalog);
  std::string not_catalog = test_catalog::write("plain.txt", "not a catalog");
  EXPECT_EQ(open_message_file(not_catalog.c_str()), kMsgNotACatalog);
  // Closing a path that was never opened is refused before anything is opened.
  EXPECT_EQ(close_message_file(missing.c_str()), kMsgCatalogNotOpen);
  open_with("x");
  // The same path can be opened again and each open counts: with the one from open_with, 48
  // succeed and the 49th is refused.
  for (int i = 1; i < 48; ++i)
    ASSERT_EQ(open_message_file(catalog.c_str()), kMsgOk);
  EXPECT_EQ(open_message_file(catalog.c_str()), kMsgTooManyCatalogs);
  for (int i = 0; i < 48; ++i)
    ASSERT_EQ(close_message_file(catalog.c_str()), kMsgOk);
  // The 48th close was the last and released the context, so one more close finds nothing open.
  EXPECT_EQ(close_message_file(catalog.c_str()), kMsgCatalogNotOpen);
}

TEST_F(MessagesTest, RoutineMayPrintWhileDelivering) {
  open_with("outer");
  // Static so the captureless lambda can reach it and still convert to MessageCallback; it keeps
  // the nested print from recursing forever.
  static bool nested = false;
  set_output_callback(
      [](std::uint32_t number, char* text, std::intptr_t) {
        delivered.push_back({number, text, 0});
        if (!nested) {
          nested = true;
          // Printing from inside delivery needs the lock to be re-entrant for the delivering
          // thread; the outer text was recorded first, so it comes first.
          print_message(kPlain, nullptr);
        }
      },
      0);
  EXPECT_EQ(print_message(kTemplate, nullptr), kMsgOk);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].text, "outer");
  EXPECT_EQ(delivered[1].text, "plain");
}

TEST(MakePath, BuildsTheCatalogPathInTwoCalls) {
  char directory[kMakePathOutputSize];
  char path[kMakePathOutputSize];
  const std::string sep(1, kPathSeparator);
  // A directory already ending in a separator gets no second one.
  for (const char* product : {"/opt/product", "/opt/product/"}) {
    EXPECT_EQ(make_path(nullptr, product, "msg", nullptr, nullptr, directory), 0);
    EXPECT_EQ(std::string(directory), "/opt/product" + sep + "msg");
    EXPECT_EQ(make_path(nullptr, directory, "ptmsg", "msg", nullptr, path), 0);
    EXPECT_EQ(std::string(path), "/opt/product" + sep + "msg" + sep + "ptmsg.msg");
  }
}

TEST(MakePath, Parts) {
  const std::string sep(1, kPathSeparator);
  struct Case {
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
    const char* version;
    std::string expected;
  };
  // The drive gets ":" and the extension "." only when they lack them, a trailing backslash counts
  // as a separator, no separator is added without a name, and the version gets ";".
  const Case kCases[] = {
      {"C", "dir", "name", ".ext", nullptr, "C:dir" + sep + "name.ext"},
      {"C:", "dir\\", "name", "ext", nullptr, "C:dir\\name.ext"},
      {nullptr, "dir", nullptr, "ext", nullptr, "dir.ext"},
      {nullptr, "dir", "", nullptr, nullptr, "dir"},
      {"", "", "name.", "ext", "3", "name.ext;3"},
      {nullptr, nullptr, "name", nullptr, ";2", "name;2"},
      {nullptr, nullptr, nullptr, nullptr, nullptr, ""},
  };
  char output[kMakePathOutputSize];
  for (const Case& c : kCases) {
    EXPECT_EQ(make_path(c.drive, c.directory, c.name, c.extension, c.version, output), 0);
    EXPECT_EQ(std::string(output), c.expected);
  }
}

TEST(MakePath, LongNamesAreCut) {
  char output[kMakePathOutputSize];
  std::string name(600, 'n');
  EXPECT_EQ(make_path(nullptr, nullptr, name.c_str(), "msg", nullptr, output), 100);
  // The name keeps 521 - 4 characters; the output's 520 bytes then cut the extension.
  EXPECT_EQ(std::string(output), std::string(517, 'n') + ".m");
  EXPECT_EQ(make_path(nullptr, nullptr, name.c_str(), nullptr, nullptr, output), 100);
  EXPECT_EQ(std::string(output), std::string(519, 'n'));
  std::string fits(516, 'n');
  // 516 + 3 = 519 characters plus NUL fit exactly in 520 bytes, so nothing is cut and the result
  // is 0.
  EXPECT_EQ(make_path(nullptr, nullptr, fits.c_str(), ".ms", nullptr, output), 0);
  EXPECT_EQ(std::string(output), fits + ".ms");
  // A directory and name that together do not fit are cut to the output.
  std::string directory(400, 'd');
  std::string medium(300, 'n');
  // 400 + 1 + 300 = 701 characters are cut to 519, leaving room for the NUL.
  EXPECT_EQ(make_path(nullptr, directory.c_str(), medium.c_str(), nullptr, nullptr, output), 100);
  EXPECT_EQ(std::string(output).size(), kMakePathOutputSize - 1);
}

TEST(CompareNocase, OrdersByLowerCase) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case kCases[] = {
      {"Debug", "dEBUG", 0}, {"abc", "abd", -1}, {"B", "a", 1},
      {"ab", "abc", -1},     {"abc", "ab", 1},   {"", "", 0},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(compare_nocase(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(CompareNocase, CountedComparison) {
  EXPECT_EQ(compare_nocase_n("ALLx", "ally", 3), 0);
  EXPECT_EQ(compare_nocase_n("ALLx", "ally", 4), -1);
  EXPECT_EQ(compare_nocase_n("al", "AL", 10), 0);
  EXPECT_EQ(compare_nocase_n("al", "ALL", 10), -1);
  // A count of zero compares nothing and reports equal.
  EXPECT_EQ(compare_nocase_n("x", "y", 0), 0);
}

TEST(CompareNocase, FollowsTheLocaleForMultibyteText) {
  // setlocale's result is copied because the next setlocale call may overwrite the text it points
  // to.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
    GTEST_SKIP() << "no UTF-8 locale";
  EXPECT_EQ(compare_nocase("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0);  // "Été", "éTÉ"
  // The count is in characters, not bytes: 2 covers the two-byte "É" and "t", stopping before "x"
  // and "y".
  EXPECT_EQ(compare_nocase_n("\xC3\x89tx", "\xC3\xA9Ty", 2), 0);
  // A byte that is no character still compares, by its own value.
  EXPECT_EQ(compare_nocase("a\xFF", "A\xFF"), 0);
  EXPECT_NE(compare_nocase("a\xFF", "A\xFE"), 0);
  std::setlocale(LC_ALL, saved.c_str());
}

#if defined(TABVET_PRODUCT_CATALOG) && defined(TABVET_TEST_CATALOG)

// Every compiler message, in catalog order (ORDER MESSAGES).
constexpr std::uint32_t kCompilerMessages[] = {
    kMsgCompiled, kMsgNumberConversion, kMsgNoInput, kMsgCannotOpen, kMsgCannotRead,
    kMsgUnused34, kMsgUnused3C, kMsgCannotWrite, kMsgUnused4C, kMsgTokenTooLong,
    kMsgUnknownMessage, kMsgOutOfMemory, kMsgUnknownWord, kMsgSyntaxStatementList,
    kMsgSyntaxAfterIf, kMsgSyntaxAfterIfParen, kMsgSyntaxAfterIfCondition,
    kMsgSyntaxAfterIfParens, kMsgSyntaxThenStatements, kMsgSyntaxAfterSwitch,
    kMsgSyntaxAfterSwitchParen, kMsgSyntaxAfterSwitchExpression, kMsgSyntaxAfterVariable,
    kMsgSyntaxAfterEquals, kMsgSyntaxCaseList, kMsgSyntaxAfterCase, kMsgSyntaxAfterCaseValue,
    kMsgSyntaxAfterDefault, kMsgSyntaxUnusedEC, kMsgTooManyIfGroups, kMsgUnitsNotConstant,
    kMsgUnused104, kMsgIfConditionNotInt, kMsgTypeMismatch, kMsgListElementType,
    kMsgLogicalOperand, kMsgArithmeticOperand, kMsgVariableNotReadable,
    kMsgVariableNotAssignable, kMsgEndcapTwo, kMsgAboveRange, kMsgBelowRange,
    kMsgVariableAsList, kMsgEscapeTooLarge, kMsgSeriesNotThree, kMsgSeriesOdd,
};

TEST_F(MessagesTest, ProductCatalogHoldsEveryCompilerMessage) {
  ASSERT_EQ(open_message_file(TABVET_PRODUCT_CATALOG), kMsgOk);
  set_output_callback(collect, 0);
  // Guards the list's length, so a message added to diagnostics but not to this list is noticed.
  EXPECT_EQ(std::size(kCompilerMessages), 46u);
  for (std::uint32_t number : kCompilerMessages) {
    EXPECT_EQ(print_message(number, "%d%s", 3, "foo"), kMsgOk) << std::hex << number;
    std::string text = only_delivered();
    EXPECT_FALSE(text.empty()) << std::hex << number;
    // A leftover "$" would mean a template form that the formatting left unreplaced.
    EXPECT_EQ(text.find('$'), std::string::npos) << text;
  }
  EXPECT_EQ(print_message(kMsgUnknownWord, "%d%s", 3, "foo"), kMsgOk);
  EXPECT_NE(only_delivered().find("line 3: unknown word \"foo\""), std::string::npos);
  EXPECT_EQ(close_message_file(TABVET_PRODUCT_CATALOG), kMsgOk);
}

TEST_F(MessagesTest, TestCatalogShowsNumberAndArguments) {
  ASSERT_EQ(open_message_file(TABVET_TEST_CATALOG), kMsgOk);
  set_output_callback(collect, 0);
  EXPECT_EQ(print_message(kMsgUnknownWord, "%d%s", 3, "foo"), kMsgOk);
  // The test catalog prints each number as eight uppercase hex digits followed by both positions,
  // so a test can read which message fired and with what arguments.
  EXPECT_EQ(only_delivered(), "0DF2806C[3|foo]");
  EXPECT_EQ(print_message(kMsgCompiled, nullptr), kMsgOk);
  EXPECT_EQ(only_delivered(), "0DF28009[|]");
  EXPECT_EQ(print_message(kMsgSeriesOdd, "%d", 8), kMsgOk);
  EXPECT_EQ(only_delivered(), "0DF28174[8|]");
  EXPECT_EQ(close_message_file(TABVET_TEST_CATALOG), kMsgOk);
}

#endif

}  // namespace
