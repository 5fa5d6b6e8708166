// The SARIF 2.1.0 form of a run's diagnostics, which code-scanning services
// read: one run of the tool "tabkit", a rule for each code, a result for
// each diagnostic in the order given.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/writers.h"
#include "messages/message_texts.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char kSarifSchema[] =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr char kToolName[] = "tabkit";

#ifdef _WIN32
constexpr bool kWindowsPaths = true;
#else
constexpr bool kWindowsPaths = false;
#endif

// True for a byte that stands in a URI path as it is: the unreserved
// characters, the sub-delimiters, "@" and "/". ":" is left out so that a
// relative reference's first part never reads as a scheme.
bool plain_uri_byte(unsigned char byte) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
    return true;
  return std::string_view("-._~!$&'()*+,;=@/").find(static_cast<char>(byte)) != std::string_view::npos;
}

// Appends path with every byte that may not stand as it is percent-encoded.
void put_uri_path(std::string_view path, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (plain_uri_byte(byte)) {
      out->push_back(c);
    } else {
      out->push_back('%');
      out->push_back(kHex[byte >> 4]);
      out->push_back(kHex[byte & 15]);
    }
  }
}

// True when code is a message number, eight hexadecimal digits, which it
// puts in *number.
bool message_number(const std::string& code, std::uint32_t* number) {
  if (code.size() != 8)
    return false;
  std::uint32_t value = 0;
  for (char c : code) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0)
      return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  *number = value;
  return true;
}

// What a rule is about: for a message number with a built-in text, that
// text with "…" for each argument; otherwise the text of the first
// diagnostic of the code.
std::string rule_description(const std::string& code, const Diagnostic& first) {
  std::uint32_t number = 0;
  if (message_number(code, &number)) {
    std::string text = format_message_body(number, std::vector<std::string>(9, "\u2026"));
    if (!text.empty())
      return text;
  }
  return first.text;
}

// A SARIF physicalLocation: the file, and the region when a line is named.
// Values below 1 mean "not named" and are left out.
Json physical_location(const std::string& path, std::int32_t line, std::int32_t column,
                       std::int32_t end_line, std::int32_t end_column) {
  Json location = Json::object();
  location["artifactLocation"] = Json::object({{"uri", artifact_uri(path, kWindowsPaths)}});
  if (line > 0) {
    Json region = Json::object();
    region["startLine"] = line;
    if (column > 0)
      region["startColumn"] = column;
    if (end_line > 0)
      region["endLine"] = end_line;
    if (end_column > 0)
      region["endColumn"] = end_column;
    location["region"] = std::move(region);
  }
  return location;
}

// The IANA name of a code page, as SARIF's encodings are named.
std::string encoding_name(const CodePage& page) {
  std::string number = std::to_string(page.number);
  return page.number < 1000 ? "IBM" + number : "windows-" + number;
}

// The log, with defaultEncoding named when encoding is not empty.
std::string write_log(const std::vector<Diagnostic>& diagnostics, std::string_view tool_version,
                      const std::string& encoding) {
  // The rules, sorted by code; each result names its rule's index.
  std::map<std::string, const Diagnostic*> firsts;
  for (const Diagnostic& diagnostic : diagnostics) {
    if (!diagnostic.code.empty())
      firsts.emplace(diagnostic.code, &diagnostic);
  }
  std::map<std::string, std::size_t> rule_index;
  Json rules = Json::array();
  for (const auto& [code, first] : firsts) {
    rule_index[code] = rules.size();
    Json rule = Json::object();
    rule["id"] = code;
    rule["shortDescription"] = Json::object({{"text", rule_description(code, *first)}});
    rules.push_back(std::move(rule));
  }

  Json results = Json::array();
  for (const Diagnostic& diagnostic : diagnostics) {
    Json result = Json::object();
    if (!diagnostic.code.empty()) {
      result["ruleId"] = diagnostic.code;
      result["ruleIndex"] = rule_index[diagnostic.code];
    }
    result["level"] = severity_name(diagnostic.severity);
    std::string text = diagnostic.text;
    if (!diagnostic.detail.empty())
      text += "\n" + diagnostic.detail;
    result["message"] = Json::object({{"text", text}});
    result["locations"] = Json::array({Json::object({{"physicalLocation",
        physical_location(diagnostic.path, diagnostic.line, diagnostic.column, diagnostic.end_line,
                          diagnostic.end_column)}})});
    if (!diagnostic.related.empty()) {
      Json related = Json::array();
      for (const RelatedLocation& place : diagnostic.related) {
        Json location = Json::object();
        location["id"] = related.size();
        location["physicalLocation"] = physical_location(place.path, place.line, place.column, 0, 0);
        if (!place.text.empty())
          location["message"] = Json::object({{"text", place.text}});
        related.push_back(std::move(location));
      }
      result["relatedLocations"] = std::move(related);
    }
    results.push_back(std::move(result));
  }

  Json driver = Json::object();
  driver["name"] = kToolName;
  driver["version"] = std::string(tool_version);
  driver["rules"] = std::move(rules);
  Json run = Json::object();
  run["tool"] = Json::object({{"driver", std::move(driver)}});
  // Columns count bytes of the table; each byte is one character of the
  // code page it is read in, and one UTF-16 code unit as well.
  run["columnKind"] = "unicodeCodePoints";
  if (!encoding.empty())
    run["defaultEncoding"] = encoding;
  run["results"] = std::move(results);

  Json log = Json::object();
  log["$schema"] = kSarifSchema;
  log["version"] = "2.1.0";
  log["runs"] = Json::array({std::move(run)});
  return log.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string artifact_uri(std::string_view path, bool windows_paths) {
  std::string name(path);
  if (windows_paths) {
    for (char& c : name) {
      if (c == '\\')
        c = '/';
    }
  }
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::string uri;
  if (windows_paths && name.size() >= 3 && letter(name[0]) && name[1] == ':' && name[2] == '/') {
    uri = "file:///";
    uri += name.substr(0, 2);  // the drive's ":" stays as it is
    put_uri_path(std::string_view(name).substr(2), &uri);
  } else if (windows_paths && name.size() > 2 && name[0] == '/' && name[1] == '/') {
    uri = "file:";  // \\server\share\x: the server is the authority
    put_uri_path(name, &uri);
  } else if (!name.empty() && name[0] == '/') {
    uri = "file://";
    put_uri_path(name, &uri);
  } else {
    put_uri_path(name, &uri);
  }
  return uri;
}

std::string sarif_log(const std::vector<Diagnostic>& diagnostics, std::string_view tool_version) {
  return write_log(diagnostics, tool_version, "");
}

std::string sarif_log(const std::vector<Diagnostic>& diagnostics, std::string_view tool_version,
                      const CodePage& page) {
  return write_log(diagnostics, tool_version, encoding_name(page));
}
