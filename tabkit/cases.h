#ifndef TABVET_TABKIT_CASES_H_
#define TABVET_TABKIT_CASES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/machine.h"
#include "tabkit/element.h"

// The cases file of "tabkit test": CSV with a header row, one case per row.
// A column is
// - "case": the row's name, for messages (optional);
// - a variable, tag:SET:NAME or env:NAME: an input, read as eval reads the
//   columns of --elements;
// - "=NAME" or "=NAME:TYPE": an expected result of the table, the property
//   the variable is assigned as (by default the one of the type the variable
//   is read as, else the first type it can be assigned; TYPE is int, real,
//   wu, string or series, and =color:string is the colour name, not the
//   number).
// An expected cell that is empty checks nothing, "-" says the table must not
// assign the property (the string "-" is written '-'), and anything else is
// the value the property must end with, read as a value of its type: "3" is
// 3.0 for a real, "1:0:0" is 100 positional units with the default factors.
// docs/evaluation.md shows a file.

struct CodePage;

// What a column of the cases file is.
struct CaseColumn {
  enum Kind { kName, kInput, kExpected };
  Kind kind = kInput;
  std::string header;             // the header cell as written (blanks trimmed)
  ElementName input{};            // kInput: what the column gives
  std::int32_t variable = -1;     // kExpected: the variable
  std::int32_t type = 0;          // kExpected: the type of the property (kTypeInt ...)
  std::int32_t property = -1;     // kExpected: its property number, as assignments name it
  std::string result;             // kExpected: the result's name for messages: the variable's full
                                  // name, and ":TYPE" when the header names the type ("color:string")
};

// One checked cell of a row.
struct CaseExpectation {
  std::size_t column = 0;   // index in CasesFile::columns
  bool assigned = true;     // false: "-", the table must not assign it
  Value value{};            // assigned: the value it must end with
  std::string text;         // the cell as written, for messages
};

// One row: a case.
struct TestCase {
  std::int32_t line = 0;                    // 1-based line of the file the row starts on
  std::string name;                         // the case column's cell, or "row N"
  Element element;                          // the inputs
  std::vector<CaseExpectation> expected;    // the checked cells, in column order
};

// A whole cases file.
struct CasesFile {
  std::vector<CaseColumn> columns;
  std::vector<TestCase> cases;
};

// Why a cases file cannot be used.
struct CasesFault {
  std::int32_t line = 0;  // 1-based line of the file, 0 for the file as a whole
  std::string column;     // the header of the column at fault, "" for a fault of the row
  std::string what;       // what is wrong: "weight takes an int, not \"x\""
};

/// "cases.csv:3: column \"=weight\": weight takes an int, not \"x\"".
std::string cases_fault_text(std::string_view path, const CasesFault& fault);

/// Reads a cases file (UTF-8, a byte-order mark first is skipped) with the
/// table's factors and code page in format. Returns false with *fault at the
/// first fault: a malformed record, a header cell that names nothing, a name
/// column or a property given twice, a property that cannot be assigned, a
/// row with another count of fields than the header, a cell of the wrong
/// type. A row of blanks alone is skipped; a row without a name is called
/// "row N", N counting the rows after the header from 1.
bool parse_cases(std::string_view text, const ElementFormat& format, CasesFile* cases, CasesFault* fault);

// An expectation a run did not meet.
struct CaseMismatch {
  const CaseExpectation* expected;  // the cell
  const AssignedProperty* actual;         // what the run assigned, nullptr when it assigned nothing
};

/// The expectations of test that result does not meet, in column order.
std::vector<CaseMismatch> check_case(const CasesFile& cases, const TestCase& test, const RunResult& result);

/// A value as a failure message shows it: an int or real as a number (a
/// real with a point or an exponent), working units as "100 positional
/// units", a string decoded from page in single quotes, a series as
/// "(1.0, 2.5)".
std::string case_value_text(const Value& value, const CodePage& page);

#endif  // TABVET_TABKIT_CASES_H_
