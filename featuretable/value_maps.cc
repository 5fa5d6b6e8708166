#include "featuretable/value_maps.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "featuretable/criterion_lines.h"
#include "featuretable/feature_messages.h"
#include "featuretable/line_reader.h"
#include "featurevalues/value_kinds.h"
#include "frontend/language_tables.h"
#include "messages/messages.h"

using std::string;
using std::string_view;

namespace {

// Results of read_value_map and of one entry.
constexpr int kMapDone = 0;
constexpr int kMapOtherProperty = 1;     // an entry names another property
constexpr int kMapBadCriterionProperty = 57;
constexpr int kMapBadAssignmentProperty = 58;
constexpr int kMapBadCriterionValue = 81;
constexpr int kMapBadAssignmentValue = 82;

constexpr int kNoKind = -1;  // a property whose values all fail their check

// Section tags that end a value map, with the characters compared.
constexpr string_view kValueMapTag = "valmap:";
constexpr string_view kNameTag = "name:";

// The one criterion property that is no predefined variable.
constexpr string_view kPropertiesName = "properties";

// Value kinds of the writable types, tried in this order.
struct WritableKind {
  std::int32_t type;  // value type of the variable table
  int kind;           // value kind it gives
};
constexpr WritableKind kWritableKinds[] = {
    {kTypeInt, kKindInteger}, {kTypeReal, kKindReal}, {kTypeWu, kKindDistance}, {kTypeString, kKindString}};

// Names, as written exactly, whose kind is not the one their type gives.
struct NamedKind {
  const char* name;  // property name as written
  int kind;          // its value kind
};
constexpr NamedKind kCriterionNamedKinds[] = {
    {"envr_variable", kKindIdentifierName}, {"cellname", kKindCellName},
    {"nested_cellname", kKindCellName},     {"lname", kKindLongName},
};
constexpr NamedKind kAssignmentNamedKinds[] = {
    {"boundary_color", kKindColor}, {"color", kKindColor},           {"fill_color", kKindColor},
    {"pattern_color", kKindColor},  {"pattern", kKindShortNameAlnum}, {"style", kKindLineStyle},
    {"cls_name", kKindShortName},   {"font_name", kKindShortNameAlnum},
};
// An assignment line of a map gives only these their own kinds, and only
// when the variable takes an integer.
constexpr NamedKind kEntryNamedKinds[] = {
    {"color", kKindColor},         {"boundary_color", kKindColor},
    {"fill_color", kKindColor},    {"pattern_color", kKindColor},
    {"style", kKindLineStyle},
};

// Value kinds whose criterion values may also be a named constant.
constexpr int kConstantKinds[] = {kKindInteger, kKindInteger2, kKindEndCap, kKindJoint};

bool starts_with(string_view line, string_view tag) { return line.substr(0, tag.size()) == tag; }

int line_number() { return static_cast<int>(current_line_number()); }

// The index of a predefined variable name (the pen-table lookup: keywords
// first, abbreviations allowed), or -1.
std::int32_t variable_index(string_view name) {
  int read_kind = kNoKind;
  if (variable_value_kind(name, read_kind) != kValueOk) return -1;
  return find_variable(name);
}

// The kind of the first type a variable can be assigned from, or kNoKind.
int writable_kind(std::int32_t variable) {
  for (const WritableKind& writable : kWritableKinds) {
    if (var_is_writable(variable, writable.type) == 1) return writable.kind;
  }
  return kNoKind;
}

template <std::size_t N>
bool named_kind(const NamedKind (&table)[N], string_view name, int* kind) {
  for (const NamedKind& row : table) {
    if (name == row.name) {
      *kind = row.kind;
      return true;
    }
  }
  return false;
}

// Criterion values of a map: a list for .in. and .ni.; for properties a
// variable name; else a literal of the kind, or a named constant for the
// kinds that allow one. The value is normalised in place.
bool criterion_value_fits(string* value, std::uint32_t op, string_view property, int kind) {
  if (op == kOpIn || op == kOpNi) return validate_value(*value, kind, 1) == kValueOk;
  if (property == kPropertiesName) {
    int read_kind = kNoKind;
    return variable_value_kind(*value, read_kind) == kValueOk;
  }
  if (check_literal(*value, kind) == kValueOk) return true;
  for (const int constant_kind : kConstantKinds) {
    if (kind == constant_kind) return validate_value(*value, kKindNamedConstant, 0) == kValueOk;
  }
  return false;
}

// One map assignment line: its name and its checked value.
struct MapAssignment {
  string name;   // first word before '=', as written
  string value;  // trimmed and normalised
};

// Parses the line after an entry's criterion line. Returns 0, 35, 45 or 58.
int parse_map_assignment(const string& line, MapAssignment* assignment) {
  const std::size_t equals = line.find('=');
  if (equals == string::npos) {
    report_feature_message(kMsgMissingEquals, "%d%s", line_number(), " ");
    return kLineNoEquals;
  }
  assignment->name = string(assignment_name(line));
  const std::int32_t variable = variable_index(assignment->name);
  if (variable < 0) return kMapBadAssignmentProperty;
  int kind = writable_kind(variable);
  if (var_is_writable(variable, kTypeInt) == 1) named_kind(kEntryNamedKinds, assignment->name, &kind);

  const string_view after = string_view(line).substr(equals + 1);
  assignment->value = string(trim_value(after));
  if (validate_value(assignment->value, kind, 0) != kValueOk) {
    const string written = value_as_written(after);
    report_feature_message(kMsgBadValue, "%d%s%s", line_number(), written.c_str(), assignment->name.c_str());
    return kLineBadValue;
  }
  return kMapDone;
}

// What reading one entry found.
enum EntryEnd : int {
  kEntryStored,   // an entry was appended; more may follow
  kSectionEnds,   // the section ended normally
  kEntryFailed,   // the section fails with *result
};

// Reads one entry of map. *result gets the failure code of kEntryFailed.
// The places of a stored entry's two lines go to places when it is not null.
EntryEnd read_entry(ValueMap* map, int criterion_kind, int assignment_kind, LineSource* input, bool* end_of_file,
                    int* result, std::vector<SourcePlace>* places) {
  string line;
  if (next_significant_line(input, &line) != kLineOk) {
    *end_of_file = true;
    return kSectionEnds;
  }
  const SourcePlace criterion_place = current_place();
  if (starts_with(line, kNameTag) || starts_with(line, kValueMapTag)) {
    push_back_line(line);
    return kSectionEnds;
  }

  // The criterion line goes through the criterion parser into a scratch
  // feature and comes back as texts, so set values arrive normalised.
  std::unique_ptr<Feature> scratch(new (std::nothrow) Feature());
  if (scratch == nullptr) {
    report_feature_message(kMsgOutOfMemory, "%d", static_cast<int>(sizeof(Feature)));
    *result = kFtOutOfMemory;
    return kEntryFailed;
  }
  if (parse_criterion_line(scratch.get(), line) != kLineStored) {
    push_back_line(line);
    return kSectionEnds;
  }
  string keyword;
  std::uint32_t op = 0;
  string criterion_value;
  // The constant-true line names no property: its empty keyword matches none.
  if (first_criterion_text(scratch.get(), &keyword, &op, &criterion_value) != kFtOk) keyword.clear();
  scratch.reset();

  // The assignment line is the very next line, comment or not; a criterion
  // line that ends the file has no assignment and fails like one without '='.
  string assignment_line;
  if (read_line(input, &assignment_line) != kLineOk) {
    *end_of_file = true;
    assignment_line.clear();
  }
  const SourcePlace assignment_place = current_place();
  MapAssignment assignment;
  *result = parse_map_assignment(assignment_line, &assignment);
  if (*result != kMapDone) return kEntryFailed;

  if (keyword != map->criterion_property || assignment.name != map->assignment_property) {
    *result = kMapOtherProperty;
    return kEntryFailed;
  }
  if (!criterion_value_fits(&criterion_value, op, map->criterion_property, criterion_kind)) {
    *result = kMapBadCriterionValue;
    return kEntryFailed;
  }
  if (validate_value(assignment.value, assignment_kind, 0) != kValueOk) {
    *result = kMapBadAssignmentValue;
    return kEntryFailed;
  }
  *result = append_value_map_entry(map, op, criterion_value, assignment.value);
  if (*result != kFtOk) return kEntryFailed;
  if (places != nullptr) {
    places->push_back(criterion_place);
    places->push_back(assignment_place);
  }
  return kEntryStored;
}

// The next significant line, trimmed; empty at the end of the file.
string property_line(LineSource* input, bool* end_of_file) {
  string line;
  if (next_significant_line(input, &line) != kLineOk) {
    *end_of_file = true;
    return string();
  }
  return string(trim_value(line));
}

}  // namespace

int property_value_kind(int side, string_view name, int* kind) {
  *kind = kNoKind;
  const std::int32_t variable = variable_index(name);
  if (side == kCriterionSide) {
    if (variable < 0) {
      if (name != kPropertiesName) return kMapBadCriterionProperty;
      *kind = kKindInteger;
      return kMapDone;
    }
    int read_kind = kNoKind;
    variable_value_kind(name, read_kind);
    *kind = read_kind;
    named_kind(kCriterionNamedKinds, name, kind);
    return kMapDone;
  }
  if (variable < 0) return kMapBadAssignmentProperty;
  *kind = writable_kind(variable);
  named_kind(kAssignmentNamedKinds, name, kind);
  return kMapDone;
}

int read_value_map(FeatureTable* table, LineSource* input, bool* end_of_file) {
  string header;
  if (next_significant_line(input, &header) != kLineOk) {
    *end_of_file = true;
    return kValueMapEndOfFile;
  }
  if (!starts_with(header, kValueMapTag)) {
    push_back_line(header);
    return kValueMapNotHere;
  }
  const SourcePlace name_place = current_place();
  const string name(trim_value(string_view(header).substr(header.find(':') + 1)));
  bool properties_ended = false;  // the file ended before both property lines
  const string criterion_property = property_line(input, &properties_ended);
  const string assignment_property = properties_ended ? string() : property_line(input, &properties_ended);
  if (properties_ended) *end_of_file = true;

  int criterion_kind = kNoKind;
  int assignment_kind = kNoKind;
  int result = property_value_kind(kCriterionSide, criterion_property, &criterion_kind);
  if (result != kMapDone) return result;
  result = property_value_kind(kAssignmentSide, assignment_property, &assignment_kind);
  if (result != kMapDone) return result;

  ValueMap* map = nullptr;
  result = append_value_map(table, name, criterion_property, assignment_property, &map);
  if (result != kFtOk) return result;
  std::vector<SourcePlace>* places = nullptr;
  if (table->places != nullptr) {
    table->places->value_map_names.push_back(name_place);
    table->places->value_map_entries.emplace_back();
    places = &table->places->value_map_entries.back();
  }

  for (;;) {
    switch (read_entry(map, criterion_kind, assignment_kind, input, end_of_file, &result, places)) {
      case kEntryStored: break;
      case kSectionEnds: return kMapDone;
      case kEntryFailed: return result;
    }
  }
}
