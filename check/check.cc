#include "check/check.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "codepage/codepage.h"
#include "driver/memory_compile.h"
#include "messages/message_texts.h"

namespace {

// The byte-order mark the compile skips before the first line; no column
// counts it, as an editor does not show it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text the compile gives the line it prints when a feature table does
// not load, before it compiles the file as a pen table.
constexpr std::string_view kNotLoadedText = "Error loading feature table ";

// The codes of the lines tabvet prints outside its catalog (number 0),
// told apart by how their text starts; the last row takes any other.
struct PlainLineCode {
  std::string_view text_start;
  const char* code;
};
constexpr PlainLineCode kPlainLineCodes[] = {
    {kNotLoadedText, "feature-table-not-loaded"},
    {"the feature table was not translated completely", "feature-table-incomplete"},
    {"", "tabvet"},
};

// A feature table starts with these bytes.
constexpr std::string_view kFeatureTableMagic = "MR_FETBL";

// The feature-table reader cuts a line longer than this many characters
// (with its line feed; CR LF counts one) into pieces and numbers each piece
// as a line of its own; its messages and the translation's origins count
// those numbers.
constexpr std::size_t kReaderPieceSize = 999;

// The feature-table facilities: a message number's upper half.
constexpr std::uint32_t kFeatureFacility = 0x0DE4;
constexpr std::uint32_t kFeatureFileFacility = 0x0DEE;

// A line as the feature-table reader numbers it: a line of the input, or a
// piece of a long one.
struct ReaderLine {
  std::int32_t line = 0;    // the line of the input it is in
  std::size_t offset = 0;   // where it starts in that line
  std::size_t length = 0;   // its bytes without a line end
};

// What one call works with: the input, where its lines start, and the
// compile's result.
struct CheckState {
  const std::string* name = nullptr;
  std::string_view bytes;               // the input as given
  const CodePage* page = nullptr;       // how its bytes read as text
  std::vector<std::size_t> line_starts; // offset of each line's first byte (after a
                                        // byte-order mark), line 1 first
  std::vector<ReaderLine> reader_lines; // a feature table: the reader's lines, by number
  std::vector<std::size_t> pen_line_starts;  // a translated feature table: where each line of
                                             // its pen text starts
  std::unordered_map<std::string, std::int32_t> feature_lines;  // a translated feature table:
                                                                 // the reader's line of each
                                                                 // feature's "name:" line
  bool not_loaded = false;              // a feature table that did not load, compiled as a pen table
  MemoryCompile compile;
};

// Whether bytes begin as a compiled file does: the tag of its first record,
// the word 1. No pen table or feature table starts with the byte 1.
bool is_compiled_file(std::string_view bytes) {
  return bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
}

// Notes where every line of the input starts; lines end at a line feed.
void find_line_starts(CheckState* state) {
  state->line_starts.push_back(
      state->bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0);
  for (std::size_t i = 0; i < state->bytes.size(); ++i)
    if (state->bytes[i] == '\n')
      state->line_starts.push_back(i + 1);
}

// A feature table: numbers its lines as the feature-table reader does, each
// piece of a long line a line of its own.
void find_reader_lines(CheckState* state) {
  std::string_view text = state->bytes.substr(state->line_starts[0]);
  if (text.substr(0, kFeatureTableMagic.size()) != kFeatureTableMagic)
    return;
  std::int32_t line = 1;
  std::size_t line_start = 0;
  std::size_t piece_start = 0;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (crlf)
      ++i;
    ++characters;
    bool feed = text[i] == '\n';
    if (!feed && characters < kReaderPieceSize)
      continue;
    std::size_t content_end = feed ? i - (crlf ? 1 : 0) : i + 1;
    state->reader_lines.push_back(ReaderLine{line, piece_start - line_start, content_end - piece_start});
    piece_start = i + 1;
    characters = 0;
    if (feed) {
      ++line;
      line_start = i + 1;
    }
  }
  if (characters > 0)
    state->reader_lines.push_back(ReaderLine{line, piece_start - line_start, text.size() - piece_start});
}

// The bytes of line (1-based) without its line end; empty past the input.
std::string_view line_text(const CheckState& state, std::int32_t line) {
  if (line <= 0 || static_cast<std::size_t>(line) > state.line_starts.size())
    return {};
  std::size_t begin = state.line_starts[static_cast<std::size_t>(line) - 1];
  std::size_t end = static_cast<std::size_t>(line) < state.line_starts.size()
                        ? state.line_starts[static_cast<std::size_t>(line)] - 1
                        : state.bytes.size();
  std::string_view text = state.bytes.substr(begin, end - begin);
  if (!text.empty() && text.back() == '\r')
    text.remove_suffix(1);
  return text;
}

// The line of the feature table the reader numbers number: the line of the
// input it is in and, in *offset, where in that line it starts; its bytes
// in *text. The number itself when the reader has no such line.
std::int32_t reader_line(const CheckState& state, std::int32_t number, std::size_t* offset,
                         std::string_view* text) {
  *offset = 0;
  if (number <= 0 || static_cast<std::size_t>(number) > state.reader_lines.size()) {
    *text = line_text(state, number);
    return number;
  }
  const ReaderLine& piece = state.reader_lines[static_cast<std::size_t>(number) - 1];
  *offset = piece.offset;
  std::string_view whole = line_text(state, piece.line);
  *text = whole.substr(piece.offset < whole.size() ? piece.offset : whole.size(), piece.length);
  return piece.line;
}

// Sets the place of *diagnostic to the whole of a line: from the first byte
// of text that is no blank or tab to its end; text starts offset bytes into
// line. A blank line gets the empty range at its end.
void whole_line_range(std::int32_t line, std::size_t offset, std::string_view text, Diagnostic* diagnostic) {
  std::size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t'))
    ++first;
  diagnostic->line = line;
  diagnostic->column = static_cast<std::int32_t>(offset + first) + 1;
  diagnostic->end_line = line;
  diagnostic->end_column = static_cast<std::int32_t>(offset + text.size()) + 1;
}

// The UTF-8 text of a message argument: table bytes read in the code page;
// the display name, which is UTF-8 already, as it is.
std::string argument_text(const CheckState& state, const std::string& argument) {
  if (argument == *state.name)
    return argument;
  std::string text;
  decode_to_utf8(*state.page, argument, &text);
  return text;
}

// "0DF2806C" for a message number.
std::string number_code(std::uint32_t number) {
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(number));
  return code;
}

// The code of a line printed outside the catalog.
const char* plain_line_code(const std::string& text) {
  for (const PlainLineCode& row : kPlainLineCodes)
    if (std::string_view(text).substr(0, row.text_start.size()) == row.text_start)
      return row.code;
  return "tabvet";
}

// Fills the code, severity, text and arguments of *diagnostic from message.
void describe(const CheckState& state, const CompileMessage& message, Diagnostic* diagnostic) {
  diagnostic->severity = message.error_class == 0 ? Severity::Warning : Severity::Error;
  if (message.number == 0) {
    diagnostic->code = plain_line_code(message.text);
    diagnostic->text = message.text;
    return;
  }
  diagnostic->code = number_code(message.number);
  std::vector<std::string> cut;
  cut.reserve(message.arguments.size());
  for (const std::string& argument : message.arguments) {
    diagnostic->arguments.push_back(argument_text(state, argument));
    const std::string& text = diagnostic->arguments.back();
    cut.push_back(text.substr(0, text.find('\n')));
  }
  diagnostic->text = format_message_body(message.number, cut);
}

// Whether number is a message of the feature-table reader or translator.
bool is_feature_message(std::uint32_t number) {
  return (number >> 16) == kFeatureFacility || (number >> 16) == kFeatureFileFacility;
}

// The place of a message about the input itself (a pen table, or a feature
// table's own line): its range when the compile gives one, else its line (a
// feature-table message's line as the reader numbers them).
void place_in_input(const CheckState& state, const CompileMessage& message, Diagnostic* diagnostic) {
  if (message.range_line <= 0)
    return;
  if (is_feature_message(message.number)) {
    std::size_t offset = 0;
    std::string_view text;
    std::int32_t line = reader_line(state, message.line, &offset, &text);
    whole_line_range(line, offset, text, diagnostic);
    return;
  }
  if (message.column <= 0) {
    whole_line_range(message.range_line, 0, line_text(state, message.range_line), diagnostic);
    return;
  }
  diagnostic->line = message.range_line;
  diagnostic->column = message.column;
  diagnostic->end_line = message.end_line > 0 ? message.end_line : message.range_line;
  diagnostic->end_column = message.end_column > 0 ? message.end_column : message.column + 1;
}

// A translated feature table: notes where each line of its pen text starts,
// and the line of each feature's "name:" line, which the first line of the
// feature's block in the pen text names.
void index_translation(CheckState* state) {
  const std::string& pen_text = state->compile.pen_text;
  state->pen_line_starts.push_back(0);
  for (std::size_t at = pen_text.find('\n'); at != std::string::npos; at = pen_text.find('\n', at + 1))
    state->pen_line_starts.push_back(at + 1);
  for (const SourceOrigin& origin : state->compile.pen_line_origins)
    if (!origin.feature.empty())
      state->feature_lines.emplace(origin.feature, origin.line);
}

// The bytes of line (1-based) of the translated pen table.
std::string_view pen_line_text(const CheckState& state, std::int32_t line) {
  if (line <= 0 || static_cast<std::size_t>(line) > state.pen_line_starts.size())
    return {};
  std::string_view pen_text = state.compile.pen_text;
  std::size_t begin = state.pen_line_starts[static_cast<std::size_t>(line) - 1];
  std::size_t end = pen_text.find('\n', begin);
  return pen_text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// Maps the range of a message of the translated pen table into the feature
// table when it lies inside a value the pen line copies verbatim from
// feature_line (the value's last occurrence that holds the range), which
// starts offset bytes into line; false otherwise.
bool map_verbatim_range(const CheckState& state, const CompileMessage& message, const SourceOrigin& origin,
                        std::int32_t line, std::size_t offset, std::string_view feature_line,
                        Diagnostic* diagnostic) {
  if (origin.first_column <= 0 || origin.end_column <= origin.first_column || message.column <= 0)
    return false;
  std::int32_t end_line = message.end_line > 0 ? message.end_line : message.pen_line;
  std::int32_t end_column = message.end_column > 0 ? message.end_column : message.column + 1;
  if (end_line != message.pen_line || end_column <= message.column)
    return false;
  std::size_t value_at = static_cast<std::size_t>(origin.first_column) - 1;
  std::size_t value_size = static_cast<std::size_t>(origin.end_column - origin.first_column);
  if (value_at + value_size > feature_line.size())
    return false;
  std::string_view value = feature_line.substr(value_at, value_size);
  std::string_view pen_line = pen_line_text(state, message.pen_line);
  std::size_t first = static_cast<std::size_t>(message.column) - 1;
  std::size_t end = static_cast<std::size_t>(end_column) - 1;
  for (std::size_t at = pen_line.rfind(value); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : pen_line.rfind(value, at - 1)) {
    if (at <= first && end <= at + value.size()) {
      diagnostic->line = line;
      diagnostic->column =
          static_cast<std::int32_t>(offset) + origin.first_column + static_cast<std::int32_t>(first - at);
      diagnostic->end_line = line;
      diagnostic->end_column = diagnostic->column + static_cast<std::int32_t>(end - first);
      return true;
    }
  }
  return false;
}

// The line of the input that holds the "name:" line of feature.
std::int32_t feature_line(const CheckState& state, const std::string& feature) {
  auto found = state.feature_lines.find(feature);
  if (found == state.feature_lines.end())
    return 0;
  std::size_t offset = 0;
  std::string_view text;
  return reader_line(state, found->second, &offset, &text);
}

// The place of a compiler message of the translated pen table: the
// feature-table line that produced its pen line, the range mapped when it
// lies in a value copied verbatim; the detail names the feature and the pen
// line, and the feature's line is a related location.
void place_in_translation(const CheckState& state, const CompileMessage& message, Diagnostic* diagnostic) {
  const std::vector<SourceOrigin>& origins = state.compile.pen_line_origins;
  SourceOrigin origin;
  if (static_cast<std::size_t>(message.pen_line - 1) < origins.size())
    origin = origins[static_cast<std::size_t>(message.pen_line) - 1];
  std::string pen_line = "line " + std::to_string(message.pen_line) + " of the translated pen table";
  if (!origin.feature.empty()) {
    diagnostic->detail = "in feature " + argument_text(state, origin.feature) + ", " + pen_line;
    RelatedLocation related;
    related.path = *state.name;
    related.line = feature_line(state, origin.feature);
    related.text = "feature " + argument_text(state, origin.feature);
    diagnostic->related.push_back(std::move(related));
  } else {
    diagnostic->detail = pen_line;
  }
  if (origin.line <= 0)
    return;
  std::size_t offset = 0;
  std::string_view text;
  std::int32_t line = reader_line(state, origin.line, &offset, &text);
  if (!map_verbatim_range(state, message, origin, line, offset, text, diagnostic))
    whole_line_range(line, offset, text, diagnostic);
}

// Adds the compile's own explanation of message before the detail the
// check gave *diagnostic (where a translated line came from), joined by
// "; ", and the compile's related place after the check's.
void add_compile_detail(const CheckState& state, const CompileMessage& message, Diagnostic* diagnostic) {
  if (!message.detail.empty()) {
    std::string detail = argument_text(state, message.detail);
    diagnostic->detail = diagnostic->detail.empty() ? detail : detail + "; " + diagnostic->detail;
  }
  if (message.related_line > 0) {
    RelatedLocation related;
    related.path = *state.name;
    related.line = message.related_line;
    related.column = message.related_column;
    related.text = argument_text(state, message.related_text);
    diagnostic->related.push_back(std::move(related));
  }
}

// The diagnostic of one message of the compile.
Diagnostic diagnostic_of(const CheckState& state, const CompileMessage& message) {
  Diagnostic diagnostic;
  diagnostic.path = *state.name;
  describe(state, message, &diagnostic);
  if (message.pen_line > 0)
    place_in_translation(state, message, &diagnostic);
  else
    place_in_input(state, message, &diagnostic);
  if (state.not_loaded && message.number != 0)
    diagnostic.detail = "the feature table did not load, so it was compiled as a pen table";
  add_compile_detail(state, message, &diagnostic);
  return diagnostic;
}

}  // namespace

bool check_table(const std::string& name, const unsigned char* bytes, std::size_t size,
                 const CheckOptions& options, CheckResult* result) {
  *result = CheckResult();
  CheckState state;
  state.name = &name;
  state.bytes = std::string_view(reinterpret_cast<const char*>(bytes), size);
  if (is_compiled_file(state.bytes)) {
    result->compiled_file = true;
    return true;
  }
  state.page = options.code_page != nullptr ? options.code_page : find_code_page(kDefaultCodePage);
  find_line_starts(&state);
  find_reader_lines(&state);
  compile_in_memory(name, bytes, size, options.su_per_mu, options.pu_per_su, &state.compile);
  if (state.compile.feature_table)
    index_translation(&state);
  result->feature_table = state.compile.feature_table;
  result->error_class = state.compile.error_class;
  result->diagnostics.reserve(state.compile.messages.size());
  for (const CompileMessage& message : state.compile.messages) {
    if (message.number == 0 && std::string_view(message.text).substr(0, kNotLoadedText.size()) == kNotLoadedText) {
      state.not_loaded = true;
      result->feature_table = true;
    }
    result->diagnostics.push_back(diagnostic_of(state, message));
  }
  add_source_warnings(name, state.bytes, result->feature_table, options.warnings, &result->diagnostics);
  return result->error_class == 0;
}
