// Fuzzes the runtime: loads arbitrary bytes as a compiled table and, when
// they load, runs the table on two elements, one with no properties and one
// with every readable property given, a few tags and environment values.
//
// A load never reads outside the input (the input is handed over in a buffer
// of exactly its size); a run never crashes, ends within its step budget,
// reports an error exactly when it returns false, lists each property once,
// and names an assign instruction of the table for each assignment.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "backend/codegen.h"
#include "frontend/language_tables.h"
#include "runtime/compiled_table.h"
#include "runtime/machine.h"

namespace {

constexpr std::int64_t kMaxSteps = 100000;  // keeps a runaway loop quick

// Every property a table can read, with a value of the type it is read as,
// taken from the input so that branches go both ways.
Element full_element(const std::uint8_t* data, std::size_t size) {
  Element element;
  std::int32_t seed = size > 0 ? static_cast<std::int8_t>(data[size - 1]) : 0;
  for (const PredefinedVariable& variable : kPredefinedVariables) {
    for (std::int32_t type = 0; type < kValueTypeCount; ++type) {
      std::int32_t property = variable.ids[type].read_id;
      if (property < 0)
        continue;
      Value value;
      switch (type) {
        case kTypeReal: value = real_value(seed / 2.0); break;
        case kTypeWu: value = wu_value(seed * 10); break;
        case kTypeString: value = string_value(std::string(static_cast<std::size_t>(seed & 3), 'a')); break;
        case kTypeSeries: value = series_value({1.0, 2.0, 3.0}); break;
        default: value = int_value(seed); break;
      }
      element.properties.push_back(ElementProperty{property, value});
    }
  }
  // Short names, so that a table's own strings can choose them.
  for (const char* name : {"", "a", "aa"}) {
    element.tags.push_back(ElementTag{name, name, std::to_string(seed)});
    element.environment.push_back(ElementEnvironment{name, std::string(name) + "1"});
  }
  return element;
}

// Aborts when a run broke one of the promises of run_element.
void check_run(const CompiledTable& table, bool ok, const RunResult& result, const RunLimits& limits) {
  if (ok == result.error.failed || result.steps > limits.max_steps)
    std::abort();
  std::set<std::size_t> assigns;
  for (const Instruction& in : table.code)
    if (in.base == kOpAssign)
      assigns.insert(in.offset);
  std::set<std::int32_t> properties;
  for (const AssignedProperty& a : result.assignments) {
    if (!properties.insert(a.property).second || assigns.count(a.offset) == 0)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CompiledTable table;
  LoadError error;
  if (!load_compiled_table(data, size, &table, &error)) {
    if (error.what.empty() || error.offset > size)
      std::abort();
    return 0;
  }
  RunLimits limits;
  limits.max_steps = kMaxSteps;
  const Element elements[] = {Element{}, full_element(data, size)};
  for (const Element& element : elements) {
    RunResult result;
    bool ok = run_element(table, element, limits, &result);
    check_run(table, ok, result, limits);
  }
  return 0;
}
