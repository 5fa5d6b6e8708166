#include "featuretable/feature_model.h"

#include <new>

#include "featuretable/feature_messages.h"
#include "featuretable/line_reader.h"
#include "messages/messages.h"

namespace {

// How one criterion is stored. ORDER CRITERIA: one row per Criterion slot.
struct CriterionRow {
  const char* keyword;       // keyword as written in feature tables
  CriterionForm form;        // how the value is kept
  int width;                 // set width, 0 unless a set
  FeatureField field;        // the text or set field, kFieldEnd for a boolean
  std::uint32_t value_bit;   // stated-word bit holding a boolean's value, else 0
};

constexpr FeatureField criterion_text(CriterionTextSlot slot) {
  return static_cast<FeatureField>(static_cast<int>(kFieldCriterionTexts) + static_cast<int>(slot));
}

constexpr CriterionRow kCriteria[kCriterionCount] = {
    {"angle", kFormText, 0, kFieldAngle, 0},
    {"area_fill", kFormBoolean, 0, kFieldEnd, kCritAreaFillValue},
    {"cellname", kFormText, 0, criterion_text(kTextCellname), 0},
    {"characters", kFormText, 0, criterion_text(kTextCharacters), 0},
    {"class", kFormSet, 8, kFieldClassSet, 0},
    {"cls_name", kFormText, 0, criterion_text(kTextClsName), 0},
    {"color", kFormSet, 256, kFieldColorSet, 0},
    {"file", kFormSet, 256, kFieldFileSet, 0},
    {"font", kFormSet, 256, kFieldFontSet, 0},
    {"header_type", kFormSet, 37, kFieldHeaderTypeSet, 0},
    {"level", kFormText, 0, criterion_text(kTextLevel), 0},
    {"level_name", kFormText, 0, criterion_text(kTextLevelName), 0},
    {"lname", kFormText, 0, criterion_text(kTextLname), 0},
    {"nested_cellname", kFormText, 0, criterion_text(kTextNestedCellname), 0},
    {"size", kFormText, 0, criterion_text(kTextSize), 0},
    {"style", kFormSet, 8, kFieldStyleSet, 0},
    {"tag_character", kFormText, 0, criterion_text(kTextTagCharacter), 0},
    {"tag_display", kFormBoolean, 0, kFieldEnd, kCritTagDisplayValue},
    {"tag_integer", kFormText, 0, criterion_text(kTextTagInteger), 0},
    {"tag_real", kFormText, 0, criterion_text(kTextTagReal), 0},
    {"text_node_number", kFormText, 0, criterion_text(kTextTextNodeNumber), 0},
    {"type", kFormSet, 128, kFieldTypeSet, 0},
    {"weight", kFormSet, 32, kFieldWeightSet, 0},
    {"width", kFormText, 0, criterion_text(kTextWidth), 0},
};

constexpr int kBitsPerByte = 8;

// Bytes that hold a set of width bits.
constexpr std::size_t set_bytes(int width) {
  return static_cast<std::size_t>((width + kBitsPerByte - 1) / kBitsPerByte);
}

// What one item block field holds. ORDER FIELDS: one row per FeatureField.
struct FieldRow {
  std::size_t capacity;  // characters of a text, else 0
  int width;             // bits of a set, else 0
  std::size_t size;      // bytes of a set or a number, 0 for a text
};

constexpr FieldRow kFields[kFieldCount] = {
    {0, 0, 0},  // end of block
    {kFeatureNameCapacity, 0, 0},  // name
    {kTagTextCapacity, 0, 0},  // tag_name
    {kTagTextCapacity, 0, 0},  // tag_set
    {kCriterionTextCapacity, 0, 0},  // angle
    {kCriterionTextCapacity, 0, 0},  // level
    {kCriterionTextCapacity, 0, 0},  // cellname
    {kCriterionTextCapacity, 0, 0},  // nested_cellname
    {kCriterionTextCapacity, 0, 0},  // characters
    {kCriterionTextCapacity, 0, 0},  // level_name
    {kCriterionTextCapacity, 0, 0},  // lname
    {kCriterionTextCapacity, 0, 0},  // size
    {kCriterionTextCapacity, 0, 0},  // width
    {kCriterionTextCapacity, 0, 0},  // cls_name
    {kCriterionTextCapacity, 0, 0},  // tag_character
    {kCriterionTextCapacity, 0, 0},  // tag_integer
    {kCriterionTextCapacity, 0, 0},  // tag_real
    {kCriterionTextCapacity, 0, 0},  // text_node_number
    {32, 0, 0},  // boundary_color assignment
    {256, 0, 0},  // characters assignment
    {30, 0, 0},  // cls_name assignment
    {32, 0, 0},  // color assignment
    {30, 0, 0},  // endcap assignment
    {32, 0, 0},  // envr_variable assignment
    {32, 0, 0},  // fill_color assignment
    {32, 0, 0},  // font_name assignment
    {30, 0, 0},  // midline_joint assignment
    {32, 0, 0},  // pattern assignment
    {32, 0, 0},  // pattern_color assignment
    {132, 0, 0},  // size assignment
    {32, 0, 0},  // style assignment
    {256, 0, 0},  // thickness assignment
    {0, 8, set_bytes(8)},  // class set
    {0, 8, set_bytes(8)},  // style set
    {0, 256, set_bytes(256)},  // color set
    {0, 256, set_bytes(256)},  // file set
    {0, 256, set_bytes(256)},  // font set
    {0, 37, set_bytes(37)},  // header_type set
    {0, 128, set_bytes(128)},  // type set
    {0, 32, set_bytes(32)},  // weight set
    {0, kPropertyWidth, set_bytes(kPropertyWidth)},  // properties mask
    {0, kPropertyWidth, set_bytes(kPropertyWidth)},  // properties values
    {0, 0, sizeof(std::int32_t)},  // aperture
    {0, 0, sizeof(std::int32_t)},  // class
    {0, 0, sizeof(std::int32_t)},  // font
    {0, 0, sizeof(std::int32_t)},  // level
    {0, 0, sizeof(std::int32_t)},  // pen
    {0, 0, sizeof(std::int32_t)},  // weight
    {0, 0, sizeof(double)},  // cls_scale
    {0, 0, sizeof(double)},  // scale
    {0, 0, sizeof(std::uint8_t)},  // operator of angle
    {0, 0, sizeof(std::uint8_t)},  // operator of area_fill
    {0, 0, sizeof(std::uint8_t)},  // operator of cellname
    {0, 0, sizeof(std::uint8_t)},  // operator of characters
    {0, 0, sizeof(std::uint8_t)},  // operator of class
    {0, 0, sizeof(std::uint8_t)},  // operator of cls_name
    {0, 0, sizeof(std::uint8_t)},  // operator of color
    {0, 0, sizeof(std::uint8_t)},  // operator of file
    {0, 0, sizeof(std::uint8_t)},  // operator of font
    {0, 0, sizeof(std::uint8_t)},  // operator of header_type
    {0, 0, sizeof(std::uint8_t)},  // operator of level
    {0, 0, sizeof(std::uint8_t)},  // operator of level_name
    {0, 0, sizeof(std::uint8_t)},  // operator of lname
    {0, 0, sizeof(std::uint8_t)},  // operator of nested_cellname
    {0, 0, sizeof(std::uint8_t)},  // operator of size
    {0, 0, sizeof(std::uint8_t)},  // operator of style
    {0, 0, sizeof(std::uint8_t)},  // operator of tag_character
    {0, 0, sizeof(std::uint8_t)},  // operator of tag_display
    {0, 0, sizeof(std::uint8_t)},  // operator of tag_integer
    {0, 0, sizeof(std::uint8_t)},  // operator of tag_real
    {0, 0, sizeof(std::uint8_t)},  // operator of text_node_number
    {0, 0, sizeof(std::uint8_t)},  // operator of type
    {0, 0, sizeof(std::uint8_t)},  // operator of weight
    {0, 0, sizeof(std::uint8_t)},  // operator of width
};
// A missing row would read as an empty text field: check the rows that end
// each kind of field sit where the enum puts them.
static_assert(kFields[kFieldThickness].capacity == 256, "ORDER FIELDS: texts");
static_assert(kFields[kFieldPropertiesValues].width == kPropertyWidth, "ORDER FIELDS: sets");
static_assert(kFields[kFieldScale].size == sizeof(double), "ORDER FIELDS: numbers");
static_assert(kFields[kFieldCount - 1].size == sizeof(std::uint8_t), "ORDER FIELDS: operators");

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
  FeatureField field;         // the field of a text or number, else kFieldEnd
};

constexpr AssignmentRow kAssignments[kAssignmentIndexCount] = {
    {"inherit", kAsgFormSwitch, 1u << 0, kFieldEnd},              // 0
    {"aperture", kAsgFormInteger, 0, kFieldAperture},                  // 1
    {"area_fill", kAsgFormSwitch, 1u << 1, kFieldEnd},            // 2
    {"boundary_color", kAsgFormText, 0, kFieldBoundaryColor},     // 3
    {"boundary_display", kAsgFormSwitch, 1u << 2, kFieldEnd},     // 4
    {"characters", kAsgFormText, 0, kFieldCharacters},            // 5
    {"class", kAsgFormInteger, 0, kFieldClassValue},                     // 6
    {"cls_name", kAsgFormText, 0, kFieldClsName},                 // 7
    {"cls_scale", kAsgFormReal, 0, kFieldClsScale},                    // 8
    {"color", kAsgFormText, 0, kFieldColor},                      // 9
    {"endcap", kAsgFormText, 0, kFieldEndcap},                    // 10
    {"envr_variable", kAsgFormText, 0, kFieldEnvrVariable},       // 11
    {"fill_color", kAsgFormText, 0, kFieldFillColor},             // 12
    {"flash", kAsgFormSwitch, 1u << 3, kFieldEnd},                // 13
    {"font", kAsgFormInteger, 0, kFieldFont},                      // 14
    {"font_name", kAsgFormText, 0, kFieldFontName},               // 15
    {"hole", kAsgFormSwitch, 1u << 4, kFieldEnd},                 // 16
    {"midline_joint", kAsgFormText, 0, kFieldMidlineJoint},       // 17
    {"level", kAsgFormInteger, 0, kFieldLevel},                     // 18
    {"pattern", kAsgFormText, 0, kFieldPattern},                  // 19
    {"nonsnappable", kAsgFormSwitch, 1u << 5, kFieldEnd},         // 20
    {"nonplanar", kAsgFormSwitch, 1u << 6, kFieldEnd},            // 21
    {"pattern_color", kAsgFormText, 0, kFieldPatternColor},       // 22
    {"", kAsgFormNone, 0, kFieldEnd},                             // 23
    {"", kAsgFormNone, 0, kFieldEnd},                             // 24
    {"pen", kAsgFormInteger, 0, kFieldPen},                       // 25
    {"scale", kAsgFormReal, 0, kFieldScale},                        // 26
    {"screen_relative", kAsgFormSwitch, 1u << 7, kFieldEnd},      // 27
    {"size", kAsgFormText, 0, kFieldSize},                        // 28
    {"style", kAsgFormText, 0, kFieldStyle},                      // 29
    {"thickness", kAsgFormText, 0, kFieldThickness},              // 30
    {"translucent", kAsgFormSwitch, 1u << 8, kFieldEnd},          // 31
    {"translucent_fill", kAsgFormSwitch, 1u << 9, kFieldEnd},     // 32
    {"", kAsgFormNone, 0, kFieldEnd},                             // 33
    {"weight", kAsgFormInteger, 0, kFieldWeight},                    // 34
};

// Records made per block: a block is one allocation, and a table of one
// feature wastes no more than one block.
constexpr std::size_t kRecordsPerBlock = 256;

bool valid_criterion(Criterion criterion) { return criterion >= 0 && criterion < kCriterionCount; }

bool valid_assignment(Assignment index) { return index >= 0 && index < kAssignmentIndexCount; }

std::uint32_t stated_bit(Criterion criterion) { return 1u << (criterion + kCritStatedShift); }
std::uint32_t valued_bit(Criterion criterion) { return 1u << (criterion + kCritValuedShift); }

// Combines a stated and a valued flag (each zero or nonzero) into a presence
// code: 0 present, 1 stated only, 2 valued only, 3 absent.
int presence_code(std::uint32_t stated, std::uint32_t valued) {
  if (stated != 0) return valued != 0 ? kPresent : kStatedOnly;
  return valued != 0 ? kValuedOnly : kAbsent;
}

int criterion_presence(const Feature* feature, Criterion criterion) {
  return presence_code(feature->criterion_stated & stated_bit(criterion),
                       feature->criterion_valued & valued_bit(criterion));
}

std::uint64_t assignment_bit(Assignment index) { return std::uint64_t{1} << index; }

void mark_assignment(Feature* feature, Assignment index) {
  feature->assignment_stated |= assignment_bit(index);
  feature->assignment_valued |= assignment_bit(index);
  note_place(feature, kPlaceAssignments + static_cast<std::uint32_t>(index));
}

int assignment_presence(const Feature* feature, Assignment index) {
  // The flags are 64 bits wide: test them before narrowing to the flag arguments.
  return presence_code((feature->assignment_stated & assignment_bit(index)) != 0,
                       (feature->assignment_valued & assignment_bit(index)) != 0);
}

// Prints the out-of-memory message for a request of size bytes.
int report_out_of_memory(std::size_t size) {
  report_feature_message(kMsgOutOfMemory, "%d", static_cast<int>(size));
  return kFtOutOfMemory;
}

// ---------------------------------------------------------------------------
// The item block: each item is a field byte and its value, a text with its
// terminator or a set of its width's bytes; a kFieldEnd byte ends the block.
// A field is in the block at most once, and only while it holds something.

bool valid_field(FeatureField field) { return field > kFieldEnd && field < kFieldCount; }

bool is_text_field(FeatureField field) { return valid_field(field) && kFields[field].size == 0; }

// The capacity in characters of a text field, 0 for any other field.
std::size_t field_capacity(FeatureField field) { return valid_field(field) ? kFields[field].capacity : 0; }

// Bytes of the value of an item whose field byte is at item.
std::size_t value_size(const std::uint8_t* item) {
  const FeatureField field = static_cast<FeatureField>(item[0]);
  if (kFields[field].size != 0) return kFields[field].size;
  return std::strlen(reinterpret_cast<const char*>(item + 1)) + 1;
}

// The value of field in the block, or null when the block lacks it.
const std::uint8_t* find_item(const Feature* feature, FeatureField field) {
  const std::uint8_t* item = feature->items.get();
  if (item == nullptr) return nullptr;
  while (*item != kFieldEnd) {
    if (*item == field) return item + 1;
    item += 1 + value_size(item);
  }
  return nullptr;
}

// Rebuilds the block with field holding the size bytes at value (a text
// gets its terminator added), or without field when size is 0. Returns 0, or
// 12 (message) with the block unchanged.
int put_item(Feature* feature, FeatureField field, const void* value, std::size_t size) {
  const std::size_t terminator = is_text_field(field) ? 1 : 0;
  const std::uint8_t* old = feature->items.get();
  std::size_t kept = 0;  // bytes of the other fields' items
  if (old != nullptr) {
    for (const std::uint8_t* item = old; *item != kFieldEnd;) {
      const std::size_t length = 1 + value_size(item);
      if (*item != field) kept += length;
      item += length;
    }
  }
  const std::size_t total = kept + (size != 0 ? 1 + size + terminator : 0);
  if (total == 0) {
    feature->items.reset();
    return kFtOk;
  }
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[total + 1]);
  if (block == nullptr) return report_out_of_memory(total + 1);
  std::uint8_t* out = block.get();
  if (old != nullptr) {
    for (const std::uint8_t* item = old; *item != kFieldEnd;) {
      const std::size_t length = 1 + value_size(item);
      if (*item != field) {
        std::memcpy(out, item, length);
        out += length;
      }
      item += length;
    }
  }
  if (size != 0) {
    *out++ = field;
    std::memcpy(out, value, size);
    out += size;
    if (terminator != 0) *out++ = '\0';
  }
  *out = kFieldEnd;
  feature->items = std::move(block);
  return kFtOk;
}

// Stores the first length characters of text, up to an embedded NUL as a C
// reader of the text would see it. Returns 0 or 12 (message).
int put_text(Feature* feature, FeatureField field, const char* text, std::size_t length) {
  return put_item(feature, field, text, length == 0 ? 0 : strnlen(text, length));
}

// Stores the bytes of a set or number field; all zero bytes take no room.
// Returns 0 or 12 (message).
int store_fixed(Feature* feature, FeatureField field, const void* value) {
  const std::size_t size = kFields[field].size;
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  for (std::size_t at = 0; at < size; ++at) {
    if (bytes[at] != 0) return put_item(feature, field, value, size);
  }
  return put_item(feature, field, nullptr, 0);
}

// Copies the bytes of a set or number field to value, zero bytes when the
// block lacks the field.
void load_fixed(const Feature* feature, FeatureField field, void* value) {
  const std::uint8_t* stored = find_item(feature, field);
  if (stored != nullptr) {
    std::memcpy(value, stored, kFields[field].size);
  } else {
    std::memset(value, 0, kFields[field].size);
  }
}

// Copies the first width bits of a set field into *set; its other bits are
// left as they are.
void load_set(const Feature* feature, FeatureField field, IndexSet* set) {
  IndexSet stored{};
  load_fixed(feature, field, stored.bytes);
  copy_index_set(stored, set, kFields[field].width);
}

// Stores the first width bits of set in a set field. Returns 0 or 12.
int store_set(Feature* feature, FeatureField field, const IndexSet& set) {
  IndexSet kept{};
  copy_index_set(set, &kept, kFields[field].width);
  return store_fixed(feature, field, kept.bytes);
}

FeatureField operator_field(Criterion criterion) {
  return static_cast<FeatureField>(static_cast<int>(kFieldOperators) + static_cast<int>(criterion));
}

// Stores the criterion's operator and marks it stated and valued. Operator
// codes are single bits of one byte (kOpEq..kOpNi). Returns 0 or 12.
int mark_criterion(Feature* feature, Criterion criterion, std::uint32_t op) {
  const std::uint8_t code = static_cast<std::uint8_t>(op);
  const int stored = store_fixed(feature, operator_field(criterion), &code);
  if (stored != kFtOk) return stored;
  feature->criterion_stated |= stated_bit(criterion);
  feature->criterion_valued |= valued_bit(criterion);
  note_place(feature, kPlaceCriteria + static_cast<std::uint32_t>(criterion));
  return kFtOk;
}

// The operator code stored for the criterion, 0 when none.
std::uint32_t criterion_operator(const Feature* feature, Criterion criterion) {
  std::uint8_t code = 0;
  load_fixed(feature, operator_field(criterion), &code);
  return code;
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
  return valid_assignment(index) ? field_capacity(kAssignments[index].field) : 0;
}

// ---------------------------------------------------------------------------
// Places.

namespace {

// The places of the load in progress, when it keeps them.
TablePlaces* g_recorded_places = nullptr;

}  // namespace

void record_places(TablePlaces* places) { g_recorded_places = places; }

SourcePlace current_place() {
  SourcePlace place;
  std::size_t length = 0;
  current_line_text(&place.text, &length);
  place.line = static_cast<std::int32_t>(current_line_number());
  place.length = static_cast<std::uint32_t>(length);
  return place;
}

void note_place(const Feature* feature, std::uint32_t item) {
  if (g_recorded_places == nullptr) return;
  g_recorded_places->features[FeaturePlaceKey{feature, item}] = current_place();
}

const SourcePlace* find_place(const TablePlaces* places, const Feature* feature, std::uint32_t item) {
  if (places == nullptr) return nullptr;
  auto found = places->features.find(FeaturePlaceKey{feature, item});
  return found == places->features.end() ? nullptr : &found->second;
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
  if (table->record_blocks.empty() || table->records_in_last_block == kRecordsPerBlock) {
    std::unique_ptr<Feature[]> block(new (std::nothrow) Feature[kRecordsPerBlock]());
    if (block == nullptr) return report_out_of_memory(sizeof(Feature));
    try {
      table->record_blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
      return report_out_of_memory(sizeof(Feature));
    }
    table->records_in_last_block = 0;
  }
  *feature = &table->record_blocks.back()[table->records_in_last_block++];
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
  note_place(feature, kPlaceIgnore);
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
// Texts.

int store_text(Feature* feature, FeatureField field, std::string_view text) {
  if (!is_text_field(field) || text.size() > kFields[field].capacity) return kFtBad;
  return put_text(feature, field, text.data(), text.size());
}

const char* feature_text(const Feature* feature, FeatureField field) {
  const std::uint8_t* value = is_text_field(field) ? find_item(feature, field) : nullptr;
  return value != nullptr ? reinterpret_cast<const char*>(value) : "";
}

const char* feature_name(const Feature* feature) { return feature_text(feature, kFieldName); }

// ---------------------------------------------------------------------------
// Tags.

int set_tag_name(Feature* feature, std::string_view text) {
  const int stored = store_text(feature, kFieldTagName, text);
  if (stored != kFtOk) return stored;
  feature->tag_flags |= kTagNameStated | kTagNameValued;
  note_place(feature, kPlaceTagName);
  return kFtOk;
}

int set_tag_set(Feature* feature, std::string_view text) {
  const int stored = store_text(feature, kFieldTagSet, text);
  if (stored != kFtOk) return stored;
  feature->tag_flags |= kTagSetStated | kTagSetValued;
  note_place(feature, kPlaceTagSet);
  return kFtOk;
}

int get_tag_name(const Feature* feature, std::string* text) {
  const int code = presence_code(feature->tag_flags & kTagNameStated, feature->tag_flags & kTagNameValued);
  if (feature->tag_flags & kTagNameValued) *text = feature_text(feature, kFieldTagName);
  return code;
}

int get_tag_set(const Feature* feature, std::string* text) {
  const int code = presence_code(feature->tag_flags & kTagSetStated, feature->tag_flags & kTagSetValued);
  if (feature->tag_flags & kTagSetValued) *text = feature_text(feature, kFieldTagSet);
  return code;
}

// ---------------------------------------------------------------------------
// Criteria.

int set_text_criterion(Feature* feature, Criterion criterion, std::uint32_t op, std::string_view text) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormText) return kFtBad;
  const int stored = store_text(feature, kCriteria[criterion].field, text);
  if (stored != kFtOk) return stored;
  return mark_criterion(feature, criterion, op);
}

int set_set_criterion(Feature* feature, Criterion criterion, std::uint32_t op, const IndexSet& set) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormSet) return kFtBad;
  const int stored = store_set(feature, kCriteria[criterion].field, set);
  if (stored != kFtOk) return stored;
  return mark_criterion(feature, criterion, op);
}

int set_boolean_criterion(Feature* feature, Criterion criterion, std::uint32_t op, bool value) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormBoolean) return kFtBad;
  const std::uint32_t bit = kCriteria[criterion].value_bit;
  feature->criterion_stated = value ? (feature->criterion_stated | bit) : (feature->criterion_stated & ~bit);
  return mark_criterion(feature, criterion, op);
}

int set_properties_criterion(Feature* feature, const IndexSet& values, const IndexSet& mask) {
  // Keep the old pair whole when either half cannot be stored.
  IndexSet old_values{};
  load_set(feature, kFieldPropertiesValues, &old_values);
  if (store_set(feature, kFieldPropertiesValues, values) != kFtOk) return kFtOutOfMemory;
  if (store_set(feature, kFieldPropertiesMask, mask) != kFtOk) {
    store_set(feature, kFieldPropertiesValues, old_values);
    return kFtOutOfMemory;
  }
  feature->properties_stated = 1;
  feature->properties_valued = 1;
  note_place(feature, kPlaceProperties);
  return kFtOk;
}

void set_constant_true_criterion(Feature* feature) {
  feature->criterion_stated |= kCritConstantTrueStated | kCritConstantTrueValue;
  feature->criterion_valued |= kCritConstantTrueValued;
}

int get_text_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, std::string* text) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormText) return kAbsent;
  const int code = criterion_presence(feature, criterion);
  if (feature->criterion_valued & valued_bit(criterion)) {
    *op = criterion_operator(feature, criterion);
    *text = feature_text(feature, kCriteria[criterion].field);
  }
  return code;
}

int get_set_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, IndexSet* set) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormSet) return kAbsent;
  const int code = criterion_presence(feature, criterion);
  if (feature->criterion_valued & valued_bit(criterion)) {
    *op = criterion_operator(feature, criterion);
    load_set(feature, kCriteria[criterion].field, set);
  }
  return code;
}

int get_boolean_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, int* value) {
  if (!valid_criterion(criterion) || kCriteria[criterion].form != kFormBoolean) return kAbsent;
  const int code = criterion_presence(feature, criterion);
  if (feature->criterion_valued & valued_bit(criterion)) {
    *op = criterion_operator(feature, criterion);
    *value = (feature->criterion_stated & kCriteria[criterion].value_bit) ? 1 : 0;
  }
  return code;
}

int get_properties_criterion(const Feature* feature, IndexSet* values, IndexSet* mask) {
  const int code = presence_code(feature->properties_stated, feature->properties_valued);
  if (feature->properties_valued != 0) {
    load_set(feature, kFieldPropertiesValues, values);
    load_set(feature, kFieldPropertiesMask, mask);
  }
  return code;
}

int first_criterion_text(const Feature* feature, std::string* keyword, std::uint32_t* op, std::string* value) {
  for (const Criterion criterion : kFirstCriterionOrder) {
    if (criterion_presence(feature, criterion) != kPresent) continue;
    const CriterionRow& row = kCriteria[criterion];
    *keyword = row.keyword;
    *op = criterion_operator(feature, criterion);
    switch (row.form) {
      case kFormText:
        *value = feature_text(feature, row.field);
        break;
      case kFormSet: {
        IndexSet set{};
        load_set(feature, row.field, &set);
        *value = format_index_list(set, row.width);
        break;
      }
      case kFormBoolean:
        *value = (feature->criterion_stated & row.value_bit) ? ".true." : ".false.";
        break;
    }
    return kFtOk;
  }
  if (presence_code(feature->properties_stated, feature->properties_valued) == kPresent) {
    IndexSet values{};
    IndexSet mask{};
    load_set(feature, kFieldPropertiesValues, &values);
    load_set(feature, kFieldPropertiesMask, &mask);
    for (int bit = 0; bit < kPropertyCount; ++bit) {
      if (!index_set_has(mask, bit)) continue;
      // Properties keep no operator: report the test the properties line makes.
      *keyword = "properties";
      *op = index_set_has(values, bit) ? kOpEq : kOpNe;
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
  if (assignment_form(index) != kAsgFormInteger) return kFtBad;
  const int stored = store_fixed(feature, kAssignments[index].field, &value);
  if (stored != kFtOk) return stored;
  mark_assignment(feature, index);
  return kFtOk;
}

int set_real_assignment(Feature* feature, Assignment index, double value) {
  if (assignment_form(index) != kAsgFormReal) return kFtBad;
  const int stored = store_fixed(feature, kAssignments[index].field, &value);
  if (stored != kFtOk) return stored;
  mark_assignment(feature, index);
  return kFtOk;
}

int set_text_assignment(Feature* feature, Assignment index, std::string_view text) {
  if (assignment_form(index) != kAsgFormText) return kFtBad;
  const int stored = store_text(feature, kAssignments[index].field, text);
  if (stored != kFtOk) return stored;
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
  if (assignment_form(index) != kAsgFormInteger) return kAbsent;
  const int code = assignment_presence(feature, index);
  if (feature->assignment_valued & assignment_bit(index)) load_fixed(feature, kAssignments[index].field, value);
  return code;
}

int read_real_assignment(const Feature* feature, Assignment index, double* value) {
  if (assignment_form(index) != kAsgFormReal) return kAbsent;
  const int code = assignment_presence(feature, index);
  if (feature->assignment_valued & assignment_bit(index)) load_fixed(feature, kAssignments[index].field, value);
  return code;
}

int read_text_assignment(const Feature* feature, Assignment index, std::string* text) {
  if (assignment_form(index) != kAsgFormText) return kAbsent;
  const int code = assignment_presence(feature, index);
  if (feature->assignment_valued & assignment_bit(index)) *text = feature_text(feature, kAssignments[index].field);
  return code;
}

int store_envr_setting(Feature* feature, std::string_view variable, std::string_view value,
                       const SourcePlace* variable_place) {
  try {
    if (feature->envr_settings == nullptr) feature->envr_settings = std::make_unique<std::vector<EnvrSetting>>();
    bool replaced = false;
    std::uint32_t position = 0;
    for (EnvrSetting& setting : *feature->envr_settings) {
      if (setting.variable == variable) {
        setting.value = value;
        replaced = true;
        break;
      }
      ++position;
    }
    if (!replaced) feature->envr_settings->push_back(EnvrSetting{std::string(variable), std::string(value)});
    note_place(feature, kPlaceEnvironment + 2 * position + 1);
    if (g_recorded_places != nullptr && variable_place != nullptr)
      g_recorded_places->features[FeaturePlaceKey{feature, kPlaceEnvironment + 2 * position}] = *variable_place;
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(sizeof(EnvrSetting) + variable.size() + value.size());
  }
  ++feature->envr_setting_count;
  return kFtOk;
}
