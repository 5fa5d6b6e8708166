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
  std::FILE* file;         // the pen table being written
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
  double real = 0;
  std::string text;
  if (get_weight_base(table, &real) == kPresent &&
      write_line(state.file, 0, "\nweight_base = " + real_text(real)) != kWriteOk) {
    return;
  }
  if (get_weight_delta(table, &real) == kPresent &&
      write_line(state.file, 0, "\nweight_delta = " + real_text(real)) != kWriteOk) {
    return;
  }
  if (get_units(table, &text) == kPresent) write_line(state.file, 0, "\nunits = " + text);
}

int write_substitutions(const WriterState& state, const FeatureTable* table) {
  for (const CharSubstitution& substitution : table->substitutions) {
    // The empty line's own result is not looked at: a failure stays on the
    // stream and the next line reports it.
    write_line(state.file, 0, "");
    if (write_line(state.file, 0, condition_text("characters", kOpEq, substitution.find, true)) != kWriteOk ||
        write_line(state.file, 1, "characters = " + substitution.replace) != kWriteOk ||
        write_line(state.file, 0, "endif") != kWriteOk) {
      return kWriteFailed;
    }
  }
  return kWriteOk;
}

int write_value_maps(const WriterState& state, const FeatureTable* table) {
  for (const ValueMap& map : table->value_maps) {
    if (write_line(state.file, 0, "\n! " + map.name) != kWriteOk) return kWriteFailed;
    for (const ValueMapEntry& entry : map.entries) {
      if (write_line(state.file, 0,
                     condition_text(map.criterion_property, entry.op, entry.criterion_value, true)) != kWriteOk ||
          write_line(state.file, 1, map.assignment_property + " = " + entry.assignment_value) != kWriteOk ||
          write_line(state.file, 0, "endif") != kWriteOk) {
        return kWriteFailed;
      }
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

// Finds the nearest record, the feature first, whose tag is present.
bool find_tag(const Feature* feature, int (*get_tag)(const Feature*, std::string*), std::string* text) {
  for (const Feature* record = feature; record != nullptr; record = record->parent) {
    if (get_tag(record, text) == kPresent) return true;
  }
  return false;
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
int write_block(const WriterState& state, const Feature* feature) {
  const std::string name = full_feature_name(feature);
  if (name == kDefaultFeatureName && !default_feature_says_something(feature)) return kWriteOk;
  int level = 0;
  if (write_line(state.file, level, "\n! " + name) != kWriteOk) return kWriteFailed;

  std::string tag_name;
  std::string tag_set;
  const bool has_tag_name = find_tag(feature, get_tag_name, &tag_name);
  const bool has_tag_set = find_tag(feature, get_tag_set, &tag_set);
  if (has_tag_name && write_line(state.file, level, "tag_name = " + tag_name) != kWriteOk) return kWriteFailed;
  if (has_tag_set && write_line(state.file, level, "tag_set = " + tag_set) != kWriteOk) return kWriteFailed;

  for (const Feature* record = feature; record != nullptr; record = record->parent) {
    const int result = write_criteria(state.file, record, &level);
    if (result != kWriteOk) return result;
  }

  if (is_plotted(feature)) {
    write_assignments(state.file, feature, level, state.priorities_differ);
  } else if (write_line(state.file, level, "ignore_element = .true.") != kWriteOk) {
    return kWriteFailed;
  }
  if (write_line(state.file, level, "stop") != kWriteOk) return kWriteFailed;
  for (int close = level - 1; close >= 0; --close) {
    if (write_line(state.file, close, "endif") != kWriteOk) return kWriteFailed;
  }
  // The resets keep the indentation of the innermost condition.
  if (has_tag_name && write_line(state.file, level, "tag_name = ''") != kWriteOk) return kWriteFailed;
  if (has_tag_set && write_line(state.file, level, "tag_set = ''") != kWriteOk) return kWriteFailed;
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

}  // namespace

int write_pen_table(FeatureTable* table, const char* path) {
  WriterState state{open_file(path, "w"), false};
  if (state.file == nullptr) {
    print_message(kMsgFileCannotOpen, "%s%s", path, std::strerror(errno));
    return kPenTableCannotOpen;
  }
  if (table->first_feature != nullptr) {
    if (priorities_differ(table)) {
      table->global_flags |= kGlobalPrioritiesDiffer;
    } else {
      table->global_flags &= ~kGlobalPrioritiesDiffer;
    }
  }
  state.priorities_differ = (table->global_flags & kGlobalPrioritiesDiffer) != 0;

  write_global_lines(state, table);
  int result = write_substitutions(state, table);
  if (result == kWriteOk) result = write_value_maps(state, table);
  if (result == kWriteOk && table->first_feature != nullptr) result = write_features(state, table->first_feature);
  // A failure in lines that report nothing themselves (the globals, the last
  // assignments) is still on the stream: it must not pass as success.
  if (result == kWriteOk && std::ferror(state.file)) result = kWriteFailed;
  const int write_error = errno;

  const bool closed = std::fclose(state.file) == 0;
  const int close_error = errno;
  if (!closed) print_message(kMsgFileCannotClose, "%s%s", path, std::strerror(close_error));
  if (result == kWriteOk) return closed ? kPenTableOk : kPenTableCannotClose;
  if (result == kWriteFailed) print_message(kMsgFileCannotWrite, "%s%s", path, std::strerror(write_error));
  return result;
}
