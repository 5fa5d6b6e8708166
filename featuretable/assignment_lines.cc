#include "featuretable/assignment_lines.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "featuretable/criterion_lines.h"
#include "featuretable/feature_messages.h"
#include "featuretable/line_reader.h"
#include "featurevalues/value_kinds.h"
#include "messages/messages.h"

using std::string;
using std::string_view;

namespace {

// Values longer than this are cut before they are checked.
constexpr std::size_t kValueLimit = 256;

// Over-long short names are cut to this many characters between their
// quotes; the message names the limit one above it.
constexpr std::size_t kShortNameLength = 30;
constexpr int kShortNameLimit = 31;

// Pattern numbers run 0..127.
constexpr std::int32_t kPatternMin = 0;
constexpr std::int32_t kPatternMax = 127;

constexpr int kDecimalBase = 10;

// What a text rule returns for a pattern number out of range: the line fails
// with 43 and its message only, unlike every other failure of the rules.
constexpr int kRuleOutOfRange = -kLineOutOfRange;

// How an assignment reads its value.
enum ValueForm : int {
  kValueIgnore,         // truth; clears or sets plotted
  kValuePriority,       // first word, an integer in range
  kValueSwitch,         // truth, a switch
  kValueInteger,        // the whole value one integer, in range
  kValueReal,           // the whole value one number
  kValueFont,           // the leading integer of the value
  kValueTrimmedText,    // trimmed, checked with the entry's kind
  kValueFirstWordText,  // first word, checked with the entry's kind
  kValueCharacters,     // trimmed, at most 256 characters, a string
  kValueThickness,      // trimmed, cut to 256 characters, a real
  kValueShortName,      // trimmed quoted name; an over-long one fails
  kValuePattern,        // a short name or a pattern number
  kValueEnvrVariable,   // an identifier name, perhaps paired with envr_value
  kValueEnvrValue,      // only valid right after envr_variable
};

// One assignment name. ORDER ASSIGNMENT NAMES: the first entry a name
// abbreviates wins, so this order decides what abbreviations mean.
struct AssignmentEntry {
  const char* name;    // full name
  ValueForm form;      // how the value is read
  Assignment index;    // where it is stored (unused for ignore, priority, envr_value)
  int kind;            // value kind of the text check, 0 when none
  std::int32_t low;    // inclusive range of a number
  std::int32_t high;
};

constexpr std::int32_t kAny = 0;  // range fields of an entry without a range

constexpr AssignmentEntry kAssignmentEntries[] = {
    {"ignore", kValueIgnore, kAsgInherit, 0, kAny, kAny},
    {"ignore_element", kValueIgnore, kAsgInherit, 0, kAny, kAny},
    {"priority", kValuePriority, kAsgInherit, 0, kPriorityMin, kPriorityMax},
    {"inherit", kValueSwitch, kAsgInherit, 0, kAny, kAny},
    {"area_fill", kValueSwitch, kAsgAreaFill, 0, kAny, kAny},
    {"boundary_color", kValueTrimmedText, kAsgBoundaryColor, kKindColor, kAny, kAny},
    {"boundary_display", kValueSwitch, kAsgBoundaryDisplay, 0, kAny, kAny},
    {"characters", kValueCharacters, kAsgCharacters, kKindString, kAny, kAny},
    {"color", kValueTrimmedText, kAsgColor, kKindColor, kAny, kAny},
    {"endcap", kValueFirstWordText, kAsgEndcap, kKindEndCap, kAny, kAny},
    {"envr_variable", kValueEnvrVariable, kAsgEnvrVariable, kKindIdentifierName, kAny, kAny},
    {"envr_value", kValueEnvrValue, kAsgInherit, kKindString, kAny, kAny},
    {"pattern", kValuePattern, kAsgPattern, kKindShortNameAlnum, kPatternMin, kPatternMax},
    {"pattern_color", kValueTrimmedText, kAsgPatternColor, kKindColor, kAny, kAny},
    {"translucent", kValueSwitch, kAsgTranslucent, 0, kAny, kAny},
    {"translucent_fill", kValueSwitch, kAsgTranslucentFill, 0, kAny, kAny},
    {"aperture", kValueInteger, kAsgAperture, 0, 1, 256},
    {"class", kValueInteger, kAsgClass, 0, 0, 6},
    {"cls_name", kValueShortName, kAsgClsName, kKindShortName, kAny, kAny},
    {"cls_scale", kValueReal, kAsgClsScale, 0, kAny, kAny},
    {"fill_color", kValueTrimmedText, kAsgFillColor, kKindColor, kAny, kAny},
    {"flash", kValueSwitch, kAsgFlash, 0, kAny, kAny},
    {"font", kValueFont, kAsgFont, 0, kAny, kAny},
    {"font_name", kValueShortName, kAsgFontName, kKindShortNameAlnum, kAny, kAny},
    {"hole", kValueSwitch, kAsgHole, 0, kAny, kAny},
    {"midline_joint", kValueFirstWordText, kAsgMidlineJoint, kKindJoint, kAny, kAny},
    {"level", kValueInteger, kAsgLevel, 0, 1, 64},
    {"nonsnappable", kValueSwitch, kAsgNonsnappable, 0, kAny, kAny},
    {"nonplanar", kValueSwitch, kAsgNonplanar, 0, kAny, kAny},
    {"pen", kValueInteger, kAsgPen, 0, 1, 256},
    {"scale", kValueReal, kAsgScale, 0, kAny, kAny},
    {"screen_relative", kValueSwitch, kAsgScreenRelative, 0, kAny, kAny},
    {"size", kValueFirstWordText, kAsgSize, kKindDistance, kAny, kAny},
    {"style", kValueTrimmedText, kAsgStyle, kKindLineStyle, kAny, kAny},
    {"thickness", kValueThickness, kAsgThickness, kKindReal, kAny, kAny},
    {"weight", kValueInteger, kAsgWeight, 0, 0, 31},
};

// The name an envr_variable line's partner must abbreviate.
constexpr const char* kEnvrValueName = "envr_value";

// Truth words: a first word that abbreviates the true one is true, else one
// that abbreviates the false one is false.
constexpr const char* kTrueWord = ".true.";
constexpr const char* kFalseWord = ".false.";

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

int line_number() { return static_cast<int>(current_line_number()); }

// The text without white space at either end.
string_view trim_space(string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// What reading an integer found.
enum IntegerRead : int {
  kNoInteger,        // no digits where the integer must start
  kInteger,          // a number within 32 bits
  kIntegerOverflow,  // digits beyond 32 bits; the value saturates
};

// Reads an optional sign and decimal digits from the start of text into
// *value; *used gets the characters read.
IntegerRead read_integer(string_view text, std::int32_t* value, std::size_t* used) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  const std::size_t digits_start = at;
  long long magnitude = 0;
  bool overflow = false;
  while (at < text.size() && is_digit(text[at])) {
    if (!overflow) {
      magnitude = magnitude * kDecimalBase + (text[at] - '0');
      if (magnitude > static_cast<long long>(INT_MAX) + 1) overflow = true;
    }
    ++at;
  }
  *used = at;
  if (at == digits_start) return kNoInteger;
  if (negative) magnitude = -magnitude;
  if (overflow || magnitude > INT_MAX || magnitude < INT_MIN) {
    *value = negative ? INT_MIN : INT_MAX;
    return kIntegerOverflow;
  }
  *value = static_cast<std::int32_t>(magnitude);
  return kInteger;
}

// Whether text is exactly one integer (a sign allowed), nothing else.
IntegerRead whole_integer(string_view text, std::int32_t* value) {
  std::size_t used = 0;
  const IntegerRead read = read_integer(text, value, &used);
  return used == text.size() ? read : kNoInteger;
}

// Whether text is exactly one decimal number: sign, digits with an optional
// point, an optional exponent.
bool read_real(string_view text, double* value) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponent_digits = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (at != text.size()) return false;
  // from_chars reads with a point whatever the locale, but takes no '+'.
  if (text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

// 1 true, 0 false, -1 neither: the first word of value against the words.
int truth_value(string_view value) {
  const string_view word = first_word(value);
  if (abbreviates(word, kTrueWord)) return 1;
  if (abbreviates(word, kFalseWord)) return 0;
  return -1;
}

// One assignment line being parsed.
struct AssignmentLine {
  const AssignmentEntry* entry;  // the entry the name matched
  string name;                   // the name as written
  string_view after;             // the text after the first '='
};

// Reports a bad value by the value and name as written. Returns 45.
int report_bad_value(string_view after, const string& name) {
  const string written = value_as_written(after);
  report_feature_message(kMsgBadValue, "%d%s%s", line_number(), written.c_str(), name.c_str());
  return kLineBadValue;
}

int report_bad_value(const AssignmentLine& line) { return report_bad_value(line.after, line.name); }

// Reports a number outside its range. Returns 43.
int report_out_of_range(std::int32_t number, const char* name) {
  report_feature_message(kMsgNumberOutOfRange, "%d%s", static_cast<int>(number), name);
  return kLineOutOfRange;
}

void report_value_cut(const char* name, string_view value, int limit) {
  const string text(value);
  report_feature_message(kMsgValueCut, "%s%s%d", name, text.c_str(), limit);
}

// The line's result for a number's store: 0, or 12 out of memory (message
// printed by the store).
int stored_or_out_of_memory(int stored) { return stored == kFtOk ? kLineStored : kFtOutOfMemory; }

// Stores a checked text; one that does not fit its field is refused with the
// over-long message. Returns 0, 42, or 12 out of memory (message printed).
int store_text_value(Feature* feature, const AssignmentEntry& entry, string_view text, string_view value) {
  const int stored = set_text_assignment(feature, entry.index, text);
  if (stored == kFtOk) return kLineStored;
  if (stored == kFtOutOfMemory) return kFtOutOfMemory;
  report_value_cut(entry.name, value, static_cast<int>(assignment_capacity(entry.index)));
  return kLineTooLong;
}

// The rules of the text entries. Each returns 0 or a non-zero code (after
// its own messages); the caller turns a non-zero code into 45.
int text_rule(Feature* feature, const AssignmentLine& line) {
  const AssignmentEntry& entry = *line.entry;
  const string_view trimmed = trim_value(line.after);
  switch (entry.form) {
    case kValueTrimmedText:
    case kValueFirstWordText: {
      string text(entry.form == kValueTrimmedText ? trimmed : first_word(line.after));
      const int checked = validate_value(text, entry.kind, 0);
      if (checked != kValueOk) return checked;
      return store_text_value(feature, entry, text, trimmed);
    }
    case kValueCharacters: {
      // An over-long text fails the line even when its cut is valid.
      const bool too_long = trimmed.size() > kValueLimit;
      string text(trimmed);
      if (too_long) {
        report_value_cut(entry.name, trimmed, static_cast<int>(kValueLimit));
        text = string(trim_value(string_view(text).substr(0, kValueLimit)));
      }
      const int checked = validate_value(text, entry.kind, 0);
      if (checked != kValueOk) return checked;
      const int stored = store_text_value(feature, entry, text, trimmed);
      return too_long ? kLineTooLong : stored;
    }
    case kValueThickness: {
      string text(trimmed);
      if (text.size() > kValueLimit) {
        report_value_cut(entry.name, trimmed, static_cast<int>(kValueLimit));
        text.resize(kValueLimit);
      }
      const int checked = validate_value(text, entry.kind, 0);
      if (checked != kValueOk) return checked;
      return store_text_value(feature, entry, text, trimmed);
    }
    case kValueShortName:
    case kValuePattern: {
      string text(trimmed);
      const int checked = validate_value(text, entry.kind, 0);
      if (checked == kValueOk) {
        if (text.size() < trimmed.size()) {
          // The check cut an over-long name: keep its first 30 characters
          // where they fit, and fail the line.
          report_value_cut(entry.name, trimmed, kShortNameLimit);
          const string requoted = requote_name(trimmed, kShortNameLength);
          set_text_assignment(feature, entry.index, requoted);
          return kLineTooLong;
        }
        return store_text_value(feature, entry, text, trimmed);
      }
      if (entry.form != kValuePattern || trimmed.empty() || !is_digit(trimmed.front())) return checked;
      std::int32_t number = 0;
      if (whole_integer(trimmed, &number) == kNoInteger) return kLineBadValue;
      if (number < entry.low || number > entry.high) {
        report_out_of_range(number, entry.name);
        return kRuleOutOfRange;
      }
      return store_text_value(feature, entry, trimmed, trimmed);
    }
    case kValueFont: {
      std::int32_t number = 0;
      std::size_t used = 0;
      if (read_integer(trimmed, &number, &used) != kInteger) return kLineBadValue;
      return stored_or_out_of_memory(set_integer_assignment(feature, entry.index, number));
    }
    default:
      return kLineBadValue;
  }
}

// envr_variable, and the envr_value line that may follow it: the pair makes
// an environment setting; a variable without a partner is stored alone.
int envr_variable_rule(Feature* feature, const AssignmentLine& line, LineSource* input) {
  const AssignmentEntry& entry = *line.entry;
  const string_view trimmed = trim_value(line.after);
  string variable(trimmed);
  if (validate_value(variable, entry.kind, 0) != kValueOk) return report_bad_value(line);

  const SourcePlace variable_place = current_place();
  string next;
  if (input != nullptr && next_significant_line(input, &next) == kLineOk) {
    const std::size_t equals = next.find('=');
    if (equals != string::npos) {
      const string next_name(assignment_name(next));
      if (abbreviates(next_name, kEnvrValueName)) {
        const string_view next_after = string_view(next).substr(equals + 1);
        string value(trim_value(next_after));
        if (validate_value(value, kKindString, 0) != kValueOk) return report_bad_value(next_after, next_name);
        return store_envr_setting(feature, variable, value, &variable_place) == kFtOk ? kLineStored
                                                                                     : kFtOutOfMemory;
      }
    }
    push_back_line(next);
  }
  if (store_text_value(feature, entry, variable, trimmed) != kLineStored) return report_bad_value(line);
  return kLineStored;
}

}  // namespace

int parse_assignment_line(Feature* feature, const string& line, LineSource* input) {
  const std::size_t equals = line.find('=');
  if (equals == string::npos) {
    report_feature_message(kMsgMissingEquals, "%d%s", line_number(), " ");
    return kLineNoEquals;
  }
  AssignmentLine parsed{nullptr, string(assignment_name(line)), string_view(line).substr(equals + 1)};
  for (const AssignmentEntry& entry : kAssignmentEntries) {
    if (abbreviates(parsed.name, entry.name)) {
      parsed.entry = &entry;
      break;
    }
  }
  if (parsed.entry == nullptr) {
    report_feature_message(kMsgUnknownName, "%d%s%s", line_number(), parsed.name.c_str(), "assignment");
    return kLineUnknownName;
  }
  const AssignmentEntry& entry = *parsed.entry;

  switch (entry.form) {
    case kValueIgnore:
    case kValueSwitch: {
      const int truth = truth_value(parsed.after);
      if (truth < 0) return report_bad_value(parsed);
      if (entry.form == kValueIgnore) {
        set_ignore(feature, truth == 1);
      } else {
        set_switch_assignment(feature, entry.index, truth == 1);
      }
      return kLineStored;
    }
    case kValuePriority:
    case kValueInteger: {
      const string_view text = entry.form == kValuePriority ? first_word(parsed.after) : trim_space(parsed.after);
      std::int32_t number = 0;
      const IntegerRead read = whole_integer(text, &number);
      if (read == kNoInteger) return report_bad_value(parsed);
      if (read == kIntegerOverflow || number < entry.low || number > entry.high) {
        return report_out_of_range(number, entry.name);
      }
      if (entry.form == kValuePriority) {
        feature->priority = number;
        note_place(feature, kPlacePriority);
        feature->priority_tag = 0;
        feature->priority_stated = 1;
      } else {
        return stored_or_out_of_memory(set_integer_assignment(feature, entry.index, number));
      }
      return kLineStored;
    }
    case kValueReal: {
      double number = 0;
      if (!read_real(trim_space(parsed.after), &number)) return report_bad_value(parsed);
      return stored_or_out_of_memory(set_real_assignment(feature, entry.index, number));
    }
    case kValueEnvrVariable:
      return envr_variable_rule(feature, parsed, input);
    case kValueEnvrValue:
      report_feature_message(kMsgEnvrValueAlone, nullptr);
      return report_bad_value(parsed);
    default:
      break;
  }
  const int result = text_rule(feature, parsed);
  if (result == kLineStored) return kLineStored;
  if (result == kRuleOutOfRange) return kLineOutOfRange;
  return report_bad_value(parsed);
}
