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

#include "frontend/language_tables.h"

namespace {

// Names of the value types as the documentation writes them (ORDER VALUE TYPES).
constexpr const char* kTypeNames[kValueTypeCount] = {"int", "real", "wu", "string", "series"};

// What the shortest-form column says when no abbreviation reaches the entry:
// its minimum length exceeds its name, so no word can name it.
constexpr const char* kUnreachable = "cannot be written";

// The shortest word that names an entry, in backticks, or kUnreachable.
std::string shortest_form(const char* name, std::int32_t min_abbrev) {
  const std::size_t length = std::strlen(name);
  if (min_abbrev > static_cast<std::int32_t>(length)) return kUnreachable;
  return "`" + std::string(name, static_cast<std::size_t>(min_abbrev)) + "`";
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

// The literal pools of a variable's assigned strings and series, when not 0.
std::string pool_text(std::int32_t variable) {
  std::string text;
  if (var_string_pool(variable) != 0) text += "strings to pool " + std::to_string(var_string_pool(variable));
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
                shortest_form(var_name(v), kPredefinedVariables[v].min_abbrev).c_str(),
                read == kNoType ? "—" : kTypeNames[read], assign_types(v).c_str(), range_text(v).c_str());
  }
}

// Prints the table of named constants.
void print_constants() {
  std::printf("| # | Constant | Shortest form | Value |\n");
  std::printf("|---|---|---|---|\n");
  for (std::int32_t c = 0; c < kConstantCount; ++c) {
    std::printf("| %d | `%s` | %s | %d |\n", c, const_name(c),
                shortest_form(const_name(c), kNamedConstants[c].min_abbrev).c_str(), const_value(c));
  }
}

// Prints the property numbers under which compiled code reads and assigns
// each variable, with the literal pool of its assigned strings and series.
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

// Prints the table the one argument names; status 2 for a wrong command line.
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
  return 0;
}
