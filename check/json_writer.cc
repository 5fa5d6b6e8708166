// The JSON Lines form of a diagnostic, and the reader that takes it back
// (tabkit check's parent process reads its workers' records so).

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check/writers.h"

namespace {

// Members keep the order they are added in, so every line reads the same.
using Json = nlohmann::ordered_json;

// Writes json on one line as UTF-8: control characters escaped, and each
// byte of a string that is no UTF-8 replaced by U+FFFD.
std::string dump_line(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The member name of object as a string, or null when it is missing or no
// string.
const std::string* string_member(const Json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string())
    return nullptr;
  return &found->get_ref<const std::string&>();
}

// Reads the member name of object, a whole number 0..INT32_MAX, into *value.
bool count_member(const Json& object, const char* name, std::int32_t* value) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_number_unsigned())
    return false;
  auto number = found->get<std::uint64_t>();
  if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return false;
  *value = static_cast<std::int32_t>(number);
  return true;
}

// Reads the string member name of object into *value.
bool text_member(const Json& object, const char* name, std::string* value) {
  const std::string* text = string_member(object, name);
  if (text == nullptr)
    return false;
  *value = *text;
  return true;
}

// Reads one element of "related".
bool related_from_json(const Json& json, RelatedLocation* related) {
  return json.is_object() && text_member(json, "path", &related->path) &&
         count_member(json, "line", &related->line) && count_member(json, "column", &related->column) &&
         text_member(json, "text", &related->text);
}

}  // namespace

std::string diagnostic_json_line(const Diagnostic& diagnostic) {
  Json record = Json::object();
  record["path"] = diagnostic.path;
  record["line"] = diagnostic.line;
  record["column"] = diagnostic.column;
  record["end_line"] = diagnostic.end_line;
  record["end_column"] = diagnostic.end_column;
  record["severity"] = severity_name(diagnostic.severity);
  record["code"] = diagnostic.code;
  record["text"] = diagnostic.text;
  record["detail"] = diagnostic.detail;
  record["arguments"] = Json::array();
  for (const std::string& argument : diagnostic.arguments)
    record["arguments"].push_back(argument);
  record["related"] = Json::array();
  for (const RelatedLocation& related : diagnostic.related) {
    Json place = Json::object();
    place["path"] = related.path;
    place["line"] = related.line;
    place["column"] = related.column;
    place["text"] = related.text;
    record["related"].push_back(std::move(place));
  }
  return dump_line(record) + "\n";
}

bool diagnostic_from_json(std::string_view line, Diagnostic* diagnostic) {
  Json record = Json::parse(line.begin(), line.end(), nullptr, false);
  if (!record.is_object())  // a line that is no JSON parses as "discarded"
    return false;
  *diagnostic = Diagnostic();
  std::string severity;
  if (!text_member(record, "path", &diagnostic->path) || !count_member(record, "line", &diagnostic->line) ||
      !count_member(record, "column", &diagnostic->column) ||
      !count_member(record, "end_line", &diagnostic->end_line) ||
      !count_member(record, "end_column", &diagnostic->end_column) ||
      !text_member(record, "severity", &severity) || !text_member(record, "code", &diagnostic->code) ||
      !text_member(record, "text", &diagnostic->text) || !text_member(record, "detail", &diagnostic->detail))
    return false;
  if (severity == severity_name(Severity::Error))
    diagnostic->severity = Severity::Error;
  else if (severity == severity_name(Severity::Warning))
    diagnostic->severity = Severity::Warning;
  else
    return false;

  auto arguments = record.find("arguments");
  if (arguments == record.end() || !arguments->is_array())
    return false;
  for (const Json& argument : *arguments) {
    if (!argument.is_string())
      return false;
    diagnostic->arguments.push_back(argument.get<std::string>());
  }
  auto related = record.find("related");
  if (related == record.end() || !related->is_array())
    return false;
  for (const Json& place : *related) {
    RelatedLocation location;
    if (!related_from_json(place, &location))
      return false;
    diagnostic->related.push_back(std::move(location));
  }
  return true;
}
