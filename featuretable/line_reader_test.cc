#include "featuretable/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A text to read lines from, from its start.
struct TextFile {
  std::string text;
  LineSource source;
  LineSource* file = &source;
  explicit TextFile(const std::string& bytes) : text(bytes), source{text.data(), text.size(), 0} {
    reset_line_reader(0);
  }
};

std::vector<std::string> all_lines(LineSource* file) {
  std::vector<std::string> lines;
  std::string line;
  while (read_line(file, &line) == kLineOk)
    lines.push_back(line);
  return lines;
}

TEST(LineReader, LongLinesContinueAsTheNextLine) {
  TextFile f(std::string(1200, 'x') + "\nend");
  std::vector<std::string> lines = all_lines(f.file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(999, 'x'));
  EXPECT_EQ(lines[1], std::string(201, 'x') + "\n");
  // The last line has no line feed and comes back as it is.
  EXPECT_EQ(lines[2], "end");
  EXPECT_EQ(current_line_number(), 3u);
}

TEST(LineReader, CarriageReturnLineFeedArrivesAsLineFeed) {
  TextFile f("a\r\nb\rc\n");
  std::vector<std::string> lines = all_lines(f.file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "a\n");
  EXPECT_EQ(lines[1], "b\rc\n");
}

// The source bytes of the line last read, as a place in the text names them.
std::string current_text() {
  const char* text = nullptr;
  std::size_t length = 0;
  current_line_text(&text, &length);
  return text != nullptr ? std::string(text, length) : std::string("(none)");
}

TEST(LineReader, CurrentLineTextIsTheLineAsWrittenWithoutItsEnd) {
  TextFile f("  name: roads\r\n\tlevel .eq. 5\nlast");
  EXPECT_EQ(current_text(), "(none)");
  std::string line;
  ASSERT_EQ(next_significant_line(f.file, &line), kLineOk);
  EXPECT_EQ(line, "name: roads\n");
  EXPECT_EQ(current_text(), "  name: roads");  // blanks kept, CR LF dropped
  // A pushed-back piece of the line is still that line.
  push_back_line(" roads\n");
  ASSERT_EQ(next_significant_line(f.file, &line), kLineOk);
  EXPECT_EQ(current_text(), "  name: roads");
  ASSERT_EQ(read_line(f.file, &line), kLineOk);
  EXPECT_EQ(current_text(), "\tlevel .eq. 5");
  ASSERT_EQ(read_line(f.file, &line), kLineOk);
  EXPECT_EQ(current_text(), "last");
  EXPECT_EQ(read_line(f.file, &line), kLineEndOfFile);
  EXPECT_EQ(current_text(), "last");
}

TEST(LineReader, PushedBackLineKeepsItsNumber) {
  TextFile f("first\nsecond\n");
  std::string line;
  ASSERT_EQ(read_line(f.file, &line), kLineOk);
  ASSERT_EQ(read_line(f.file, &line), kLineOk);
  EXPECT_EQ(current_line_number(), 2u);
  push_back_line(line);
  EXPECT_EQ(current_line_number(), 1u);
  ASSERT_EQ(read_line(f.file, &line), kLineOk);
  EXPECT_EQ(line, "second\n");
  EXPECT_EQ(current_line_number(), 2u);
  // At the end the buffer and the number stay as they were.
  EXPECT_EQ(read_line(f.file, &line), kLineEndOfFile);
  EXPECT_EQ(line, "second\n");
  EXPECT_EQ(current_line_number(), 2u);
}

TEST(LineReader, SignificantLinesSkipCommentsAndBlanks) {
  TextFile f("\n \t \n   ! comment\n; comment\n  \tname: roads\n   ");
  std::string line;
  ASSERT_EQ(next_significant_line(f.file, &line), kLineOk);
  EXPECT_EQ(line, "name: roads\n");
  EXPECT_EQ(current_line_number(), 5u);
  // A last line of blanks without a line feed is text, not a blank line.
  ASSERT_EQ(next_significant_line(f.file, &line), kLineOk);
  EXPECT_EQ(line, "");
  EXPECT_EQ(next_significant_line(f.file, &line), kLineEndOfFile);
}

TEST(LineReader, CommentMarksCountOnlyAtTheStart) {
  // Each line is followed by "next\n", which is read instead when the line
  // is a comment or blank line.
  struct Case {
    const char* line;
    const char* significant;  // what next_significant_line returns
  } cases[] = {
      {"\n", "next\n"},       {"  \t\n", "next\n"},          {"!x\n", "next\n"},
      {"\t;x\n", "next\n"},   {" a ! b\n", "a ! b\n"},        {"level .eq. 5\n", "level .eq. 5\n"},
  };
  for (const Case& c : cases) {
    TextFile f(std::string(c.line) + "next\n");
    std::string line;
    ASSERT_EQ(next_significant_line(f.file, &line), kLineOk) << '"' << c.line << '"';
    EXPECT_EQ(line, c.significant) << '"' << c.line << '"';
  }
}

}  // namespace
