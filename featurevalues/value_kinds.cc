#include "featurevalues/value_kinds.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <new>

#include "frontend/language_tables.h"
#include "frontend/lexer.h"
#include "platform/codepage.h"

namespace {

using std::string;
using std::string_view;

constexpr char kListSeparator = ',';   // between the items of a list value
constexpr char kRangeSeparator = '-';  // between the bounds of a range item
constexpr char kPartSeparator = ':';   // between the parts of a distance
constexpr int kMaxDistanceParts = 3;   // master, sub- and positional units
constexpr int kTripleParts = 3;        // red, green, blue
constexpr double kAngleMin = 0.0;
constexpr double kAngleMax = 360.0;
constexpr int kColorConstantBound = -1;  // a named constant as a colour range bound
constexpr int kShortNameLimit = 30;      // kinds 10 and 15, colour and style names
constexpr int kCellNameLimit = 6;        // kind 11
constexpr int kLongNameLimit = 22;       // kind 12
constexpr string_view kNoCell = "'NO_CELL'";

// The words of the keyword-valued kinds, each list in the order they are
// offered to the user.
constexpr const char* kEndCapWords[] = {"butt", "circle", "extend"};
constexpr const char* kJointWords[] = {"butt", "bevel", "circle", "extend", "miter"};

// ---------------------------------------------------------------------------
// Characters and trimming.

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

bool is_quote(char c) { return c == '\'' || c == '"'; }

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Drops leading blanks and tabs; a text that starts with a line feed is left
// alone, so a value continued on the next line keeps its line break.
string_view trim_front(string_view s) {
  if (!s.empty() && s.front() == '\n') return s;
  while (!s.empty() && is_blank_or_tab(s.front())) s.remove_prefix(1);
  return s;
}

// Drops trailing blanks, tabs, carriage returns and line feeds.
string_view trim_back(string_view s) {
  while (!s.empty() && (is_blank_or_tab(s.back()) || is_line_end(s.back()))) s.remove_suffix(1);
  return s;
}

string_view trim_both(string_view s) { return trim_back(trim_front(s)); }

// ---------------------------------------------------------------------------
// Literals.

// An optional sign, then one or more digits, and nothing else.
bool is_integer_literal(string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// An optional sign, digits, an optional point, digits; every part may be
// empty, but the text may not. No exponent.
bool is_real_literal(string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  while (i < s.size() && is_digit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') ++i;
  while (i < s.size() && is_digit(s[i])) ++i;
  return i == s.size();
}

// The value of a real literal; a literal without digits ("." or "-") is 0.
// Numbers are read with a point: the program runs with the "C" numeric locale.
double real_value(string_view literal) {
  string copy(literal);
  return std::strtod(copy.c_str(), nullptr);
}

// Compares two integer literals by value without converting them, so that no
// number of digits can overflow: negative, zero or positive as a < b, a == b,
// a > b.
int compare_integer_literals(string_view a, string_view b) {
  auto split = [](string_view s, bool& negative) {
    negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
      negative = s.front() == '-';
      s.remove_prefix(1);
    }
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    if (s == "0") negative = false;  // -0 equals 0
    return s;
  };
  bool a_negative = false;
  bool b_negative = false;
  string_view a_digits = split(a, a_negative);
  string_view b_digits = split(b, b_negative);
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  int magnitude = 0;
  if (a_digits.size() != b_digits.size()) {
    magnitude = a_digits.size() < b_digits.size() ? -1 : 1;
  } else {
    int c = a_digits.compare(b_digits);
    magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a_negative ? -magnitude : magnitude;
}

// Whether an integer literal lies in min..max inclusive.
bool integer_in_range(string_view literal, std::int32_t min, std::int32_t max) {
  string low = std::to_string(min);
  string high = std::to_string(max);
  return compare_integer_literals(literal, low) >= 0 && compare_integer_literals(literal, high) <= 0;
}

// Whether text, after front trimming, is empty or starts a quoted string
// that is closed somewhere; what follows the closing quote is not examined.
bool is_loose_quoted_string(string_view s) {
  s = trim_front(s);
  if (s.empty()) return true;
  if (!is_quote(s.front())) return false;
  return s.find(s.front(), 1) != string_view::npos;
}

// ---------------------------------------------------------------------------
// Names of the pen-table language.

// A word naming a keyword is neither a variable nor a constant.
bool is_keyword(string_view word) {
  return find_keyword(word) != kTokenEnd;
}

// Index of the predefined variable that word names, or -1; a keyword comes
// first and hides any variable.
std::int32_t lookup_variable(string_view word) {
  if (word.empty() || is_keyword(word)) return -1;
  return find_variable(word);
}

// Whether word names a named constant: neither a keyword nor a variable takes
// it first.
bool lookup_constant(string_view word) {
  if (word.empty() || is_keyword(word) || find_variable(word) >= 0) return false;
  return find_constant(word) >= 0;
}

// The value kind of a variable's read type: int 1, real 2, wu 7, string 3,
// otherwise -1.
int kind_of_read_type(std::int32_t type) {
  switch (type) {
    case kTypeInt: return kKindInteger;
    case kTypeReal: return kKindReal;
    case kTypeWu: return kKindDistance;
    case kTypeString: return kKindString;
    default: return -1;
  }
}

// Compares ASCII-and-locale letters without regard to case.
bool equal_nocase(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Whether a is a prefix of word (the whole word included), ignoring case.
bool is_prefix_nocase(string_view a, string_view word) {
  return a.size() <= word.size() && equal_nocase(a, word.substr(0, a.size()));
}

// ---------------------------------------------------------------------------
// Lists.

// Text without quotes: every separator cuts; the last item is trimmed at the
// front only, and a separator with nothing after it leaves one empty item.
void split_plain(string_view text, char separator, std::vector<string>& items) {
  string_view rest = trim_front(text);
  while (!rest.empty()) {
    rest = trim_front(rest);
    size_t cut = rest.find(separator);
    if (cut == string_view::npos) {
      items.emplace_back(rest);
      break;
    }
    items.emplace_back(trim_back(rest.substr(0, cut)));
    rest.remove_prefix(cut + 1);
    if (rest.empty()) items.emplace_back();
  }
}

// Text with a quote somewhere: a quoted section keeps its separators; quoted
// sections joined by other text (not directly by a quote) stay one item.
void split_quoted(string_view text, char separator, std::vector<string>& items) {
  string_view rest = text;
  constexpr string_view kQuotes = "'\"";
  while (!rest.empty()) {
    rest = trim_front(rest);
    size_t sep = rest.find(separator);
    if (sep == string_view::npos) {
      items.emplace_back(trim_back(rest));
      break;
    }
    size_t quote = rest.find_first_of(kQuotes);
    if (quote == string_view::npos || sep < quote) {
      items.emplace_back(trim_back(rest.substr(0, sep)));
      rest.remove_prefix(sep + 1);
      continue;
    }
    // The item runs through the closing quote, then through every further
    // quoted section that comes before the next separator and does not touch
    // the previous one; an unclosed quote ends the item right after itself.
    size_t end = quote + 1;
    size_t close = rest.find(rest[quote], quote + 1);
    if (close != string_view::npos) {
      end = close + 1;
      for (;;) {
        size_t next_quote = rest.find_first_of(kQuotes, end);
        size_t next_sep = rest.find(separator, end);
        if (next_quote == string_view::npos || next_quote == end ||
            (next_sep != string_view::npos && next_sep < next_quote)) {
          break;
        }
        size_t next_close = rest.find(rest[next_quote], next_quote + 1);
        if (next_close == string_view::npos) {
          end = next_quote + 1;
          break;
        }
        end = next_close + 1;
      }
    }
    items.emplace_back(trim_back(rest.substr(0, end)));
    rest.remove_prefix(end);
    if (!rest.empty() && rest.front() == separator) rest.remove_prefix(1);
  }
}

// ---------------------------------------------------------------------------
// Expressions.

enum class ExprState {
  kAfterOperand,    // an operand or ')' was read: an operator or ')' must follow
  kExpectOperand,   // an operator was read: an operand must follow
  kAfterOpen,       // '(' was read: an operand must follow
};

bool is_operator_char(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

bool is_token_char(char c) { return is_operator_char(c) || c == '(' || c == ')' || is_line_end(c); }

// Cuts an expression into tokens: blanks and tabs separate, each operator,
// parenthesis and line-end character is a token by itself, every other run of
// characters is one token.
std::vector<string_view> tokenize(string_view s) {
  std::vector<string_view> tokens;
  size_t i = 0;
  while (i < s.size()) {
    if (is_blank_or_tab(s[i])) {
      ++i;
    } else if (is_token_char(s[i])) {
      tokens.push_back(s.substr(i, 1));
      ++i;
    } else {
      size_t start = i;
      while (i < s.size() && !is_blank_or_tab(s[i]) && !is_token_char(s[i])) ++i;
      tokens.push_back(s.substr(start, i - start));
    }
  }
  return tokens;
}

bool is_real_kind(int kind) { return kind == kKindReal || kind == kKindAngle; }

// 0 when token is a valid operand of an expression of kind; 74 for a variable
// of the wrong type or a real in an integer expression; else 43.
int check_operand(string_view token, int kind) {
  int variable_kind = -1;
  if (variable_value_kind(token, variable_kind) == kValueOk) {
    if (variable_kind == kKindInteger) return kValueOk;
    if (variable_kind == kKindReal && is_real_kind(kind)) return kValueOk;
    return kValueWrongType;
  }
  if (lookup_constant(token)) return kValueOk;
  if (is_integer_literal(token)) return kValueOk;
  if (is_real_literal(token)) return is_real_kind(kind) ? kValueOk : kValueWrongType;
  return kValueMalformed;
}

// ---------------------------------------------------------------------------
// Quoted names, in wide characters so that a multi-byte name is cut and
// classified by characters, not bytes.

bool is_wide_quote(wchar_t c) { return c == L'\'' || c == L'"'; }

bool is_wide_ascii(wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; }

bool is_wide_alnum(wchar_t c) { return std::iswalnum(static_cast<std::wint_t>(c)) != 0; }

bool is_wide_alpha(wchar_t c) { return std::iswalpha(static_cast<std::wint_t>(c)) != 0; }

// Kind 9: a letter, or any character outside ASCII.
bool is_identifier_start(wchar_t c) { return !is_wide_ascii(c) || is_wide_alpha(c); }

bool is_identifier_char(wchar_t c) {
  return !is_wide_ascii(c) || is_wide_alnum(c) || c == L'_';
}

// A colour index: an integer within the range of the variable color, or a
// named constant.
bool is_color_index(string_view s) {
  if (is_integer_literal(s)) {
    return integer_in_range(s, var_range_min(kVarColor), var_range_max(kVarColor));
  }
  return lookup_constant(s);
}

// The inside of "( ... )" when text, trimmed at both ends, is so enclosed.
bool parenthesised_inside(string_view text, string_view& inside) {
  string_view t = trim_both(text);
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') return false;
  inside = t.substr(1, t.size() - 2);
  return true;
}

// Kind 5, alternative 4: "(r,g,b)" with each component an integer literal in
// the colour range.
int check_color_triple(string_view text) {
  string_view inside;
  if (!parenthesised_inside(text, inside)) return kValueMalformed;
  std::vector<string> parts;
  split_list(inside, kListSeparator, parts);
  if (parts.size() != kTripleParts) return kValueMalformed;
  for (const string& part : parts) {
    if (!is_integer_literal(part)) return kValueBadTripleComponent;
    if (!integer_in_range(part, var_range_min(kVarColor), var_range_max(kVarColor))) {
      return kValueOutOfRange;
    }
  }
  return kValueOk;
}

// Kind 6, alternative 4: "(first, real, real, ...)", an even number of
// elements, each after the first a real literal that is not negative.
int check_style_definition(string_view text) {
  string_view inside;
  if (!parenthesised_inside(text, inside)) return kValueMalformed;
  std::vector<string> elements;
  split_list(inside, kListSeparator, elements);
  if (elements.size() % 2 != 0) return kValueMalformed;
  for (size_t i = 1; i < elements.size(); ++i) {
    if (!is_real_literal(elements[i])) return kValueBadStyleElement;
    if (real_value(elements[i]) < 0.0) return kValueNegativeStyleElement;
  }
  return kValueOk;
}

// The item checks behind validate_value, one per syntax; each returns 0 or a
// result code (kValueNoMemory when memory runs out), and those taking a
// std::string& may rewrite it.

// Returns 0 when name is a named constant of the pen-table language (a
// keyword or a variable found first is none), else kValueNotNamed.
int is_named_constant(std::string_view name) {
  return lookup_constant(name) ? kValueOk : kValueNotNamed;
}

// A distance in working units, up to three parts joined by ':', optionally
// in parentheses; first::third is rewritten first:0:third. Returns 0 or 43.
int check_distance(std::string& text) {
  try {
    string_view t = trim_both(text);
    if (!t.empty() && t.front() == '(') t.remove_prefix(1);
    if (!t.empty() && t.back() == ')') t.remove_suffix(1);
    std::vector<string> parts;
    int result = split_list(t, kPartSeparator, parts);
    if (result != kValueOk) return result;
    if (parts.empty() || parts.size() > kMaxDistanceParts) return kValueMalformed;
    // An empty middle part between two given ones reads as 0 sub-units.
    if (parts.size() == kMaxDistanceParts && !parts[0].empty() && parts[1].empty() &&
        !parts[2].empty()) {
      text = parts[0] + kPartSeparator + "0" + kPartSeparator + parts[2];
    }
    bool any_given = false;
    for (const string& part : parts) {
      if (part.empty()) continue;
      if (!is_real_literal(part)) return kValueMalformed;
      any_given = true;
    }
    return any_given ? kValueOk : kValueMalformed;
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

// A quoted name of at most limit characters between its quotes; a longer text
// is cut to limit (and quoted when it was not). With alphanumeric_start the
// first character inside must be a letter or digit. Returns 0, 1, 43 or 44.
int check_quoted_name(std::string& text, int limit, bool alphanumeric_start) {
  try {
    std::wstring name = ansi_to_wide(text);
    size_t quoted_limit = static_cast<size_t>(limit) + 2;  // the name and its two quotes
    if (name.size() > quoted_limit) {
      wchar_t quote = is_wide_quote(name[0]) ? name[0] : L'\'';
      size_t first = is_wide_quote(name[0]) ? 1 : 0;
      name = quote + name.substr(first, static_cast<size_t>(limit)) + quote;
      text = wide_to_ansi(name);
    }
    if (name.empty() || !is_wide_quote(name[0])) return kValueMalformed;
    size_t close = name.find(name[0], 1);
    if (close == std::wstring::npos) return kValueUnclosedQuote;
    if (alphanumeric_start && !is_wide_alnum(name[1])) return kValueMalformed;
    if (name.find(name[0], close + 1) != std::wstring::npos) return kValueQuoteThrice;
    return kValueOk;
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

// An integer (kinds 1, 8) or real (kinds 2, 16) expression of operands,
// + - * / and parentheses. Returns 0, 43, 59, 60, 61, 62 or 63.
int check_expression(std::string_view text, int kind) {
  try {
    int bad_operand = is_real_kind(kind) ? kValueBadRealOperand : kValueBadIntegerOperand;
    std::vector<string_view> tokens = tokenize(trim_both(text));
    if (tokens.empty()) return kValueMalformed;

    // A lone signed operand written with a blank after its sign: "- 5".
    if (tokens.size() == 2 && (tokens[0] == "+" || tokens[0] == "-")) {
      string joined = string(tokens[0]) + string(tokens[1]);
      if (check_operand(joined, kind) == kValueOk) return kValueOk;
    }

    ExprState state = ExprState::kAfterOperand;
    int depth = 0;
    if (tokens[0] == "(") {
      state = ExprState::kAfterOpen;
      depth = 1;
    } else if (check_operand(tokens[0], kind) != kValueOk) {
      return bad_operand;
    }
    for (size_t i = 1; i < tokens.size(); ++i) {
      string_view token = tokens[i];
      if (state == ExprState::kAfterOperand) {
        if (token.size() == 1 && is_operator_char(token[0])) {
          state = ExprState::kExpectOperand;
        } else if (token == ")") {
          if (depth == 0) return kValueUnbalanced;
          --depth;
        } else {
          return depth == 0 ? kValueNoOperator : kValueNoOperatorInParens;
        }
      } else if (token == "(") {
        ++depth;
        state = ExprState::kAfterOpen;
      } else if (token == "-") {
        // A sign: the next token is again read as an operand.
      } else if (check_operand(token, kind) == kValueOk) {
        state = ExprState::kAfterOperand;
      } else {
        return bad_operand;
      }
    }
    // A trailing operator or sign is let through; only the nesting counts.
    return depth == 0 ? kValueOk : kValueUnbalanced;
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

// Quoted strings and string variables joined by '+'. Returns 0, 36, 44, 66
// or 76.
int check_string_expression(std::string_view text) {
  try {
    string_view rest = trim_front(text);
    if (rest.empty()) return kValueEmptyString;
    while (!rest.empty()) {
      if (is_quote(rest.front())) {
        size_t close = rest.find(rest.front(), 1);
        if (close == string_view::npos) return kValueUnclosedQuote;
        rest.remove_prefix(close + 1);
      } else {
        size_t end = rest.find_first_of(" \t\r\n+");
        if (end == string_view::npos) end = rest.size();
        int variable_kind = -1;
        if (variable_value_kind(rest.substr(0, end), variable_kind) != kValueOk ||
            variable_kind != kKindString) {
          return kValueBadStringTerm;
        }
        rest.remove_prefix(end);
      }
      rest = trim_front(rest);
      if (rest.empty()) break;
      if (rest.front() != '+') return kValueUnjoinedTerms;
      rest = trim_front(rest.substr(1));
    }
    return kValueOk;
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

// A list item low-high of kind 1, 2, 16, 5 or 7. Returns 0, 43, or 67 for an
// angle bound outside 0..360.
int check_range_item(std::string_view text, int kind) {
  try {
    std::vector<string> parts;
    int result = split_list(text, kRangeSeparator, parts);
    if (result != kValueOk) return result;
    if (parts.size() != 2) return kValueMalformed;
    const string& low = parts[0];
    const string& high = parts[1];
    switch (kind) {
      case kKindInteger:
        if (!is_integer_literal(low) || !is_integer_literal(high)) return kValueMalformed;
        return compare_integer_literals(high, low) < 0 ? kValueMalformed : kValueOk;
      case kKindReal:
      case kKindAngle: {
        if (!is_real_literal(low) || !is_real_literal(high)) return kValueMalformed;
        double low_value = real_value(low);
        double high_value = real_value(high);
        if (kind == kKindAngle) {
          for (double v : {low_value, high_value}) {
            if (v < kAngleMin || v > kAngleMax) return kValueOutOfRange;
          }
        }
        return high_value < low_value ? kValueMalformed : kValueOk;
      }
      case kKindColor: {
        if (!is_color_index(low) || !is_color_index(high)) return kValueMalformed;
        // Both bounds are small once they passed the range check above.
        long low_value = is_integer_literal(low) ? std::strtol(low.c_str(), nullptr, 10)
                                                 : kColorConstantBound;
        long high_value = is_integer_literal(high) ? std::strtol(high.c_str(), nullptr, 10)
                                                   : kColorConstantBound;
        return high_value < low_value ? kValueMalformed : kValueOk;
      }
      case kKindDistance: {
        string low_copy = low;
        string high_copy = high;
        if (check_distance(low_copy) != kValueOk || check_distance(high_copy) != kValueOk) {
          return kValueMalformed;
        }
        return kValueOk;
      }
      default:
        return kValueMalformed;
    }
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

// A colour: index, range, quoted name or (r,g,b) triple; names and triples
// only in the single form (is_list 0), else 74. Returns 0, 43, 65, 67, 74.
// A text in parentheses is only ever read as a triple.
int check_color(std::string& text, int is_list) {
  try {
    if (is_color_index(text)) return kValueOk;
    if (check_range_item(text, kKindColor) == kValueOk) return kValueOk;
    // A text in parentheses is a triple, never a name: the name check's cut
    // would otherwise quote a long triple and take it for a name.
    if (trim_front(text).substr(0, 1) != "(" &&
        check_quoted_name(text, kShortNameLimit, true) == kValueOk) {
      return is_list ? kValueWrongType : kValueOk;
    }
    int result = check_color_triple(text);
    if (result == kValueOk && is_list) return kValueWrongType;
    return result;
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

// A line style: a style number 0..7, an integer expression, a quoted name, or
// a definition (first, real, real, ...). Returns 0, 43, 64, 67 or 68. A text
// in parentheses is only ever read as a definition.
int check_style(std::string& text) {
  try {
    if (is_integer_literal(text)) {
      return integer_in_range(text, var_range_min(kVarStyle), var_range_max(kVarStyle))
                 ? kValueOk
                 : kValueOutOfRange;
    }
    if (check_expression(text, kKindInteger) == kValueOk) return kValueOk;
    // A definition in parentheses is never taken for a name: the name check's
    // cut would otherwise quote a long definition and accept it as a name.
    if (trim_front(text).substr(0, 1) != "(" &&
        check_quoted_name(text, kShortNameLimit, false) == kValueOk) {
      return kValueOk;
    }
    return check_style_definition(text);
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

// A quoted identifier: a letter (or non-ASCII character), then letters,
// digits, '_' or non-ASCII characters, then the closing quote last.
// Returns 0, 43 or 44.
int check_identifier_name(std::string_view text) {
  try {
    std::wstring name = ansi_to_wide(text);
    if (name.empty() || !is_wide_quote(name[0])) return kValueMalformed;
    if (name.find(name[0], 1) == std::wstring::npos) return kValueUnclosedQuote;
    if (!is_identifier_start(name[1])) return kValueMalformed;
    // Up to the second-to-last character: the closing quote must end the text.
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      if (!is_identifier_char(name[i])) return kValueMalformed;
    }
    return kValueOk;
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

// A prefix, ignoring case, of one of the words of kind 13 (end cap) or 14
// (joint). Returns 0 or 43.
int check_keyword_value(std::string_view text, int kind) {
  if (kind == kKindEndCap) {
    for (const char* word : kEndCapWords) {
      if (is_prefix_nocase(text, word)) return kValueOk;
    }
  } else if (kind == kKindJoint) {
    for (const char* word : kJointWords) {
      if (is_prefix_nocase(text, word)) return kValueOk;
    }
  }
  return kValueMalformed;
}

// A list item of kinds 1, 2, 8 and 16: a literal, a range or a named constant.
int check_numeric_list_item(string& item, int kind) {
  int result = check_literal(item, kind);
  if (result == kValueOk || result == kValueOutOfRange) return result;
  result = check_range_item(item, kind);
  if (result == kValueOk || result == kValueOutOfRange) return result;
  return is_named_constant(item);
}

// A distance range low-high in a list. The bounds get the same rewrite as a
// lone distance, so that a bound like 1::3 reaches the pen table as 1:0:3,
// which its grammar can read.
int check_distance_range(string& item) {
  int result = check_range_item(item, kKindDistance);
  if (result != kValueOk) return result;
  std::vector<string> bounds;
  result = split_list(item, kRangeSeparator, bounds);
  if (result != kValueOk) return result;
  bool rewritten = false;
  for (string& bound : bounds) {
    string before = bound;
    check_distance(bound);
    rewritten = rewritten || bound != before;
  }
  if (rewritten) item = bounds[0] + kRangeSeparator + bounds[1];
  return kValueOk;
}

// Kind 11: 'NO_CELL' in any letter case, else a quoted name of at most 6.
int check_cell_name(string& item) {
  if (equal_nocase(item, kNoCell)) return kValueOk;
  return check_quoted_name(item, kCellNameLimit, false);
}

// The check of one item of kind, single form (is_list 0) or list form.
int check_item(string& item, int kind, int is_list) {
  switch (kind) {
    case kKindInteger:
    case kKindReal:
    case kKindInteger2:
    case kKindAngle:
      return is_list ? check_numeric_list_item(item, kind) : check_expression(item, kind);
    case kKindString:
      return is_list ? check_literal(item, kKindString) : check_string_expression(item);
    case kKindNamedConstant:
      return is_named_constant(item);
    case kKindColor:
      return check_color(item, is_list);
    case kKindLineStyle:
      return check_style(item);
    case kKindDistance: {
      int result = check_distance(item);
      if (result != kValueOk && is_list) result = check_distance_range(item);
      return result;
    }
    case kKindIdentifierName:
      return check_identifier_name(item);
    case kKindShortNameAlnum:
      return check_quoted_name(item, kShortNameLimit, true);
    case kKindCellName:
      return check_cell_name(item);
    case kKindLongName:
      return check_quoted_name(item, kLongNameLimit, false);
    case kKindEndCap:
    case kKindJoint:
      return check_keyword_value(item, kind);
    case kKindShortName:
      return check_quoted_name(item, kShortNameLimit, false);
    default:
      return kValueUnknownKind;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Public operations. Each catches running out of memory here, so that no
// exception leaves the module.

int validate_value(std::string& text, int kind, int is_list) {
  try {
    std::vector<string> items;
    if (is_list) {
      int result = split_list(trim_front(text), kListSeparator, items);
      if (result != kValueOk) return result;
    } else {
      items.emplace_back(trim_both(text));
    }
    int result = kValueOk;
    for (string& item : items) {
      result = check_item(item, kind, is_list);
      if (result != kValueOk) break;
    }
    // Every item goes back into the text, checked or not, so the caller always
    // sees the normalised value.
    string joined;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) joined += kListSeparator;
      joined += items[i];
    }
    text.swap(joined);
    return result;
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

int check_literal(std::string& text, int kind) {
  try {
    string_view s = text;
    switch (kind) {
      case kKindInteger:
      case kKindInteger2:
        return is_integer_literal(trim_front(s)) ? kValueOk : kValueMalformed;
      case kKindReal:
      case kKindAngle: {
        // An empty text is no number, but one of blanks only is: after the
        // blanks the digits, point and sign may all be absent.
        if (s.empty()) return kValueMalformed;
        string_view t = trim_front(s);
        if (!t.empty() && !is_real_literal(t)) return kValueMalformed;
        if (kind == kKindAngle && !t.empty()) {
          double angle = real_value(t);
          if (angle < kAngleMin || angle > kAngleMax) return kValueOutOfRange;
        }
        return kValueOk;
      }
      case kKindString:
      case kKindShortNameAlnum:
      case kKindCellName:
      case kKindLongName:
        return is_loose_quoted_string(s) ? kValueOk : kValueMalformed;
      case kKindDistance:
        return check_distance(text);
      default:
        return kValueNoLiteralForm;
    }
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}

int variable_value_kind(std::string_view name, int& kind) {
  kind = -1;
  std::int32_t variable = lookup_variable(name);
  if (variable < 0) return kValueNotNamed;
  kind = kind_of_read_type(var_read_type(variable));
  return kValueOk;
}

int split_list(std::string_view text, char separator, std::vector<std::string>& items) {
  try {
    if (text.find_first_of("'\"") == string_view::npos) {
      split_plain(text, separator, items);
    } else {
      split_quoted(text, separator, items);
    }
    return kValueOk;
  } catch (const std::bad_alloc&) {
    return kValueNoMemory;
  }
}
