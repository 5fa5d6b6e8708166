#include "featuretable/criterion_lines.h"

#include <cctype>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "featuretable/feature_messages.h"
#include "featuretable/index_set.h"
#include "featuretable/line_reader.h"
#include "featurevalues/value_kinds.h"
#include "messages/messages.h"

using std::string;
using std::string_view;

namespace {

// A keyword or operator word longer than this is never a valid one: no
// keyword is near this long, and an operator word of this size is garbage.
constexpr std::size_t kWordCapacity = 131;

// Values longer than this are cut (or refused) before they are checked.
constexpr std::size_t kValueLimit = 256;

constexpr int kBitsPerByte = 8;

// Largest angle a single angle value may give, in degrees.
constexpr double kMaxAngle = 360.0;

constexpr std::uint32_t kAllOperators = kOpEq | kOpLt | kOpLe | kOpGt | kOpGe | kOpNe | kOpIn | kOpNi;
constexpr std::uint32_t kEqualityOperators = kOpEq | kOpNe;
constexpr std::uint32_t kTextOperators = kOpEq | kOpNe | kOpIn | kOpNi;
constexpr std::uint32_t kListOperators = kOpIn | kOpNi;

// Operator spellings in the order parse_operator tries them.
struct OperatorRow {
  const char* text;    // the four characters from the word's first '.'
  std::uint32_t code;  // operator code
};
constexpr std::size_t kOperatorLength = 4;
constexpr OperatorRow kOperators[] = {
    {".eq.", kOpEq}, {".lt.", kOpLt}, {".gt.", kOpGt}, {".le.", kOpLe},
    {".ge.", kOpGe}, {".ne.", kOpNe}, {".in.", kOpIn}, {".ni.", kOpNi},
};

// How a keyword entry reads and stores its value.
enum EntryRule : int {
  kRuleAngle,         // real, 0..360 unless a list
  kRuleString,        // string text (characters, level_name); bad values get a message
  kRuleConstantTrue,  // the "1 .eq. 1" line
  kRuleSet,           // index list of the entry's width
  kRuleTypeSet,       // element type name or index list
  kRuleTruth,         // true or false, one bit
  kRuleName,          // quoted name with single-form length rules
  kRuleNumber,        // integer or real: check_literal single, validate_value list
  kRuleNodeNumber,    // integer: validate_value in both forms
  kRuleDistance,      // working-unit distance
  kRuleProperties,    // one element property
};

// One criterion keyword. ORDER KEYWORDS: the first entry a keyword
// abbreviates wins, so this order decides what abbreviations mean.
struct KeywordEntry {
  const char* name;           // full keyword
  EntryRule rule;             // how the value is read
  Criterion criterion;        // slot the value goes to (unused for 1 and properties)
  std::uint32_t operators;    // operators the entry allows
  int kind;                   // value kind of the checks, 0 when none
  int single_too_long;        // kRuleName: single-form length that is too long, 0 none
  int single_limit;           // kRuleName: limit the single-form message names
  int requote_to;             // kRuleName: characters a too-long single name keeps, 0 none
  int cut_limit;              // limit the over-256 message names
};

constexpr KeywordEntry kKeywords[] = {
    {"angle", kRuleAngle, kCritAngle, kAllOperators, kKindAngle, 0, 0, 0, 256},
    {"character", kRuleString, kCritCharacters, kTextOperators, kKindString, 0, 0, 0, 256},
    {"characters", kRuleString, kCritCharacters, kTextOperators, kKindString, 0, 0, 0, 256},
    {"1", kRuleConstantTrue, kCritAngle, kOpEq, 0, 0, 0, 0, 0},
    {"color", kRuleSet, kCritColor, kAllOperators, 0, 0, 0, 0, 0},
    {"area_fill", kRuleTruth, kCritAreaFill, kEqualityOperators, 0, 0, 0, 0, 0},
    {"cellname", kRuleName, kCritCellname, kTextOperators, kKindCellName, 9, 6, 6, 256},
    {"nested_cellname", kRuleName, kCritNestedCellname, kTextOperators, kKindCellName, 9, 6, 6, 256},
    {"lname", kRuleName, kCritLname, kTextOperators, kKindLongName, 25, 22, 22, 256},
    {"cls_name", kRuleName, kCritClsName, kTextOperators, kKindShortName, 33, 31, 30, 31},
    {"size", kRuleDistance, kCritSize, kAllOperators, kKindDistance, 0, 0, 0, 256},
    {"width", kRuleDistance, kCritWidth, kAllOperators, kKindDistance, 0, 0, 0, 256},
    {"class", kRuleSet, kCritClass, kAllOperators, 0, 0, 0, 0, 0},
    {"file", kRuleSet, kCritFile, kAllOperators, 0, 0, 0, 0, 0},
    {"font", kRuleSet, kCritFont, kAllOperators, 0, 0, 0, 0, 0},
    {"header_type", kRuleTypeSet, kCritHeaderType, kAllOperators, 0, 0, 0, 0, 0},
    {"level", kRuleNumber, kCritLevel, kAllOperators, kKindInteger, 0, 0, 0, 256},
    {"level_name", kRuleString, kCritLevelName, kTextOperators, kKindString, 0, 0, 0, 256},
    {"style", kRuleSet, kCritStyle, kAllOperators, 0, 0, 0, 0, 0},
    {"tag_character", kRuleName, kCritTagCharacter, kTextOperators, kKindShortNameAlnum, 33, 31, 0, 256},
    {"tag_display", kRuleTruth, kCritTagDisplay, kEqualityOperators, 0, 0, 0, 0, 0},
    {"tag_integer", kRuleNumber, kCritTagInteger, kAllOperators, kKindInteger, 0, 0, 0, 256},
    {"tag_real", kRuleNumber, kCritTagReal, kAllOperators, kKindReal, 0, 0, 0, 256},
    {"text_node_number", kRuleNodeNumber, kCritTextNodeNumber, kAllOperators, kKindInteger, 0, 0, 0, 256},
    {"type", kRuleTypeSet, kCritType, kAllOperators, 0, 0, 0, 0, 0},
    {"weight", kRuleSet, kCritWeight, kAllOperators, 0, 0, 0, 0, 0},
    {"properties", kRuleProperties, kCritAngle, kEqualityOperators, 0, 0, 0, 0, 0},
};

// Element type names of header_type and type criteria.
struct ElementTypeName {
  const char* name;  // lower case, compared exactly
  int number;        // element type number
};
constexpr ElementTypeName kElementTypes[] = {
    {"cell", 2},           {"line", 3},          {"line_string", 4},       {"shape", 6},
    {"text_node", 7},      {"curve", 11},        {"connected_string", 12}, {"conic", 13},
    {"complex_shape", 14}, {"ellipse", 15},      {"arc", 16},              {"text", 17},
    {"surface", 18},       {"solid", 19},        {"bspline_pole", 21},     {"point_string", 22},
};

// Property names of the properties criterion, matched like keywords in this
// order; "newelement" is an older spelling of "new_element".
struct PropertyName {
  const char* name;  // full name
  int bit;           // bit of the mask and values
};
constexpr PropertyName kPropertyMatches[] = {
    {"attributes", 0}, {"hole", 1},      {"locked", 2},       {"modified", 3},        {"newelement", 4},
    {"new_element", 4}, {"nonplanar", 5}, {"nonsnappable", 6}, {"screen_relative", 7},
};

// Truth value spellings, compared whole, ignoring case.
constexpr const char* kTrueWords[] = {".true.", "true", "1"};
constexpr const char* kFalseWords[] = {".false.", "false", "0"};

// The one value of a single-form cell name that may be longer than six.
constexpr string_view kNoCellName = "'NO_CELL'";

// Tag definition names, matched like keywords in this order.
constexpr const char* kTagNames[] = {"tag_name", "tag_set"};

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_quote(char c) { return c == '\'' || c == '"'; }

bool equal_nocase(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Cuts the next white-space delimited word from *rest.
string_view take_word(string_view* rest) {
  std::size_t start = 0;
  while (start < rest->size() && is_space((*rest)[start])) ++start;
  std::size_t end = start;
  while (end < rest->size() && !is_space((*rest)[end])) ++end;
  string_view word = rest->substr(start, end - start);
  *rest = rest->substr(end);
  return word;
}

int line_number() { return static_cast<int>(current_line_number()); }

// The parts of a criterion line.
struct CriterionParts {
  string_view keyword;        // first word
  string_view operator_word;  // second word
  string value;               // the rest, trimmed
};

CriterionParts split_criterion_line(string_view line) {
  CriterionParts parts;
  parts.keyword = take_word(&line);
  parts.operator_word = take_word(&line);
  parts.value = string(trim_value(line));
  return parts;
}

// The entry a keyword names, or null. The "1" entry only stands for the
// constant-true line "1 .eq. 1" (or "1 .eq." with no value).
const KeywordEntry* find_keyword(string_view keyword, std::uint32_t op, string_view value) {
  if (keyword.size() > kWordCapacity) return nullptr;
  for (const KeywordEntry& entry : kKeywords) {
    if (!abbreviates(keyword, entry.name)) continue;
    if (entry.rule == kRuleConstantTrue && !(op == kOpEq && (value.empty() || abbreviates(value, "1")))) continue;
    return &entry;
  }
  return nullptr;
}

// Reports an operator the entry does not allow, by its code and the entry's
// name. Returns the line's result.
int report_operator_not_allowed(std::uint32_t op, const KeywordEntry& entry) {
  report_feature_message(kMsgBadOperator, "%s%s", operator_text(op), entry.name);
  return kLineBadOperator;
}

// Reports a bad operator by the words as written. Returns the line's result.
int report_operator_word(const CriterionParts& parts) {
  const string word(parts.operator_word);
  const string keyword(parts.keyword);
  report_feature_message(kMsgBadOperator, "%s%s", word.c_str(), keyword.c_str());
  return kLineBadOperator;
}

// Reports a bad value of a criterion by the value and the keyword as written.
int report_bad_value(const CriterionParts& parts) {
  const string keyword(parts.keyword);
  report_feature_message(kMsgBadCriterionValue, "%d%s%s", line_number(), parts.value.c_str(), keyword.c_str());
  return kLineBadListValue;
}

void report_value_cut(const char* name, const string& value, int limit) {
  report_feature_message(kMsgValueCut, "%s%s%d", name, value.c_str(), limit);
}

bool is_list_operator(std::uint32_t op) { return (op & kListOperators) != 0; }

// Cuts a list value to the value limit. When the last item left begins with a
// quote, the last character kept becomes that quote so the item stays closed;
// otherwise one more character goes.
string cut_list_value(const string& value) {
  string cut = value.substr(0, kValueLimit);
  std::vector<string> items;
  if (split_list(cut, ',', items) == kValueOk && !items.empty()) {
    string_view last = trim_value(items.back());
    if (!last.empty() && is_quote(last.front())) {
      cut.back() = last.front();
      return cut;
    }
  }
  cut.pop_back();
  return cut;
}

// Cuts a single string value to the value limit as opening quote, the next
// characters and the same quote again.
string cut_single_string(const string& value) {
  return requote_name(value, kValueLimit - 2);
}

// Reads a real literal (already checked) as a number; a literal without
// digits ("." or "-") reads as 0.
double literal_value(string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0.0;
}

// Stores a checked text; a normalised text that outgrew the field is refused
// as over-long.
int store_criterion_text(Feature* feature, const KeywordEntry& entry, std::uint32_t op, const string& text,
                         const string& value) {
  const int stored = set_text_criterion(feature, entry.criterion, op, text);
  if (stored == kFtOutOfMemory) return kFtOutOfMemory;
  if (stored != kFtOk) {
    report_value_cut(entry.name, value, static_cast<int>(kValueLimit));
    return kLineTooLong;
  }
  return kLineStored;
}

// Text criteria: the length rules, then the value check, then the store.
int parse_text_value(Feature* feature, const KeywordEntry& entry, std::uint32_t op, const CriterionParts& parts) {
  const bool list = is_list_operator(op);
  const string& value = parts.value;
  string text = value;
  bool too_long = false;  // the line fails with 42 once its value is dealt with

  switch (entry.rule) {
    case kRuleDistance:
      if (value.size() > kValueLimit) {
        report_value_cut(entry.name, value, entry.cut_limit);
        return kLineTooLong;
      }
      break;
    case kRuleString:
      if (value.size() > kValueLimit) {
        report_value_cut(entry.name, value, entry.cut_limit);
        text = list ? cut_list_value(value) : cut_single_string(value);
      }
      break;
    case kRuleName:
      if (!list && entry.single_too_long > 0 && value.size() >= static_cast<std::size_t>(entry.single_too_long) &&
          !(entry.kind == kKindCellName && equal_nocase(value, kNoCellName))) {
        report_value_cut(entry.name, value, entry.single_limit);
        if (entry.requote_to > 0) text = requote_name(value, static_cast<std::size_t>(entry.requote_to));
        too_long = true;
      }
      if (text.size() > kValueLimit) {
        report_value_cut(entry.name, value, entry.cut_limit);
        text = cut_list_value(text);
        too_long = true;
      }
      break;
    default:  // angle and the numbers
      if (value.size() > kValueLimit) {
        report_value_cut(entry.name, value, entry.cut_limit);
        text = value.substr(0, kValueLimit);
        too_long = true;
      }
      break;
  }

  int checked = kValueOk;
  switch (entry.rule) {
    case kRuleAngle:
      if (list) {
        checked = validate_value(text, kKindAngle, 1);
      } else {
        checked = check_literal(text, kKindReal);
        if (checked == kValueOk) {
          const double angle = literal_value(trim_value(text));
          if (angle < 0.0 || angle > kMaxAngle) checked = kLineOutOfRange;
        }
      }
      break;
    case kRuleNumber:
      checked = list ? validate_value(text, entry.kind, 1) : check_literal(text, entry.kind);
      break;
    default:
      checked = validate_value(text, entry.kind, list ? 1 : 0);
      break;
  }
  if (checked != kValueOk) {
    if (entry.rule == kRuleString) return report_bad_value(parts);
    return checked;
  }
  const int stored = store_criterion_text(feature, entry, op, text, value);
  if (stored != kLineStored) return stored;
  return too_long ? kLineTooLong : kLineStored;
}

// The number of an element type name, or -1.
int element_type_number(string_view word) {
  string lowered(word);
  for (char& c : lowered) c = lower(c);
  for (const ElementTypeName& type : kElementTypes) {
    if (lowered == type.name) return type.number;
  }
  return -1;
}

// Set criteria: an element type name (header_type, type) or an index list.
int parse_set_value(Feature* feature, const KeywordEntry& entry, std::uint32_t op, const CriterionParts& parts) {
  const int width = criterion_width(entry.criterion);
  IndexSet scratch{};
  if (entry.rule == kRuleTypeSet) {
    const int number = element_type_number(first_word(parts.value));
    if (number >= 0) {
      if ((op & kEqualityOperators) == 0) return report_operator_word(parts);
      if (number >= width) return report_bad_value(parts);
      set_index_range(&scratch, number, number);
      return set_set_criterion(feature, entry.criterion, op, scratch) == kFtOk ? kLineStored : kFtOutOfMemory;
    }
  }
  if (parse_index_list(parts.value.c_str(), &scratch, width) != kIndexOk) return report_bad_value(parts);
  if (count_index_set(scratch, width) >= 2 && !is_list_operator(op)) {
    report_feature_message(kMsgNeedsListOperator, "%s", operator_text(op));
    return kLineNeedsListOperator;
  }
  return set_set_criterion(feature, entry.criterion, op, scratch) == kFtOk ? kLineStored : kFtOutOfMemory;
}

// Truth values: 1 true, 0 false, -1 neither.
int truth_value(string_view value) {
  for (const char* word : kTrueWords) {
    if (equal_nocase(value, word)) return 1;
  }
  for (const char* word : kFalseWords) {
    if (equal_nocase(value, word)) return 0;
  }
  return -1;
}

int parse_truth_value(Feature* feature, const KeywordEntry& entry, std::uint32_t op, const CriterionParts& parts) {
  const int truth = truth_value(parts.value);
  if (truth < 0) return kLineBadValue;
  if ((op & entry.operators) == 0) return report_operator_not_allowed(op, entry);
  return set_boolean_criterion(feature, entry.criterion, op, truth == 1) == kFtOk ? kLineStored : kFtOutOfMemory;
}

// properties: each line adds one property to the mask; a later line about
// the same property replaces the earlier test.
int parse_properties_value(Feature* feature, std::uint32_t op, const CriterionParts& parts) {
  const string_view word = first_word(parts.value);
  int bit = -1;
  for (const PropertyName& property : kPropertyMatches) {
    if (abbreviates(word, property.name)) {
      bit = property.bit;
      break;
    }
  }
  if (bit < 0) return report_bad_value(parts);
  if ((op & kEqualityOperators) == 0) return report_operator_word(parts);
  IndexSet values{};
  IndexSet mask{};
  get_properties_criterion(feature, &values, &mask);
  set_index_range(&mask, bit, bit);
  if (op == kOpEq) {
    set_index_range(&values, bit, bit);
  } else {
    std::uint8_t& byte = values.bytes[bit / kBitsPerByte];
    byte = static_cast<std::uint8_t>(byte & ~(1u << (bit % kBitsPerByte)));
  }
  return set_properties_criterion(feature, values, mask) == kFtOk ? kLineStored : kFtOutOfMemory;
}

// The operator code of an operator word (the four characters from its first
// '.'), or 0 when it has none.
std::uint32_t parse_operator(const string& word) {
  if (word.size() > kWordCapacity) return 0;
  const std::size_t dot = word.find('.');
  if (dot == string::npos) return 0;
  const string_view four = string_view(word).substr(dot, kOperatorLength);
  for (const OperatorRow& row : kOperators) {
    if (four == row.text) return row.code;
  }
  return 0;
}

}  // namespace

bool abbreviates(string_view word, string_view name) {
  if (word.empty() || word.size() > name.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(word[i]) != lower(name[i])) return false;
  }
  return true;
}

string_view trim_value(string_view text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  std::size_t end = text.size();
  while (end > start) {
    const char c = text[end - 1];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    --end;
  }
  return text.substr(start, end - start);
}

string_view first_word(string_view text) { return take_word(&text); }

string value_as_written(string_view text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  text.remove_prefix(start);
  return string(text.substr(0, text.find('\n')));
}

string_view assignment_name(string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == string_view::npos) return {};
  return first_word(line.substr(0, equals));
}

string requote_name(string_view text, std::size_t length) {
  const bool quoted = !text.empty() && is_quote(text.front());
  const char quote = quoted ? text.front() : '\'';
  string result(1, quote);
  result += text.substr(quoted ? 1 : 0, length);
  result += quote;
  return result;
}

int parse_criterion_line(Feature* feature, const string& line) {
  const CriterionParts parts = split_criterion_line(line);
  const std::uint32_t op = parse_operator(string(parts.operator_word));
  if (op == 0) return report_operator_word(parts);

  const KeywordEntry* entry = find_keyword(parts.keyword, op, parts.value);
  if (entry == nullptr) {
    const string keyword(parts.keyword);
    report_feature_message(kMsgUnknownName, "%d%s%s", line_number(), keyword.c_str(), "comparison");
    return kLineUnknownName;
  }

  switch (entry->rule) {
    case kRuleConstantTrue:
      set_constant_true_criterion(feature);
      return kLineStored;
    case kRuleTruth:
      return parse_truth_value(feature, *entry, op, parts);
    case kRuleProperties:
      return parse_properties_value(feature, op, parts);
    case kRuleSet:
    case kRuleTypeSet:
      return parse_set_value(feature, *entry, op, parts);
    default:
      if ((op & entry->operators) == 0) return report_operator_not_allowed(op, *entry);
      return parse_text_value(feature, *entry, op, parts);
  }
}

int parse_tag_definition_line(Feature* feature, const string& line) {
  const std::size_t equals = line.find('=');
  if (equals == string::npos) {
    report_feature_message(kMsgMissingEquals, "%d%s", line_number(), " ");
    return kLineNoEquals;
  }
  const string name(assignment_name(line));
  const char* tag = nullptr;
  for (const char* candidate : kTagNames) {
    if (abbreviates(name, candidate)) {
      tag = candidate;
      break;
    }
  }
  if (tag == nullptr) {
    report_feature_message(kMsgUnknownName, "%d%s%s", line_number(), name.c_str(), "definition assignment");
    return kLineUnknownName;
  }

  const string_view after = string_view(line).substr(equals + 1);
  string text(trim_value(after));
  bool failed = false;
  if (text.size() > kValueLimit) {
    report_value_cut(tag, text, static_cast<int>(kValueLimit));
    text.resize(kValueLimit);
    text = string(trim_value(text));
    failed = true;
  }
  if (!failed && validate_value(text, kKindString, 0) != kValueOk) failed = true;
  if (!failed) {
    const int stored = tag == kTagNames[0] ? set_tag_name(feature, text) : set_tag_set(feature, text);
    if (stored == kFtOutOfMemory) return kFtOutOfMemory;
    if (stored != kFtOk) failed = true;
  }
  if (failed) {
    const string written = value_as_written(after);
    report_feature_message(kMsgBadValue, "%d%s%s", line_number(), written.c_str(), name.c_str());
    return kLineBadValue;
  }
  return kLineStored;
}
