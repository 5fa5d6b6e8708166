#include "featuretable/feature_model.h"

#include <new>

#include "featuretable/feature_messages.h"
#include "messages/messages.h"

namespace {

// Names the angle field among the criterion texts; no slot for the others.
constexpr int kAngleTextSlot = -1;
constexpr int kNoTextSlot = -2;

// How one criterion is stored. ORDER CRITERIA: one row per Criterion slot.
struct CriterionRow {
  const char* keyword;       // keyword as written in feature tables
  CriterionForm form;        // how the value is kept
  int width;                 // set width, 0 unless a set
  int text_slot;             // CriterionTextSlot, kAngleTextSlot, or kNoTextSlot
  IndexSet Feature::*set;    // the set field, null unless a set
  std::uint32_t value_bit;   // stated-word bit holding a boolean's value, else 0
};

constexpr CriterionRow kCriteria[kCriterionCount] = {
    {"angle", kFormText, 0, kAngleTextSlot, nullptr, 0},
    {"area_fill", kFormBoolean, 0, kNoTextSlot, nullptr, kCritAreaFillValue},
    {"cellname", kFormText, 0, kTextCellname, nullptr, 0},
    {"characters", kFormText, 0, kTextCharacters, nullptr, 0},
    {"class", kFormSet, 8, kNoTextSlot, &Feature::class_set, 0},
    {"cls_name", kFormText, 0, kTextClsName, nullptr, 0},
    {"color", kFormSet, 256, kNoTextSlot, &Feature::color_set, 0},
    {"file", kFormSet, 256, kNoTextSlot, &Feature::file_set, 0},
    {"font", kFormSet, 256, kNoTextSlot, &Feature::font_set, 0},
    {"header_type", kFormSet, 37, kNoTextSlot, &Feature::header_type_set, 0},
    {"level", kFormText, 0, kTextLevel, nullptr, 0},
    {"level_name", kFormText, 0, kTextLevelName, nullptr, 0},
    {"lname", kFormText, 0, kTextLname, nullptr, 0},
    {"nested_cellname", kFormText, 0, kTextNestedCellname, nullptr, 0},
    {"size", kFormText, 0, kTextSize, nullptr, 0},
    {"style", kFormSet, 8, kNoTextSlot, &Feature::style_set, 0},
    {"tag_character", kFormText, 0, kTextTagCharacter, nullptr, 0},
    {"tag_display", kFormBoolean, 0, kNoTextSlot, nullptr, kCritTagDisplayValue},
    {"tag_integer", kFormText, 0, kTextTagInteger, nullptr, 0},
    {"tag_real", kFormText, 0, kTextTagReal, nullptr, 0},
    {"text_node_number", kFormText, 0, kTextTextNodeNumber, nullptr, 0},
    {"type", kFormSet, 128, kNoTextSlot, &Feature::type_set, 0},
    {"weight", kFormSet, 32, kNoTextSlot, &Feature::weight_set, 0},
    {"width", kFormText, 0, kTextWidth, nullptr, 0},
};

// Order in which first_criterion_text looks for a present criterion; the
// properties criterion comes after all of these.
constexpr Criterion kFirstCriterionOrder[] = {
    kCritAngle,        kCritCharacters,   kCritColor,          kCritAreaFill,
    kCritTagDisplay,   kCritCellname,     kCritNestedCellname, kCritLevel,
    kCritLevelName,    kCritLname,        kCritClsName,        kCritTagCharacter,
    kCritTagInteger,   kCritTagReal,      kCritTextNodeNumber, kCritSize,
    kCritWidth,        kCritClass,        kCritFile,           kCritFont,
    kCritHeaderType,   kCritStyle,        kCritType,           kCritWeight,
};

// Operator spellings. ORDER OPERATORS: bit n of the code is row n.
constexpr const char* kOperatorTexts[] = {".eq.", ".lt.", ".le.", ".gt.", ".ge.", ".ne.", ".in.", ".ni."};

// How one assignment index is stored. ORDER ASSIGNMENTS: one row per index.
struct AssignmentRow {
  const char* keyword;        // keyword, "" for an index without item
  AssignmentForm form;        // how the value is kept
  std::uint32_t switch_bit;   // bit of the switches word for a switch, else 0
  std::size_t capacity;       // characters of a text, else 0
};

constexpr AssignmentRow kAssignments[kAssignmentIndexCount] = {
    {"inherit", kAsgFormSwitch, 1u << 0, 0},            // 0
    {"aperture", kAsgFormInteger, 0, 0},                // 1
    {"area_fill", kAsgFormSwitch, 1u << 1, 0},          // 2
    {"boundary_color", kAsgFormText, 0, 32},            // 3
    {"boundary_display", kAsgFormSwitch, 1u << 2, 0},   // 4
    {"characters", kAsgFormText, 0, 256},               // 5
    {"class", kAsgFormInteger, 0, 0},                   // 6
    {"cls_name", kAsgFormText, 0, 30},                  // 7
    {"cls_scale", kAsgFormReal, 0, 0},                  // 8
    {"color", kAsgFormText, 0, 32},                     // 9
    {"endcap", kAsgFormText, 0, 30},                    // 10
    {"envr_variable", kAsgFormText, 0, 32},             // 11
    {"fill_color", kAsgFormText, 0, 32},                // 12
    {"flash", kAsgFormSwitch, 1u << 3, 0},              // 13
    {"font", kAsgFormInteger, 0, 0},                    // 14
    {"font_name", kAsgFormText, 0, 32},                 // 15
    {"hole", kAsgFormSwitch, 1u << 4, 0},               // 16
    {"midline_joint", kAsgFormText, 0, 30},             // 17
    {"level", kAsgFormInteger, 0, 0},                   // 18
    {"pattern", kAsgFormText, 0, 32},                   // 19
    {"nonsnappable", kAsgFormSwitch, 1u << 5, 0},       // 20
    {"nonplanar", kAsgFormSwitch, 1u << 6, 0},          // 21
    {"pattern_color", kAsgFormText, 0, 32},             // 22
    {"", kAsgFormNone, 0, 0},                           // 23
    {"", kAsgFormNone, 0, 0},                           // 24
    {"pen", kAsgFormInteger, 0, 0},                     // 25
    {"scale", kAsgFormReal, 0, 0},                      // 26
    {"screen_relative", kAsgFormSwitch, 1u << 7, 0},    // 27
    {"size", kAsgFormText, 0, 132},                     // 28
    {"style", kAsgFormText, 0, 32},                     // 29
    {"thickness", kAsgFormText, 0, 256},                // 30
    {"translucent", kAsgFormSwitch, 1u << 8, 0},        // 31
    {"translucent_fill", kAsgFormSwitch, 1u << 9, 0},   // 32
    {"", kAsgFormNone, 0, 0},                           // 33
    {"weight", kAsgFormInteger, 0, 0},                  // 34
};

bool valid_criterion(Criterion criterion) { return criterion >= 0 && criterion < kCriterionCount; }

bool valid_assignment(Assignment index) { return index >= 0 && index < kAssignmentIndexCount; }

const char* criterion_text_field(const Feature* feature, int text_slot) {
  return text_slot == kAngleTextSlot ? feature->angle : feature->criterion_texts[text_slot];
}

std::uint32_t stated_bit(Criterion criterion) { return 1u << (criterion + kCritStatedShift); }
std::uint32_t valued_bit(Criterion criterion) { return 1u << (criterion + kCritValuedShift); }

int criterion_presence(const Feature* feature, Criterion criterion) {
  return presence_code(feature->criterion_stated & stated_bit(criterion),
                       feature->criterion_valued & valued_bit(criterion));
}

void mark_criterion(Feature* feature, Criterion criterion, std::uint32_t op) {
  feature->criterion_operators[criterion] = op;
  feature->criterion_stated |= stated_bit(criterion);
  feature->criterion_valued |= valued_bit(criterion);
}

// A fixed text field of an assignment with its room in bytes.
struct TextField {
  char* text;        // first byte of the field
  std::size_t room;  // bytes, terminator included
};

template <std::size_t Room>
TextField field_of(char (&field)[Room]) {
  return {field, Room};
}

TextField assignment_text_field(Feature* feature, Assignment index) {
  switch (index) {
    case kAsgBoundaryColor: return field_of(feature->boundary_color);
    case kAsgCharacters: return field_of(feature->characters);
    case kAsgClsName: return field_of(feature->cls_name);
    case kAsgColor: return field_of(feature->color);
    case kAsgEndcap: return field_of(feature->endcap);
    case kAsgEnvrVariable: return field_of(feature->envr_variable);
    case kAsgFillColor: return field_of(feature->fill_color);
    case kAsgFontName: return field_of(feature->font_name);
    case kAsgMidlineJoint: return field_of(feature->midline_joint);
    case kAsgPattern: return field_of(feature->pattern);
    case kAsgPatternColor: return field_of(feature->pattern_color);
    case kAsgSize: return field_of(feature->size);
    case kAsgStyle: return field_of(feature->style);
    case kAsgThickness: return field_of(feature->thickness);
    default: return {nullptr, 0};
  }
}

std::int32_t* assignment_integer_field(Feature* feature, Assignment index) {
  switch (index) {
    case kAsgAperture: return &feature->aperture;
    case kAsgClass: return &feature->class_value;
    case kAsgFont: return &feature->font;
    case kAsgLevel: return &feature->level;
    case kAsgPen: return &feature->pen;
    case kAsgWeight: return &feature->weight;
    default: return nullptr;
  }
}

double* assignment_real_field(Feature* feature, Assignment index) {
  switch (index) {
    case kAsgClsScale: return &feature->cls_scale;
    case kAsgScale: return &feature->scale;
    default: return nullptr;
  }
}

std::uint64_t assignment_bit(Assignment index) { return std::uint64_t{1} << index; }

void mark_assignment(Feature* feature, Assignment index) {
  feature->assignment_stated |= assignment_bit(index);
  feature->assignment_valued |= assignment_bit(index);
}

int assignment_presence(const Feature* feature, Assignment index) {
  // The flags are 64 bits wide: test them before narrowing to the flag arguments.
  return presence_code((feature->assignment_stated & assignment_bit(index)) != 0,
                       (feature->assignment_valued & assignment_bit(index)) != 0);
}

// Prints the out-of-memory message for a request of size bytes.
int report_out_of_memory(std::size_t size) {
  print_message(kMsgOutOfMemory, "%d", static_cast<int>(size));
  return kFtOutOfMemory;
}

// Links feature at the end of a sibling list given by its first and last.
void append_sibling(Feature** first, Feature** last, Feature* feature) {
  feature->next_sibling = nullptr;
  feature->previous_sibling = *last;
  if (*last != nullptr) {
    (*last)->next_sibling = feature;
  } else {
    *first = feature;
  }
  *last = feature;
}

}  // namespace

int presence_code(std::uint32_t stated, std::uint32_t valued) {
  if (stated != 0) return valued != 0 ? kPresent : kStatedOnly;
  return valued != 0 ? kValuedOnly : kAbsent;
}

const char* operator_text(std::uint32_t code) {
  for (int bit = 0; bit < static_cast<int>(std::size(kOperatorTexts)); ++bit) {
    if (code == (1u << bit)) return kOperatorTexts[bit];
  }
  return "";
}

const char* criterion_keyword(Criterion criterion) {
  return valid_criterion(criterion) ? kCriteria[criterion].keyword : "";
}

CriterionForm criterion_form(Criterion criterion) {
  return valid_criterion(criterion) ? kCriteria[criterion].form : kFormText;
}

int criterion_width(Criterion criterion) { return valid_criterion(criterion) ? kCriteria[criterion].width : 0; }

const char* assignment_keyword(Assignment index) {
  return valid_assignment(index) ? kAssignments[index].keyword : "";
}

AssignmentForm assignment_form(Assignment index) {
  return valid_assignment(index) ? kAssignments[index].form : kAsgFormNone;
}

std::size_t assignment_capacity(Assignment index) {
  return valid_assignment(index) ? kAssignments[index].capacity : 0;
}

// ---------------------------------------------------------------------------
// Record life.

int create_feature_table(FeatureTable** table) {
  *table = new (std::nothrow) FeatureTable();
  if (*table == nullptr) return report_out_of_memory(sizeof(FeatureTable));
  (*table)->global_flags = kGlobalCreated;
  return kFtOk;
}

void free_feature_table(FeatureTable* table) { delete table; }

int create_feature(FeatureTable* table, Feature** feature) {
  *feature = nullptr;
  std::unique_ptr<Feature> record(new (std::nothrow) Feature());
  if (record == nullptr) return report_out_of_memory(sizeof(Feature));
  try {
    table->records.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(sizeof(Feature));
  }
  *feature = table->records.back().get();
  initialise_feature(*feature);
  return kFtOk;
}

void initialise_feature(Feature* feature) {
  *feature = Feature();
  feature->display_flags = kDisplayPlotted;
  feature->priority_stated = 1;
}

void append_top_level_feature(FeatureTable* table, Feature* feature) {
  feature->parent = nullptr;
  append_sibling(&table->first_feature, &table->last_feature, feature);
  ++table->feature_count;
}

void append_child_feature(FeatureTable* table, Feature* parent, Feature* feature) {
  feature->parent = parent;
  append_sibling(&parent->first_child, &parent->last_child, feature);
  ++table->feature_count;
}

void set_ignore(Feature* feature, bool ignore) {
  feature->display_flags |= kDisplayIgnoreStated;
  // Walk the subtree with an explicit stack: trees may be deep and wide.
  std::vector<Feature*> pending{feature};
  while (!pending.empty()) {
    Feature* at = pending.back();
    pending.pop_back();
    if (ignore) {
      at->display_flags &= ~kDisplayPlotted;
    } else {
      at->display_flags |= kDisplayPlotted;
    }
    for (Feature* child = at->first_child; child != nullptr; child = child->next_sibling) {
      pending.push_back(child);
    }
  }
}

void inherit_plotted(Feature* feature) {
  if (feature->display_flags & kDisplayIgnoreStated) return;
  for (const Feature* up = feature->parent; up != nullptr; up = up->parent) {
    if (up->display_flags & kDisplayIgnoreStated) {
      feature->display_flags =
          (feature->display_flags & ~kDisplayPlotted) | (up->display_flags & kDisplayPlotted);
      return;
    }
  }
  feature->display_flags |= kDisplayPlotted;
}

bool is_plotted(const Feature* feature) { return (feature->display_flags & kDisplayPlotted) != 0; }

// ---------------------------------------------------------------------------
// Table contents.

int append_substitution(FeatureTable* table, std::string_view find, std::string_view replace) {
  if (find.size() > kSubstitutionTextCapacity || replace.size() > kSubstitutionTextCapacity) return kFtBad;
  try {
    // Build the pair whole first so a failure never leaves it half stored.
    CharSubstitution substitution{std::string(find), std::string(replace)};
    table->substitutions.push_back(std::move(substitution));
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(sizeof(CharSubstitution) + find.size() + replace.size());
  }
  return kFtOk;
}

int append_value_map(FeatureTable* table, std::string_view name, std::string_view criterion_property,
                     std::string_view assignment_property, ValueMap** map) {
  try {
    ValueMap value_map;
    value_map.name = name;
    value_map.criterion_property = criterion_property;
    value_map.assignment_property = assignment_property;
    table->value_maps.push_back(std::move(value_map));
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(sizeof(ValueMap));
  }
  if (map != nullptr) *map = &table->value_maps.back();
  return kFtOk;
}

int append_value_map_entry(ValueMap* map, std::uint32_t op, std::string_view criterion_value,
                           std::string_view assignment_value) {
  try {
    map->entries.push_back(ValueMapEntry{op, std::string(criterion_value), std::string(assignment_value)});
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(sizeof(ValueMapEntry));
  }
  return kFtOk;
}

int get_weight_base(const FeatureTable* table, double* value) {
  const int code = presence_code(table->global_flags & kGlobalWeightBaseStated,
                                 table->global_flags & kGlobalWeightBaseValued);
  if (table->global_flags & kGlobalWeightBaseValued) *value = table->weight_base;
  return code;
}

int get_weight_delta(const FeatureTable* table, double* value) {
  const int code = presence_code(table->global_flags & kGlobalWeightDeltaStated,
                                 table->global_flags & kGlobalWeightDeltaValued);
  if (table->global_flags & kGlobalWeightDeltaValued) *value = table->weight_delta;
  return code;
}

int get_units(const FeatureTable* table, std::string* value) {
  const int code =
      presence_code(table->global_flags & kGlobalUnitsStated, table->global_flags & kGlobalUnitsValued);
  if (table->global_flags & kGlobalUnitsValued) *value = table->units;
  return code;
}

// ---------------------------------------------------------------------------
// Tags.

int set_tag_name(Feature* feature, std::string_view text) {
  if (store_text(feature->tag_name, text) != kFtOk) return kFtBad;
  feature->tag_flags |= kTagNameStated | kTagNameValued;
  return kFtOk;
}

int set_tag_set(Feature* feature, std::string_view text) {
  if (store_text(feature->tag_set, text) != kFtOk) return kFtBad;
  feature->tag_flags |= kTagSetStated | kTagSetValued;
  return kFtOk;
}

int get_tag_name(const Feature* feature, std::string* text) {
  const int code = presence_code(feature->tag_flags & kTagNameStated, feature->tag_flags & kTagNameValued);
  if (feature->tag_flags & kTagNameValued) *text = feature->tag_name;
  return code;
}

int get_tag_set(const Feature* feature, std::string* text) {
  const int code = presence_code(feature->tag_flags & kTagSetStated, feature->tag_flags & kTagSetValued);
  if (feature->tag_flags & kTagSetValued) *text = feature->tag_set;
  return code;
}

// ---------------------------------------------------------------------------
// Criteria.

int set_text_criterion(Feature* feature, Criterion criterion, std::uint32_t op, std::string_view text) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormText) return kFtBad;
  const int slot = kCriteria[criterion].text_slot;
  const int stored = slot == kAngleTextSlot ? store_text(feature->angle, text)
                                            : store_text(feature->criterion_texts[slot], text);
  if (stored != kFtOk) return kFtBad;
  mark_criterion(feature, criterion, op);
  return kFtOk;
}

int set_set_criterion(Feature* feature, Criterion criterion, std::uint32_t op, const IndexSet& set) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormSet) return kFtBad;
  copy_index_set(set, &(feature->*kCriteria[criterion].set), kCriteria[criterion].width);
  mark_criterion(feature, criterion, op);
  return kFtOk;
}

int set_boolean_criterion(Feature* feature, Criterion criterion, std::uint32_t op, bool value) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormBoolean) return kFtBad;
  const std::uint32_t bit = kCriteria[criterion].value_bit;
  feature->criterion_stated = value ? (feature->criterion_stated | bit) : (feature->criterion_stated & ~bit);
  mark_criterion(feature, criterion, op);
  return kFtOk;
}

void set_properties_criterion(Feature* feature, const IndexSet& values, const IndexSet& mask) {
  copy_index_set(values, &feature->properties_values, kPropertyWidth);
  copy_index_set(mask, &feature->properties_mask, kPropertyWidth);
  feature->properties_stated = 1;
  feature->properties_valued = 1;
}

void set_constant_true_criterion(Feature* feature) {
  feature->criterion_stated |= kCritConstantTrueStated | kCritConstantTrueValue;
  feature->criterion_valued |= kCritConstantTrueValued;
}

int get_text_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, std::string* text) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormText) return kAbsent;
  const int code = criterion_presence(feature, criterion);
  if (feature->criterion_valued & valued_bit(criterion)) {
    *op = feature->criterion_operators[criterion];
    *text = criterion_text_field(feature, kCriteria[criterion].text_slot);
  }
  return code;
}

int get_set_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, IndexSet* set) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormSet) return kAbsent;
  const int code = criterion_presence(feature, criterion);
  if (feature->criterion_valued & valued_bit(criterion)) {
    *op = feature->criterion_operators[criterion];
    copy_index_set(feature->*kCriteria[criterion].set, set, kCriteria[criterion].width);
  }
  return code;
}

int get_boolean_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, int* value) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormBoolean) return kAbsent;
  const int code = criterion_presence(feature, criterion);
  if (feature->criterion_valued & valued_bit(criterion)) {
    *op = feature->criterion_operators[criterion];
    *value = (feature->criterion_stated & kCriteria[criterion].value_bit) ? 1 : 0;
  }
  return code;
}

int get_angle_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritAngle, op, t); }
int get_characters_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritCharacters, op, t); }
int get_cellname_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritCellname, op, t); }
int get_nested_cellname_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritNestedCellname, op, t); }
int get_lname_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritLname, op, t); }
int get_cls_name_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritClsName, op, t); }
int get_tag_character_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritTagCharacter, op, t); }
int get_tag_integer_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritTagInteger, op, t); }
int get_tag_real_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritTagReal, op, t); }
int get_text_node_number_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritTextNodeNumber, op, t); }
int get_level_name_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritLevelName, op, t); }
int get_level_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritLevel, op, t); }
int get_size_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritSize, op, t); }
int get_width_criterion(const Feature* f, std::uint32_t* op, std::string* t) { return get_text_criterion(f, kCritWidth, op, t); }
int get_color_criterion(const Feature* f, std::uint32_t* op, IndexSet* s) { return get_set_criterion(f, kCritColor, op, s); }
int get_class_criterion(const Feature* f, std::uint32_t* op, IndexSet* s) { return get_set_criterion(f, kCritClass, op, s); }
int get_file_criterion(const Feature* f, std::uint32_t* op, IndexSet* s) { return get_set_criterion(f, kCritFile, op, s); }
int get_font_criterion(const Feature* f, std::uint32_t* op, IndexSet* s) { return get_set_criterion(f, kCritFont, op, s); }
int get_header_type_criterion(const Feature* f, std::uint32_t* op, IndexSet* s) { return get_set_criterion(f, kCritHeaderType, op, s); }
int get_style_criterion(const Feature* f, std::uint32_t* op, IndexSet* s) { return get_set_criterion(f, kCritStyle, op, s); }
int get_type_criterion(const Feature* f, std::uint32_t* op, IndexSet* s) { return get_set_criterion(f, kCritType, op, s); }
int get_weight_criterion(const Feature* f, std::uint32_t* op, IndexSet* s) { return get_set_criterion(f, kCritWeight, op, s); }
int get_area_fill_criterion(const Feature* f, std::uint32_t* op, int* v) { return get_boolean_criterion(f, kCritAreaFill, op, v); }
int get_tag_display_criterion(const Feature* f, std::uint32_t* op, int* v) { return get_boolean_criterion(f, kCritTagDisplay, op, v); }

int get_properties_criterion(const Feature* feature, IndexSet* values, IndexSet* mask) {
  const int code = presence_code(feature->properties_stated, feature->properties_valued);
  if (feature->properties_valued != 0) {
    copy_index_set(feature->properties_values, values, kPropertyWidth);
    copy_index_set(feature->properties_mask, mask, kPropertyWidth);
  }
  return code;
}

int first_criterion_text(const Feature* feature, std::string* keyword, std::uint32_t* op, std::string* value) {
  for (const Criterion criterion : kFirstCriterionOrder) {
    if (criterion_presence(feature, criterion) != kPresent) continue;
    const CriterionRow& row = kCriteria[criterion];
    *keyword = row.keyword;
    *op = feature->criterion_operators[criterion];
    switch (row.form) {
      case kFormText:
        *value = criterion_text_field(feature, row.text_slot);
        break;
      case kFormSet:
        *value = format_index_list(feature->*row.set, row.width);
        break;
      case kFormBoolean:
        *value = (feature->criterion_stated & row.value_bit) ? ".true." : ".false.";
        break;
    }
    return kFtOk;
  }
  if (presence_code(feature->properties_stated, feature->properties_valued) == kPresent) {
    for (int bit = 0; bit < kPropertyCount; ++bit) {
      if (!index_set_has(feature->properties_mask, bit)) continue;
      // Properties keep no operator: report the test the properties line makes.
      *keyword = "properties";
      *op = index_set_has(feature->properties_values, bit) ? kOpEq : kOpNe;
      *value = kPropertyNames[bit];
      return kFtOk;
    }
  }
  return kFtBad;
}

// ---------------------------------------------------------------------------
// Assignments.

int set_switch_assignment(Feature* feature, Assignment index, bool value) {
  if (assignment_form(index) != kAsgFormSwitch) return kFtBad;
  const std::uint32_t bit = kAssignments[index].switch_bit;
  feature->assignment_switches = value ? (feature->assignment_switches | bit) : (feature->assignment_switches & ~bit);
  mark_assignment(feature, index);
  return kFtOk;
}

int set_integer_assignment(Feature* feature, Assignment index, std::int32_t value) {
  std::int32_t* field = assignment_integer_field(feature, index);
  if (field == nullptr) return kFtBad;
  *field = value;
  mark_assignment(feature, index);
  return kFtOk;
}

int set_real_assignment(Feature* feature, Assignment index, double value) {
  double* field = assignment_real_field(feature, index);
  if (field == nullptr) return kFtBad;
  *field = value;
  mark_assignment(feature, index);
  return kFtOk;
}

int set_text_assignment(Feature* feature, Assignment index, std::string_view text) {
  const TextField field = assignment_text_field(feature, index);
  if (field.text == nullptr || text.size() > kAssignments[index].capacity || text.size() + 1 > field.room) {
    return kFtBad;
  }
  std::memcpy(field.text, text.data(), text.size());
  field.text[text.size()] = '\0';
  mark_assignment(feature, index);
  return kFtOk;
}

int read_switch_assignment(const Feature* feature, Assignment index, int* value) {
  if (assignment_form(index) != kAsgFormSwitch) return kAbsent;
  const int code = assignment_presence(feature, index);
  if (feature->assignment_valued & assignment_bit(index)) {
    *value = (feature->assignment_switches & kAssignments[index].switch_bit) ? 1 : 0;
  }
  return code;
}

int read_integer_assignment(const Feature* feature, Assignment index, std::int32_t* value) {
  const std::int32_t* field = assignment_integer_field(const_cast<Feature*>(feature), index);
  if (field == nullptr) return kAbsent;
  const int code = assignment_presence(feature, index);
  if (feature->assignment_valued & assignment_bit(index)) *value = *field;
  return code;
}

int read_real_assignment(const Feature* feature, Assignment index, double* value) {
  const double* field = assignment_real_field(const_cast<Feature*>(feature), index);
  if (field == nullptr) return kAbsent;
  const int code = assignment_presence(feature, index);
  if (feature->assignment_valued & assignment_bit(index)) *value = *field;
  return code;
}

int read_text_assignment(const Feature* feature, Assignment index, std::string* text) {
  const TextField field = assignment_text_field(const_cast<Feature*>(feature), index);
  if (field.text == nullptr) return kAbsent;
  const int code = assignment_presence(feature, index);
  if (feature->assignment_valued & assignment_bit(index)) *text = field.text;
  return code;
}

int store_envr_setting(Feature* feature, std::string_view variable, std::string_view value) {
  try {
    bool replaced = false;
    for (EnvrSetting& setting : feature->envr_settings) {
      if (setting.variable == variable) {
        setting.value = value;
        replaced = true;
        break;
      }
    }
    if (!replaced) feature->envr_settings.push_back(EnvrSetting{std::string(variable), std::string(value)});
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(sizeof(EnvrSetting) + variable.size() + value.size());
  }
  ++feature->envr_setting_count;
  return kFtOk;
}
