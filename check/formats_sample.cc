// Writes diagnostics of every shape the record can take as JSON Lines
// ("formats_sample json") or as a SARIF log ("formats_sample sarif"), for
// tests/check_formats_test.py to validate against the schemas: places and
// whole files, ranges over lines, related places, a warning, texts with
// control characters and bytes that are no UTF-8, paths that need
// percent-encoding, and the largest numbers a record holds.

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "check/writers.h"
#include "codepage/codepage.h"

namespace {

// The sample records.
std::vector<Diagnostic> sample() {
  std::vector<Diagnostic> diagnostics;
  Diagnostic plain;
  plain.path = "tables/broken.pt";
  plain.line = 3;
  plain.column = 9;
  plain.end_line = 3;
  plain.end_column = 15;
  plain.code = "0DF2806C";
  plain.text = "unknown word \"colour\": it is neither a keyword nor a predefined variable nor a named constant.";
  plain.arguments = {"3", "colour"};
  diagnostics.push_back(plain);

  Diagnostic spanning = plain;
  spanning.line = 4;
  spanning.column = 1;
  spanning.end_line = 6;
  spanning.end_column = 2;
  spanning.code = "0DF28074";
  spanning.text = "syntax error in a statement list at \"'text\".";
  spanning.detail = "a string that is not closed runs to the end of the file";
  spanning.related = {{"tables/broken.pt", 2, 1, "the if opened here"}, {"tables/broken.pt", 1, 0, ""}};
  diagnostics.push_back(spanning);

  Diagnostic whole;
  whole.path = "/abs path/empty 100%.pt";
  whole.code = "0DF2802C";
  whole.text = "The input file is empty or cannot be read in full, or an output was read past its end.";
  diagnostics.push_back(whole);

  Diagnostic warning;
  warning.path = "feature#1?.ft";
  warning.line = 12;
  warning.severity = Severity::Warning;
  warning.code = "unused-feature";
  warning.text = "the feature is never used";
  warning.related = {{"other.ft", 0, 0, "declared here"}};
  diagnostics.push_back(warning);

  Diagnostic bytes;
  bytes.path = "caf\xe9 \xc3\xa9\\x:y.pt";
  bytes.line = 1;
  bytes.column = 1;
  bytes.code = "0DE4802A";
  static const char kText[] = "a \"value\" with\ttab, nul \0, \x1b[1mescape\x7f, \xff\xfe, \xc3 and \xe2\x82\xac";
  bytes.text = std::string(kText, sizeof kText - 1);  // the nul included
  bytes.detail = "line one\nline two\r\n\xed\xa0\x80";
  bytes.arguments = {"", "\xc0\xaf", "\xe2\x80\xa8"};
  bytes.related = {{"\x01.pt", 1, 1, "\xf4\x90\x80\x80"}};
  diagnostics.push_back(bytes);

  Diagnostic largest;
  largest.path = "";
  largest.line = std::numeric_limits<std::int32_t>::max();
  largest.column = std::numeric_limits<std::int32_t>::max();
  largest.end_line = std::numeric_limits<std::int32_t>::max();
  largest.end_column = std::numeric_limits<std::int32_t>::max();
  largest.code = "";
  largest.text = "";
  diagnostics.push_back(largest);
  return diagnostics;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "json") != 0 && std::strcmp(argv[1], "sarif") != 0)) {
    std::fprintf(stderr, "usage: formats_sample json|sarif\n");
    return 2;
  }
  std::string out;
  if (std::strcmp(argv[1], "json") == 0) {
    for (const Diagnostic& diagnostic : sample())
      out += diagnostic_json_line(diagnostic);
  } else {
    out = sarif_log(sample(), "1.0.0", *find_code_page(kDefaultCodePage));
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
