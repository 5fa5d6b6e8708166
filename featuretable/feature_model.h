#ifndef TABVET_FEATURETABLE_FEATURE_MODEL_H_
#define TABVET_FEATURETABLE_FEATURE_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "featuretable/index_set.h"

// The loaded feature table: global settings, character substitutions, value
// maps and the tree of features with their criteria and assignments. The
// reader fills it, the translator walks it. Records live until the table is
// freed; features are addressed by pointer because a record never moves once
// made (records come in blocks that are never reallocated).

// ---------------------------------------------------------------------------
// Result codes shared by the model's services.
constexpr int kFtOk = 0;             // stored / found
constexpr int kFtBad = 2;            // absent, malformed, or too long for its field
constexpr int kFtOutOfMemory = 12;   // allocation failed (message printed)

// ---------------------------------------------------------------------------
// Presence code of an optional item, from its stated and valued flags.
constexpr int kPresent = 0;      // stated and valued
constexpr int kStatedOnly = 1;   // stated without a value
constexpr int kValuedOnly = 2;   // valued without being stated
constexpr int kAbsent = 3;       // neither

// ---------------------------------------------------------------------------
// Operator codes of a criterion. ORDER OPERATORS: operator_text follows.
constexpr std::uint32_t kOpEq = 1;
constexpr std::uint32_t kOpLt = 2;
constexpr std::uint32_t kOpLe = 4;
constexpr std::uint32_t kOpGt = 8;
constexpr std::uint32_t kOpGe = 16;
constexpr std::uint32_t kOpNe = 32;
constexpr std::uint32_t kOpIn = 64;   // takes a list
constexpr std::uint32_t kOpNi = 128;  // takes a list

/// Returns the spelling of an operator code (".eq." for 1 ... ".ni." for 128),
/// or "" for any other value.
const char* operator_text(std::uint32_t code);

// ---------------------------------------------------------------------------
// Capacities of the texts, in characters. store_text never lets a text pass
// its capacity.
constexpr std::size_t kUnitsCapacity = 31;
constexpr std::size_t kFeatureNameCapacity = 80;
constexpr std::size_t kTagTextCapacity = 256;
constexpr std::size_t kCriterionTextCapacity = 256;
constexpr std::size_t kSubstitutionTextCapacity = 1000;  // find and replace texts

/// Copies text into a fixed field, cutting it to the field's capacity.
/// Returns 0 when it fitted whole, 2 when it was cut.
template <std::size_t Room>
int store_text_cut(char (&field)[Room], std::string_view text) {
  const bool fits = text.size() + 1 <= Room;
  const std::size_t length = fits ? text.size() : Room - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
  return fits ? kFtOk : kFtBad;
}

// ---------------------------------------------------------------------------
// Global flags of the table.
constexpr std::uint32_t kGlobalWeightBaseStated = 1u << 0;
constexpr std::uint32_t kGlobalWeightDeltaStated = 1u << 1;
constexpr std::uint32_t kGlobalUnitsStated = 1u << 2;
constexpr std::uint32_t kGlobalAnyValue = 1u << 3;        // some global value stored
constexpr std::uint32_t kGlobalWeightBaseValued = 1u << 4;
constexpr std::uint32_t kGlobalWeightDeltaValued = 1u << 5;
constexpr std::uint32_t kGlobalUnitsValued = 1u << 6;
// Set at creation; the translator later keeps its priorities differ flag here.
constexpr std::uint32_t kGlobalCreated = 1u << 7;
constexpr std::uint32_t kGlobalPrioritiesDiffer = kGlobalCreated;

// ---------------------------------------------------------------------------
// Criteria, in operator-slot order. ORDER CRITERIA: kCriteria in
// feature_model.cc has one row per slot in this order, and the stated and
// valued bits follow it (stated bit = slot + 4, valued bit = slot + 1).
enum Criterion : int {
  kCritAngle,
  kCritAreaFill,
  kCritCellname,
  kCritCharacters,
  kCritClass,
  kCritClsName,
  kCritColor,
  kCritFile,
  kCritFont,
  kCritHeaderType,
  kCritLevel,
  kCritLevelName,
  kCritLname,
  kCritNestedCellname,
  kCritSize,
  kCritStyle,
  kCritTagCharacter,
  kCritTagDisplay,
  kCritTagInteger,
  kCritTagReal,
  kCritTextNodeNumber,
  kCritType,
  kCritWeight,
  kCritWidth,
  kCriterionCount
};

/// How a criterion keeps its value.
enum CriterionForm : int {
  kFormText,     // a value text of up to 256 characters
  kFormSet,      // an IndexSet of the criterion's width
  kFormBoolean,  // one bit of the criterion stated flags word
};

/// Returns the keyword of a criterion ("angle", "color" ...), "" out of range.
const char* criterion_keyword(Criterion criterion);
/// Returns how the criterion keeps its value.
CriterionForm criterion_form(Criterion criterion);
/// Returns the set width of a set criterion (8, 32, 37, 128 or 256), else 0.
int criterion_width(Criterion criterion);

// The 13 criterion texts besides angle, in record order.
enum CriterionTextSlot : int {
  kTextLevel,
  kTextCellname,
  kTextNestedCellname,
  kTextCharacters,
  kTextLevelName,
  kTextLname,
  kTextSize,
  kTextWidth,
  kTextClsName,
  kTextTagCharacter,
  kTextTagInteger,
  kTextTagReal,
  kTextTextNodeNumber,
  kCriterionTextCount
};

// Bits of the criterion stated flags word below the per-criterion bits.
constexpr std::uint32_t kCritAreaFillValue = 1u << 0;      // area_fill is true
constexpr std::uint32_t kCritConstantTrueValue = 1u << 1;  // the "1 .eq. 1" line's value
constexpr std::uint32_t kCritTagDisplayValue = 1u << 2;    // tag_display is true
constexpr std::uint32_t kCritConstantTrueStated = 1u << 3;
constexpr int kCritStatedShift = 4;  // stated bit of slot s is s + 4
// Bit 0 of the criterion valued flags word is the constant-true criterion.
constexpr std::uint32_t kCritConstantTrueValued = 1u << 0;
constexpr int kCritValuedShift = 1;  // valued bit of slot s is s + 1

// Element properties tested by the properties criterion, bit order of its
// mask and values. ORDER PROPERTIES: kPropertyNames follows.
constexpr int kPropertyCount = 8;
constexpr int kPropertyWidth = 8;
constexpr const char* kPropertyNames[kPropertyCount] = {
    "attributes",    // bit 0
    "hole",          // bit 1
    "locked",        // bit 2
    "modified",      // bit 3
    "new_element",   // bit 4
    "nonplanar",     // bit 5
    "nonsnappable",  // bit 6
    "screen_relative",  // bit 7
};

// ---------------------------------------------------------------------------
// Assignment indexes: each selects a stated and a valued flag. Indexes 23, 24
// and 33 have no item and their flags are never set.
enum Assignment : int {
  kAsgInherit = 0,
  kAsgAperture = 1,
  kAsgAreaFill = 2,
  kAsgBoundaryColor = 3,
  kAsgBoundaryDisplay = 4,
  kAsgCharacters = 5,
  kAsgClass = 6,
  kAsgClsName = 7,
  kAsgClsScale = 8,
  kAsgColor = 9,
  kAsgEndcap = 10,
  kAsgEnvrVariable = 11,
  kAsgFillColor = 12,
  kAsgFlash = 13,
  kAsgFont = 14,
  kAsgFontName = 15,
  kAsgHole = 16,
  kAsgMidlineJoint = 17,
  kAsgLevel = 18,
  kAsgPattern = 19,
  kAsgNonsnappable = 20,
  kAsgNonplanar = 21,
  kAsgPatternColor = 22,
  kAsgPen = 25,
  kAsgScale = 26,
  kAsgScreenRelative = 27,
  kAsgSize = 28,
  kAsgStyle = 29,
  kAsgThickness = 30,
  kAsgTranslucent = 31,
  kAsgTranslucentFill = 32,
  kAsgWeight = 34,
  kAssignmentIndexCount = 35
};

/// How an assignment keeps its value.
enum AssignmentForm : int {
  kAsgFormNone,     // no item at this index
  kAsgFormSwitch,   // a bit of the assignment switches word
  kAsgFormInteger,  // a 32-bit signed item
  kAsgFormReal,     // a 64-bit float item
  kAsgFormText,     // a text item of the assignment's capacity
};

/// Returns the keyword of an assignment index ("color" ...), "" for none.
const char* assignment_keyword(Assignment index);
/// Returns how the assignment keeps its value (kAsgFormNone out of range).
AssignmentForm assignment_form(Assignment index);
/// Returns the capacity in characters of a text assignment, else 0.
std::size_t assignment_capacity(Assignment index);

// Display flags of a feature.
constexpr std::uint32_t kDisplayPlotted = 1u << 0;        // elements are plotted
constexpr std::uint32_t kDisplayIgnoreStated = 1u << 2;   // ignore stated here

// Tag flags of a feature.
constexpr std::uint32_t kTagNameStated = 1u << 0;
constexpr std::uint32_t kTagSetStated = 1u << 1;
constexpr std::uint32_t kTagNameValued = 1u << 3;
constexpr std::uint32_t kTagSetValued = 1u << 4;

// Range of a priority.
constexpr std::int32_t kPriorityMin = -1000000;
constexpr std::int32_t kPriorityMax = 1000000;

// ---------------------------------------------------------------------------
// Records.

/// One character substitution: elements whose characters equal find get
/// replace instead. Both at most kSubstitutionTextCapacity characters.
struct CharSubstitution {
  std::string find;     // text to find, as validated
  std::string replace;  // text put in its place, as validated
};

/// One line of a value map: criterion value -> assignment value.
struct ValueMapEntry {
  std::uint32_t op = 0;           // operator code of the comparison
  std::string criterion_value;    // value the criterion property is compared with
  std::string assignment_value;   // value given to the assignment property
};

/// A value map section: its entries are kept in file order.
struct ValueMap {
  std::string name;                    // what follows "valmap:"
  std::string criterion_property;      // property name compared by each entry
  std::string assignment_property;     // property name assigned by each entry
  std::vector<ValueMapEntry> entries;  // entries in file order
};

/// One environment setting of a feature.
struct EnvrSetting {
  std::string variable;  // variable name text, as validated
  std::string value;     // value text, as validated
};

// The fields a feature keeps in its item block: its texts, its sets, its
// numeric assignments and its criteria's operator codes. A field takes room
// only while it holds something; an empty text, an empty set and a number of
// all zero bytes are simply absent. ORDER FIELDS: kFields in
// feature_model.cc has one row per field in this order.
enum FeatureField : std::uint8_t {
  kFieldEnd = 0,              // ends the block, never a field
  kFieldName,                 // own name: last dotted component
  kFieldTagName,              // value of the tag_name definition
  kFieldTagSet,               // value of the tag_set definition
  kFieldAngle,                // value text of the angle criterion
  kFieldCriterionTexts,       // first of the kCriterionTextCount texts, by CriterionTextSlot
  kFieldBoundaryColor = kFieldCriterionTexts + kCriterionTextCount,
  kFieldCharacters,           // assignment texts from here to kFieldThickness
  kFieldClsName,
  kFieldColor,
  kFieldEndcap,
  kFieldEnvrVariable,
  kFieldFillColor,
  kFieldFontName,             // the reader keeps it to 30
  kFieldMidlineJoint,
  kFieldPattern,
  kFieldPatternColor,
  kFieldSize,
  kFieldStyle,
  kFieldThickness,
  kFieldClassSet,             // class criterion, width 8; sets from here on
  kFieldStyleSet,             // style, width 8
  kFieldColorSet,             // color, width 256
  kFieldFileSet,              // file, width 256
  kFieldFontSet,              // font, width 256
  kFieldHeaderTypeSet,        // header_type, width 37
  kFieldTypeSet,              // type, width 128
  kFieldWeightSet,            // weight, width 32
  kFieldPropertiesMask,       // properties tested, width 8
  kFieldPropertiesValues,     // per masked property: 1 must have, 0 must not
  kFieldAperture,             // integer assignments from here: 1..256
  kFieldClassValue,           // 0..6
  kFieldFont,
  kFieldLevel,                // 1..64
  kFieldPen,                  // 1..256
  kFieldWeight,               // 0..31
  kFieldClsScale,             // real assignments from here
  kFieldScale,
  kFieldOperators,            // first of the kCriterionCount operator codes, by Criterion
  kFieldCount = kFieldOperators + kCriterionCount
};

/// One feature. Its texts, sets, numbers and operator codes live in one block
/// of items sized to what the feature holds; read texts through feature_text and store them
/// through store_text so the capacities hold.
struct Feature {
  std::unique_ptr<std::uint8_t[]> items;     // item block (see FeatureField), null when empty
  std::uint32_t display_flags;               // kDisplayPlotted, kDisplayIgnoreStated
  std::uint32_t priority_stated;             // nonzero: the priority is present
  std::int32_t priority;                     // kPriorityMin..kPriorityMax
  std::uint32_t tag_flags;                   // kTagName*/kTagSet* bits
  std::uint8_t priority_tag;                 // stored beside the priority, always 0

  // Criteria; texts, sets and operator codes are items. The one-byte flags
  // sit beside priority_tag so the record packs tightly.
  std::uint8_t properties_stated;            // 1: properties stated
  std::uint8_t properties_valued;            // 1: properties has values
  std::uint32_t criterion_stated;            // see kCrit* bits and kCritStatedShift
  std::uint32_t criterion_valued;            // see kCritValuedShift

  // Assignments; texts and numbers are items.
  std::uint32_t assignment_switches;         // boolean assignments, bit per switch
  std::uint64_t assignment_stated;           // bit per Assignment index
  std::uint64_t assignment_valued;           // bit per Assignment index

  // Environment settings, in file order; few features have any.
  std::uint32_t envr_setting_count;          // grows with every setting stored
  std::unique_ptr<std::vector<EnvrSetting>> envr_settings;  // one per variable, null when none

  // Tree links; siblings in file order.
  Feature* parent;                           // one level up, null at the top
  Feature* next_sibling;                     // next with the same parent
  Feature* previous_sibling;                 // previous with the same parent
  Feature* first_child;                      // first one level down
  Feature* last_child;                       // last one level down (fast append)
};

// ---------------------------------------------------------------------------
// Places: where in the text each thing the table holds was read. A load
// keeps them only when asked (a translation in memory names the line and the
// value each generated line came from); tabvet's own loads keep none.

/// A line of the loaded text.
struct SourcePlace {
  std::int32_t line = 0;      // 1-based line number, 0 when not known
  const char* text = nullptr;  // the line's bytes in the loaded text, valid while that text is
  std::uint32_t length = 0;   // bytes of the line, without its line end
};

// What a place of a feature belongs to: its name line, its priority, its
// ignore, its tags, its properties criterion, one criterion (kPlaceCriteria
// plus the Criterion), one assignment (kPlaceAssignments plus the Assignment
// index) or one environment setting's variable line (kPlaceEnvironment plus
// twice its position in envr_settings) and value line (one more).
constexpr std::uint32_t kPlaceName = 0;
constexpr std::uint32_t kPlacePriority = 1;
constexpr std::uint32_t kPlaceIgnore = 2;
constexpr std::uint32_t kPlaceTagName = 3;
constexpr std::uint32_t kPlaceTagSet = 4;
constexpr std::uint32_t kPlaceProperties = 5;
constexpr std::uint32_t kPlaceCriteria = 8;
constexpr std::uint32_t kPlaceAssignments = kPlaceCriteria + kCriterionCount;
constexpr std::uint32_t kPlaceEnvironment = kPlaceAssignments + kAssignmentIndexCount;

// A place of a feature's: the feature and what of it.
struct FeaturePlaceKey {
  const Feature* feature;  // the feature record
  std::uint32_t item;      // a kPlace* value
  bool operator==(const FeaturePlaceKey& other) const {
    return feature == other.feature && item == other.item;
  }
};

struct FeaturePlaceHash {
  std::size_t operator()(const FeaturePlaceKey& key) const {
    return std::hash<const void*>()(key.feature) * 31 + key.item;
  }
};

/// Every place a load kept, of the table's globals, sections and features.
struct TablePlaces {
  SourcePlace weight_base;                         // the global lines
  SourcePlace weight_delta;
  SourcePlace units;
  std::vector<SourcePlace> substitution_finds;     // per substitution: its "csub:" line
  std::vector<SourcePlace> substitution_replaces;  // and its replace line
  std::vector<SourcePlace> value_map_names;        // per value map: its "valmap:" line
  std::vector<std::vector<SourcePlace>> value_map_entries;  // and per entry its criterion line
                                                           // and its assignment line
  std::unordered_map<FeaturePlaceKey, SourcePlace, FeaturePlaceHash> features;  // a feature's
};

/// The loaded table. One per run.
struct FeatureTable {
  std::uint32_t feature_count = 0;           // features linked into the tree
  std::uint32_t global_flags = 0;            // kGlobal* bits
  double weight_base = 0;                    // global weight_base
  double weight_delta = 0;                   // global weight_delta
  char units[kUnitsCapacity + 1] = {};       // units as written in the file
  Feature* first_feature = nullptr;          // first top-level feature
  Feature* last_feature = nullptr;           // last top-level feature (fast append)
  std::vector<CharSubstitution> substitutions;  // in file order
  std::vector<ValueMap> value_maps;             // in file order
  // Records are made in blocks so a feature costs no allocation of its own.
  std::vector<std::unique_ptr<Feature[]>> record_blocks;  // owns every feature record made
  std::size_t records_in_last_block = 0;     // records handed out of the last block
  std::unique_ptr<TablePlaces> places;       // where things were read; null unless kept
};

// ---------------------------------------------------------------------------
// Places.

/// While places is not null, every criterion, assignment, tag, ignore and
/// environment setting a feature stores is noted in it with the line being
/// read (the loader sets it for a load that keeps places, and null after).
void record_places(TablePlaces* places);

/// The line being read, as a place.
SourcePlace current_place();

/// Notes the line being read as the place of item of feature, when places
/// are being recorded; a later note of the same item replaces it.
void note_place(const Feature* feature, std::uint32_t item);

/// The place of item of feature, or null when none was kept.
const SourcePlace* find_place(const TablePlaces* places, const Feature* feature, std::uint32_t item);

// ---------------------------------------------------------------------------
// Record life.

/// Allocates a table with every field empty and only kGlobalCreated set.
/// Returns 0, or 12 after message kMsgOutOfMemory with the size.
int create_feature_table(FeatureTable** table);

/// Frees a table made by create_feature_table and all its records.
void free_feature_table(FeatureTable* table);

/// Allocates an initialised, unlinked feature owned by the table. Returns 0,
/// or 12 after message kMsgOutOfMemory with the size.
int create_feature(FeatureTable* table, Feature** feature);

/// Clears the record and sets plotted and the priority-stated field; name
/// empty, links none. Only for a record that is not linked into the tree.
void initialise_feature(Feature* feature);

/// Appends the feature at the end of the top-level list; counts it.
void append_top_level_feature(FeatureTable* table, Feature* feature);

/// Appends the feature at the end of parent's children; counts it.
void append_child_feature(FeatureTable* table, Feature* parent, Feature* feature);

/// Applies a stated ignore: plotted becomes !ignore on the feature and every
/// feature already below it, and the ignore-stated bit is set.
void set_ignore(Feature* feature, bool ignore);

/// For a just-linked feature that did not state ignore: takes plotted from
/// the nearest ancestor that stated ignore, else keeps it set.
void inherit_plotted(Feature* feature);

/// Returns whether the feature's elements are plotted.
bool is_plotted(const Feature* feature);

// ---------------------------------------------------------------------------
// Table contents.

/// Appends a substitution. Returns 0; 2 when a text is longer than
/// kSubstitutionTextCapacity (nothing stored); 12 out of memory (message).
int append_substitution(FeatureTable* table, std::string_view find, std::string_view replace);

/// Appends an empty value map with its name and property names; *map gets it
/// (valid until the next append). Returns 0 or 12 (message).
int append_value_map(FeatureTable* table, std::string_view name, std::string_view criterion_property,
                     std::string_view assignment_property, ValueMap** map);

/// Appends an entry at the end of a value map. Returns 0 or 12 (message).
int append_value_map_entry(ValueMap* map, std::uint32_t op, std::string_view criterion_value,
                           std::string_view assignment_value);

/// Presence code of a global; the value is filled only when valued.
int get_weight_base(const FeatureTable* table, double* value);
int get_weight_delta(const FeatureTable* table, double* value);
int get_units(const FeatureTable* table, std::string* value);

// ---------------------------------------------------------------------------
// Feature contents.

/// Stores text in a text field when it fits the field's capacity; an empty
/// text (or one from an embedded NUL on) empties the field. Returns 0; 2 when
/// the text is too long or the field holds no text (field unchanged); 12 out
/// of memory (message printed, field unchanged).
int store_text(Feature* feature, FeatureField field, std::string_view text);

/// Returns a text field's value, "" when it is empty or holds no text. The
/// pointer stays valid until the feature's next store or initialisation.
const char* feature_text(const Feature* feature, FeatureField field);

/// Returns the feature's own name, "" when it has none; valid as feature_text.
const char* feature_name(const Feature* feature);

/// Stores the tag_name (tag_set) definition, stated and valued. Returns 0; 2
/// when the text is longer than 256 characters; 12 out of memory (message);
/// nothing is stored unless 0.
int set_tag_name(Feature* feature, std::string_view text);
int set_tag_set(Feature* feature, std::string_view text);
/// Presence code of the feature's own tag; text filled only when valued.
int get_tag_name(const Feature* feature, std::string* text);
int get_tag_set(const Feature* feature, std::string* text);

/// The criterion setters below keep the operator (a code of one byte, kOpEq
/// to kOpNi) and mark the criterion stated and valued. Each returns 0, 2 as
/// said (nothing stored), or 12 out of memory (message printed; the
/// criterion's old value may be lost, and the load fails).

/// Stores a text criterion. Returns 0, or 2 when the criterion is not a text
/// criterion or the text is longer than 256 characters.
int set_text_criterion(Feature* feature, Criterion criterion, std::uint32_t op, std::string_view text);
/// Stores a set criterion: the first width bits of set replace the old ones.
/// Returns 0, or 2 when the criterion is not a set criterion.
int set_set_criterion(Feature* feature, Criterion criterion, std::uint32_t op, const IndexSet& set);
/// Stores area_fill or tag_display. Returns 0, or 2 for another criterion.
int set_boolean_criterion(Feature* feature, Criterion criterion, std::uint32_t op, bool value);
/// Stores the properties criterion: which properties are tested and, for
/// each, whether the element must have it (the first 8 bits of each).
/// Returns 0, or 12 out of memory (message; the old criterion is kept).
int set_properties_criterion(Feature* feature, const IndexSet& values, const IndexSet& mask);
/// Stores the constant-true criterion ("1 .eq. 1").
void set_constant_true_criterion(Feature* feature);

/// Generic criterion accessors: presence code of the criterion; outputs are
/// filled only when it is valued. A criterion of another form returns 3.
int get_text_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, std::string* text);
/// Overwrites the first width bits of *set only.
int get_set_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, IndexSet* set);
int get_boolean_criterion(const Feature* feature, Criterion criterion, std::uint32_t* op, int* value);

/// Presence of properties; when valued copies the values and the mask (the
/// first 8 bits of each).
int get_properties_criterion(const Feature* feature, IndexSet* values, IndexSet* mask);

/// The feature's first present criterion as texts, checked in the order
/// angle, characters, color, area_fill, tag_display, cellname,
/// nested_cellname, level, level_name, lname, cls_name, tag_character,
/// tag_integer, tag_real, text_node_number, size, width, class, file, font,
/// header_type, style, type, weight, properties. For properties the value is
/// the lowest masked property's name and the operator .eq. or .ne. as its
/// values bit says. Returns 0, or 2 when no criterion is present.
int first_criterion_text(const Feature* feature, std::string* keyword, std::uint32_t* op,
                         std::string* value);

/// Store an assignment of the given form, stated and valued. Each returns 0,
/// or 2 when the index has another form (or, for a text, the text is longer
/// than assignment_capacity); a text or number may also return 12 out of
/// memory (message). Nothing is stored unless 0.
int set_switch_assignment(Feature* feature, Assignment index, bool value);
int set_integer_assignment(Feature* feature, Assignment index, std::int32_t value);
int set_real_assignment(Feature* feature, Assignment index, double value);
int set_text_assignment(Feature* feature, Assignment index, std::string_view text);

/// Presence code of the assignment in this very record (no inherit rule; the
/// translator's accessors apply it). The value is filled only when valued;
/// a wrong form returns 3.
int read_switch_assignment(const Feature* feature, Assignment index, int* value);
int read_integer_assignment(const Feature* feature, Assignment index, std::int32_t* value);
int read_real_assignment(const Feature* feature, Assignment index, double* value);
int read_text_assignment(const Feature* feature, Assignment index, std::string* text);

/// Stores an environment setting: replaces the value of a setting with the
/// same variable (exact comparison), else appends one; the count grows either
/// way. The line being read is the value's place, variable_place (when
/// given) the variable's. Returns 0, or 12 out of memory (message).
int store_envr_setting(Feature* feature, std::string_view variable, std::string_view value,
                       const SourcePlace* variable_place = nullptr);

#endif  // TABVET_FEATURETABLE_FEATURE_MODEL_H_
