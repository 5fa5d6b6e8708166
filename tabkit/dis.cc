#include "tabkit/dis.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "backend/codegen.h"
#include "frontend/language_tables.h"
#include "platform/files.h"

namespace {

// Bytes read from a file at a time.
constexpr std::size_t kReadChunk = 64 * 1024;
// Room for the longest real printed with six decimals (1e308 has 309 digits).
constexpr std::size_t kRealChars = 400;
// Bytes of a code word: addresses count words.
constexpr std::size_t kWordBytes = 4;

// Appends a real with six decimals, as the listings print reals.
void put_real(double value, std::string* text) {
  char chars[kRealChars];
  auto [end, fault] = std::to_chars(chars, chars + sizeof chars, value, std::chars_format::fixed, 6);
  text->append(chars, fault == std::errc() ? end : chars);
}

// Appends a text of the table in single quotes: decoded from the code page,
// with control bytes, quotes and backslashes written as octal escapes, as
// a pen table would write them.
void put_quoted(std::string_view bytes, const CodePage& page, std::string* text) {
  text->push_back('\'');
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\'' || c == '\\') {
      char escape[5] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                        static_cast<char>('0' + (byte & 7)), '\0'};
      text->append(escape);
    } else {
      decode_to_utf8(page, std::string_view(&c, 1), text);
    }
  }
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

// The operands of an instruction after its name, and what they name.
void put_operands(const CompiledTable& table, const Instruction& in, const CodePage& page, std::string* text) {
  switch (in.base) {
    case kOpPushInt:
    case kOpPushWu:
    case kOpJumpIfZero:
    case kOpJump:
      text->append("\t" + std::to_string(in.operand));
      return;
    case kOpPushReal:
      text->append("\t");
      put_real(in.real, text);
      return;
    case kOpPushString:
      text->append("\t" + std::to_string(in.pool) + " " + std::to_string(in.index) + "\t");
      put_quoted(table.strings[in.pool][in.index], page, text);
      return;
    case kOpPushSeries:
      text->append("\t" + std::to_string(in.pool) + " " + std::to_string(in.index) + "\t");
      put_series(table.series[in.pool][in.index], text);
      return;
    case kOpPushVar:
    case kOpAssign:
    case kOpInVarString: {
      const char* name = property_variable(in.operand, in.base == kOpInVarString ? kTypeString : in.type,
                                           in.base != kOpAssign);
      text->append("\t" + std::to_string(in.operand));
      if (name != nullptr)
        text->append(std::string("\t(") + name + ")");
      return;
    }
    default:
      return;
  }
}

// The code: one line per instruction, its word address first.
void put_code(const CompiledTable& table, const CodePage& page, std::string* text) {
  text->append("code at offset " + std::to_string(table.code_offset) + ", " +
               count_of(table.code.size(), "instruction", "instructions") + "\n");
  for (const Instruction& in : table.code) {
    text->append(std::to_string((in.offset - table.code_offset) / kWordBytes) + "\t");
    if (in.opcode == kOpEndOfCode) {
      text->append("end\n");
      continue;
    }
    std::int32_t type = -1;
    text->append(opcode_name(in.opcode, &type));
    if (type >= 0 && type < kValueTypeCount)
      text->append(kTypeSuffixes[type]);
    put_operands(table, in, page, text);
    text->append("\n");
  }
}

// Reads the whole file at path into *bytes; false with *problem set when it
// cannot be opened or read.
bool read_whole_file(const std::string& path, std::vector<unsigned char>* bytes, std::string* problem) {
  std::FILE* file = open_file(path.c_str(), "rb");
  if (file == nullptr) {
    *problem = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  std::size_t got = 0;
  do {
    bytes->resize(got + kReadChunk);
    std::size_t read = std::fread(bytes->data() + got, 1, kReadChunk, file);
    got += read;
  } while (got == bytes->size());
  bytes->resize(got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed)
    *problem = "cannot read it";
  return !failed;
}

}  // namespace

std::string disassemble(const CompiledTable& table, const CodePage& page) {
  std::string text;
  put_header(table, page, &text);
  put_pools(table, page, &text);
  put_code(table, page, &text);
  return text;
}

int run_dis(CommandRun* run) {
  if (run->operands.size() != 1)
    return usage_error(run, "expected one compiled table");
  const std::string& path = run->operands[0];
  if (path.size() > 1 && path[0] == '-')
    return usage_error(run, "unknown option \"" + path + "\"");
  std::vector<unsigned char> bytes;
  std::string problem;
  CompiledTable table;
  LoadError error;
  if (!read_whole_file(path, &bytes, &problem)) {
    run->err += "tabkit dis: " + path + ": " + problem + "\n";
    return kStatusUsage;
  }
  if (!load_compiled_table(bytes.data(), bytes.size(), &table, &error)) {
    run->err += "tabkit dis: " + path + ": " + load_error_text(error) + "\n";
    return kStatusUsage;
  }
  run->out += disassemble(table, *run->code_page);
  return kStatusSuccess;
}
