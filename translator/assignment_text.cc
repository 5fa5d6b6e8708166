#include "translator/assignment_text.h"

#include <cstdint>
#include <vector>

#include "translator/criterion_text.h"

namespace {

// The real format of assignment lines: five decimals.
constexpr const char* kRealFormat = "%.5lf";

// Kinds of rows of the assignment line order.
enum LineKind {
  kLineNotIgnored,  // ignore_element = .false.
  kLinePriority,    // the feature's own priority, when priorities differ
  kLineItem,        // an assignment item
  kLineEnvironment, // the feature's own environment settings
};

struct AssignmentLine {
  LineKind kind;     // what the row writes
  Assignment index;  // the item of a kLineItem row
};

// The order of a plotted feature's assignment lines.
constexpr AssignmentLine kAssignmentLines[] = {
    {kLineNotIgnored, kAsgInherit},
    {kLinePriority, kAsgInherit},
    {kLineItem, kAsgAreaFill},
    {kLineItem, kAsgBoundaryColor},
    {kLineItem, kAsgBoundaryDisplay},
    {kLineItem, kAsgEnvrVariable},
    {kLineItem, kAsgCharacters},
    {kLineItem, kAsgColor},
    {kLineItem, kAsgEndcap},
    {kLineItem, kAsgMidlineJoint},
    {kLineItem, kAsgPattern},
    {kLineItem, kAsgPatternColor},
    {kLineItem, kAsgTranslucent},
    {kLineItem, kAsgTranslucentFill},
    {kLineEnvironment, kAsgInherit},
    {kLineItem, kAsgAperture},
    {kLineItem, kAsgClass},
    {kLineItem, kAsgFillColor},
    {kLineItem, kAsgFlash},
    {kLineItem, kAsgFont},
    {kLineItem, kAsgHole},
    {kLineItem, kAsgLevel},
    {kLineItem, kAsgNonsnappable},
    {kLineItem, kAsgNonplanar},
    {kLineItem, kAsgPen},
    {kLineItem, kAsgScale},
    {kLineItem, kAsgScreenRelative},
    {kLineItem, kAsgSize},
    {kLineItem, kAsgStyle},
    {kLineItem, kAsgThickness},
    {kLineItem, kAsgWeight},
    {kLineItem, kAsgFontName},
    {kLineItem, kAsgClsName},
    {kLineItem, kAsgClsScale},
};

// The order in which first_assignment_text looks; the priority comes last.
constexpr Assignment kFirstAssignmentOrder[] = {
    kAsgAreaFill,     kAsgBoundaryColor, kAsgBoundaryDisplay, kAsgCharacters,   kAsgColor,
    kAsgEndcap,       kAsgEnvrVariable,  kAsgMidlineJoint,    kAsgPattern,      kAsgPatternColor,
    kAsgTranslucent,  kAsgTranslucentFill, kAsgClass,         kAsgClsName,      kAsgClsScale,
    kAsgFillColor,    kAsgFlash,         kAsgFont,            kAsgFontName,     kAsgHole,
    kAsgLevel,        kAsgNonsnappable,  kAsgNonplanar,       kAsgPen,          kAsgScale,
    kAsgScreenRelative, kAsgSize,        kAsgStyle,           kAsgThickness,    kAsgWeight,
};

constexpr std::uint32_t kInheritSwitch = 1u << 0;  // bit of inherit in the switches word

bool inherits(const Feature* feature) { return (feature->assignment_switches & kInheritSwitch) != 0; }

// Formats a real as its line shows it; sized to the value so nothing is cut.
std::string real_text(double value) {
  const int length = std::snprintf(nullptr, 0, kRealFormat, value);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), kRealFormat, value);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

// The line of an item: its keyword, " = " and its value text.
std::string item_line(Assignment index, const std::string& value) {
  return std::string(assignment_keyword(index)) + " = " + value;
}

// The record whose assignments the feature uses under the inherit rule.
const Feature* assignment_record(const Feature* feature) {
  if (!inherits(feature)) return feature;
  const Feature* record = feature;
  if (record->parent != nullptr) record = record->parent;
  while (inherits(record) && record->parent != nullptr) record = record->parent;
  return record;
}

// Presence code of the item in the record chosen by the inherit rule; the
// value is filled only when valued there. A wrong form for the index
// returns 3.
int get_switch_assignment(const Feature* feature, Assignment index, int* value) {
  return read_switch_assignment(assignment_record(feature), index, value);
}
int get_integer_assignment(const Feature* feature, Assignment index, std::int32_t* value) {
  return read_integer_assignment(assignment_record(feature), index, value);
}
int get_real_assignment(const Feature* feature, Assignment index, double* value) {
  return read_real_assignment(assignment_record(feature), index, value);
}
int get_text_assignment(const Feature* feature, Assignment index, std::string* value) {
  return read_text_assignment(assignment_record(feature), index, value);
}

// Presence code of the item under the inherit rule; when present, *text is
// the value as its line shows it (".true."/".false.", "%d", "%.5lf" or the
// stored text).
int assignment_value_text(const Feature* feature, Assignment index, std::string* text) {
  switch (assignment_form(index)) {
    case kAsgFormSwitch: {
      int on = 0;
      const int code = get_switch_assignment(feature, index, &on);
      if (code == kPresent) *text = on ? ".true." : ".false.";
      return code;
    }
    case kAsgFormInteger: {
      std::int32_t number = 0;
      const int code = get_integer_assignment(feature, index, &number);
      if (code == kPresent) *text = std::to_string(number);
      return code;
    }
    case kAsgFormReal: {
      double real = 0;
      const int code = get_real_assignment(feature, index, &real);
      if (code == kPresent) *text = real_text(real);
      return code;
    }
    case kAsgFormText:
      return get_text_assignment(feature, index, text);
    case kAsgFormNone:
      break;
  }
  return kAbsent;
}

// Sets the origin of a line of the feature's: the place of item in record,
// else the feature's name line.
void set_item_origin(PenOutput* out, const Feature* feature, const Feature* record, std::uint32_t item,
                     std::string_view value) {
  const SourcePlace* place = find_place(out->places, record, item);
  if (place == nullptr) {
    set_origin(out, find_place(out->places, feature, kPlaceName));
    return;
  }
  set_origin(out, place, value);
}

}  // namespace

int write_assignments(PenOutput* out, const Feature* feature, int level, bool priorities_differ) {
  std::string value;
  const bool origins = keeps_origins(out);
  for (const AssignmentLine& line : kAssignmentLines) {
    switch (line.kind) {
      case kLineNotIgnored:
        // A stated ignore names its line; otherwise the line comes of the feature itself.
        if (origins) set_item_origin(out, feature, feature, kPlaceIgnore, std::string_view());
        if (write_line(out, level, "ignore_element = .false.") != kWriteOk) return kWriteOk;
        break;
      case kLinePriority: {
        if (!priorities_differ) break;
        const std::string priority = std::to_string(feature->priority);
        if (origins) set_item_origin(out, feature, feature, kPlacePriority, priority);
        if (write_line(out, level, "priority = " + priority) != kWriteOk) return kWriteOk;
        break;
      }
      case kLineItem:
        if (assignment_value_text(feature, line.index, &value) != kPresent) break;
        if (origins) {
          set_item_origin(out, feature, assignment_record(feature),
                          kPlaceAssignments + static_cast<std::uint32_t>(line.index), value);
        }
        if (write_line(out, level, item_line(line.index, value)) != kWriteOk) return kWriteOk;
        break;
      case kLineEnvironment: {
        // Settings always come from the feature itself, never by inherit.
        if (feature->envr_settings == nullptr) break;
        std::uint32_t position = 0;
        for (const EnvrSetting& setting : *feature->envr_settings) {
          const std::uint32_t item = kPlaceEnvironment + 2 * position++;
          if (origins) set_item_origin(out, feature, feature, item, setting.variable);
          if (write_line(out, level, "envr_variable = " + setting.variable) != kWriteOk) return kWriteOk;
          if (origins) set_item_origin(out, feature, feature, item + 1, setting.value);
          if (write_line(out, level, "envr_value = " + setting.value) != kWriteOk) return kWriteOk;
        }
        break;
      }
    }
  }
  return kWriteOk;
}

int first_assignment_text(const Feature* feature, std::string* name, std::string* value) {
  for (const Assignment index : kFirstAssignmentOrder) {
    if (assignment_value_text(feature, index, value) == kPresent) {
      *name = assignment_keyword(index);
      return kFtOk;
    }
  }
  if (feature->priority_stated != 0) {
    *name = "priority";
    *value = std::to_string(feature->priority);
    return kFtOk;
  }
  return kFtBad;
}
