#include "messages/message_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "messages/test_catalog.h"

namespace {

struct FormatCase {
  std::uint32_t number;
  std::vector<std::string> arguments;
  const char* text;  // what format_message gives
  const char* body;  // what format_message_body gives
};

TEST(MessageTexts, FillTheirArguments) {
  const FormatCase kCases[] = {
      // A line and a word; the body leaves the line out.
      {0x0DF2806C, {"3", "colour"},
       "line 3: unknown word \"colour\": it is neither a keyword nor a predefined variable nor a named constant.",
       "unknown word \"colour\": it is neither a keyword nor a predefined variable nor a named constant."},
      // A text alone: nothing to leave out.
      {0x0DF28024, {"roads.pt"}, "Cannot open the file \"roads.pt\".", "Cannot open the file \"roads.pt\"."},
      {0x0DF28064, {}, "Out of memory.", "Out of memory."},
      // A warning: the body leaves "Warning: " out.
      {0x0DF28010, {"2147483648"},
       "Warning: the number \"2147483648\" cannot be converted exactly or is out of range; the value it "
       "converted to is used.",
       "the number \"2147483648\" cannot be converted exactly or is out of range; the value it converted to "
       "is used."},
      // A line alone.
      {0x0DF28114, {"7"},
       "line 7: the types do not go together (a case value and the switch expression, the two sides of a "
       "comparison, or a value and the variable it is assigned to).",
       "the types do not go together (a case value and the switch expression, the two sides of a "
       "comparison, or a value and the variable it is assigned to)."},
      // An argument not given fills nothing; an argument's own forms stay as they are.
      {0x0DF28074, {"2"}, "line 2: syntax error in a statement list at \"\".",
       "syntax error in a statement list at \"\"."},
      {0x0DF28074, {"2", "$1 \\n %d"}, "line 2: syntax error in a statement list at \"$1 \\n %d\".",
       "syntax error in a statement list at \"$1 \\n %d\"."},
      // Feature-table messages: three arguments, and none.
      {0x0DE48022, {"6", "colour", "assignment"}, "line 6: unknown assignment name \"colour\".",
       "unknown assignment name \"colour\"."},
      {0x0DE48070, {"name", "a long value", "30"},
       "Warning: the value \"a long value\" of \"name\" is longer than its limit of 30 characters.",
       "the value \"a long value\" of \"name\" is longer than its limit of 30 characters."},
      {0x0DE4800A, {}, "The feature table ends too early: a section or a feature is not complete.",
       "The feature table ends too early: a section or a feature is not complete."},
      // No text: nothing.
      {0x0DF28000, {"1"}, "", ""},
      {0x0DE48000, {}, "", ""},
  };
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(format_message(c.number, c.arguments), c.text) << std::hex << c.number;
    EXPECT_EQ(format_message_body(c.number, c.arguments), c.body) << std::hex << c.number;
  }
  EXPECT_EQ(message_text(0x0DF28000), nullptr);
  EXPECT_EQ(message_text(0), nullptr);
  EXPECT_EQ(message_text(0xFFFFFFFF), nullptr);
}

// The (number, text) rows of a catalog source, as tools/mkcatalog.py reads them.
std::map<std::uint32_t, std::string> read_source(const char* path) {
  std::map<std::uint32_t, std::string> rows;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#')
      continue;
    std::istringstream fields(line.substr(start));
    std::string number;
    fields >> number;
    std::string text;
    std::getline(fields >> std::ws, text);
    text.erase(text.find_last_not_of(" \t\r") + 1);
    rows[static_cast<std::uint32_t>(std::stoul(number, nullptr, 16))] = text;
  }
  return rows;
}

#if defined(TABVET_COMPILER_TEXTS) && defined(TABVET_FEATURE_TEXTS)

TEST(MessageTexts, EqualTheirSources) {
  const auto compiler = read_source(TABVET_COMPILER_TEXTS);
  const auto feature = read_source(TABVET_FEATURE_TEXTS);
  EXPECT_GE(compiler.size(), 40u);
  EXPECT_GE(feature.size(), 20u);
  for (const auto* rows : {&compiler, &feature}) {
    for (const auto& [number, text] : *rows) {
      const char* built_in = message_text(number);
      ASSERT_NE(built_in, nullptr) << std::hex << number;
      EXPECT_EQ(built_in, text) << std::hex << number;
    }
  }
}

// Receives what the message services deliver.
std::vector<std::string> g_delivered;

void collect(std::uint32_t, char* text, std::intptr_t) {
  g_delivered.push_back(text);
}

// The one text the message services printed for number with three text
// arguments, from whichever catalog is open.
std::string printed(std::uint32_t number, const std::vector<std::string>& arguments) {
  g_delivered.clear();
  EXPECT_EQ(print_message(number, "%s%s%s", arguments[0].c_str(), arguments[1].c_str(), arguments[2].c_str()),
            kMsgOk)
      << std::hex << number;
  return g_delivered.size() == 1 ? g_delivered[0] : "<not one message>";
}

// Every built-in text, filled in, reads as the message services print the
// same template from a catalog: the installed compiler catalog for the
// compiler's messages, catalogs written here for the feature-table ones.
TEST(MessageTexts, ReadAsTheMessageServicesPrintThem) {
  const std::vector<std::vector<std::string>> kArguments = {
      {"12", "word", "comparison"},
      {"1", "", "$2 \\t %s 100%"},
  };
  std::map<std::uint16_t, std::vector<test_catalog::Message>> catalogs;
  for (const char* source : {TABVET_COMPILER_TEXTS, TABVET_FEATURE_TEXTS}) {
    for (const auto& [number, text] : read_source(source))
      catalogs[static_cast<std::uint16_t>((number >> 16) & 0x7FF)].push_back({number, text});
  }
  message_lock_init();
  for (const auto& [facility, messages] : catalogs) {
    std::string path = facility == 0x5F2 ? TABVET_PRODUCT_CATALOG
                                         : test_catalog::write("texts" + std::to_string(facility) + ".msg",
                                                               test_catalog::build(facility, messages));
    ASSERT_EQ(open_message_file(path.c_str()), kMsgOk) << path;
    set_output_callback(collect, 0);
    for (const test_catalog::Message& message : messages) {
      for (const auto& arguments : kArguments)
        EXPECT_EQ(format_message(message.number, arguments), printed(message.number, arguments))
            << std::hex << message.number;
    }
    EXPECT_EQ(close_message_file(path.c_str()), kMsgOk);
  }
  EXPECT_EQ(release_message_context(), kMsgOk);
  message_lock_term();
}

#endif

}  // namespace
