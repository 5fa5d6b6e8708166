#include "tabkit/eval.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "frontend/language_tables.h"
#include "frontend/working_units.h"
#include "platform/files.h"
#include "codepage/codepage.h"
#include "tabkit/element.h"

namespace {

// Room for the shortest form of any double.
constexpr std::size_t kRealChars = 64;

using Json = nlohmann::ordered_json;

// One element to run and where it was written, for messages.
struct PendingElement {
  Element element;
  const std::string* path = nullptr;  // the CSV file it comes from, or nullptr for -e
  std::int32_t line = 0;              // its line in that file
};

// "element 2" or "element 2 (rows.csv line 4)": where the element with that
// 1-based number was written.
std::string element_place(const PendingElement& pending, std::size_t number) {
  std::string text = "element " + std::to_string(number);
  if (pending.path != nullptr)
    text += " (" + *pending.path + " line " + std::to_string(pending.line) + ")";
  return text;
}

// Where elements come from: one -e text or one --elements file.
struct ElementSource {
  bool csv_file;     // text is the path of a CSV file
  std::string text;  // the element's text, or the path
};

// The options of one eval.
struct EvalOptions {
  std::string table_path;
  std::vector<ElementSource> sources;  // -e and --elements, in the order given
  EvalFormat format = kEvalText;
  bool trace = false;
};

// Takes the options out of run->operands; false after a usage error, with
// *status set.
bool take_options(CommandRun* run, EvalOptions* options, int* status) {
  const std::vector<std::string>& words = run->operands;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    std::string value;
    if (word == "-e" || is_option(word, "--element")) {
      if (!option_value(run, word == "-e" ? "-e" : "--element", "a value", true, &i, &value, status))
        return false;
      options->sources.push_back(ElementSource{false, value});
    } else if (is_option(word, "--elements")) {
      if (!option_value(run, "--elements", "a value", true, &i, &value, status))
        return false;
      options->sources.push_back(ElementSource{true, value});
    } else if (is_option(word, "--format")) {
      if (!option_value(run, "--format", "a value", true, &i, &value, status))
        return false;
      if (value != "text" && value != "json") {
        *status = usage_error(run, "--format takes text or json, not \"" + value + "\"");
        return false;
      }
      options->format = value == "json" ? kEvalJson : kEvalText;
    } else if (word == "--trace") {
      options->trace = true;
    } else if (word.size() > 1 && word[0] == '-') {
      *status = usage_error(run, "unknown option \"" + std::string(word) + "\"");
      return false;
    } else if (options->table_path.empty()) {
      options->table_path = word;
    } else {
      *status = usage_error(run, "expected one table, and \"" + std::string(word) + "\" is a second");
      return false;
    }
  }
  if (options->table_path.empty()) {
    *status = usage_error(run, "expected a table");
    return false;
  }
  return true;
}

// Reads the elements the options give, in order; no option gives one element
// without values. False after printing the first fault.
bool read_elements(CommandRun* run, const EvalOptions& options, const ElementFormat& format,
                   std::vector<PendingElement>* elements) {
  if (options.sources.empty()) {
    elements->push_back(PendingElement{});
    return true;
  }
  for (const ElementSource& source : options.sources) {
    std::string error;
    if (!source.csv_file) {
      PendingElement pending;
      if (!parse_element_text(source.text, format, &pending.element, &error)) {
        run->err += "tabkit eval: " + element_place(pending, elements->size() + 1) + ": " + error + "\n";
        return false;
      }
      elements->push_back(std::move(pending));
      continue;
    }
    const std::string& path = source.text;
    std::vector<unsigned char> bytes;
    if (!read_file(path, &bytes, &error)) {
      run->err += "tabkit eval: " + path + ": " + error + "\n";
      return false;
    }
    std::vector<CsvElement> rows;
    std::string_view csv(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!parse_element_csv(csv, format, &rows, &error)) {
      run->err += "tabkit eval: " + path + " " + error + "\n";
      return false;
    }
    for (CsvElement& row : rows) {
      elements->push_back(PendingElement{std::move(row.element), &path, row.line});
    }
  }
  return true;
}

// The name of the variable that assigns an assignment's property number
// from its type: "weight"; looked up once for each number and type.
std::string assigned_name(const AssignedProperty& assignment) {
  static std::array<std::array<std::string, kValueTypeCount>, kMaxPropertyId + 1> names;
  if (assignment.property < 0 || assignment.property > kMaxPropertyId || assignment.value.type < 0 ||
      assignment.value.type >= kValueTypeCount)
    return "property " + std::to_string(assignment.property);
  std::string& name = names[static_cast<std::size_t>(assignment.property)][static_cast<std::size_t>(assignment.value.type)];
  if (name.empty()) {
    std::int32_t variable = find_property_variable(assignment.property, assignment.value.type, false);
    name = variable >= 0 ? var_name(variable) : "property " + std::to_string(assignment.property);
  }
  return name;
}

// A real in its shortest exact form, with a point or an exponent so that it
// reads as a real: 2.5, 3.0, 1e+300, nan, inf.
std::string real_text(double value) {
  char chars[kRealChars];
  auto [end, fault] = std::to_chars(chars, chars + sizeof chars, value);
  std::string text(chars, fault == std::errc() ? end : chars);
  if (text.find_first_of(".ein") == std::string::npos)
    text += ".0";
  return text;
}

// A string of the table decoded into UTF-8 in single quotes, control bytes,
// quotes and backslashes written as octal escapes as a pen table writes them.
std::string quoted_text(const std::string& bytes, const CodePage& page) {
  std::string text = "'";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\'' || c == '\\') {
      char escape[5] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                        static_cast<char>('0' + (byte & 7)), '\0'};
      text += escape;
    } else {
      decode_to_utf8(page, std::string_view(&c, 1), &text);
    }
  }
  return text + "'";
}

// Appends text as a JSON string. Printable ASCII without quotes or
// backslashes stands as it is; anything else goes through the JSON library,
// which escapes it and replaces bytes that are no UTF-8.
void put_json_string(std::string_view text, std::string* out) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      *out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  }
  out->push_back('"');
  out->append(text);
  out->push_back('"');
}

// Appends a whole number in decimal.
void put_json_integer(std::int64_t value, std::string* out) {
  char chars[24];
  auto [end, fault] = std::to_chars(chars, chars + sizeof chars, value);
  out->append(chars, fault == std::errc() ? end : chars);
}

// Appends a real as the JSON library writes one: its shortest exact form
// with a point or an exponent, null when it is not finite.
void put_json_real(double value, std::string* out) {
  if (!std::isfinite(value)) {
    out->append("null");
    return;
  }
  char chars[kRealChars];
  out->append(chars, nlohmann::detail::to_chars(chars, chars + sizeof chars, value));
}

// Appends a value as JSON: numbers, a wu as its count of positional units, a
// string decoded into UTF-8, a series as an array.
void put_json_value(const Value& value, const CodePage& page, std::string* out) {
  switch (value.type) {
    case kTypeReal: put_json_real(value.real, out); return;
    case kTypeString: {
      std::string text;
      decode_to_utf8(page, value.text, &text);
      put_json_string(text, out);
      return;
    }
    case kTypeSeries:
      out->push_back('[');
      for (std::size_t i = 0; i < value.series.size(); ++i) {
        if (i > 0)
          out->push_back(',');
        put_json_real(value.series[i], out);
      }
      out->push_back(']');
      return;
    default: put_json_integer(value.integer, out); return;
  }
}

// Appends the bytes of a string in lower-case hexadecimal pairs.
void put_hex_bytes(const std::string& bytes, std::string* out) {
  constexpr const char* kHex = "0123456789abcdef";
  std::size_t at = out->size();
  out->resize(at + 2 * bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    (*out)[at++] = kHex[byte >> 4];
    (*out)[at++] = kHex[byte & 0xF];
  }
}

// The origin of the instruction at index, or nullptr for a compiled file.
const SourceOrigin* origin_of(const LoadedTable& table, std::size_t index) {
  return table.from_source && index < table.origins.size() ? &table.origins[index] : nullptr;
}

// " line 4", " line 4 feature roads.main", or "" without a line.
std::string place_text(const SourceOrigin* origin) {
  if (origin == nullptr || origin->line <= 0)
    return "";
  std::string text = " line " + std::to_string(origin->line);
  if (!origin->feature.empty())
    text += " feature " + origin->feature;
  return text;
}

// Appends "line" (null without one) and, for a feature, "feature" as
// members of an object that has members before them.
void put_place(const SourceOrigin* origin, std::string* out) {
  out->append("\"line\":");
  if (origin == nullptr || origin->line <= 0)
    out->append("null");
  else
    put_json_integer(origin->line, out);
  if (origin != nullptr && !origin->feature.empty()) {
    out->append(",\"feature\":");
    put_json_string(origin->feature, out);
  }
}

// A step of the trace: an instruction of a source line, or of a compiled
// file by its word address.
struct TraceStep {
  const SourceOrigin* origin;  // nullptr for a compiled file
  std::size_t address;         // the instruction's word address
};

// The trace of a run: for a table compiled from source, the lines run (an
// instruction of the line before it does not repeat the line; the final halt
// names none); for a compiled file, the address of every instruction.
std::vector<TraceStep> trace_steps(const LoadedTable& table, const RunResult& result) {
  std::vector<TraceStep> steps;
  const SourceOrigin* last = nullptr;
  for (std::size_t index : result.trace) {
    std::size_t address = code_address(table.table, table.table.code[index]);
    const SourceOrigin* origin = origin_of(table, index);
    if (origin == nullptr) {
      steps.push_back(TraceStep{nullptr, address});
      continue;
    }
    if (origin->line <= 0)
      continue;
    if (last != nullptr && last->line == origin->line && last->feature == origin->feature)
      continue;
    steps.push_back(TraceStep{origin, address});
    last = origin;
  }
  return steps;
}

// "line 3: division by zero" or "offset 301: division by zero".
std::string error_text(const LoadedTable& table, const RunError& error) {
  const SourceOrigin* origin = origin_of(table, error.index);
  if (origin == nullptr || origin->line <= 0)
    return run_error_text(error);
  return place_text(origin).substr(1) + ": " + error.what;
}

}  // namespace

std::string value_text(const Value& value, const CodePage& page) {
  switch (value.type) {
    case kTypeReal: return real_text(value.real);
    case kTypeString: return quoted_text(value.text, page);
    case kTypeSeries: {
      std::string text = "(";
      for (std::size_t i = 0; i < value.series.size(); ++i)
        text += (i > 0 ? ", " : "") + real_text(value.series[i]);
      return text + ")";
    }
    default: return std::to_string(value.integer);
  }
}

std::string eval_text(const LoadedTable& table, const EvalRun& run, const CodePage& page) {
  std::string text = "element " + std::to_string(run.number) + "\n";
  for (const AssignedProperty& assignment : run.result.assignments) {
    text += "  " + assigned_name(assignment) + " " + kValueTypeNames[assignment.value.type] + " " +
            value_text(assignment.value, page) + place_text(origin_of(table, assignment.index)) + "\n";
  }
  if (run.result.stopped)
    text += "  stopped\n";
  if (run.result.error.failed)
    text += "  error " + error_text(table, run.result.error) + "\n";
  if (!run.traced)
    return text;
  for (const TraceStep& step : trace_steps(table, run.result)) {
    if (step.origin != nullptr)
      text += "  trace" + place_text(step.origin) + "\n";
    else
      text += "  trace address " + std::to_string(step.address) + "\n";
  }
  return text;
}

namespace {

// Appends the JSON line of one run to out, member by member in the order and
// form of the JSON library's compact output.
void put_eval_json(const LoadedTable& table, const EvalRun& run, const CodePage& page, std::string* target) {
  std::string& out = *target;
  out.append("{\"element\":");
  put_json_integer(run.number, &out);
  out.append(",\"assigned\":[");
  bool first = true;
  for (const AssignedProperty& assignment : run.result.assignments) {
    out.append(first ? "{\"name\":" : ",{\"name\":");
    first = false;
    put_json_string(assigned_name(assignment), &out);
    out.append(",\"type\":\"");
    out.append(kValueTypeNames[assignment.value.type]);
    out.append("\",\"value\":");
    put_json_value(assignment.value, page, &out);
    out.push_back(',');
    put_place(origin_of(table, assignment.index), &out);
    if (assignment.value.type == kTypeString) {
      out.append(",\"bytes\":\"");
      put_hex_bytes(assignment.value.text, &out);
      out.push_back('"');
    }
    out.push_back('}');
  }
  out.append("],\"stopped\":");
  out.append(run.result.stopped ? "true" : "false");
  if (run.result.error.failed) {
    out.append(",\"error\":{\"message\":");
    put_json_string(run.result.error.what, &out);
    out.push_back(',');
    put_place(origin_of(table, run.result.error.index), &out);
    out.append(",\"offset\":");
    put_json_integer(static_cast<std::int64_t>(run.result.error.offset), &out);
    out.push_back('}');
  }
  if (run.traced) {
    out.append(",\"trace\":[");
    first = true;
    for (const TraceStep& step : trace_steps(table, run.result)) {
      out.append(first ? "{" : ",{");
      first = false;
      if (step.origin != nullptr) {
        put_place(step.origin, &out);
      } else {
        out.append("\"address\":");
        put_json_integer(static_cast<std::int64_t>(step.address), &out);
      }
      out.push_back('}');
    }
    out.push_back(']');
  }
  out.append("}\n");
}

}  // namespace

std::string eval_json(const LoadedTable& table, const EvalRun& run, const CodePage& page) {
  std::string out;
  put_eval_json(table, run, page, &out);
  return out;
}

int run_eval(CommandRun* run) {
  EvalOptions options;
  int status = kStatusSuccess;
  if (!take_options(run, &options, &status))
    return status;
  LoadedTable table;
  if (!load_table(run, options.table_path, &table))
    return kStatusUsage;
  ElementFormat format;
  format.su_per_mu = table.table.su_per_mu;
  format.pu_per_su = table.table.pu_per_su;
  format.code_page = run->code_page;
  std::vector<PendingElement> elements;
  if (!read_elements(run, options, format, &elements))
    return kStatusUsage;
  RunLimits limits;
  limits.trace = options.trace;
  EvalRun one;  // one result for all runs, so that its storage stays
  for (std::size_t i = 0; i < elements.size(); ++i) {
    one.number = static_cast<std::int32_t>(i + 1);
    one.traced = options.trace;
    run_element(table.table, elements[i].element, limits, &one.result);
    if (one.result.error.failed) {
      run->err += "tabkit eval: " + element_place(elements[i], i + 1) + ": the run failed at " +
                  error_text(table, one.result.error) + "\n";
      status = kStatusFailed;
    }
    if (options.format == kEvalJson)
      put_eval_json(table, one, *run->code_page, &run->out);
    else
      run->out += eval_text(table, one, *run->code_page);
  }
  return status;
}
