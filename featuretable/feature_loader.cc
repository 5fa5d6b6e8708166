#include "featuretable/feature_loader.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <new>
#include <vector>

#include "featuretable/assignment_lines.h"
#include "featuretable/criterion_lines.h"
#include "featuretable/feature_messages.h"
#include "featuretable/line_reader.h"
#include "featuretable/value_maps.h"
#include "featurevalues/value_kinds.h"
#include "frontend/hash.h"
#include "messages/messages.h"
#include "platform/files.h"

namespace {

// Section tags, recognised at the start of a significant line.
constexpr std::string_view kGlobalTag = "global:";
constexpr std::string_view kSubstitutionTag = "csub:";
constexpr std::string_view kValueMapTag = "valmap:";
constexpr std::string_view kNameTag = "name:";
constexpr std::string_view kTagDefinitionTag = "defasg:";
constexpr std::string_view kDefinitionTag = "def:";
constexpr std::string_view kSymbologyTag = "sym:";

constexpr std::size_t kMagicLength = 8;
constexpr int kNotFeatureTable = 2;

// Section outcomes besides 0 and 1.
constexpr int kOutcomeNothingLoaded = 33;
constexpr int kLinkFailed = 54;

// The unit names a units value may abbreviate, tried in this order.
constexpr const char* kUnitNames[] = {"cm", "inches", "ft", "m", "mm"};

// The features linked so far by parent (null for the top level) and own
// name: the last feature linked under each name, so a dotted name resolves in
// constant time per component and the last matching sibling wins. The slots
// hold the records themselves, hashed on the parent's address and the name;
// a linked record's name never changes, so no copy of it is kept.
struct SiblingIndex {
  std::vector<Feature*> slots;  // null or a linked feature; size zero or a power of two
  std::size_t used = 0;         // slots holding a feature
};

constexpr std::size_t kFirstSiblingSlots = 64;
// The index grows once it is three quarters full.
constexpr std::size_t kLoadNumerator = 3;
constexpr std::size_t kLoadDenominator = 4;

// The state of one load.
struct LoaderState {
  LineSource* input = nullptr;        // the text being read
  FeatureTable* table = nullptr;      // the table being filled
  bool error = false;                 // some section had an error
  SiblingIndex names;                 // linked features by parent and name
};

// What a section or block reader met besides its own result.
struct SectionEnd {
  bool end_of_file = false;  // the file ended inside the section
  bool fatal = false;        // the file ended where more was required
};

bool starts_with(const std::string& line, std::string_view tag) {
  return line.compare(0, tag.size(), tag) == 0;
}

// The text of a tag line after its first colon.
std::string after_colon(const std::string& line) {
  std::size_t colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

bool is_trailing_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Removes leading blanks and tabs and trailing blanks, tabs, CRs and LFs.
std::string trim(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
    ++start;
  std::size_t end = text.size();
  while (end > start && is_trailing_space(text[end - 1]))
    --end;
  return text.substr(start, end - start);
}

int line_number() {
  return static_cast<int>(current_line_number());
}

// ---------------------------------------------------------------------------
// Global section.

// True for a units value that abbreviates one of the unit names.
bool matches_unit_name(const std::string& value) {
  for (const char* name : kUnitNames) {
    if (value.size() <= std::strlen(name) &&
        compare_nocase_n(value.c_str(), name, static_cast<int>(value.size())) == 0)
      return true;
  }
  return false;
}

// Parses "name = value" of the global section. Returns true when stored.
bool parse_global_line(FeatureTable* table, const std::string& line) {
  std::size_t equals = line.find('=');
  if (equals == std::string::npos) {
    report_feature_message(kMsgMissingEquals, "%d%s", line_number(), "global");
    return false;
  }
  std::string before = line.substr(0, equals);
  std::size_t start = before.find_first_not_of(" \t");
  std::string name;
  if (start != std::string::npos)
    name = before.substr(start, before.find_first_of(" \t", start) - start);
  std::string value = line.substr(equals + 1);

  bool weight_base = name == "weight_base";
  if (weight_base || name == "weight_delta") {
    table->global_flags |= weight_base ? kGlobalWeightBaseStated : kGlobalWeightDeltaStated;
    // A value that does not begin with a number is refused rather than read
    // as a silent zero.
    const char* text = value.c_str();
    char* end = nullptr;
    double number = std::strtod(text, &end);
    if (end == text) {
      std::string shown = trim(value);
      report_feature_message(kMsgBadValue, "%d%s%s", line_number(), shown.c_str(), name.c_str());
      return false;
    }
    (weight_base ? table->weight_base : table->weight_delta) = number;
    if (table->places != nullptr)
      (weight_base ? table->places->weight_base : table->places->weight_delta) = current_place();
    table->global_flags |= (weight_base ? kGlobalWeightBaseValued : kGlobalWeightDeltaValued) |
                           kGlobalAnyValue;
    return true;
  }
  if (name == "units") {
    std::string units = trim(value);
    table->global_flags |= kGlobalUnitsStated;
    if (!matches_unit_name(units))
      return false;
    store_text_cut(table->units, units);
    if (table->places != nullptr)
      table->places->units = current_place();
    table->global_flags |= kGlobalUnitsValued | kGlobalAnyValue;
    return true;
  }
  report_feature_message(kMsgUnknownName, "%d%s%s", line_number(), name.c_str(), "global assignment");
  return false;
}

bool starts_later_section(const std::string& line) {
  return starts_with(line, kNameTag) || starts_with(line, kSubstitutionTag) ||
         starts_with(line, kValueMapTag);
}

// Reads the optional global section. Returns 0, or kOutcomeNothingLoaded when
// the file ended before anything was loaded.
int read_global_section(LoaderState* state, SectionEnd* end) {
  std::string line;
  for (;;) {
    if (next_significant_line(state->input, &line) != kLineOk)
      return kOutcomeNothingLoaded;
    if (starts_with(line, kGlobalTag))
      break;
    if (starts_later_section(line)) {
      push_back_line(line);
      return 0;
    }
    report_feature_message(kMsgUnexpectedLine, "%d%s", line_number(), "Global Assignment");
    state->error = true;
  }

  push_back_line(after_colon(line));
  bool error_before = state->error;
  int lines = 0;
  bool last_failed = false;
  for (;;) {
    if (next_significant_line(state->input, &line) != kLineOk) {
      end->end_of_file = true;
      break;
    }
    if (starts_later_section(line)) {
      push_back_line(line);
      break;
    }
    ++lines;
    last_failed = !parse_global_line(state->table, line);
    if (last_failed)
      state->error = true;
  }
  bool empty = lines == 0 || (lines == 1 && last_failed && !error_before);
  if (end->end_of_file)
    return empty ? kOutcomeNothingLoaded : 0;
  if (empty) {
    report_feature_message(kMsgEmptySection, "%d%s", line_number(), "globals");
    state->error = true;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Character substitutions.

// Reads substitution pairs. Returns 0 when the section ended at another line
// (pushed back), 1 when the load must stop; sets end_of_file at the end.
int read_substitutions(LoaderState* state, SectionEnd* end) {
  std::string line;
  for (;;) {
    if (next_significant_line(state->input, &line) != kLineOk) {
      end->end_of_file = true;
      return 0;
    }
    if (!starts_with(line, kSubstitutionTag)) {
      push_back_line(line);
      return 0;
    }
    const SourcePlace find_place = current_place();
    std::string find = trim(after_colon(line));
    if (validate_value(find, kKindString, 0) != kValueOk) {
      report_feature_message(kMsgBadFindText, nullptr);
      return kLoadErrors;
    }
    if (next_significant_line(state->input, &line) != kLineOk) {
      end->end_of_file = true;  // a find text without its replace text is dropped
      return 0;
    }
    const SourcePlace replace_place = current_place();
    std::string replace = trim(line);
    if (validate_value(replace, kKindString, 0) != kValueOk) {
      report_feature_message(kMsgBadReplaceText, nullptr);
      return kLoadErrors;
    }
    // The find text must be a quoted string itself, not an expression; a pair
    // that fails here is refused as a whole, never stored half-filled.
    std::string literal = find;
    if (check_literal(literal, kKindString) != kValueOk) {
      report_feature_message(kMsgBadFindText, nullptr);
      return kLoadErrors;
    }
    int stored = append_substitution(state->table, find, replace);
    if (stored != kFtOk) {
      if (stored != kFtOutOfMemory)
        report_feature_message(kMsgBadFindText, nullptr);
      return kLoadErrors;
    }
    if (state->table->places != nullptr) {
      state->table->places->substitution_finds.push_back(find_place);
      state->table->places->substitution_replaces.push_back(replace_place);
    }
  }
}

// ---------------------------------------------------------------------------
// Value maps.

// The message of a value map failure the section itself did not print.
std::uint32_t value_map_message(int code) {
  switch (code) {
    case 57: return kMsgValueMapFailure57;
    case 58: return kMsgValueMapFailure58;
    case 81: return kMsgValueMapFailure81;
    case 82: return kMsgValueMapFailure82;
    default: return 0;
  }
}

// Reads value map sections. Returns 0 or 1 (stop); sets end_of_file.
int read_value_maps(LoaderState* state, SectionEnd* end) {
  for (;;) {
    bool end_of_file = false;
    int result = read_value_map(state->table, state->input, &end_of_file);
    if (result == kValueMapNotHere)
      return 0;
    if (result == kValueMapEndOfFile) {
      end->end_of_file = true;
      return 0;
    }
    if (result != 0) {
      std::uint32_t message = value_map_message(result);
      if (message != 0)
        report_feature_message(message, nullptr);
      return kLoadErrors;
    }
    if (end_of_file) {
      end->end_of_file = true;
      return 0;
    }
  }
}

// ---------------------------------------------------------------------------
// Feature blocks.

// The name line's text: no leading blanks and tabs, nothing from the first
// line feed on, no trailing blanks and tabs.
std::string trim_name(const std::string& line) {
  std::string name = line.substr(0, line.find('\n'));
  std::size_t start = name.find_first_not_of(" \t");
  if (start == std::string::npos)
    return std::string();
  std::size_t last = name.find_last_not_of(" \t");
  return name.substr(start, last - start + 1);
}

std::string last_component(const std::string& dotted) {
  std::size_t dot = dotted.rfind('.');
  return dot == std::string::npos ? dotted : dotted.substr(dot + 1);
}

// The name part: "name:" and its one name line. Returns true when the block
// may go on; false for a fatal end of file.
bool read_name_part(LoaderState* state, Feature* feature, std::string* dotted, bool* error,
                    SectionEnd* end) {
  std::string line;
  if (next_significant_line(state->input, &line) != kLineOk) {
    report_feature_message(kMsgMissingTag, "%d%s", line_number(), "name:");
    end->fatal = true;
    return false;
  }
  if (!starts_with(line, kNameTag))
    return true;  // the line is consumed; the block goes on without a name

  note_place(feature, kPlaceName);
  push_back_line(after_colon(line));
  bool named = false;
  for (;;) {
    if (next_significant_line(state->input, &line) != kLineOk) {
      if (!named) {
        report_feature_message(kMsgMissingTag, "%d%s", line_number(), "name:");
        end->fatal = true;
        return false;
      }
      end->end_of_file = true;
      return true;
    }
    if (starts_with(line, kDefinitionTag) || starts_with(line, kTagDefinitionTag)) {
      push_back_line(line);
      return true;
    }
    std::string name = trim_name(line);
    std::string own = last_component(name);
    if (named || own.size() > kFeatureNameCapacity) {
      report_feature_message(kMsgUnexpectedLine, "%d%s", line_number(), "Feature Name");
      *error = true;
      continue;
    }
    named = true;
    *dotted = name;
    if (store_text(feature, kFieldName, own) != kFtOk)
      *error = true;  // out of memory (message printed): the block fails
  }
}

// The optional tag definition part. Returns false for a fatal end of file.
bool read_tag_definition_part(LoaderState* state, Feature* feature, bool* error) {
  std::string line;
  if (next_significant_line(state->input, &line) != kLineOk)
    return true;
  if (!starts_with(line, kTagDefinitionTag)) {
    push_back_line(line);
    return true;
  }
  push_back_line(after_colon(line));
  for (;;) {
    if (next_significant_line(state->input, &line) != kLineOk) {
      report_feature_message(kMsgEmptySection, "%d%s", line_number(), "definitions");
      return false;
    }
    if (starts_with(line, kDefinitionTag)) {
      push_back_line(line);
      return true;
    }
    if (parse_tag_definition_line(feature, line) != 0)
      *error = true;
  }
}

// The required definition part. Returns false for a fatal end of file.
bool read_definition_part(LoaderState* state, Feature* feature, bool* error) {
  std::string line;
  bool at_end = next_significant_line(state->input, &line) != kLineOk;
  if (at_end || !starts_with(line, kDefinitionTag)) {
    report_feature_message(kMsgEmptySection, "%d%s", line_number(), "definitions");
    *error = true;
    return !at_end;
  }
  push_back_line(after_colon(line));
  int stored = 0;
  for (;;) {
    if (next_significant_line(state->input, &line) != kLineOk) {
      if (stored == 0)
        report_feature_message(kMsgEmptySection, "%d%s", line_number(), "definitions");
      return false;
    }
    if (starts_with(line, kSymbologyTag)) {
      push_back_line(line);
      break;
    }
    if (parse_criterion_line(feature, line) == 0)
      ++stored;
    else
      *error = true;
  }
  if (stored == 0) {
    report_feature_message(kMsgEmptySection, "%d%s", line_number(), "definitions");
    *error = true;
  }
  return true;
}

// The symbology part; the file may end in it.
void read_symbology_part(LoaderState* state, Feature* feature, bool* error, SectionEnd* end) {
  std::string line;
  if (next_significant_line(state->input, &line) != kLineOk) {
    end->end_of_file = true;
    return;
  }
  if (!starts_with(line, kSymbologyTag))
    return;  // consumed; the block has no symbology
  push_back_line(after_colon(line));
  for (;;) {
    if (next_significant_line(state->input, &line) != kLineOk) {
      end->end_of_file = true;
      return;
    }
    if (starts_with(line, kNameTag)) {
      push_back_line(line);
      return;
    }
    if (parse_assignment_line(feature, line, state->input) != 0)
      *error = true;
  }
}

// Reads one feature block into feature. Returns true when the block is free
// of errors; end tells whether the file ended, and whether fatally.
bool read_feature_block(LoaderState* state, Feature* feature, std::string* dotted, SectionEnd* end) {
  bool error = false;
  dotted->clear();
  if (!read_name_part(state, feature, dotted, &error, end))
    return false;
  if (end->end_of_file)
    return !error;
  if (!read_tag_definition_part(state, feature, &error) ||
      !read_definition_part(state, feature, &error)) {
    end->fatal = true;
    return false;
  }
  read_symbology_part(state, feature, &error, end);
  return !error;
}

// The slot where the search for a parent and name starts.
std::size_t sibling_hash(const Feature* parent, std::string_view name) {
  // The name's hash with the parent's address mixed in; the multiplication
  // by the 64-bit FNV prime spreads the address over the bits the slot takes.
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t hash = hash_bytes(name);
  hash ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parent));
  return static_cast<std::size_t>(hash * kPrime);
}

// The slot holding the feature of that parent and name, else the empty slot
// where it would go. The index must have slots.
std::size_t sibling_slot(const SiblingIndex& index, const Feature* parent, std::string_view name) {
  const std::size_t mask = index.slots.size() - 1;
  std::size_t slot = sibling_hash(parent, name) & mask;
  for (;;) {
    const Feature* at = index.slots[slot];
    if (at == nullptr || (at->parent == parent && name == feature_name(at))) return slot;
    slot = (slot + 1) & mask;
  }
}

// The last feature linked under parent with that name, or null.
Feature* find_sibling(const SiblingIndex& index, const Feature* parent, std::string_view name) {
  if (index.slots.empty()) return nullptr;
  return index.slots[sibling_slot(index, parent, name)];
}

// Records a linked feature under its parent and name, replacing an earlier
// one of the same name. Returns 0, or 12 out of memory (message printed).
int remember_sibling(SiblingIndex* index, Feature* feature) {
  if ((index->used + 1) * kLoadDenominator > index->slots.size() * kLoadNumerator) {
    const std::size_t size = index->slots.empty() ? kFirstSiblingSlots : index->slots.size() * 2;
    SiblingIndex grown;
    try {
      grown.slots.assign(size, nullptr);
    } catch (const std::bad_alloc&) {
      report_feature_message(kMsgOutOfMemory, "%d", static_cast<int>(size * sizeof(Feature*)));
      return kLoadOutOfMemory;
    }
    for (Feature* linked : index->slots) {
      if (linked != nullptr) grown.slots[sibling_slot(grown, linked->parent, feature_name(linked))] = linked;
    }
    grown.used = index->used;
    *index = std::move(grown);
  }
  Feature*& slot = index->slots[sibling_slot(*index, feature->parent, feature_name(feature))];
  if (slot == nullptr) ++index->used;
  slot = feature;
  return 0;
}

// Links a feature into the tree by its dotted name. Returns 0, kLinkFailed,
// or kLoadOutOfMemory (message printed).
int link_feature(LoaderState* state, Feature* feature, const std::string& dotted) {
  FeatureTable* table = state->table;
  bool empty = table->first_feature == nullptr;
  std::size_t last_dot = dotted.rfind('.');
  Feature* parent = nullptr;
  if (last_dot != std::string::npos) {
    std::size_t start = 0;
    while (start <= last_dot) {
      std::size_t dot = dotted.find('.', start);
      const std::string_view component = std::string_view(dotted).substr(start, dot - start);
      Feature* found = empty ? nullptr : find_sibling(state->names, parent, component);
      if (found == nullptr) {
        if (empty) {
          std::string path = dotted.substr(0, last_dot);
          report_feature_message(kMsgParentNotFound, "%s%s", path.c_str(), dotted.c_str());
        } else {
          const std::string name(component);
          report_feature_message(kMsgParentNotFound, "%s%s", name.c_str(), name.c_str());
        }
        return kLinkFailed;
      }
      parent = found;
      start = dot + 1;
    }
  }
  if (parent == nullptr)
    append_top_level_feature(table, feature);
  else
    append_child_feature(table, parent, feature);
  return remember_sibling(&state->names, feature);
}

// Reads the feature blocks to the end of the file. Returns the outcome.
int read_features(LoaderState* state) {
  Feature* record = nullptr;
  if (create_feature(state->table, &record) != kFtOk)
    return kLoadOutOfMemory;
  for (;;) {
    SectionEnd end;
    std::string dotted;
    bool ok = read_feature_block(state, record, &dotted, &end);
    if (end.fatal) {
      report_feature_message(kMsgUnexpectedEnd, nullptr);
      return kOutcomeNothingLoaded;
    }
    if (!ok) {
      state->error = true;
      initialise_feature(record);
    } else {
      const int linked = link_feature(state, record, dotted);
      if (linked == kLoadOutOfMemory)
        return kLoadOutOfMemory;
      if (linked != 0) {
        initialise_feature(record);
        return kLoadErrors;
      }
      if ((record->display_flags & kDisplayIgnoreStated) == 0)
        inherit_plotted(record);
      if (create_feature(state->table, &record) != kFtOk)
        return kLoadOutOfMemory;
    }
    if (end.end_of_file)
      return state->error ? kLoadErrors : kLoadOk;
  }
}

// Reads every section after the magic line. Returns 0 when the table is
// complete and free of errors.
int load_sections(LoaderState* state) {
  reset_line_reader(1);
  SectionEnd end;
  if (read_global_section(state, &end) == kOutcomeNothingLoaded) {
    report_feature_message(kMsgUnexpectedEnd, nullptr);
    return kOutcomeNothingLoaded;
  }
  int flag = state->error ? kLoadErrors : kLoadOk;
  if (end.end_of_file)
    return flag;
  if (read_substitutions(state, &end) != 0)
    return kLoadErrors;
  if (end.end_of_file)
    return state->error ? kLoadErrors : kLoadOk;
  if (read_value_maps(state, &end) != 0)
    return kLoadErrors;
  if (end.end_of_file)
    return state->error ? kLoadErrors : kLoadOk;
  return read_features(state);
}

// Reads the first line of a text: 0 when it starts with the magic, 2 when it
// does not or the text is empty.
int is_feature_table(LineSource* input) {
  std::string first;
  if (read_line(input, &first) != kLineOk || first.size() < kMagicLength ||
      first.compare(0, kMagicLength, kFeatureTableMagic) != 0)
    return kNotFeatureTable;
  return 0;
}

}  // namespace

int load_feature_table_text(const char* name, const char* data, std::size_t size,
                            FeatureTable** table, bool keep_places) {
  *table = nullptr;
  reset_line_reader(0);
  std::size_t mark = byte_order_mark_length(data, size);
  LineSource input{data + mark, size_without_end_mark(data + mark, size - mark), 0};

  int result = kLoadOk;
  LoaderState state;
  state.input = &input;
  if (is_feature_table(&input) != 0) {
    report_feature_message(kMsgNotFeatureTable, "%s%s", name, kFeatureTableMagic);
    result = kLoadNotFeatureTable;
  } else if (create_feature_table(&state.table) != kFtOk) {
    report_feature_message(kMsgNoMemoryForTable, nullptr);
    result = kLoadOutOfMemory;
  } else {
    if (keep_places) {
      state.table->places.reset(new (std::nothrow) TablePlaces());
      record_places(state.table->places.get());
    }
    if (load_sections(&state) != 0)
      result = kLoadErrors;
    record_places(nullptr);
  }
  // A NUL byte is no part of any feature table (a file damaged in a crash):
  // where no section reader stopped at it, the load fails at its line.
  if (result == kLoadOk && first_nul_line() != 0) {
    report_feature_message(kMsgUnexpectedLine, "%d%s", first_nul_line(), "\\0");
    result = kLoadErrors;
  }

  if (result == kLoadOk) {
    *table = state.table;
  } else if (state.table != nullptr) {
    free_feature_table(state.table);
  }
  return result;
}
