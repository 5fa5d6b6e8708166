#ifndef TABVET_FEATURETABLE_LINE_READER_H_
#define TABVET_FEATURETABLE_LINE_READER_H_

#include <cstdint>
#include <cstddef>
#include <string>

// The line reader every section reader of the feature table loader goes
// through. It cuts the file into lines of at most 999 characters, counts them
// for the messages, skips comment and blank lines for the readers that want
// significant lines, and takes one line back so the reader of the next section
// sees it again.

// The text of a feature table, read whole before the load: the loader reads
// the same bytes the driver looked at, in binary, on every platform.
struct LineSource {
  const char* data = nullptr;  // the table's bytes
  std::size_t size = 0;        // how many
  std::size_t at = 0;          // the next byte to read
};

constexpr int kLineOk = 0;
constexpr int kLineEndOfFile = 32;

/// Returns the pushed-back line if there is one, else the next piece of the
/// text (at most 999 characters with its line feed; CR LF arrives as LF). Adds
/// 1 to the line number. Returns kLineOk, or kLineEndOfFile with the buffer and
/// the line number unchanged.
int read_line(LineSource* input, std::string* buffer);

/// Hands a line back: the next read returns it. Subtracts 1 from the line
/// number, so the line keeps its number when it is read again.
void push_back_line(const std::string& text);

/// Reads lines until one is significant (after leading blanks and tabs, not a
/// line feed, '!' or ';'); returns it with its leading blanks and tabs removed
/// and its line feed in place. Returns kLineOk or kLineEndOfFile (buffer
/// unchanged).
int next_significant_line(LineSource* input, std::string* buffer);

/// The bytes in the source of the line last read (a pushed-back line is the
/// line it was read as), without its line end: *text points into the
/// source's data and *length counts them. Empty before the first line.
void current_line_text(const char** text, std::size_t* length);

/// Number of the line last read, 1-based.
std::uint32_t current_line_number();

/// The number of the first line read since the last reset that holds a NUL
/// byte (the line keeps it: it is not cut there), or 0 when none did.
std::uint32_t first_nul_line();

/// Sets the line number; the loader sets 1 after the magic line. Also drops a
/// pushed-back line and forgets a NUL line, so each load starts clean.
void reset_line_reader(std::uint32_t line_number);

#endif  // TABVET_FEATURETABLE_LINE_READER_H_
