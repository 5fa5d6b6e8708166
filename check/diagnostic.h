#ifndef TABVET_CHECK_DIAGNOSTIC_H_
#define TABVET_CHECK_DIAGNOSTIC_H_

#include <cstdint>
#include <string>
#include <vector>

// The one record every report of `tabkit check` is made of. The check call
// fills it; the text, JSON Lines and SARIF writers (and later the language
// server) only format it, so they always agree on what was found and where.
//
// Places are 1-based lines and 1-based byte columns (a tab counts one; a
// byte-order mark before line 1 counts none, as editors do not show it); a
// range ends before (end_line, end_column). A record that names no place in
// the file (a message about the file as a whole) has line 0 and columns 0.

enum class Severity : std::uint8_t { Error, Warning };

// Another place that helps to understand a diagnostic (the if left open, the
// feature a translated line came from).
struct RelatedLocation {
  std::string path;
  std::int32_t line = 0;    // 1-based, 0 for the file as a whole
  std::int32_t column = 0;  // 1-based byte column, 0 for the whole line
  std::string text;         // what is there, UTF-8
};

struct Diagnostic {
  std::string path;               // the display name the file was checked under
  std::int32_t line = 0;          // first line, 0 when no place is named
  std::int32_t column = 0;        // first byte column, 0 when no place is named
  std::int32_t end_line = 0;      // line of the end (exclusive end position)
  std::int32_t end_column = 0;    // byte column just past the range
  Severity severity = Severity::Error;
  std::string code;               // "0DF2806C" for a message number; a warning's name
  std::string text;               // the message, arguments filled in, UTF-8, one line
  std::string detail;             // more explanation, may be empty
  std::vector<std::string> arguments;     // the message's argument values as text, UTF-8
  std::vector<RelatedLocation> related;   // further places, may be empty
};

/// "error" or "warning".
const char* severity_name(Severity severity);

#endif  // TABVET_CHECK_DIAGNOSTIC_H_
