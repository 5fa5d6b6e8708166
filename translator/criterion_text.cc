#include "translator/criterion_text.h"

#include <cerrno>

#include "featuretable/feature_messages.h"
#include "messages/messages.h"

namespace {

// Marks a row of the order table as one properties line.
constexpr Criterion kPropertiesRow = kCriterionCount;

// One line slot of a record's conditions, in the order they are written.
struct CriterionLine {
  Criterion criterion;  // the criterion, or kPropertiesRow
  int property;         // property bit for a properties row, else -1
};

// The order of the condition lines of one record: at most 32 lines.
constexpr CriterionLine kCriterionLines[] = {
    {kCritAngle, -1},
    {kCritCharacters, -1},
    {kCritColor, -1},
    {kCritCellname, -1},
    {kCritClass, -1},
    {kCritFile, -1},
    {kCritFont, -1},
    {kCritHeaderType, -1},
    {kCritLevel, -1},
    {kCritLname, -1},
    {kPropertiesRow, 0},  // attributes; ORDER PROPERTIES
    {kPropertiesRow, 1},  // hole
    {kPropertiesRow, 2},  // locked
    {kPropertiesRow, 3},  // modified
    {kPropertiesRow, 4},  // new_element
    {kPropertiesRow, 5},  // nonplanar
    {kPropertiesRow, 6},  // nonsnappable
    {kPropertiesRow, 7},  // screen_relative
    {kCritSize, -1},
    {kCritStyle, -1},
    {kCritType, -1},
    {kCritWeight, -1},
    {kCritWidth, -1},
    {kCritNestedCellname, -1},
    {kCritAreaFill, -1},
    {kCritClsName, -1},
    {kCritTagCharacter, -1},
    {kCritTagDisplay, -1},
    {kCritTagInteger, -1},
    {kCritTagReal, -1},
    {kCritTextNodeNumber, -1},
    {kCritLevelName, -1},
};

// Makes the condition of one row when it is present; false when absent.
// *value receives the value the condition compares with.
bool line_condition(const Feature* record, const CriterionLine& line, std::string* text, std::string* value_out) {
  std::uint32_t op = 0;
  std::string& value = *value_out;
  value.clear();
  if (line.criterion == kPropertiesRow) {
    IndexSet values{};
    IndexSet mask{};
    if (get_properties_criterion(record, &values, &mask) != kPresent) return false;
    if (!index_set_has(mask, line.property)) return false;
    // The stored properties operator is not used: each property is required
    // or excluded by its values bit.
    op = index_set_has(values, line.property) ? kOpEq : kOpNe;
    value = kPropertyNames[line.property];
    *text = condition_text("properties", op, value, true);
    return true;
  }
  switch (criterion_form(line.criterion)) {
    case kFormText:
      if (get_text_criterion(record, line.criterion, &op, &value) != kPresent) return false;
      break;
    case kFormSet: {
      IndexSet set{};
      if (get_set_criterion(record, line.criterion, &op, &set) != kPresent) return false;
      value = format_index_list(set, criterion_width(line.criterion));
      break;
    }
    case kFormBoolean: {
      int on = 0;
      if (get_boolean_criterion(record, line.criterion, &op, &on) != kPresent) return false;
      value = on ? ".true." : ".false.";
      break;
    }
  }
  *text = condition_text(criterion_keyword(line.criterion), op, value, true);
  return true;
}

}  // namespace

void set_origin(PenOutput* out, const SourcePlace* place, std::string_view value) {
  out->origin.line = place != nullptr ? place->line : 0;
  out->origin.first_column = 0;
  out->origin.end_column = 0;
  if (place == nullptr || place->text == nullptr || value.empty()) return;
  const std::size_t at = std::string_view(place->text, place->length).rfind(value);
  if (at == std::string_view::npos) return;
  out->origin.first_column = static_cast<std::int32_t>(at) + 1;
  out->origin.end_column = static_cast<std::int32_t>(at + value.size()) + 1;
}

int write_line(PenOutput* out, int level, std::string_view text) {
  const std::size_t blanks = level > 0 ? static_cast<std::size_t>(level) * kIndentWidth : 0;
  if (out->file == nullptr) {
    out->text->append(blanks, ' ');
    out->text->append(text);
    out->text->push_back('\n');
    if (out->origins != nullptr) {
      for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        out->origins->push_back(out->origin);
      out->origins->push_back(out->origin);
    }
    return kWriteOk;
  }
  std::FILE* file = out->file;
  // Deep features indent by hundreds of blanks: write them a block at a time.
  constexpr std::string_view kBlanks = "                                                                ";
  for (std::size_t left = blanks; left > 0;) {
    const std::size_t n = left < kBlanks.size() ? left : kBlanks.size();
    if (std::fwrite(kBlanks.data(), 1, n, file) != n) return kWriteFailed;
    left -= n;
  }
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) return kWriteFailed;
  if (std::fputc('\n', file) == EOF) return kWriteFailed;
  return std::ferror(file) ? kWriteFailed : kWriteOk;
}

std::string condition_text(std::string_view name, std::uint32_t code, std::string_view value, bool as_if) {
  std::string text;
  if (as_if) text += "if (";
  text += name;
  text += ' ';
  text += operator_text(code);
  text += ' ';
  text += value;
  if (as_if) text += ") then";
  return text;
}

int write_criteria(PenOutput* out, const Feature* record, int* level) {
  std::string text;
  std::string value;
  for (const CriterionLine& line : kCriterionLines) {
    if (*level > kMaxConditionDepth) break;
    if (!line_condition(record, line, &text, &value)) continue;
    if (keeps_origins(out)) {
      const std::uint32_t item = line.criterion == kPropertiesRow
                                     ? kPlaceProperties
                                     : kPlaceCriteria + static_cast<std::uint32_t>(line.criterion);
      set_origin(out, find_place(out->places, record, item), value);
    }
    if (write_line(out, *level, text) != kWriteOk) return kWriteFailed;
    ++*level;
  }
  if (*level > kMaxConditionDepth) {
    report_feature_message(kMsgNestingTooDeep, nullptr);
    return kNestingTooDeep;
  }
  return kWriteOk;
}
