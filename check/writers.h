#ifndef TABVET_CHECK_WRITERS_H_
#define TABVET_CHECK_WRITERS_H_

#include <string>
#include <string_view>
#include <vector>

#include "check/diagnostic.h"
#include "codepage/codepage.h"

// The forms `tabkit check` prints its diagnostics in. Each writer formats
// the record and nothing else.

/// "path:line:column: error: text [0DF2806C]" (a warning: "... warning: text
/// [-Wname]" when its code is a warning's name), "path: error: ..." when it
/// names no place. With caret set and a place named, the line of source (the
/// bytes of the file the diagnostic's line counts in) follows as UTF-8 read
/// in page, and under it a caret and tildes under the range. Ends with a
/// newline.
std::string diagnostic_text(const Diagnostic& diagnostic, std::string_view source,
                            const CodePage& page, bool caret);

/// One JSON object on one line, every field of the record, ending with a
/// newline (JSON Lines).
std::string diagnostic_json_line(const Diagnostic& diagnostic);

/// The whole SARIF 2.1.0 log of one run over diagnostics (ruleId is the
/// code), with tool_version as the driver's version.
std::string sarif_log(const std::vector<Diagnostic>& diagnostics, std::string_view tool_version);

#endif  // TABVET_CHECK_WRITERS_H_
