#include "tabkit/translate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "driver/feature_input.h"
#include "driver/file_toolkit.h"
#include "featuretable/feature_messages.h"
#include "featuretable/feature_report.h"
#include "frontend/source_text.h"
#include "platform/files.h"
#include "tabkit/tabkit_test_support.h"

namespace {

// A feature table with a global, a substitution, a value map, a tag and a
// child that inherits its parent's symbology.
constexpr const char* kRoads =
    "MR_FETBL\n"
    "global:\n"
    "units = inches\n"
    "csub: 'a'\n"
    "'b'\n"
    "valmap: colors\n"
    "level\n"
    "color\n"
    "level .eq. 1\n"
    "color = 4\n"
    "name: roads\n"
    "defasg:\n"
    "tag_name = 't'\n"
    "def:\n"
    "level .eq. 5\n"
    "sym:\n"
    "  color = 3\n"
    "  weight = 2\n"
    "name: roads.major\n"
    "def: weight .in. 2-4\n"
    "sym:\n"
    "inherit = .true.\n"
    "weight = 6\n";

// A chain of features, each one criterion deeper than its parent, deeper
// than the pen table's ifs may nest: the translation stops part-way.
std::string too_deep_table() {
  std::string text = "MR_FETBL\n";
  std::string name = "f";
  for (int depth = 1; depth <= 110; ++depth) {
    text += "name: " + name + "\ndef:\nlevel .eq. " + std::to_string(depth) + "\nsym:\ncolor = 1\n";
    name += ".f";
  }
  return text;
}

// The text a file holds, as bytes.
std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Swallows the messages of tabvet's own path, which prints them otherwise.
void ignore_message(std::uint32_t, const std::vector<std::string>&, void*) {}

// What tabvet's path makes of the feature table in bytes: the temporary pen
// table it compiles (complete or partial), read back and removed, with its
// line ends as the translation in memory has them.
std::string tabvet_pen_table(const std::string& bytes, FeatureInput* converted) {
  std::string path = testing::TempDir() + "translate_test_input.ft";
  {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
  }
  EXPECT_EQ(0, init_file_toolkit());
  SourceText text;
  EXPECT_EQ(kSourceRead, read_source_text(path.c_str(), &text));
  const std::string input = path;
  set_feature_message_sink(ignore_message, nullptr);
  testing::internal::CaptureStderr();
  *converted = convert_feature_table(&text, &path);
  testing::internal::GetCapturedStderr();
  set_feature_message_sink(nullptr, nullptr);
  free_source_text(&text);
  release_file_toolkit();
  std::string written;
  if (*converted != FeatureInput::kAsIs) {
    written = file_text(path);
    remove_file(path.c_str());
  }
  remove_file(input.c_str());
#ifdef _WIN32
  // The temporary pen table is a text file: CRLF line ends on Windows.
  std::string lf;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!(written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n'))
      lf.push_back(written[i]);
  }
  written = lf;
#endif
  return written;
}

Translation translate(const std::string& bytes) {
  Translation result;
  translate_feature_table("table.ft", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          &result);
  return result;
}

// The translation is byte for byte the pen table tabvet compiles, however the
// feature table's bytes are laid out, and also as far as a translation that
// stops part-way goes; a table tabvet cannot load does not load here either.
TEST(TranslateTest, EqualsTabvetsTemporaryPenTable) {
  struct Case {
    const char* what;
    std::string bytes;
    TranslateOutcome outcome;
  };
  const std::string roads = kRoads;
  std::string crlf;
  for (char c : roads) {
    if (c == '\n')
      crlf += '\r';
    crlf += c;
  }
  const Case cases[] = {
      {"globals, maps and inheritance", roads, TranslateOutcome::kTranslated},
      {"byte-order mark", "\xEF\xBB\xBF" + roads, TranslateOutcome::kTranslated},
      {"CRLF line ends and cmd's end mark", crlf + "\x1A\r\n", TranslateOutcome::kTranslated},
      {"bytes outside ASCII kept as they are",
       "MR_FETBL\nname: caf\xE9\ndef:\ncellname .eq. 'stra\xDF" "e'\nsym:\ncolor = 2\n",
       TranslateOutcome::kTranslated},
      {"magic line alone", "MR_FETBL\n", TranslateOutcome::kNotLoaded},
      {"unknown keyword", "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolr = 3\n",
       TranslateOutcome::kNotLoaded},
      {"nesting too deep", too_deep_table(), TranslateOutcome::kPartial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FeatureInput converted = FeatureInput::kAsIs;
    const std::string expected = tabvet_pen_table(c.bytes, &converted);
    const FeatureInput tabvet_outcome = c.outcome == TranslateOutcome::kTranslated ? FeatureInput::kTranslated
                                        : c.outcome == TranslateOutcome::kPartial  ? FeatureInput::kPartial
                                                                                   : FeatureInput::kAsIs;
    EXPECT_EQ(converted, tabvet_outcome);
    Translation result = translate(c.bytes);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.pen_text, expected);
  }
}

// Inputs that give no complete pen table say why, with the feature-table
// line where the loader names one, and print nothing.
TEST(TranslateTest, RefusesWhatIsNoCompleteFeatureTable) {
  struct Case {
    const char* what;
    std::string bytes;
    TranslateOutcome outcome;
    std::uint32_t first_number;  // 0: no message
    std::int32_t first_line;
  };
  const Case cases[] = {
      {"pen table", "color = 3\n", TranslateOutcome::kNotFeatureTable, 0, 0},
      {"empty file", "", TranslateOutcome::kNotFeatureTable, 0, 0},
      {"magic in lower case", "mr_fetbl\n", TranslateOutcome::kNotFeatureTable, 0, 0},
      {"unknown keyword", "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolr = 3\n",
       TranslateOutcome::kNotLoaded, kMsgUnknownName, 6},
      {"nesting too deep", too_deep_table(), TranslateOutcome::kPartial, kMsgNestingTooDeep, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Translation result;
    EXPECT_FALSE(translate_feature_table("table.ft", reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                         c.bytes.size(), &result));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.first_number == 0) {
      EXPECT_TRUE(result.messages.empty());
      EXPECT_TRUE(result.pen_text.empty());
      continue;
    }
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages[0].number, c.first_number);
    EXPECT_EQ(result.messages[0].line, c.first_line);
    EXPECT_NE(result.messages[0].error_class, 0);
  }
}

// A sink set before the translation is set again after it.
TEST(TranslateTest, KeepsTheSinkSetBefore) {
  int before = 0;
  set_feature_message_sink(ignore_message, &before);
  translate("MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolr = 3\n");
  void* context = nullptr;
  EXPECT_EQ(feature_message_sink(&context), &ignore_message);
  EXPECT_EQ(context, &before);
  set_feature_message_sink(nullptr, nullptr);
}

// Running "tabkit translate": the pen table goes to standard output or to
// the file -o names; a failure leaves an existing output as it was.
struct RunTranslateTest : testing::Test {
  void SetUp() override {
    dir = testing::TempDir() + "translate_test_run_" +
          testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream file(dir + name, std::ios::binary);
    file << bytes;
  }
  int run(std::vector<std::string> words) {
    words.insert(words.begin(), "translate");
    out.clear();
    err.clear();
    return tabkit_test::run_words(std::move(words), &out, &err);
  }

  std::string dir;
  std::string out;
  std::string err;
};

TEST_F(RunTranslateTest, WritesStandardOutputOrTheFile) {
  write("roads.ft", kRoads);
  const std::string expected = translate(kRoads).pen_text;
  EXPECT_EQ(0, run({dir + "roads.ft"}));
  EXPECT_EQ(out, expected);
  EXPECT_EQ(err, "");

  write("roads.pt", "old\n");
  EXPECT_EQ(0, run({dir + "roads.ft", "-o", dir + "roads.pt"}));
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
#ifndef _WIN32
  EXPECT_EQ(file_text(dir + "roads.pt"), expected);
#endif
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
            2);
}

TEST_F(RunTranslateTest, FailureLeavesTheOutputAlone) {
  write("broken.ft", "MR_FETBL\nname: roads\ndef:\nlevel .eq. 5\nsym:\ncolr = 3\n");
  write("roads.pt", "old\n");
  EXPECT_EQ(2, run({dir + "broken.ft", "-o", dir + "roads.pt"}));
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "tabkit translate: " + dir + "broken.ft does not load:\n  " + dir +
                     "broken.ft:6: error: unknown assignment name \"colr\". [0DE48022]\n");
  EXPECT_EQ(file_text(dir + "roads.pt"), "old\n");

  // An output that is the input is refused before it could be lost.
  write("roads.ft", kRoads);
  EXPECT_EQ(2, run({dir + "roads.ft", "--output=" + dir + "roads.ft"}));
  EXPECT_EQ(file_text(dir + "roads.ft"), kRoads);
  EXPECT_NE(err.find("is the feature table itself"), std::string::npos);
}

TEST_F(RunTranslateTest, Usage) {
  const std::vector<std::vector<std::string>> mistakes = {
      {}, {"a.ft", "b.ft"}, {"a.ft", "-o"}, {"a.ft", "-o", "x.pt", "-o", "y.pt"}, {"a.ft", "--codepage", "1252"},
  };
  for (const std::vector<std::string>& words : mistakes) {
    EXPECT_EQ(2, run(words));
    EXPECT_NE(err.find("usage: tabkit translate TABLE.ft [-o FILE.pt]"), std::string::npos) << err;
    EXPECT_EQ(out, "");
  }
}

}  // namespace
