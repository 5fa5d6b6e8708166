#include "tabkit/dis.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "backend/assembly_listing.h"
#include "backend/codegen.h"
#include "frontend/language_tables.h"
#include "platform/files.h"

namespace {

// Room for the longest real printed with six decimals (1e308 has 309 digits).
constexpr std::size_t kRealChars = 400;

// Appends a real with six decimals, as the listings print reals.
void put_real(double value, std::string* text) {
  char chars[kRealChars];
  auto [end, fault] = std::to_chars(chars, chars + sizeof chars, value, std::chars_format::fixed, 6);
  text->append(chars, fault == std::errc() ? end : chars);
}

// Appends the bytes of a text of the table decoded from the code page, with
// control bytes and backslashes written as three-digit octal escapes, and
// single quotes too when escape_quotes is set: written so in a pen table,
// the text gives the same bytes.
void put_text(std::string_view bytes, const CodePage& page, bool escape_quotes, std::string* text) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\' || (escape_quotes && c == '\'')) {
      char escape[5] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                        static_cast<char>('0' + (byte & 7)), '\0'};
      text->append(escape);
    } else {
      decode_to_utf8(page, std::string_view(&c, 1), text);
    }
  }
}

// Appends a text of the table in single quotes, as put_text writes it.
void put_quoted(std::string_view bytes, const CodePage& page, std::string* text) {
  text->push_back('\'');
  put_text(bytes, page, true, text);
  text->push_back('\'');
}

// Appends a series as "(1.500000, 0.500000)".
void put_series(const std::vector<double>& values, std::string* text) {
  text->push_back('(');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      text->append(", ");
    put_real(values[i], text);
  }
  text->push_back(')');
}

// "1 string", "2 strings": a count and its noun.
std::string count_of(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The name of the variable that reads (or is assigned) property as type, or
// nullptr when none does.
const char* property_variable(std::int32_t property, std::int32_t type, bool reads) {
  if (type < 0 || type >= kValueTypeCount)
    return nullptr;
  for (const PredefinedVariable& variable : kPredefinedVariables) {
    const PropertyIds& ids = variable.ids[type];
    if ((reads ? ids.read_id : ids.write_id) == property)
      return variable.name;
  }
  return nullptr;
}

// The header records, one line each.
void put_header(const CompiledTable& table, const CodePage& page, std::string* text) {
  text->append("title\t");
  put_quoted(table.title, page, text);
  text->append("\nversion\t");
  put_quoted(table.version, page, text);
  text->append("\npriority\t" + std::to_string(table.priority));
  text->append("\nunits\t" + std::to_string(table.units));
  text->append("\nsu_per_mu\t");
  put_real(table.su_per_mu, text);
  text->append("\npu_per_su\t");
  put_real(table.pu_per_su, text);
  text->append("\n");
}

// Every pool and its entries, each entry on a line after its index.
void put_pools(const CompiledTable& table, const CodePage& page, std::string* text) {
  for (std::size_t pool = 0; pool < table.strings.size(); ++pool) {
    const std::vector<std::string>& strings = table.strings[pool];
    text->append("string pool " + std::to_string(pool) + ", " + count_of(strings.size(), "string", "strings") + "\n");
    for (std::size_t i = 0; i < strings.size(); ++i) {
      text->append("\t" + std::to_string(i) + "\t");
      put_quoted(strings[i], page, text);
      text->append("\n");
    }
  }
  for (std::size_t pool = 0; pool < table.series.size(); ++pool) {
    const std::vector<std::vector<double>>& series = table.series[pool];
    text->append("series pool " + std::to_string(pool) + ", " + count_of(series.size(), "series", "series") + "\n");
    for (std::size_t i = 0; i < series.size(); ++i) {
      text->append("\t" + std::to_string(i) + "\t");
      put_series(series[i], text);
      text->append("\n");
    }
  }
}

// What the listing lines of dis show beside numbers: the texts of the
// file's string pools, decoded and escaped once, and the variables found by
// property number.
struct DisNames {
  std::array<std::vector<std::string>, kStringPoolCount> strings;  // texts as shown, by pool and index
};

// The shown text of a string pool entry.
const char* dis_string(std::int32_t pool, std::int32_t index, void* context) {
  return static_cast<DisNames*>(context)->strings[pool][index].c_str();
}

// The variable that push_v or in_v_s reads, or assign assigns, by its
// property number; in_v_s reads a string.
const char* dis_variable(const CodeEvent& event, void*) {
  std::int32_t type = event.opcode == kOpInVarString ? kTypeString : event.type;
  bool assigns = event.opcode >= kOpAssign && event.opcode < kOpAssign + kValueTypeCount;
  const char* name = property_variable(event.operand, type, !assigns);
  return name != nullptr ? name : "?";
}

// Whether the jz at code[at] is the test of a switch's case: the selector's
// copy (dup) compared with one value (push, eq) or tested against a range
// (range, push, push). Only a case emits dup.
bool is_case_test(const std::vector<Instruction>& code, std::size_t at) {
  return (at >= 3 && code[at - 1].base == kOpEq && code[at - 3].opcode == kOpDup) ||
         (at >= 4 && code[at - 3].base == kOpRange && code[at - 4].opcode == kOpDup);
}

// Which jumps belong to an if with else, which the listing writes with one
// tab: its jz skips to the else part, which follows the jmp that ends the
// then part. So a jmp pairs with the last jz before it that targets the
// instruction after it, unless that jz tests a case (whose body also ends
// in a jmp to the end of its switch). An if without else never ends its
// then part with a jmp: no statement's code ends in one.
std::vector<bool> if_else_jumps(const std::vector<Instruction>& code) {
  std::vector<bool> one_tab(code.size(), false);
  std::vector<std::int32_t> last_test(code.size() + 1, -1);  // by target: last jz seen that tests an if
  for (std::size_t i = 0; i < code.size(); ++i) {
    const Instruction& in = code[i];
    if (in.opcode == kOpJumpIfZero && in.target >= 0 && !is_case_test(code, i)) {
      last_test[static_cast<std::size_t>(in.target)] = static_cast<std::int32_t>(i);
    } else if (in.opcode == kOpJump && in.target > static_cast<std::int32_t>(i)) {
      std::int32_t test = last_test[i + 1];
      if (test >= 0) {
        one_tab[static_cast<std::size_t>(test)] = true;
        one_tab[i] = true;
        last_test[i + 1] = -1;
      }
    }
  }
  return one_tab;
}

// The listing's event for an instruction; a jump's operand becomes the
// number of its label.
CodeEvent event_of(const Instruction& in, const std::vector<std::int32_t>& labels, bool one_tab) {
  bool jump = in.opcode == kOpJumpIfZero || in.opcode == kOpJump;
  std::int32_t operand = jump ? labels[static_cast<std::size_t>(in.target)] : in.operand;
  // cat joins strings: the listing gives it the string suffix.
  std::int32_t type = in.opcode == kOpConcat ? kTypeString : in.type;
  return CodeEvent{in.opcode, operand, in.real, in.pool, in.index, type, -1, -1, one_tab};
}

// The code in the assembly listing's format, from the binary: labels are
// numbered from 0 in the order of their addresses, and the final halt and
// end marker are listed too. With addresses, each instruction's line starts
// with its word address, which eval's traces of a compiled file name.
void put_code(const CompiledTable& table, const CodePage& page, bool addresses, std::string* text) {
  text->append("code at offset " + std::to_string(table.code_offset) + ", " +
               count_of(table.code.size(), "instruction", "instructions") + "\n");
  DisNames names;
  for (std::size_t pool = 0; pool < table.strings.size(); ++pool) {
    for (const std::string& bytes : table.strings[pool]) {
      std::string shown;
      put_text(bytes, page, false, &shown);
      names.strings[pool].push_back(shown);
    }
  }
  const ListingNames lookup = {dis_string, dis_variable, &names};
  std::vector<bool> targets(table.code.size(), false);
  for (const Instruction& in : table.code)
    if (in.target >= 0)
      targets[static_cast<std::size_t>(in.target)] = true;
  std::vector<std::int32_t> labels(table.code.size(), -1);  // label number by instruction, -1 for none
  std::int32_t next_label = 0;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (targets[i])
      labels[i] = next_label++;
  std::vector<bool> one_tab = if_else_jumps(table.code);
  for (std::size_t i = 0; i < table.code.size(); ++i) {
    const Instruction& in = table.code[i];
    if (labels[i] >= 0)
      list_code_event(CodeEvent{kOpPlaceLabel, labels[i], 0.0, 0, 0, -1, -1, -1, false}, lookup, text);
    if (addresses)
      text->append(std::to_string(code_address(table, in)));
    if (in.opcode == kOpEndOfCode)
      text->append("\tend\n");
    else
      list_code_event(event_of(in, labels, one_tab[i]), lookup, text);
  }
}

}  // namespace

std::string disassemble(const CompiledTable& table, const CodePage& page, bool addresses) {
  std::string text;
  put_header(table, page, &text);
  put_pools(table, page, &text);
  put_code(table, page, addresses, &text);
  return text;
}

int run_dis(CommandRun* run) {
  bool addresses = false;
  std::vector<std::string> paths;
  for (const std::string& word : run->operands) {
    if (word == "--addresses")
      addresses = true;
    else if (word.size() > 1 && word[0] == '-')
      return usage_error(run, "unknown option \"" + word + "\"");
    else
      paths.push_back(word);
  }
  if (paths.size() != 1)
    return usage_error(run, "expected one compiled table");
  const std::string& path = paths[0];
  std::vector<unsigned char> bytes;
  std::string problem;
  CompiledTable table;
  LoadError error;
  if (!read_file(path, &bytes, &problem)) {
    run->err += "tabkit dis: " + path + ": " + problem + "\n";
    return kStatusUsage;
  }
  if (!load_compiled_table(bytes.data(), bytes.size(), &table, &error)) {
    run->err += "tabkit dis: " + path + ": " + load_error_text(error) + "\n";
    return kStatusUsage;
  }
  run->out += disassemble(table, *run->code_page, addresses);
  return kStatusSuccess;
}
