// Prints the language's fixed tables as Markdown for the user documentation,
// so the documented names, types, ranges and values come from the tables the
// compiler uses and cannot drift from them. docs/check_docs.py compares this
// output with the generated blocks of docs/*.md.
//
//   doc_tables variables    the predefined variables, for writers of tables
//   doc_tables constants    the named constants
//   doc_tables properties   the property numbers, for loaders of compiled files

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "frontend/language_tables.h"
#include "frontend/lexer.h"

namespace {

// Names of the value types as the documentation writes them (ORDER VALUE TYPES).
constexpr const char* kTypeNames[kValueTypeCount] = {"int", "real", "wu", "string", "series"};

// What the shortest-form column says when no leading part of the name, the
// whole name included, reaches the entry: its minimum length exceeds its
// name, or every part long enough names something that is found first.
constexpr const char* kUnreachable = "cannot be written";

// What a word names: the lexer looks a word up in the keywords first, then
// the variables, then the constants, and in each table the first row the
// word names wins (find_word in frontend/lexer.cc). docs/check_docs.py
// (check "forms") compiles every form printed here with tabvet, so a change
// of that order that this copy misses fails the documentation test.
enum class Named { kNothing, kKeyword, kVariable, kConstant };
struct Lookup {
  Named kind;        // the table the word was found in
  std::int32_t row;  // its row there; -1 for a keyword or for nothing
};

Lookup look_up(std::string_view word) {
  if (find_keyword(word) != kTokenEnd) return {Named::kKeyword, -1};
  if (const std::int32_t v = find_variable(word); v >= 0) return {Named::kVariable, v};
  if (const std::int32_t c = find_constant(word); c >= 0) return {Named::kConstant, c};
  return {Named::kNothing, -1};
}

bool names_entry(std::string_view word, Named kind, std::int32_t row) {
  const Lookup found = look_up(word);
  return found.kind == kind && found.row == row;
}

// Set when a table breaks the promise of the pages that every leading part
// from an entry's shortest form up to its whole name names that entry.
bool gap_found = false;

// The shortest leading part of an entry's name that names it, in backticks,
// or kUnreachable. A shorter part is below the entry's minimum, or names a
// keyword or a variable or constant that the lookup finds first. A longer
// part that names something else is reported on stderr and sets gap_found.
std::string shortest_form(Named kind, std::int32_t row, const char* name) {
  const std::string_view full(name);
  std::size_t shortest = 1;
  while (shortest <= full.size() && !names_entry(full.substr(0, shortest), kind, row)) ++shortest;
  if (shortest > full.size()) return kUnreachable;
  for (std::size_t length = shortest + 1; length <= full.size(); ++length) {
    if (names_entry(full.substr(0, length), kind, row)) continue;
    std::fprintf(stderr, "doc_tables: \"%.*s\" does not name \"%s\" although a shorter part does\n",
                 static_cast<int>(length), name, name);
    gap_found = true;
  }
  return "`" + std::string(full.substr(0, shortest)) + "`";
}

// The types a variable can be assigned from, joined by ", ", or "—".
std::string assign_types(std::int32_t variable) {
  std::string text;
  for (std::int32_t type = 0; type < kValueTypeCount; ++type) {
    if (!var_is_writable(variable, type)) continue;
    if (!text.empty()) text += ", ";
    text += kTypeNames[type];
  }
  return text.empty() ? "—" : text;
}

// The inclusive range of a range-checked variable, or an empty cell.
std::string range_text(std::int32_t variable) {
  if (!var_has_range(variable)) return "";
  return std::to_string(var_range_min(variable)) + " to " + std::to_string(var_range_max(variable));
}

// The literal pools that take the strings and series written in the value of
// an assignment to the variable, when not pool 0. The lexer interns every
// string literal it reads between the variable and the end of the value into
// that pool, whatever the value's type: `font = characters .eq. 'abc'` puts
// 'abc' in pool 1.
std::string pool_text(std::int32_t variable) {
  std::string text;
  if (var_string_pool(variable) != 0) {
    text += "strings in its assignments to pool " + std::to_string(var_string_pool(variable));
  }
  if (var_series_pool(variable) != 0) {
    if (!text.empty()) text += "; ";
    text += "series to pool " + std::to_string(var_series_pool(variable));
  }
  return text;
}

// Prints the table of predefined variables for pen-table writers.
void print_variables() {
  std::printf("| # | Variable | Shortest form | Read as | Assign from | Range |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (std::int32_t v = 0; v < kVariableCount; ++v) {
    const std::int32_t read = var_read_type(v);
    std::printf("| %d | `%s` | %s | %s | %s | %s |\n", v, var_name(v),
                shortest_form(Named::kVariable, v, var_name(v)).c_str(),
                read == kNoType ? "—" : kTypeNames[read], assign_types(v).c_str(), range_text(v).c_str());
  }
}

// Prints the table of named constants.
void print_constants() {
  std::printf("| # | Constant | Shortest form | Value |\n");
  std::printf("|---|---|---|---|\n");
  for (std::int32_t c = 0; c < kConstantCount; ++c) {
    std::printf("| %d | `%s` | %s | %d |\n", c, const_name(c),
                shortest_form(Named::kConstant, c, const_name(c)).c_str(), const_value(c));
  }
}

// Prints the property numbers under which compiled code reads and assigns
// each variable, with the literal pools of the strings and series written
// in its assignments.
void print_properties() {
  std::printf("| Variable | Read (`push_v`) | Assigned (`assign`) | Pools |\n");
  std::printf("|---|---|---|---|\n");
  for (std::int32_t v = 0; v < kVariableCount; ++v) {
    const std::int32_t read = var_read_type(v);
    std::string read_text = read == kNoType ? "—" : std::to_string(var_read_id(v)) + " as " + kTypeNames[read];
    std::string write_text;
    for (std::int32_t type = 0; type < kValueTypeCount; ++type) {
      if (!var_is_writable(v, type)) continue;
      if (!write_text.empty()) write_text += ", ";
      write_text += std::to_string(var_write_id(v, type)) + " from " + kTypeNames[type];
    }
    if (write_text.empty()) write_text = "—";
    std::printf("| `%s` | %s | %s | %s |\n", var_name(v), read_text.c_str(), write_text.c_str(),
                pool_text(v).c_str());
  }
}

}  // namespace

// Prints the table the one argument names; status 2 for a wrong command
// line, 1 when a shortest form does not hold for the longer parts of a name.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "variables") == 0) {
    print_variables();
  } else if (argc == 2 && std::strcmp(argv[1], "constants") == 0) {
    print_constants();
  } else if (argc == 2 && std::strcmp(argv[1], "properties") == 0) {
    print_properties();
  } else {
    std::fprintf(stderr, "usage: doc_tables variables|constants|properties\n");
    return 2;
  }
  return gap_found ? 1 : 0;
}
