#ifndef TABVET_RUNTIME_MACHINE_H_
#define TABVET_RUNTIME_MACHINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/compiled_table.h"

// The stack machine that runs a loaded table once for one graphic element:
// the element's properties go in by property number, and what the table
// assigned comes out, with whether a stop ended the run and the fault that
// ended it early. A run never throws or aborts on what the table does: a
// division by zero, a runaway loop or a value of the wrong type is an error
// of that element, naming the instruction. docs/evaluation.md says how each
// instruction computes.

// A value on the stack or of a property. Only the field of its type counts.
struct Value {
  std::int32_t type = kTypeInt;  // kTypeInt ... kTypeSeries
  std::int32_t integer = 0;      // an int, or a wu as whole positional units
  double real = 0.0;             // a real
  std::string text;              // a string's bytes
  std::vector<double> series;    // a series' values
};

/// The values of each type.
Value int_value(std::int32_t value);
Value real_value(double value);
Value wu_value(std::int32_t positional_units);
Value string_value(std::string text);
Value series_value(std::vector<double> values);

/// Whether two values have the same type and the same content (reals and
/// series compared bit for bit, so a NaN equals itself): for tests and tools.
bool same_value(const Value& a, const Value& b);

// One property of an element: what the table reads under property.
struct ElementProperty {
  std::int32_t property;  // property number, 0..kMaxPropertyId
  Value value;            // its value, of the type the table reads it as
};

// A tag of an element: a value under a name within a named set, as text
// (bytes of the table's code page). tag_set and tag_name choose a tag; the
// tag_ variables read it (docs/evaluation.md says how).
struct ElementTag {
  std::string set;    // the tag set's name
  std::string name;   // the tag's name within its set
  std::string value;  // its value as text
};

// An environment value of an element: what envr_value reads once
// envr_variable names it.
struct ElementEnvironment {
  std::string name;   // the environment variable's name
  std::string value;  // its value
};

// An element: its properties in any order, its tags and its environment
// values. A property given twice counts with its last value, and one not
// given reads as 0, 0.0, 0 positional units, an empty string or an empty
// series. A tag or environment value given twice counts with its last value.
struct Element {
  std::vector<ElementProperty> properties;
  std::vector<ElementTag> tags;
  std::vector<ElementEnvironment> environment;
};

// A property the run assigned.
struct AssignedProperty {
  std::int32_t property;  // the property number of the assign instruction
  Value value;            // the value it holds at the end of the run
  std::size_t offset;     // byte offset in the file of the assign that gave it that value
  std::size_t index;      // index in CompiledTable::code of that assign
};

// What ended a run early.
struct RunError {
  bool failed = false;    // false: the run ended at a halt
  std::size_t offset = 0; // byte offset of the faulting instruction (0 for a fault of the element)
  std::size_t index = 0;  // index in CompiledTable::code of that instruction (0 for the element)
  std::string what;       // what went wrong: "division by zero"
};

// The outcome of one run.
struct RunResult {
  std::vector<AssignedProperty> assignments;  // every property assigned, in order of first assignment
  bool stopped = false;                 // a stop (a halt before the final one) ended the run
  RunError error;                       // the fault that ended the run, if any
  std::int64_t steps = 0;               // instructions run
  std::vector<std::size_t> trace;       // with RunLimits::trace: the index in CompiledTable::code
                                        // of every instruction run, in order
};

// Bounds that end a run of a hostile or runaway table with an error, and
// whether to record the instructions run.
struct RunLimits {
  std::int64_t max_steps = 1000000;       // instructions one run may take
  std::size_t max_stack = 65536;          // values on the stack at once
  std::size_t max_bytes = 16u << 20;      // bytes of strings and series on the stack at once
  bool trace = false;                     // record every instruction run in RunResult::trace
};

/// Runs table once for element within limits and fills *result (what it
/// held before is dropped; its vectors' storage is reused). Returns
/// true when the run ended at a halt, false when an error ended it
/// (result->error says which instruction and why; the assignments made
/// before it stay in result->assignments).
bool run_element(const CompiledTable& table, const Element& element, const RunLimits& limits,
                 RunResult* result);

/// "offset 301: division by zero".
std::string run_error_text(const RunError& error);

#endif  // TABVET_RUNTIME_MACHINE_H_
