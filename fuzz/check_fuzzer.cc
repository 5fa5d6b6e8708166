// Fuzzes the check call on tables of both kinds and the three writers on
// its diagnostics.
//
// Input: one selector byte, then the table's bytes (an empty input is an
// empty table with selector 0). Bit 0 of the selector puts a feature table's
// first line, "MR_FETBL", in front of the bytes, so that the rest reads as a
// feature table's body; bit 1 asks the text writer for the source line and
// caret; bits 2-3 choose the code page the table is read in. Every warning
// is on.
//
// The check never crashes and says it found no error exactly when the
// compile's class is 0. Each diagnostic names the file it was given and a
// place that is no place (line 0, column 0) or a range that does not end
// before it starts. Its text form ends with a newline; its JSON line is one
// line that reads back into a record, which writes the same line again; and
// the SARIF log of all of them is JSON (valid UTF-8 included) with one
// result for each diagnostic.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/check.h"
#include "check/writers.h"
#include "codepage/codepage.h"

namespace {

constexpr std::string_view kFeatureHeader = "MR_FETBL\n";
constexpr std::int32_t kCodePages[] = {1252, 437, 1251, 1253};

// Aborts when condition fails: a finding.
void require(bool condition) {
  if (!condition)
    std::abort();
}

// Checks the place a diagnostic names.
void check_place(const Diagnostic& diagnostic) {
  require(diagnostic.line >= 0 && diagnostic.column >= 0 && diagnostic.end_line >= 0 && diagnostic.end_column >= 0);
  if (diagnostic.line == 0)
    require(diagnostic.column == 0 && diagnostic.end_line == 0 && diagnostic.end_column == 0);
  if (diagnostic.end_line != 0) {
    require(diagnostic.end_line > diagnostic.line ||
            (diagnostic.end_line == diagnostic.line && diagnostic.end_column >= diagnostic.column));
  }
  for (const RelatedLocation& related : diagnostic.related)
    require(related.line >= 0 && related.column >= 0 && (related.line != 0 || related.column == 0));
}

// Runs the JSON Lines writer and its reader on one diagnostic.
void check_json_line(const Diagnostic& diagnostic) {
  std::string line = diagnostic_json_line(diagnostic);
  require(!line.empty() && line.find('\n') == line.size() - 1);
  Diagnostic back;
  require(diagnostic_from_json(line, &back));
  require(diagnostic_json_line(back) == line);
  require(back.severity == diagnostic.severity && back.line == diagnostic.line &&
          back.column == diagnostic.column && back.end_line == diagnostic.end_line &&
          back.end_column == diagnostic.end_column && back.arguments.size() == diagnostic.arguments.size() &&
          back.related.size() == diagnostic.related.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t selector = size > 0 ? data[0] : 0;
  std::string bytes;
  if (selector & 1)
    bytes = kFeatureHeader;
  if (size > 0)
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool caret = (selector & 2) != 0;
  const CodePage* page = find_code_page(kCodePages[(selector >> 2) & 3]);
  require(page != nullptr);

  static const std::string name = "table.pt";
  CheckOptions options;
  options.code_page = page;
  // Every warning on, so the source scans run on every input too.
  std::string problem;
  require(apply_warning_switch("-Wall", &options.warnings, &problem));
  CheckResult result;
  bool free_of_errors =
      check_table(name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), options, &result);
  require(free_of_errors == (result.error_class == 0));
  if (result.compiled_file)
    require(result.diagnostics.empty());

  for (const Diagnostic& diagnostic : result.diagnostics) {
    require(diagnostic.path == name);
    check_place(diagnostic);
    std::string text = diagnostic_text(diagnostic, bytes, *page, caret);
    require(!text.empty() && text.back() == '\n');
    check_json_line(diagnostic);
  }

  std::string log = sarif_log(result.diagnostics, "0.0.0", *page);
  nlohmann::json json = nlohmann::json::parse(log, nullptr, false);
  require(!json.is_discarded());
  require(json["runs"][0]["results"].size() == result.diagnostics.size());
  return 0;
}
