#include "runtime/machine.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "backend/codegen.h"

namespace {

constexpr std::int32_t kPropertyCount = kMaxPropertyId + 1;
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// The property numbers of the variables that choose and read an element's
// tags and environment values, from the variable table, and the value
// tag_integer reads for a tag that is absent or no integer.
struct TagProperties {
  std::int32_t tag_set;        // assigned: the set of the tag the others read
  std::int32_t tag_name;       // assigned: the name of that tag
  std::int32_t tag_character;  // read: its text
  std::int32_t tag_integer;    // read: its integer
  std::int32_t tag_real;       // read: its real
  std::int32_t tag_display;    // read: 1 when the element has the tag
  std::int32_t envr_variable;  // assigned: the name of the environment value
  std::int32_t envr_value;     // read and assigned: that value
  std::int32_t no_tag_num;     // the named constant no_tag_num
};

// The property number under which variable name is read (as its first
// readable type) or, for assigned, assigned from a string.
std::int32_t property_of(const char* name, bool assigned) {
  std::int32_t variable = find_variable(name);
  return assigned ? var_write_id(variable, kTypeString) : var_read_id(variable);
}

const TagProperties& tag_properties() {
  static const TagProperties properties = {
      property_of("tag_set", true),       property_of("tag_name", true),
      property_of("tag_character", false), property_of("tag_integer", false),
      property_of("tag_real", false),     property_of("tag_display", false),
      property_of("envr_variable", true), property_of("envr_value", false),
      const_value(find_constant("no_tag_num")),
  };
  return properties;
}

// Whether a read of each property number takes its value from the tags or
// the environment: a read of any other number needs no further test.
const std::array<bool, kPropertyCount>& read_elsewhere() {
  static const std::array<bool, kPropertyCount> elsewhere = [] {
    const TagProperties& ids = tag_properties();
    std::array<bool, kPropertyCount> marks{};
    for (std::int32_t property : {ids.envr_value, ids.tag_character, ids.tag_integer, ids.tag_real, ids.tag_display})
      if (property >= 0 && property < kPropertyCount)
        marks[static_cast<std::size_t>(property)] = true;
    return marks;
  }();
  return elsewhere;
}


// The machine's state for one run.
struct MachineState {
  const CompiledTable* table = nullptr;  // the code and pools
  const RunLimits* limits = nullptr;     // the bounds of the run
  RunResult* result = nullptr;           // what the run reports
  std::vector<Value>* stack = nullptr;   // the value stack, top last (kept from run to run)
  std::size_t held_bytes = 0;            // bytes of strings and series on the stack
  // A property's current value is the one its assignment holds in
  // result->assignments when the run assigned it, else the element's.
  std::array<const Value*, kPropertyCount> given{};    // the element's value of each property, or nullptr
  std::array<std::int32_t, kPropertyCount> assigned{}; // index in result->assignments, or -1
  const std::vector<ElementTag>* tags = nullptr;       // the element's tags
  std::vector<ElementEnvironment> environment;         // its environment values, as assigned so far
  std::size_t pc = 0;                    // index in the code of the instruction running
};

// Records a fault of the running instruction and returns false.
bool fault(MachineState& m, const std::string& what) {
  m.result->error.failed = true;
  m.result->error.offset = m.table->code[m.pc].offset;
  m.result->error.index = m.pc;
  m.result->error.what = what;
  return false;
}

std::size_t value_bytes(const Value& value) {
  return value.text.size() + value.series.size() * sizeof(double);
}

// The current value of property, or nullptr when neither the element nor
// the run gave it one.
const Value* current_value(const MachineState& m, std::int32_t property) {
  std::int32_t slot = m.assigned[property];
  return slot >= 0 ? &m.result->assignments[static_cast<std::size_t>(slot)].value : m.given[property];
}

// Records which limit of the stack a push would pass; false.
// Kept apart so that the test of room below stays small.
[[gnu::noinline]] bool stack_limit_fault(MachineState& m) {
  if (m.stack->size() >= m.limits->max_stack)
    return fault(m, "stack holds more than " + std::to_string(m.limits->max_stack) + " values");
  return fault(m, "stack holds more than " + std::to_string(m.limits->max_bytes) + " bytes of strings and series");
}

// Whether a value of bytes more fits on the stack; records the fault if not.
inline bool room_for(MachineState& m, std::size_t bytes) {
  if (m.stack->size() >= m.limits->max_stack || bytes > m.limits->max_bytes - m.held_bytes) [[unlikely]]
    return stack_limit_fault(m);
  m.held_bytes += bytes;
  return true;
}

bool push(MachineState& m, Value value) {
  if (!room_for(m, value_bytes(value)))
    return false;
  m.stack->push_back(std::move(value));
  return true;
}

// Pushes a copy of value.
bool push_copy(MachineState& m, const Value& value) {
  if (!room_for(m, value_bytes(value)))
    return false;
  m.stack->push_back(value);
  return true;
}

// Pushes a number: an int or a wu in integer, a real in real.
bool push_number(MachineState& m, std::int32_t type, std::int32_t integer, double real) {
  if (!room_for(m, 0))
    return false;
  Value& value = m.stack->emplace_back();
  value.type = type;
  value.integer = integer;
  value.real = real;
  return true;
}

// Whether the two values on top of the stack are both of type: what the
// binary instructions check before they work in place. When not, the
// instruction takes the general way, which names the fault.
bool top_two_are(const MachineState& m, std::int32_t type) {
  const std::vector<Value>& stack = *m.stack;
  std::size_t n = stack.size();
  return n >= 2 && stack[n - 1].type == type && stack[n - 2].type == type;
}

// Replaces the two values on top of the stack by an int.
void replace_top_two(MachineState& m, std::int32_t integer) {
  std::vector<Value>& stack = *m.stack;
  m.held_bytes -= value_bytes(stack.back()) + value_bytes(stack[stack.size() - 2]);
  stack.pop_back();
  Value& first = stack.back();
  first.type = kTypeInt;
  first.integer = integer;
  first.real = 0.0;
  first.text.clear();
  first.series.clear();
}

// The listing name of the running instruction, for messages.
std::string running_name(const MachineState& m) {
  std::int32_t type = -1;
  std::string name = opcode_name(m.table->code[m.pc].opcode, &type);
  return type >= 0 ? name + kTypeSuffixes[type] : name;
}

// Pops the top of the stack, which must be of type (any type for -1).
bool pop(MachineState& m, std::int32_t type, Value* out) {
  std::vector<Value>& stack = *m.stack;
  if (stack.empty())
    return fault(m, running_name(m) + " finds the stack empty");
  if (type >= 0 && stack.back().type != type)
    return fault(m, running_name(m) + " needs " + kValueTypeNames[type] + " and finds " +
                        kValueTypeNames[stack.back().type]);
  *out = std::move(stack.back());
  stack.pop_back();
  m.held_bytes -= value_bytes(*out);
  return true;
}

// Pops the second operand and then the first of a binary operation.
bool pop_two(MachineState& m, std::int32_t type, Value* first, Value* second) {
  return pop(m, type, second) && pop(m, type, first);
}

// Arithmetic of ints and of wu counts wraps around as 32-bit two's
// complement does.
std::int32_t wrap(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

// A number of master units in positional units by the file's factors, as the
// compiler turns a plain number in a distance context into a distance, and
// with the same truncation; the tests hold the two together.
std::int32_t master_to_positional(const CompiledTable& table, double master) {
  return truncate_to_int32(master * table.su_per_mu * table.pu_per_su);
}

// -1, 0 or 1 as a is below, equal to or above b, byte for byte (bytes
// unsigned); a string that is a beginning of the other is below it.
int compare_bytes(const std::string& a, const std::string& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  int order = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (order != 0)
    return order < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The comparison base applied to two ordered quantities.
template <typename T>
bool compare_as(std::int32_t base, T a, T b) {
  switch (base) {
    case kOpEq: return a == b;
    case kOpNe: return a != b;
    case kOpLe: return a <= b;
    case kOpGe: return a >= b;
    case kOpLt: return a < b;
    default: return a > b;  // kOpGt
  }
}

// first (base) second for two values of one type. Reals follow IEEE 754, so
// every comparison with a NaN is false but .ne.; series compare only for
// (in)equality, element by element.
bool compare_values(std::int32_t base, const Value& first, const Value& second) {
  switch (first.type) {
    case kTypeReal:
      return compare_as(base, first.real, second.real);
    case kTypeString:
      return compare_as(base, compare_bytes(first.text, second.text), 0);
    case kTypeSeries:
      return (base == kOpEq) == (first.series == second.series);
    default:
      return compare_as(base, first.integer, second.integer);
  }
}

// tested (base) the constant that the push in pushes, for a tested value of
// the push's type, without copying the constant.
bool compare_constant(const CompiledTable& table, std::int32_t base, const Value& tested, const Instruction& in) {
  switch (in.opcode) {
    case kOpPushReal: return compare_as(base, tested.real, in.real);
    case kOpPushString:
      return compare_as(base, compare_bytes(tested.text, table.strings[in.pool][in.index]), 0);
    case kOpPushSeries: return (base == kOpEq) == (tested.series == table.series[in.pool][in.index]);
    default: return compare_as(base, tested.integer, in.operand);
  }
}

// Whether tested lies between the constants that the pushes low and high
// push, both included.
bool in_constant_range(const CompiledTable& table, const Value& tested, const Instruction& low,
                       const Instruction& high) {
  return compare_constant(table, kOpGe, tested, low) && compare_constant(table, kOpLe, tested, high);
}

// The value a push of a constant (push_i, push_r, push_wu, push_s, push_a)
// stands for.
Value constant_of(const CompiledTable& table, const Instruction& in) {
  switch (in.opcode) {
    case kOpPushReal: return real_value(in.real);
    case kOpPushWu: return wu_value(in.operand);
    case kOpPushString: return string_value(table.strings[in.pool][in.index]);
    case kOpPushSeries: return series_value(table.series[in.pool][in.index]);
    default: return int_value(in.operand);
  }
}

// The text of property, a string the run assigned or the element gave, or
// empty.
std::string_view string_property(const MachineState& m, std::int32_t property) {
  const Value* value = current_value(m, property);
  if (value == nullptr || value->type != kTypeString)
    return {};
  return value->text;
}

// The element's tag that tag_set and tag_name name (bytes compared exactly;
// the last of two alike counts), or nullptr.
const ElementTag* chosen_tag(const MachineState& m) {
  const TagProperties& ids = tag_properties();
  std::string_view set = string_property(m, ids.tag_set);
  std::string_view name = string_property(m, ids.tag_name);
  const ElementTag* found = nullptr;
  for (const ElementTag& tag : *m.tags)
    if (tag.set == set && tag.name == name)
      found = &tag;
  return found;
}

// Whether two environment names are alike: ASCII letters in any case, as the
// environment of Windows compares them.
bool same_environment_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// The environment value that envr_variable names, or nullptr.
ElementEnvironment* chosen_environment(MachineState& m) {
  std::string_view name = string_property(m, tag_properties().envr_variable);
  for (ElementEnvironment& entry : m.environment)
    if (same_environment_name(entry.name, name))
      return &entry;
  return nullptr;
}

// A tag's text as a number is read: without the blanks around it and
// without a leading plus sign, which from_chars does not take.
std::string_view number_text(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  return text;
}

// A tag's text as tag_integer reads it: a whole decimal number in 32 bits,
// with an optional sign and blanks around it; anything else no_tag_num.
std::int32_t tag_integer(std::string_view text) {
  text = number_text(text);
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return tag_properties().no_tag_num;
  return value;
}

// A tag's text as tag_real reads it: a decimal number (an integer, a real,
// an exponent) with blanks around it; anything else 0.0.
double tag_real(std::string_view text) {
  text = number_text(text);
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return 0.0;
  return value;
}

// A read of a variable that takes its value from the element's tags or
// environment; false in *handled for any other property.
bool push_tag_or_environment(MachineState& m, const Instruction& in, bool* handled) {
  const TagProperties& ids = tag_properties();
  *handled = true;
  std::int32_t property = in.operand;
  if (property == ids.envr_value && in.type == kTypeString) {
    const ElementEnvironment* entry = chosen_environment(m);
    return push(m, string_value(entry != nullptr ? entry->value : std::string()));
  }
  const ElementTag* tag = nullptr;
  if (property == ids.tag_character || property == ids.tag_integer || property == ids.tag_real ||
      property == ids.tag_display)
    tag = chosen_tag(m);
  if (property == ids.tag_character && in.type == kTypeString)
    return push(m, string_value(tag != nullptr ? tag->value : std::string()));
  if (property == ids.tag_integer && in.type == kTypeInt)
    return push(m, int_value(tag != nullptr ? tag_integer(tag->value) : ids.no_tag_num));
  if (property == ids.tag_real && in.type == kTypeReal)
    return push(m, real_value(tag != nullptr ? tag_real(tag->value) : 0.0));
  if (property == ids.tag_display && in.type == kTypeInt)
    return push(m, int_value(tag != nullptr ? 1 : 0));
  *handled = false;
  return true;
}

bool run_push_var(MachineState& m, const Instruction& in) {
  if (read_elsewhere()[static_cast<std::size_t>(in.operand)]) {
    bool handled = false;
    bool ok = push_tag_or_environment(m, in, &handled);
    if (handled)
      return ok;
  }
  const Value* value = current_value(m, in.operand);
  if (value == nullptr)
    return push_number(m, in.type, 0, 0.0);  // the empty value of any type
  if (value->type != in.type)
    return fault(m, "property " + std::to_string(in.operand) + " holds " + kValueTypeNames[value->type] +
                        " and is read as " + kValueTypeNames[in.type]);
  if (value->type != kTypeString && value->type != kTypeSeries)
    return push_number(m, value->type, value->integer, value->real);
  return push_copy(m, *value);
}

bool run_assign(MachineState& m, const Instruction& in) {
  std::vector<Value>& stack = *m.stack;
  if (in.type != kTypeString && in.type != kTypeSeries && !stack.empty() && stack.back().type == in.type) {
    // A number goes into its assignment's value in place.
    std::vector<AssignedProperty>& assignments = m.result->assignments;
    std::int32_t& slot = m.assigned[in.operand];
    if (slot < 0) {
      slot = static_cast<std::int32_t>(assignments.size());
      assignments.push_back(AssignedProperty{in.operand, Value{}, 0, 0});
    }
    AssignedProperty& held = assignments[static_cast<std::size_t>(slot)];
    const Value& top = stack.back();
    held.value.type = top.type;
    held.value.integer = top.integer;
    held.value.real = top.real;
    held.value.text.clear();
    held.value.series.clear();
    held.offset = in.offset;
    held.index = m.pc;
    stack.pop_back();
    return true;
  }
  Value value;
  if (!pop(m, in.type, &value))
    return false;
  // The assignment holds the property's value from now on.
  std::vector<AssignedProperty>& assignments = m.result->assignments;
  std::int32_t& slot = m.assigned[in.operand];
  if (slot < 0) {
    slot = static_cast<std::int32_t>(assignments.size());
    assignments.push_back(AssignedProperty{in.operand, std::move(value), in.offset, m.pc});
  } else {
    AssignedProperty& held = assignments[static_cast<std::size_t>(slot)];
    held.value = std::move(value);
    held.offset = in.offset;
    held.index = m.pc;
  }
  // An assigned envr_value is what later reads of it give.
  const Value& assigned = assignments[static_cast<std::size_t>(slot)].value;
  if (in.operand == tag_properties().envr_value && assigned.type == kTypeString) {
    ElementEnvironment* entry = chosen_environment(m);
    if (entry != nullptr)
      entry->value = assigned.text;
    else
      m.environment.push_back(ElementEnvironment{std::string(string_property(m, tag_properties().envr_variable)),
                                                 assigned.text});
  }
  return true;
}

bool run_compare(MachineState& m, const Instruction& in) {
  if (top_two_are(m, in.type)) {
    const std::vector<Value>& stack = *m.stack;
    std::size_t n = stack.size();
    replace_top_two(m, compare_values(in.base, stack[n - 2], stack[n - 1]) ? 1 : 0);
    return true;
  }
  Value first, second;
  if (!pop_two(m, in.type, &first, &second))
    return false;
  return push(m, int_value(compare_values(in.base, first, second) ? 1 : 0));
}

bool run_negate(MachineState& m, const Instruction& in) {
  Value value;
  if (!pop(m, in.type, &value))
    return false;
  if (in.type == kTypeReal)
    value.real = -value.real;
  else
    value.integer = wrap(0u - static_cast<std::uint32_t>(value.integer));
  return push(m, std::move(value));
}

// first op second in whole numbers, wrapping; false for a division by zero.
bool integer_arithmetic(std::int32_t base, std::int32_t first, std::int32_t second, std::int32_t* out) {
  std::uint32_t a = static_cast<std::uint32_t>(first);
  std::uint32_t b = static_cast<std::uint32_t>(second);
  switch (base) {
    case kOpAdd: *out = wrap(a + b); return true;
    case kOpSub: *out = wrap(a - b); return true;
    case kOpMul: *out = wrap(a * b); return true;
    default:
      if (second == 0)
        return false;
      // The one quotient beyond the range wraps to itself.
      *out = first == kInt32Min && second == -1 ? kInt32Min : first / second;
      return true;
  }
}

bool run_arithmetic(MachineState& m, const Instruction& in) {
  if (in.type != kTypeReal && top_two_are(m, in.type)) {
    // Ints and wu counts in place: the result keeps the operands' type.
    std::vector<Value>& stack = *m.stack;
    std::int32_t result = 0;
    if (!integer_arithmetic(in.base, stack[stack.size() - 2].integer, stack.back().integer, &result))
      return fault(m, "division by zero");
    stack.pop_back();
    stack.back().integer = result;
    return true;
  }
  Value first, second;
  if (!pop_two(m, in.type, &first, &second))
    return false;
  if (in.type != kTypeReal) {
    if (!integer_arithmetic(in.base, first.integer, second.integer, &first.integer))
      return fault(m, "division by zero");
    return push(m, std::move(first));
  }
  switch (in.base) {
    case kOpAdd: first.real += second.real; break;
    case kOpSub: first.real -= second.real; break;
    case kOpMul: first.real *= second.real; break;
    default:
      if (second.real == 0.0)
        return fault(m, "division by zero");
      first.real /= second.real;
      break;
  }
  return push(m, std::move(first));
}

// in_T and its list, which the loader has checked: pushes and ranges of
// type T up to endl. Leaves 1 when the tested value is in the list.
bool run_list(MachineState& m, const Instruction& in) {
  Value tested;
  if (!pop(m, in.type, &tested))
    return false;
  const std::vector<Instruction>& code = m.table->code;
  bool found = false;
  std::size_t k = m.pc + 1;
  while (code[k].opcode != kOpEndList) {
    if (code[k].base == kOpRange) {
      found = found || in_constant_range(*m.table, tested, code[k + 1], code[k + 2]);
      k += 3;
    } else {
      found = found || compare_constant(*m.table, kOpEq, tested, code[k]);
      ++k;
    }
  }
  if (!push_number(m, kTypeInt, found ? 1 : 0, 0.0))
    return false;
  m.pc = k;  // the endl; the loop steps past it
  return true;
}

// range_T outside a list (a case label after dup): tests the value on the
// stack against the two bounds that follow.
bool run_range(MachineState& m, const Instruction& in) {
  Value tested;
  if (!pop(m, in.type, &tested))
    return false;
  const std::vector<Instruction>& code = m.table->code;
  bool inside = in_constant_range(*m.table, tested, code[m.pc + 1], code[m.pc + 2]);
  if (!push_number(m, kTypeInt, inside ? 1 : 0, 0.0))
    return false;
  m.pc += 2;  // the bounds; the loop steps past the second
  return true;
}

bool run_logic(MachineState& m, const Instruction& in) {
  if (in.opcode == kOpNot && !m.stack->empty() && m.stack->back().type == kTypeInt) {
    Value& top = m.stack->back();
    top.integer = top.integer == 0 ? 1 : 0;
    return true;
  }
  if (in.opcode != kOpNot && top_two_are(m, kTypeInt)) {
    const std::vector<Value>& stack = *m.stack;
    bool a = stack[stack.size() - 2].integer != 0;
    bool b = stack.back().integer != 0;
    replace_top_two(m, (in.opcode == kOpAnd ? a && b : a || b) ? 1 : 0);
    return true;
  }
  Value first, second;
  if (in.opcode == kOpNot) {
    if (!pop(m, kTypeInt, &first))
      return false;
    return push(m, int_value(first.integer == 0 ? 1 : 0));
  }
  if (!pop_two(m, kTypeInt, &first, &second))
    return false;
  bool a = first.integer != 0;
  bool b = second.integer != 0;
  return push(m, int_value((in.opcode == kOpAnd ? a && b : a || b) ? 1 : 0));
}

// A distance converts to and from int and real as its count of positional
// units; an int or real becomes a distance as master units.
bool run_conversion(MachineState& m, const Instruction& in) {
  const ConversionTypes* row = nullptr;
  for (const ConversionTypes& c : kConversionTypes)
    if (c.opcode == in.opcode)
      row = &c;
  if (row == nullptr)
    return fault(m, "no such conversion");
  Value value;
  if (!pop(m, row->from, &value))
    return false;
  double number = value.type == kTypeReal ? value.real : static_cast<double>(value.integer);
  switch (row->to) {
    case kTypeReal: return push(m, real_value(number));
    case kTypeWu:
      return push(m, wu_value(value.type == kTypeInt || value.type == kTypeReal
                                  ? master_to_positional(*m.table, number)
                                  : value.integer));
    default:
      return push(m, int_value(value.type == kTypeReal ? truncate_to_int32(value.real) : value.integer));
  }
}

bool run_concat(MachineState& m) {
  Value first, second;
  if (!pop_two(m, kTypeString, &first, &second))
    return false;
  first.text += second.text;
  return push(m, std::move(first));
}

// Runs the instruction at m.pc. Returns false when the run is over: *halted
// tells a halt from a fault.
bool step(MachineState& m, bool* halted) {
  const Instruction& in = m.table->code[m.pc];
  switch (in.base) {
    case kOpPushInt:
      return push_number(m, kTypeInt, in.operand, 0.0);
    case kOpPushWu:
      return push_number(m, kTypeWu, in.operand, 0.0);
    case kOpPushReal:
      return push_number(m, kTypeReal, 0, in.real);
    case kOpPushString:
    case kOpPushSeries:
      return push(m, constant_of(*m.table, in));
    case kOpPushVar: return run_push_var(m, in);
    case kOpAssign: return run_assign(m, in);
    case kOpEq:
    case kOpNe:
    case kOpLe:
    case kOpGe:
    case kOpLt:
    case kOpGt:
      return run_compare(m, in);
    case kOpNeg: return run_negate(m, in);
    case kOpAdd:
    case kOpSub:
    case kOpMul:
    case kOpDiv:
      return run_arithmetic(m, in);
    case kOpIn: return run_list(m, in);
    case kOpRange: return run_range(m, in);
    case kOpPop: {
      Value value;
      return pop(m, -1, &value);
    }
    case kOpDup: {
      if (m.stack->empty())
        return fault(m, "dup finds the stack empty");
      Value copy = m.stack->back();
      return push(m, std::move(copy));
    }
    case kOpAnd:
    case kOpOr:
    case kOpNot:
      return run_logic(m, in);
    case kOpJumpIfZero:
    case kOpJump:
      return true;  // the loop moves pc
    case kOpHalt:
    case kOpEndOfCode:
      *halted = true;
      return false;
    case kOpConcat: return run_concat(m);
    default:
      if (in.opcode >= kOpCvtIntReal && in.opcode <= kOpCvtWuReal)
        return run_conversion(m, in);
      return fault(m, "instruction " + running_name(m) + " cannot run");
  }
}

// The index of the instruction that runs after the one at m.pc.
std::size_t next_pc(MachineState& m, bool* ok) {
  const Instruction& in = m.table->code[m.pc];
  if (in.opcode == kOpJump)
    return static_cast<std::size_t>(in.target);
  if (in.opcode != kOpJumpIfZero)
    return m.pc + 1;
  std::vector<Value>& stack = *m.stack;
  if (!stack.empty() && stack.back().type == kTypeInt) {
    bool zero = stack.back().integer == 0;
    stack.pop_back();
    return zero ? static_cast<std::size_t>(in.target) : m.pc + 1;
  }
  Value condition;
  if (!pop(m, kTypeInt, &condition)) {
    *ok = false;
    return m.pc;
  }
  return condition.integer == 0 ? static_cast<std::size_t>(in.target) : m.pc + 1;
}

// Takes the element's properties; false for a property number or type
// that does not exist.
bool take_element(MachineState& m, const Element& element) {
  for (const ElementProperty& given : element.properties) {
    if (given.property < 0 || given.property >= kPropertyCount)
      return fault(m, "element property " + std::to_string(given.property) + " is no property number");
    if (given.value.type < 0 || given.value.type >= kValueTypeCount)
      return fault(m, "element property " + std::to_string(given.property) + " has no value type");
    m.given[given.property] = &given.value;
  }
  m.tags = &element.tags;
  // The last of two values of one name counts.
  for (const ElementEnvironment& given : element.environment) {
    ElementEnvironment* entry = nullptr;
    for (ElementEnvironment& held : m.environment)
      if (same_environment_name(held.name, given.name))
        entry = &held;
    if (entry != nullptr)
      entry->value = given.value;
    else
      m.environment.push_back(given);
  }
  return true;
}

}  // namespace

Value int_value(std::int32_t value) {
  Value v;
  v.type = kTypeInt;
  v.integer = value;
  return v;
}

Value real_value(double value) {
  Value v;
  v.type = kTypeReal;
  v.real = value;
  return v;
}

Value wu_value(std::int32_t positional_units) {
  Value v;
  v.type = kTypeWu;
  v.integer = positional_units;
  return v;
}

Value string_value(std::string text) {
  Value v;
  v.type = kTypeString;
  v.text = std::move(text);
  return v;
}

Value series_value(std::vector<double> values) {
  Value v;
  v.type = kTypeSeries;
  v.series = std::move(values);
  return v;
}

bool same_value(const Value& a, const Value& b) {
  if (a.type != b.type)
    return false;
  switch (a.type) {
    case kTypeReal: return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    case kTypeString: return a.text == b.text;
    case kTypeSeries:
      return a.series.size() == b.series.size() &&
             (a.series.empty() || std::memcmp(a.series.data(), b.series.data(), a.series.size() * sizeof(double)) == 0);
    default: return a.integer == b.integer;
  }
}

bool run_element(const CompiledTable& table, const Element& element, const RunLimits& limits,
                 RunResult* result) {
  // The result starts empty; its vectors keep their storage for a caller
  // that runs many elements with one result.
  result->assignments.clear();
  result->stopped = false;
  result->error = RunError{};
  result->steps = 0;
  result->trace.clear();
  if (table.code.empty()) {
    result->error = RunError{true, 0, 0, "no table is loaded"};
    return false;
  }
  // The stack's storage stays from run to run, so that a run allocates
  // nothing for it once the stack has grown to what the table needs.
  static thread_local std::vector<Value> spare_stack;
  std::vector<Value> stack = std::move(spare_stack);
  stack.clear();
  struct KeepStack {  // hands the storage back however the run ends
    std::vector<Value>* stack;
    ~KeepStack() { spare_stack = std::move(*stack); }
  } keep{&stack};
  MachineState m;
  m.table = &table;
  m.limits = &limits;
  m.result = result;
  m.stack = &stack;
  m.assigned.fill(-1);
  result->assignments.reserve(8);
  if (!take_element(m, element)) {
    result->error.offset = 0;  // a fault of the element, not of an instruction
    result->error.index = 0;
    return false;
  }
  for (;;) {
    if (result->steps >= limits.max_steps)
      return fault(m, "the run takes more than " + std::to_string(limits.max_steps) + " steps");
    ++result->steps;
    if (limits.trace)
      result->trace.push_back(m.pc);
    bool halted = false;
    if (!step(m, &halted)) {
      if (halted)
        result->stopped = m.pc + 2 != table.code.size();
      return halted;
    }
    bool ok = true;
    m.pc = next_pc(m, &ok);
    if (!ok)
      return false;
  }
}

std::string run_error_text(const RunError& error) {
  return "offset " + std::to_string(error.offset) + ": " + error.what;
}
