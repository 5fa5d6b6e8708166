#include "translator/pen_table_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "featuretable/feature_messages.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "translator/assignment_text.h"
#include "translator/criterion_text.h"

namespace {

// The one feature whose block may be left out when it says nothing.
constexpr const char* kDefaultFeatureName = "Default Feature";

// The state of one translation.
struct WriterState {
  PenOutput* out;          // where the pen table goes
  bool priorities_differ;  // write a priority line in every plotted block
};

// Steps of a feature in the walk: descend to the children, then go on to the
// next sibling, then write the feature's own block.
enum WalkStep { kVisitChildren, kVisitSibling, kWriteBlock };

struct WalkFrame {
  const Feature* feature;  // the feature this frame stands for
  WalkStep step;           // what is left to do for it
};

// Formats a real for the global lines.
std::string real_text(double value) {
  const int length = std::snprintf(nullptr, 0, "%.5lf", value);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), "%.5lf", value);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

// Writes the present globals, each as an empty line and its assignment. A
// failed write ends these lines; the next line written reports it.
void write_global_lines(const WriterState& state, const FeatureTable* table) {
  PenOutput* out = state.out;
  const TablePlaces* places = out->places;
  double real = 0;
  std::string text;
  if (get_weight_base(table, &real) == kPresent) {
    text = real_text(real);
    if (keeps_origins(out)) set_origin(out, places != nullptr ? &places->weight_base : nullptr, text);
    if (write_line(out, 0, "\nweight_base = " + text) != kWriteOk) return;
  }
  if (get_weight_delta(table, &real) == kPresent) {
    text = real_text(real);
    if (keeps_origins(out)) set_origin(out, places != nullptr ? &places->weight_delta : nullptr, text);
    if (write_line(out, 0, "\nweight_delta = " + text) != kWriteOk) return;
  }
  if (get_units(table, &text) == kPresent) {
    if (keeps_origins(out)) set_origin(out, places != nullptr ? &places->units : nullptr, text);
    write_line(out, 0, "\nunits = " + text);
  }
}

// The place at index of a list of places the load kept, or null.
const SourcePlace* place_at(const std::vector<SourcePlace>* list, std::size_t index) {
  return list != nullptr && index < list->size() ? &(*list)[index] : nullptr;
}

int write_substitutions(const WriterState& state, const FeatureTable* table) {
  PenOutput* out = state.out;
  const bool origins = keeps_origins(out);
  const TablePlaces* places = out->places;
  std::size_t index = 0;
  for (const CharSubstitution& substitution : table->substitutions) {
    const SourcePlace* find = place_at(places != nullptr ? &places->substitution_finds : nullptr, index);
    const SourcePlace* replace = place_at(places != nullptr ? &places->substitution_replaces : nullptr, index);
    ++index;
    // The empty line's own result is not looked at: a failure stays on the
    // stream and the next line reports it.
    if (origins) set_origin(out, find);
    write_line(out, 0, "");
    if (origins) set_origin(out, find, substitution.find);
    if (write_line(out, 0, condition_text("characters", kOpEq, substitution.find, true)) != kWriteOk)
      return kWriteFailed;
    if (origins) set_origin(out, replace, substitution.replace);
    if (write_line(out, 1, "characters = " + substitution.replace) != kWriteOk) return kWriteFailed;
    if (origins) set_origin(out, find);
    if (write_line(out, 0, "endif") != kWriteOk) return kWriteFailed;
  }
  return kWriteOk;
}

int write_value_maps(const WriterState& state, const FeatureTable* table) {
  PenOutput* out = state.out;
  const bool origins = keeps_origins(out);
  const TablePlaces* places = out->places;
  std::size_t map_index = 0;
  for (const ValueMap& map : table->value_maps) {
    const std::vector<SourcePlace>* entries =
        places != nullptr && map_index < places->value_map_entries.size() ? &places->value_map_entries[map_index]
                                                                          : nullptr;
    if (origins) set_origin(out, place_at(places != nullptr ? &places->value_map_names : nullptr, map_index));
    ++map_index;
    if (write_line(out, 0, "\n! " + map.name) != kWriteOk) return kWriteFailed;
    std::size_t entry_index = 0;
    for (const ValueMapEntry& entry : map.entries) {
      // Each entry is a criterion line and the assignment line after it.
      const SourcePlace* criterion = place_at(entries, 2 * entry_index);
      const SourcePlace* assignment = place_at(entries, 2 * entry_index + 1);
      ++entry_index;
      if (origins) set_origin(out, criterion, entry.criterion_value);
      if (write_line(out, 0, condition_text(map.criterion_property, entry.op, entry.criterion_value, true)) !=
          kWriteOk)
        return kWriteFailed;
      if (origins) set_origin(out, assignment, entry.assignment_value);
      if (write_line(out, 1, map.assignment_property + " = " + entry.assignment_value) != kWriteOk)
        return kWriteFailed;
      if (origins) set_origin(out, criterion);
      if (write_line(out, 0, "endif") != kWriteOk) return kWriteFailed;
    }
  }
  return kWriteOk;
}

// Whether any feature of the tree has a priority other than the first's.
bool priorities_differ(const FeatureTable* table) {
  const std::int32_t first = table->first_feature->priority;
  std::vector<const Feature*> pending{table->first_feature};
  while (!pending.empty()) {
    const Feature* feature = pending.back();
    pending.pop_back();
    if (feature->priority != first) return true;
    if (feature->next_sibling != nullptr) pending.push_back(feature->next_sibling);
    if (feature->first_child != nullptr) pending.push_back(feature->first_child);
  }
  return false;
}

// The Default Feature is written only when it says something of its own.
bool default_feature_says_something(const Feature* feature) {
  if (feature->priority != 0 || !is_plotted(feature)) return true;
  std::string name;
  std::string value;
  if (first_assignment_text(feature, &name, &value) == kFtOk && !name.empty() && !value.empty() &&
      name != "priority") {
    return true;
  }
  return feature->envr_setting_count != 0;
}

// Finds the nearest record, the feature first, whose tag is present; null
// when none is.
const Feature* find_tag(const Feature* feature, int (*get_tag)(const Feature*, std::string*), std::string* text) {
  for (const Feature* record = feature; record != nullptr; record = record->parent) {
    if (get_tag(record, text) == kPresent) return record;
  }
  return nullptr;
}

// The nearest record, the feature first, that stated ignore; null when none did.
const Feature* ignore_record(const Feature* feature) {
  for (const Feature* record = feature; record != nullptr; record = record->parent) {
    if (record->display_flags & kDisplayIgnoreStated) return record;
  }
  return nullptr;
}

// The feature's dotted name: its ancestors' names, outermost first, each
// followed by ".", then its own name.
std::string full_feature_name(const Feature* feature) {
  std::vector<const Feature*> chain;
  for (const Feature* record = feature; record != nullptr; record = record->parent) chain.push_back(record);
  std::string name;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (at != chain.rbegin()) name += '.';
    name += feature_name(*at);
  }
  return name;
}

// Writes one feature's block: comment, tags, conditions of the feature and
// its ancestors, assignments or ignore, stop, endifs and tag resets.
// Every line of a block names the feature being written. The comment, the
// stop, the endifs and the tag resets name its "name:" line; the other lines
// the line they copy, in the feature or an ancestor.
int write_block(const WriterState& state, const Feature* feature) {
  PenOutput* out = state.out;
  const bool origins = keeps_origins(out);
  const std::string name = full_feature_name(feature);
  if (name == kDefaultFeatureName && !default_feature_says_something(feature)) return kWriteOk;
  const SourcePlace* name_place = origins ? find_place(out->places, feature, kPlaceName) : nullptr;
  if (origins) {
    out->origin.feature = name;
    set_origin(out, name_place);
  }
  int level = 0;
  if (write_line(out, level, "\n! " + name) != kWriteOk) return kWriteFailed;

  std::string tag_name;
  std::string tag_set;
  const Feature* tag_name_record = find_tag(feature, get_tag_name, &tag_name);
  const Feature* tag_set_record = find_tag(feature, get_tag_set, &tag_set);
  if (tag_name_record != nullptr) {
    if (origins) set_origin(out, find_place(out->places, tag_name_record, kPlaceTagName), tag_name);
    if (write_line(out, level, "tag_name = " + tag_name) != kWriteOk) return kWriteFailed;
  }
  if (tag_set_record != nullptr) {
    if (origins) set_origin(out, find_place(out->places, tag_set_record, kPlaceTagSet), tag_set);
    if (write_line(out, level, "tag_set = " + tag_set) != kWriteOk) return kWriteFailed;
  }

  for (const Feature* record = feature; record != nullptr; record = record->parent) {
    const int result = write_criteria(out, record, &level);
    if (result != kWriteOk) return result;
  }

  if (is_plotted(feature)) {
    write_assignments(out, feature, level, state.priorities_differ);
  } else {
    if (origins) {
      const Feature* record = ignore_record(feature);
      const SourcePlace* place = record != nullptr ? find_place(out->places, record, kPlaceIgnore) : nullptr;
      set_origin(out, place != nullptr ? place : name_place);
    }
    if (write_line(out, level, "ignore_element = .true.") != kWriteOk) return kWriteFailed;
  }
  if (origins) set_origin(out, name_place);
  if (write_line(out, level, "stop") != kWriteOk) return kWriteFailed;
  for (int close = level - 1; close >= 0; --close) {
    if (write_line(out, close, "endif") != kWriteOk) return kWriteFailed;
  }
  // The resets keep the indentation of the innermost condition.
  if (tag_name_record != nullptr && write_line(out, level, "tag_name = ''") != kWriteOk) return kWriteFailed;
  if (tag_set_record != nullptr && write_line(out, level, "tag_set = ''") != kWriteOk) return kWriteFailed;
  if (origins) out->origin.feature.clear();
  return kWriteOk;
}

// Writes every block of the tree: a feature's block follows the blocks of
// its descendants and of its later siblings with theirs. The walk keeps its
// own stack so long sibling lists and deep trees cost heap, not call depth.
int write_features(const WriterState& state, const Feature* first) {
  std::vector<WalkFrame> stack{{first, kVisitChildren}};
  while (!stack.empty()) {
    WalkFrame& frame = stack.back();
    const Feature* feature = frame.feature;
    switch (frame.step) {
      case kVisitChildren:
        frame.step = kVisitSibling;
        if (feature->first_child != nullptr) stack.push_back({feature->first_child, kVisitChildren});
        break;
      case kVisitSibling:
        frame.step = kWriteBlock;
        if (feature->next_sibling != nullptr) stack.push_back({feature->next_sibling, kVisitChildren});
        break;
      case kWriteBlock: {
        stack.pop_back();
        const int result = write_block(state, feature);
        if (result != kWriteOk) return result;
        break;
      }
    }
  }
  return kWriteOk;
}

// Sets the table's priorities differ flag from its features.
void note_priorities(FeatureTable* table) {
  if (table->first_feature != nullptr) {
    if (priorities_differ(table)) {
      table->global_flags |= kGlobalPrioritiesDiffer;
    } else {
      table->global_flags &= ~kGlobalPrioritiesDiffer;
    }
  }
}

// Writes every part of the pen table in order. Returns 0, 9 or 51.
int write_all(PenOutput* out, FeatureTable* table) {
  note_priorities(table);
  WriterState state{out, (table->global_flags & kGlobalPrioritiesDiffer) != 0};
  write_global_lines(state, table);
  int result = write_substitutions(state, table);
  if (result == kWriteOk) result = write_value_maps(state, table);
  if (result == kWriteOk && table->first_feature != nullptr) result = write_features(state, table->first_feature);
  return result;
}

}  // namespace

int write_pen_table(FeatureTable* table, const char* path) {
  PenOutput out;
  out.file = open_file(path, "w");
  if (out.file == nullptr) {
    report_feature_message(kMsgFileCannotOpen, "%s%s", path, std::strerror(errno));
    return kPenTableCannotOpen;
  }
  int result = write_all(&out, table);
  // A failure in lines that report nothing themselves (the globals, the last
  // assignments) is still on the stream: it must not pass as success.
  if (result == kWriteOk && std::ferror(out.file)) result = kWriteFailed;
  const int write_error = errno;

  const bool closed = std::fclose(out.file) == 0;
  const int close_error = errno;
  if (!closed) report_feature_message(kMsgFileCannotClose, "%s%s", path, std::strerror(close_error));
  if (result == kWriteOk) return closed ? kPenTableOk : kPenTableCannotClose;
  if (result == kWriteFailed) report_feature_message(kMsgFileCannotWrite, "%s%s", path, std::strerror(write_error));
  return result;
}

int write_pen_text(FeatureTable* table, std::string* text, std::vector<PenLineOrigin>* origins) {
  text->clear();
  if (origins != nullptr) origins->clear();
  PenOutput out;
  out.text = text;
  out.origins = origins;
  out.places = table->places.get();
  return write_all(&out, table);
}
