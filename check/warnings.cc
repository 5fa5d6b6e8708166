#include "check/warnings.h"

#include <algorithm>
#include <cstddef>

#include "backend/compiled_file.h"

namespace {

// The warnings, in the order of kWarnings.
enum class Warning : std::uint8_t { kOctalEscape, kUtf8Source, kCount };

// One warning: its name (the code of its records, "-Wname"), what it finds
// and how to fix it, as the help and the documentation say.
struct WarningInfo {
  const char* name;
  const char* summary;
  const char* fix;
};

// The warnings, by Warning.
constexpr WarningInfo kWarnings[] = {
    {"octal-escape", "a backslash before one to three digits 0 to 7 in a string stands for the byte of that octal code",
     "write a backslash that must stay as \\134, its own code"},
    {"utf8-source", "strings are stored byte for byte and read in the ANSI code page",
     "save the table in that code page (Windows-1252: \"ANSI\" in Notepad), or write the letter as an octal "
     "escape of its byte there"},
};
static_assert(sizeof(kWarnings) / sizeof(kWarnings[0]) == static_cast<std::size_t>(Warning::kCount));

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bit of a warning in WarningSwitches::enabled.
std::uint64_t bit_of(Warning warning) { return std::uint64_t{1} << static_cast<unsigned>(warning); }

// The warning named name; Warning::kCount when none is.
Warning find_warning(std::string_view name) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(Warning::kCount); ++i)
    if (name == kWarnings[i].name)
      return static_cast<Warning>(i);
  return Warning::kCount;
}

// "octal-escape, utf8-source".
std::string known_names() {
  std::string names;
  for (const WarningInfo& info : kWarnings)
    names += (names.empty() ? "" : ", ") + std::string(info.name);
  return names;
}

// What the scan of one table shares: the bytes, where lines start (to turn
// byte offsets into places) and where the records go.
struct SourceScan {
  std::string_view source;
  std::size_t body = 0;                  // first byte after a byte-order mark
  std::vector<std::size_t> line_starts;  // offset of each line's first byte
  const std::string* name = nullptr;
  const WarningSwitches* switches = nullptr;
  std::vector<Diagnostic>* diagnostics = nullptr;
};

// Finds where each line starts; line 1 starts after a byte-order mark.
void find_lines(SourceScan* scan) {
  scan->body = scan->source.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  scan->line_starts.push_back(scan->body);
  for (std::size_t i = scan->body; i < scan->source.size(); ++i)
    if (scan->source[i] == '\n')
      scan->line_starts.push_back(i + 1);
}

// The 1-based line and byte column of offset.
void place_of(const SourceScan& scan, std::size_t offset, std::int32_t* line, std::int32_t* column) {
  auto after = std::upper_bound(scan.line_starts.begin(), scan.line_starts.end(), offset);
  std::size_t index = static_cast<std::size_t>(after - scan.line_starts.begin()) - 1;
  *line = static_cast<std::int32_t>(index + 1);
  *column = static_cast<std::int32_t>(offset - scan.line_starts[index] + 1);
}

// Appends a record of warning over source bytes [begin, end).
void add_warning(SourceScan* scan, Warning warning, std::size_t begin, std::size_t end, std::string text,
                 std::string detail) {
  Diagnostic diagnostic;
  diagnostic.path = *scan->name;
  place_of(*scan, begin, &diagnostic.line, &diagnostic.column);
  place_of(*scan, end, &diagnostic.end_line, &diagnostic.end_column);
  diagnostic.severity = scan->switches->as_errors ? Severity::Error : Severity::Warning;
  diagnostic.code = kWarnings[static_cast<std::size_t>(warning)].name;
  diagnostic.text = std::move(text);
  diagnostic.detail = std::move(detail);
  scan->diagnostics->push_back(std::move(diagnostic));
}

// The detail of a warning's records: what it means; how to fix it.
std::string detail_of(Warning warning) {
  const WarningInfo& info = kWarnings[static_cast<std::size_t>(warning)];
  return std::string(info.summary) + "; " + info.fix;
}

bool is_on(const SourceScan& scan, Warning warning) { return (scan.switches->enabled & bit_of(warning)) != 0; }

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// Bytes as a reader can see them in one line of UTF-8: printable ASCII as it
// is, any other byte as <hex>.
std::string printable(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text.push_back(c);
    } else {
      text += '<';
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0xF]);
      text += '>';
    }
  }
  return text;
}

// Warns of the first octal escape in a string literal. text holds the bytes
// the lexer keeps between the quotes (no carriage return, no NUL), offsets
// the source offset of each; quote is the quote it stands between.
void check_string(SourceScan* scan, const std::string& text, const std::vector<std::size_t>& offsets, char quote) {
  std::size_t first = text.size();
  std::size_t first_end = 0;
  std::string fixed;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && is_octal_digit(text[i + 1])) {
      std::size_t end = i + 1;
      while (end < text.size() && end - i <= 3 && is_octal_digit(text[end]))
        ++end;
      if (first == text.size()) {
        first = i;
        first_end = end;
      }
      // \134 is the backslash; the escape takes three digits, so the digits
      // written after it stay digits.
      fixed += "\\134";
      fixed.append(text, i + 1, end - i - 1);
      i = end;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      fixed.append(text, i, 2);
      i += 2;
    } else {
      fixed.push_back(text[i]);
      ++i;
    }
  }
  if (first == text.size())
    return;
  std::string stored;
  // An escape of 256 or more is the compiler's error already.
  if (!resolve_escapes(text.c_str(), &stored))
    return;
  std::string ends;
  if (std::size_t nul = stored.find('\0'); nul != std::string::npos) {
    stored.resize(nul);
    ends = "; \\0 ends it there";
  }
  const std::string escape = text.substr(first, first_end - first);
  std::string q(1, quote);
  add_warning(scan, Warning::kOctalEscape, offsets[first], offsets[first_end - 1] + 1,
              "\"" + printable(escape) + "\" is an octal escape: the string is stored as \"" + printable(stored) +
                  "\"" + ends,
              detail_of(Warning::kOctalEscape) + ": " + q + printable(fixed) + q);
}

// Scans source bytes [begin, end) as pen-table text: comments run from "!",
// "#" or ";" to the end of the line, strings from a quote to the same quote.
// In a feature table (one_line), a string ends with its line too.
void scan_pen_text(SourceScan* scan, std::size_t begin, std::size_t end, bool one_line) {
  std::string_view source = scan->source;
  for (std::size_t i = begin; i < end; ++i) {
    char c = source[i];
    if (c == '!' || c == '#' || c == ';') {
      while (i < end && source[i] != '\n')
        ++i;
    } else if (c == '\'' || c == '"') {
      std::string text;
      std::vector<std::size_t> offsets;
      std::size_t j = i + 1;
      for (; j < end && source[j] != c && !(one_line && source[j] == '\n'); ++j) {
        if (source[j] == '\r' || source[j] == '\0')
          continue;
        text.push_back(source[j]);
        offsets.push_back(j);
      }
      // A string the file ends in is the compiler's error, not a warning.
      if (j < end && source[j] == c)
        check_string(scan, text, offsets, c);
      i = j;
    }
  }
}

// The first byte of a line that is not a blank or a tab.
std::size_t skip_blanks(std::string_view source, std::size_t i, std::size_t end) {
  while (i < end && (source[i] == ' ' || source[i] == '\t'))
    ++i;
  return i;
}

// Scans the lines of a feature table that hold pen-table text: not the first
// line, whole-line comments, feature names and value-map names.
void scan_feature_table(SourceScan* scan) {
  std::string_view source = scan->source;
  for (std::size_t line = 1; line < scan->line_starts.size(); ++line) {
    std::size_t start = scan->line_starts[line];
    std::size_t end = line + 1 < scan->line_starts.size() ? scan->line_starts[line + 1] : source.size();
    std::size_t first = skip_blanks(source, start, end);
    std::string_view rest = source.substr(first, end - first);
    if (rest.starts_with('!') || rest.starts_with(';') || rest.starts_with("name:") || rest.starts_with("valmap:"))
      continue;
    scan_pen_text(scan, start, end, true);
  }
}

// The length of the UTF-8 sequence at source[i]; 0 when it is none (a stray
// byte, an overlong form, a surrogate, past U+10FFFF or cut short).
std::size_t utf8_length(std::string_view source, std::size_t i) {
  unsigned char lead = static_cast<unsigned char>(source[i]);
  std::size_t length = 0;
  std::uint32_t low = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > source.size())
    return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(source[i + k]);
    if ((next & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

// Warns once when the table is valid UTF-8 and holds bytes beyond ASCII (a
// byte-order mark aside), at the first such character.
void check_utf8(SourceScan* scan) {
  std::string_view source = scan->source;
  std::size_t first = source.size();
  std::size_t first_length = 0;
  for (std::size_t i = scan->body; i < source.size();) {
    if (static_cast<unsigned char>(source[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = utf8_length(source, i);
    if (length == 0)
      return;
    if (first == source.size()) {
      first = i;
      first_length = length;
    }
    i += length;
  }
  if (first == source.size())
    return;
  add_warning(scan, Warning::kUtf8Source, first, first + first_length,
              "the table is saved as UTF-8: \"" + std::string(source.substr(first, first_length)) + "\" is stored as " +
                  std::to_string(first_length) + " bytes, which the plotting system shows as " +
                  std::to_string(first_length) + " characters",
              detail_of(Warning::kUtf8Source));
}

}  // namespace

bool apply_warning_switch(std::string_view word, WarningSwitches* switches, std::string* problem) {
  if (word == "-Werror") {
    switches->as_errors = true;
    return true;
  }
  if (word == "-Wall") {
    switches->enabled = bit_of(Warning::kCount) - 1;
    return true;
  }
  std::string_view name = word.starts_with("-W") ? word.substr(2) : word;
  bool off = name.starts_with("no-");
  if (off)
    name.remove_prefix(3);
  Warning warning = find_warning(name);
  if (warning == Warning::kCount) {
    *problem = "unknown warning \"" + std::string(name) + "\"; known: " + known_names() + ", all, error";
    return false;
  }
  if (off)
    switches->enabled &= ~bit_of(warning);
  else
    switches->enabled |= bit_of(warning);
  return true;
}

std::vector<std::string> warning_switch_words(const WarningSwitches& switches) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < static_cast<std::size_t>(Warning::kCount); ++i)
    if ((switches.enabled & bit_of(static_cast<Warning>(i))) != 0)
      words.push_back("-W" + std::string(kWarnings[i].name));
  if (switches.as_errors)
    words.emplace_back("-Werror");
  return words;
}

void add_source_warnings(const std::string& name, std::string_view source, bool feature_table,
                         const WarningSwitches& switches, std::vector<Diagnostic>* diagnostics) {
  if (switches.enabled == 0)
    return;
  SourceScan scan;
  scan.source = source;
  scan.name = &name;
  scan.switches = &switches;
  scan.diagnostics = diagnostics;
  find_lines(&scan);
  const std::size_t first = diagnostics->size();
  if (is_on(scan, Warning::kOctalEscape)) {
    if (feature_table)
      scan_feature_table(&scan);
    else
      scan_pen_text(&scan, scan.body, source.size(), false);
  }
  if (is_on(scan, Warning::kUtf8Source))
    check_utf8(&scan);
  // The warnings in the order of their places, after the compiler's messages.
  std::stable_sort(diagnostics->begin() + static_cast<std::ptrdiff_t>(first), diagnostics->end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
}
