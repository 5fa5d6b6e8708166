#ifndef TABVET_TABKIT_ELEMENT_H_
#define TABVET_TABKIT_ELEMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/machine.h"

// Elements written as text, for tabkit eval: "level=23 cellname=MH
// tag:roads:surface=gravel env:PLOT_MODE=draft" on the command line, or a CSV
// file with a header row of names and one element per row. A name is a
// predefined variable (its full name or any leading part the language
// accepts), tag:SET:NAME or env:NAME; a value is written as in a pen table
// and typed by the type the table reads the variable as. docs/evaluation.md
// gives the forms.

struct CodePage;

// What values are read with: the working-unit factors of the table (records
// 5 and 6 of its compiled file) and the code page its strings are in.
struct ElementFormat {
  double su_per_mu = 10.0;             // sub-units per master unit
  double pu_per_su = 10.0;             // positional units per sub-unit
  const CodePage* code_page = nullptr;  // strings typed in UTF-8 become bytes of this page
};

// An element read from a CSV file, with the line its row starts on.
struct CsvElement {
  std::int32_t line = 0;  // 1-based line of the file
  Element element;
};

// What a name of an element's value names.
struct ElementName {
  enum Kind { kProperty, kTag, kEnvironment };
  Kind kind = kProperty;
  std::int32_t variable = -1;  // kProperty: the variable, which can be read
  std::string set;             // kTag: the set, as bytes of the code page
  std::string name;            // kTag: the tag's name; kEnvironment: the value's name
};

/// Reads name: a variable (full or a leading part the language accepts)
/// that an element can give, tag:SET:NAME or env:NAME. Returns false with
/// *error for an unknown variable, one that cannot be read, one that reads
/// the tags or environment, or a malformed tag or environment name.
bool parse_element_name(std::string_view name, const ElementFormat& format, ElementName* out,
                        std::string* error);

/// Adds the value that value_text gives name to *element. Returns false
/// with *error for a value of the wrong form ("level takes an int, not \"x\"").
bool add_named_value(const ElementName& name, std::string_view value_text, const ElementFormat& format,
                     Element* element, std::string* error);

/// Adds the value that value_text gives name (a variable, tag:SET:NAME or
/// env:NAME) to *element. Returns false with *error saying what is wrong
/// ("no variable is called \"lvl\"", "level takes an int, not \"x\"").
bool add_element_value(std::string_view name, std::string_view value_text, const ElementFormat& format,
                       Element* element, std::string* error);

/// Reads one element from words NAME=VALUE separated by blanks (a quoted
/// string or a series may hold blanks). Returns false with *error at the
/// first word that is wrong.
bool parse_element_text(std::string_view text, const ElementFormat& format, Element* element,
                        std::string* error);

/// The value of text as a value of type for variable, as an element gives
/// it (type is the type the variable is read as) or as a test expects the
/// table to assign it: an int or named constant, a real, working units by
/// format's factors, a string (quoted, or the whole text), a series. Returns
/// false with *error ("level takes an int, not \"x\"").
bool parse_variable_value(std::int32_t variable, std::int32_t type, std::string_view text,
                          const ElementFormat& format, Value* value, std::string* error);

// Where a CSV reader stands in its text.
struct CsvReader {
  std::string_view text;  // the whole file
  std::size_t at = 0;     // the next byte
  std::int32_t line = 1;  // the line of that byte
};

/// Reads the fields of the CSV record at reader->at into *fields and steps
/// past its line end. False with *error for a quote in an unquoted field,
/// text after a closing quote, or a quoted field the file ends in.
bool read_csv_record(CsvReader* reader, std::vector<std::string>* fields, std::string* error);

/// text without the UTF-8 byte-order mark a spreadsheet may start it with.
std::string_view without_byte_order_mark(std::string_view text);

/// Reads the elements of CSV text (RFC 4180: commas, CRLF or LF, fields in
/// double quotes with "" for a quote; a UTF-8 byte-order mark first is
/// skipped): a header row of names, then one element per row; an empty
/// field gives its column no value. Returns false
/// with *error naming the line (and column) at the first fault.
bool parse_element_csv(std::string_view text, const ElementFormat& format, std::vector<CsvElement>* elements,
                       std::string* error);

#endif  // TABVET_TABKIT_ELEMENT_H_
