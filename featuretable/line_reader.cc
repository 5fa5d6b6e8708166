#include "featuretable/line_reader.h"

namespace {

// A physical line longer than this continues as the next line.
constexpr std::size_t kLinePieceSize = 999;

// The reader's state for the one load that runs at a time.
struct LineReaderState {
  std::uint32_t line_number = 0;  // number of the line last read
  bool pushed_back = false;       // a line waits to be read again
  std::string push_back_line;     // that line
  std::uint32_t nul_line = 0;     // first line read that holds a NUL byte, 0 for none
  const char* line_text = nullptr;  // the source bytes of the line last read from the source
  std::size_t line_length = 0;      // how many, without the line end
};

LineReaderState g_reader;

// Offset of the first character that is not a blank or a tab.
std::size_t leading_blanks(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
    ++i;
  return i;
}

// True when a line read by read_line is a comment or blank line.
bool is_insignificant_line(const std::string& line) {
  std::size_t start = leading_blanks(line);
  // A line with nothing after its blanks, not even a line feed, is the last
  // line of a file and counts as text.
  if (start == line.size())
    return false;
  char first = line[start];
  return first == '\n' || first == '!' || first == ';';
}

}  // namespace

int read_line(LineSource* input, std::string* buffer) {
  if (g_reader.pushed_back) {
    g_reader.pushed_back = false;
    *buffer = g_reader.push_back_line;
    ++g_reader.line_number;
    return kLineOk;
  }
  // A CR directly before an LF is part of the line end, as the files are
  // written on Windows.
  std::string piece;
  const char* start = input->data + input->at;
  while (piece.size() < kLinePieceSize && input->at < input->size) {
    char c = input->data[input->at++];
    if (c == '\r' && input->at < input->size && input->data[input->at] == '\n') {
      c = '\n';
      ++input->at;
    }
    piece.push_back(c);
    if (c == '\n')
      break;
  }
  if (piece.empty())
    return kLineEndOfFile;
  g_reader.line_text = start;
  g_reader.line_length = static_cast<std::size_t>(input->data + input->at - start);
  while (g_reader.line_length > 0 &&
         (start[g_reader.line_length - 1] == '\n' || start[g_reader.line_length - 1] == '\r'))
    --g_reader.line_length;
  *buffer = piece;
  ++g_reader.line_number;
  if (g_reader.nul_line == 0 && piece.find('\0') != std::string::npos)
    g_reader.nul_line = g_reader.line_number;
  return kLineOk;
}

void push_back_line(const std::string& text) {
  g_reader.push_back_line = text;
  g_reader.pushed_back = true;
  --g_reader.line_number;
}

int next_significant_line(LineSource* input, std::string* buffer) {
  std::string line;
  for (;;) {
    if (read_line(input, &line) != kLineOk)
      return kLineEndOfFile;
    if (!is_insignificant_line(line))
      break;
  }
  *buffer = line.substr(leading_blanks(line));
  return kLineOk;
}

std::uint32_t first_nul_line() { return g_reader.nul_line; }

void current_line_text(const char** text, std::size_t* length) {
  *text = g_reader.line_text;
  *length = g_reader.line_length;
}

std::uint32_t current_line_number() {
  return g_reader.line_number;
}

void reset_line_reader(std::uint32_t line_number) {
  g_reader.line_number = line_number;
  g_reader.pushed_back = false;
  g_reader.push_back_line.clear();
  g_reader.nul_line = 0;
  g_reader.line_text = nullptr;
  g_reader.line_length = 0;
}
