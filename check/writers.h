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
/// newline (JSON Lines): {"path", "line", "column", "end_line",
/// "end_column", "severity" ("error" or "warning"), "code", "text",
/// "detail", "arguments" [strings], "related" [{"path", "line", "column",
/// "text"}]} in that order (docs/check-diagnostic.schema.json). The line is
/// always valid UTF-8: control characters are escaped, and bytes of the
/// record's strings that are no UTF-8 are replaced by U+FFFD (one for each
/// byte, or for a sequence cut short by the string's end).
std::string diagnostic_json_line(const Diagnostic& diagnostic);

/// Reads one line that diagnostic_json_line wrote (the newline may be there
/// or not) into *diagnostic; members it does not know are ignored. Returns
/// false, leaving *diagnostic unspecified, when the line is no JSON object
/// or a field is missing, of another type, or out of range.
bool diagnostic_from_json(std::string_view line, Diagnostic* diagnostic);

/// The whole SARIF 2.1.0 log of one run over diagnostics (ruleId is the
/// code), with tool_version as the driver's version, ending with a newline.
/// Columns are the record's byte columns, which the run declares as
/// "unicodeCodePoints": every code page a table is read in has one
/// character for each byte, all of them single UTF-16 code units too.
std::string sarif_log(const std::vector<Diagnostic>& diagnostics, std::string_view tool_version);

/// As above, naming the code page the tables were read in as the run's
/// defaultEncoding ("windows-1252", "IBM437"), so that a viewer reads their
/// lines with the same characters the columns count.
std::string sarif_log(const std::vector<Diagnostic>& diagnostics, std::string_view tool_version,
                      const CodePage& page);

/// The URI reference SARIF names the file at path with: a relative path
/// stays relative, with "/" between its parts; an absolute one becomes a
/// file: URI. Each byte that may not stand in a URI path as it is (a space, a
/// ":", "%", anything not ASCII) is percent-encoded. With windows_paths, "\"
/// separates parts too and "C:\x", "C:/x" and "\\server\share\x" are
/// absolute; otherwise "\" is a character of a name. sarif_log passes
/// whether the program was built for Windows.
std::string artifact_uri(std::string_view path, bool windows_paths);

#endif  // TABVET_CHECK_WRITERS_H_
