/*
 * Reads the CSV cases file of a table test into columns and rows, and checks a run against a row.
 * parse_cases strips a byte-order mark and reads the header record through parse_header, which
 * sorts each cell into a name, input or expected column, with parse_expected_header resolving the
 * property. Each later record goes through parse_row into a TestCase. Faults carry a line and a
 * column header, which are set before each check and cleared on success. check_case matches each
 * expectation of a row with the run's assignments by property and type.
 */
#include "tabkit/cases.h"

#include <iterator>
#include <utility>

#include "frontend/language_tables.h"
#include "codepage/codepage.h"
#include "tabkit/eval.h"

namespace {

// The header of the column that names the cases.
constexpr std::string_view kNameColumn = "case";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// text without the blanks around it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether text is word, letters in any case.
bool is_word(std::string_view text, std::string_view word) {
  // Differing lengths can never match, and the loop below needs text to be at least as long as
  // word.
  if (text.size() != word.size())
    return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Only text is folded to lower case, and only ASCII A to Z; word is compared as written, so it
    // must be lower case to match: "CASE" matches "case".
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i])
      return false;
  }
  return true;
}

// "\"x\"": a name quoted for a message.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Reads the header "=NAME" or "=NAME:TYPE" of an expected column into
// *column; false with *error.
bool parse_expected_header(std::string_view header, CaseColumn* column, std::string* error) {
  std::string_view rest = trimmed(header.substr(1));
  std::size_t colon = rest.find(':');
  // With no colon, colon is npos and substr takes the whole rest as the name.
  std::string_view name = trimmed(rest.substr(0, colon));
  // An empty name is refused without a lookup; a negative result means the name names no variable.
  std::int32_t variable = name.empty() ? -1 : find_variable(name);
  if (variable < 0) {
    *error = "no variable is called " + quoted(name);
    return false;
  }
  std::string variable_name = var_name(variable);
  std::int32_t type = -1;
  if (colon != std::string_view::npos) {
    std::string_view type_name = trimmed(rest.substr(colon + 1));
    // Type names are matched without regard to case, so "STRING" gives kTypeString.
    for (std::int32_t t = 0; t < kValueTypeCount; ++t) {
      if (is_word(type_name, kValueTypeNames[t]))
        type = t;
    }
    if (type < 0) {
      *error = "a result is written =NAME or =NAME:TYPE with a type of int, real, wu, string or series, not " +
               quoted(type_name);
      return false;
    }
    if (var_write_id(variable, type) < 0) {
      *error = variable_name + " cannot be assigned " + (type == kTypeInt ? "an " : "a ") + kValueTypeNames[type];
      return false;
    }
  } else {
    // The form the variable is read as, else the first it takes.
    type = var_read_type(variable);
    if (type < 0 || var_write_id(variable, type) < 0) {
      type = -1;
      // Counting down, the last assignment wins, so type ends as the lowest type the variable can
      // be written as: with types 1 and 3 writable, it takes 3 and then 1.
      for (std::int32_t t = kValueTypeCount - 1; t >= 0; --t) {
        if (var_write_id(variable, t) >= 0)
          type = t;
      }
    }
    if (type < 0) {
      *error = variable_name + " cannot be assigned, so a table gives no result under it";
      return false;
    }
  }
  column->kind = CaseColumn::kExpected;
  column->variable = variable;
  column->type = type;
  column->property = var_write_id(variable, type);
  column->result = variable_name;
  // The suffix uses the type's own lower-case name, so "=color:STRING" gives the result
  // "color:string".
  if (colon != std::string_view::npos)
    column->result += std::string(":") + kValueTypeNames[type];
  return true;
}

// Reads the header row into cases->columns; false with *fault.
bool parse_header(const std::vector<std::string>& cells, const ElementFormat& format, CasesFile* cases,
                  CasesFault* fault) {
  fault->line = 1;
  bool named = false;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    CaseColumn column;
    column.header = std::string(trimmed(cells[k]));
    // This is set before any check, so every fault of this cell names its column; an empty header
    // leaves it empty, so that message relies on the column number.
    fault->column = column.header;
    if (column.header.empty()) {
      fault->what = "column " + std::to_string(k + 1) + " of the header has no name";
      return false;
    }
    if (is_word(column.header, kNameColumn)) {
      if (named) {
        fault->what = "a second column names the cases";
        return false;
      }
      named = true;
      column.kind = CaseColumn::kName;
    } else if (column.header[0] == '=') {
      if (!parse_expected_header(column.header, &column, &fault->what))
        return false;
      // Duplicates are found by property, not by header text, so two spellings of the same
      // variable and type clash.
      for (const CaseColumn& other : cases->columns) {
        if (other.kind == CaseColumn::kExpected && other.property == column.property) {
          fault->what = "the column " + quoted(other.header) + " already checks that result";
          return false;
        }
      }
    } else if (!parse_element_name(column.header, format, &column.input, &fault->what)) {
      return false;
    }
    cases->columns.push_back(std::move(column));
  }
  // Cleared so that a later fault of a whole row does not carry the last header.
  fault->column.clear();
  return true;
}

// Reads the cells of one row into *test; false with *fault.
bool parse_row(const CasesFile& cases, const std::vector<std::string>& cells, const ElementFormat& format,
               TestCase* test, CasesFault* fault) {
  fault->line = test->line;
  for (std::size_t k = 0; k < cases.columns.size(); ++k) {
    const CaseColumn& column = cases.columns[k];
    // cells holds exactly one cell per column, because parse_cases refuses any row whose count
    // differs.
    std::string_view cell = trimmed(cells[k]);
    // An empty cell is skipped before fault->column is set, so it checks nothing and adds no
    // expectation.
    if (cell.empty())
      continue;
    fault->column = column.header;
    switch (column.kind) {
      case CaseColumn::kName:
        test->name = std::string(cell);
        break;
      case CaseColumn::kInput:
        if (!add_named_value(column.input, cell, format, &test->element, &fault->what))
          return false;
        break;
      case CaseColumn::kExpected: {
        CaseExpectation expectation;
        expectation.column = k;
        expectation.text = std::string(cell);
        // Only the bare "-" means the table must not assign; a quoted '-' goes on to be parsed as
        // a value.
        expectation.assigned = cell != "-";
        if (expectation.assigned && !parse_variable_value(column.variable, column.type, cell, format,
                                                          &expectation.value, &fault->what))
          return false;
        test->expected.push_back(std::move(expectation));
        break;
      }
    }
  }
  fault->column.clear();
  return true;
}

}  // namespace

std::string cases_fault_text(std::string_view path, const CasesFault& fault) {
  std::string text(path);
  if (fault.line > 0)
    text += ":" + std::to_string(fault.line);
  if (!fault.column.empty())
    text += ": column " + quoted(fault.column);
  return text + ": " + fault.what;
}

bool parse_cases(std::string_view text, const ElementFormat& format, CasesFile* cases, CasesFault* fault) {
  *cases = CasesFile{};
  *fault = CasesFault{};
  CsvReader reader;
  // The mark is removed before the emptiness check, so a file holding only a mark counts as empty.
  reader.text = without_byte_order_mark(text);
  std::vector<std::string> cells;
  if (reader.text.empty()) {
    fault->what = "the file is empty: it needs a header row";
    return false;
  }
  if (!read_csv_record(&reader, &cells, &fault->what) || !parse_header(cells, format, cases, fault))
    return false;
  std::int32_t rows = 0;
  while (reader.at < reader.text.size()) {
    TestCase test;
    // The line is taken before the read, which moves reader.line on to the record that follows.
    test.line = reader.line;
    if (!read_csv_record(&reader, &cells, &fault->what)) {
      fault->line = 0;  // the message names its line
      return false;
    }
    // A blank line reads as one empty cell; it is skipped before rows counts it, so the names "row
    // N" count only real rows.
    if (cells.size() == 1 && trimmed(cells[0]).empty())
      continue;  // an empty line
    ++rows;
    if (cells.size() != cases->columns.size()) {
      fault->line = test.line;
      fault->what = "the row has " + std::to_string(cells.size()) + " fields and the header " +
                    std::to_string(cases->columns.size());
      return false;
    }
    if (!parse_row(*cases, cells, format, &test, fault))
      return false;
    if (test.name.empty())
      test.name = "row " + std::to_string(rows);
    cases->cases.push_back(std::move(test));
  }
  return true;
}

std::vector<CaseMismatch> check_case(const CasesFile& cases, const TestCase& test, const RunResult& result) {
  std::vector<CaseMismatch> mismatches;
  for (const CaseExpectation& expected : test.expected) {
    const CaseColumn& column = cases.columns[expected.column];
    const AssignedProperty* actual = nullptr;
    // With no break, the last assignment of the property with the column's type decides; an
    // assignment of another type never counts.
    for (const AssignedProperty& assignment : result.assignments) {
      if (assignment.property == column.property && assignment.value.type == column.type)
        actual = &assignment;
    }
    // An expected "-" is met only when no such assignment exists, whatever its value: an assigned
    // zero still fails it.
    bool met = expected.assigned ? actual != nullptr && same_value(actual->value, expected.value)
                                 : actual == nullptr;
    if (!met)
      mismatches.push_back(CaseMismatch{&expected, actual});
  }
  return mismatches;
}

std::string case_value_text(const Value& value, const CodePage& page) {
  // Working units are shown as the raw integer, not in the positional form a cell is written in.
  if (value.type == kTypeWu)
    return std::to_string(value.integer) + " positional units";
  return value_text(value, page);
}
