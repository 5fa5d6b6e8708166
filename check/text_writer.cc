#include <cstdint>
#include <string>

#include "check/writers.h"

namespace {

// The byte-order mark a file may start with; it is not shown, and no column
// counts it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether code is a message number's 8 upper-case hexadecimal digits rather
// than a warning's name.
bool is_number_code(const std::string& code) {
  if (code.size() != 8)
    return false;
  for (char c : code)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
      return false;
  return true;
}

// Sets *result to the bytes of line (1-based) of source without its line
// end, and without the byte-order mark that line 1 may start with. False
// when source has no such line; the line after a final line feed is there,
// empty (the end of the input is reported there).
bool source_line(std::string_view source, std::int32_t line, std::string_view* result) {
  std::size_t begin = 0;
  for (std::int32_t i = 1; i < line; ++i) {
    begin = source.find('\n', begin);
    if (begin == std::string_view::npos)
      return false;
    ++begin;
  }
  std::size_t end = source.find('\n', begin);
  std::string_view text = source.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
  if (!text.empty() && text.back() == '\r')
    text.remove_suffix(1);
  if (line == 1 && text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  *result = text;
  return true;
}

// Appends the source line of diagnostic and the caret line under its range:
// a blank for each byte before the start (a tab for a tab, so the caret
// lines up however tabs are shown), "^" at the start and "~" under the rest
// of the range on that line. A diagnostic without a column marks the whole
// line from its first byte that is no blank or tab. Nothing when source
// has no such line.
void append_caret(const Diagnostic& diagnostic, std::string_view source, const CodePage& page,
                  std::string* out) {
  std::string_view shown;
  if (!source_line(source, diagnostic.line, &shown))
    return;
  std::size_t first = 0;  // index into shown
  std::size_t end = 0;    // one past the range's last byte on this line, into shown
  if (diagnostic.column > 0) {
    first = static_cast<std::size_t>(diagnostic.column) - 1;
    if (diagnostic.end_line > diagnostic.line)
      end = shown.size();
    else if (diagnostic.end_column > diagnostic.column)
      end = static_cast<std::size_t>(diagnostic.end_column) - 1;
  } else {
    while (first < shown.size() && (shown[first] == ' ' || shown[first] == '\t'))
      ++first;
    end = shown.size();
  }
  if (first > shown.size())
    first = shown.size();
  if (end > shown.size())
    end = shown.size();
  std::string text;
  decode_to_utf8(page, shown, &text);
  for (char& c : text)
    if (c == '\r')
      c = ' ';  // a carriage return inside the line would send the cursor back
  *out += text;
  *out += '\n';
  for (std::size_t i = 0; i < first; ++i)
    *out += shown[i] == '\t' ? '\t' : ' ';
  *out += '^';
  for (std::size_t i = first + 1; i < end; ++i)
    *out += '~';
  *out += '\n';
}

}  // namespace

std::string diagnostic_text(const Diagnostic& diagnostic, std::string_view source, const CodePage& page,
                            bool caret) {
  std::string out = diagnostic.path;
  if (diagnostic.line > 0) {
    out += ':' + std::to_string(diagnostic.line);
    if (diagnostic.column > 0)
      out += ':' + std::to_string(diagnostic.column);
  }
  out += ": ";
  out += severity_name(diagnostic.severity);
  out += ": ";
  out += diagnostic.text;
  if (diagnostic.severity == Severity::Warning && !is_number_code(diagnostic.code))
    out += " [-W" + diagnostic.code + "]";
  else
    out += " [" + diagnostic.code + "]";
  out += '\n';
  if (caret && diagnostic.line > 0)
    append_caret(diagnostic, source, page, &out);
  return out;
}
