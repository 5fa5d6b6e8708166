#include "driver/memory_compile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "featuretable/feature_loader.h"
#include "featuretable/feature_report.h"
#include "frontend/source_text.h"
#include "frontend/syntax_tree.h"
#include "platform/files.h"
#include "platform/large_block.h"
#include "translator/pen_table_writer.h"

namespace {

constexpr std::size_t kMagicLength = 8;

// The class a feature-table message gives: a warning none, an error 1 (it
// stops the translation). The low three bits of a number are its severity.
constexpr std::uint32_t kSeverityBits = 7;
constexpr std::uint32_t kSeverityWarning = 0;

// The range a compiler message named, by the message's place in the result.
struct MessageRange {
  std::size_t message;  // index in the result's messages
  SourceRange range;    // offsets into the text the compiler read
};

// Where the messages of one compile in memory go.
struct KeptMessages {
  MemoryCompile* result;              // takes every message
  std::vector<MessageRange> ranges;   // the ranges of the compiler's messages that named one
  std::vector<MessageRange> related;  // the related places of those that named one (start only)
};

// Keeps each compiler message in the result, in the order it is reported,
// and the range it names.
void keep_message(std::uint32_t number, int error_class, std::int32_t line, const char* text,
                  void* context) {
  KeptMessages* kept = static_cast<KeptMessages*>(context);
  SourceRange range;
  if (error_range(&range))
    kept->ranges.push_back(MessageRange{kept->result->messages.size(), range});
  CompileMessage message;
  std::size_t related = 0;
  const char* related_text = nullptr;
  if (error_related(&related, &related_text)) {
    kept->related.push_back(MessageRange{kept->result->messages.size(), SourceRange{related, related}});
    message.related_text = related_text;
  }
  if (const char* detail = error_detail())
    message.detail = detail;
  message.number = number;
  message.error_class = error_class;
  message.line = line;
  message.range_line = line;
  if (line != 0)
    message.arguments.push_back(std::to_string(line));
  if (text != nullptr) {
    message.text = text;
    message.arguments.push_back(text);
  }
  kept->result->messages.push_back(std::move(message));
}

// Keeps each feature-table message in the result.
void keep_feature_message(std::uint32_t number, const std::vector<std::string>& arguments,
                          void* context) {
  static_cast<KeptMessages*>(context)->result->messages.push_back(
      feature_compile_message(number, arguments));
}

// Sends the compiler's and the feature table's messages to kept while it
// lives, with the syntax tree recording node ranges for them, and back to the
// console after, however the compile ends.
struct MessagesKept {
  explicit MessagesKept(KeptMessages* kept) {
    set_diagnostic_sink(keep_message, kept);
    set_feature_message_sink(keep_feature_message, kept);
    record_node_ranges(true);
  }
  ~MessagesKept() {
    record_node_ranges(false);
    set_diagnostic_sink(nullptr, nullptr);
    set_feature_message_sink(nullptr, nullptr);
  }
  MessagesKept(const MessagesKept&) = delete;
  MessagesKept& operator=(const MessagesKept&) = delete;
};

// A line tabvet prints outside its catalog, kept as a message of number 0.
void keep_plain_line(MemoryCompile* result, int error_class, const std::string& text) {
  CompileMessage message;
  message.error_class = error_class;
  message.text = text;
  result->messages.push_back(std::move(message));
}

// Fills text with size bytes of data, with one byte of room behind them for
// the parser. False when memory runs out.
bool fill_text(const char* data, std::size_t size, SourceText* text) {
  free_source_text(text);
  if (!large_block_reserve(&text->block, size + 1) || !large_block_grow(&text->block, size + 1)) {
    free_source_text(text);
    return false;
  }
  if (size > 0)
    std::memcpy(text->block.base, data, size);
  text->size = size;
  return true;
}

// The bytes of an input as read_source_text would have read them from a
// file: without the end mark cmd's copy writes and without a byte-order mark.
std::string_view table_bytes(const unsigned char* bytes, std::size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  size = size_without_end_mark(data, size);
  std::size_t mark = byte_order_mark_length(data, size);
  return std::string_view(data + mark, size - mark);
}

// The input as read_source_text would have read it from a file.
bool source_from_bytes(const unsigned char* bytes, std::size_t size, SourceText* text) {
  std::string_view table = table_bytes(bytes, size);
  return fill_text(table.data(), table.size(), text);
}

// Where each line of a text starts, to turn the compiler's offsets into
// lines and columns. The compiler reads the text with a newline added behind
// it, so one more line starts behind that.
struct LineStarts {
  std::string_view text;            // the text the compiler read, without the added newline
  std::vector<std::size_t> starts;  // offset of the first byte of each line, in order
};

LineStarts line_starts(std::string_view text) {
  LineStarts lines{text, {0}};
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    lines.starts.push_back(at + 1);
  lines.starts.push_back(text.size() + 1);
  return lines;
}

// The 1-based line and byte column of offset (at most one past the added
// newline).
void line_and_column(const LineStarts& lines, std::size_t offset, std::int32_t* line,
                     std::int32_t* column) {
  auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
  std::size_t index = static_cast<std::size_t>(after - lines.starts.begin()) - 1;
  *line = static_cast<std::int32_t>(index + 1);
  *column = static_cast<std::int32_t>(offset - lines.starts[index] + 1);
}

// The range of the whole of line: its bytes without its line end.
void whole_line(const LineStarts& lines, std::int32_t line, CompileMessage* message) {
  std::size_t index = static_cast<std::size_t>(line) - 1;
  std::size_t start = index < lines.starts.size() ? lines.starts[index] : lines.text.size() + 1;
  std::size_t end = index + 1 < lines.starts.size() ? lines.starts[index + 1] - 1 : start;
  if (end > lines.text.size()) end = lines.text.size() < start ? start : lines.text.size();
  while (end > start && lines.text[end - 1] == '\r') --end;
  message->column = 1;
  message->end_line = line;
  message->end_column = static_cast<std::int32_t>(end - start + 1);
}

// Gives each compiler message that named a range its columns in text, the
// text the compiler read. A range that does not start on the message's line
// (a message that names the line of a later token) gives way to the whole of
// that line, so that line and columns always agree; a message printed
// without a line takes the range's line as its range_line.
void set_message_ranges(std::string_view text, const std::vector<MessageRange>& ranges,
                        MemoryCompile* result) {
  if (ranges.empty()) return;
  LineStarts lines = line_starts(text);
  std::size_t last = text.size() + 1;
  for (const MessageRange& kept : ranges) {
    CompileMessage& message = result->messages[kept.message];
    std::int32_t line = 0;
    line_and_column(lines, kept.range.start < last ? kept.range.start : last, &line, &message.column);
    if (message.line != 0 && line != message.line) {
      whole_line(lines, message.line, &message);
      continue;
    }
    message.range_line = line;
    std::size_t end = kept.range.end > kept.range.start ? kept.range.end : kept.range.start;
    line_and_column(lines, end < last ? end : last, &message.end_line, &message.end_column);
  }
}

// Gives each message that named a related place its line and column in
// text, the text the compiler read.
void set_related_places(std::string_view text, const std::vector<MessageRange>& related,
                        MemoryCompile* result) {
  if (related.empty()) return;
  LineStarts lines = line_starts(text);
  std::size_t last = text.size() + 1;
  for (const MessageRange& kept : related) {
    CompileMessage& message = result->messages[kept.message];
    line_and_column(lines, kept.range.start < last ? kept.range.start : last, &message.related_line,
                    &message.related_column);
  }
}

bool is_feature_table(const SourceText& text) {
  return text.size >= kMagicLength && std::memcmp(text.block.base, kFeatureTableMagic, kMagicLength) == 0;
}

// One origin per instruction from the compile's lines: a pen table's line as
// it is, a translated table's through the origins of its lines.
void set_instruction_origins(const std::vector<std::int32_t>& lines, const MemoryCompile& translated,
                             std::vector<SourceOrigin>* origins) {
  origins->clear();
  origins->reserve(lines.size());
  for (std::int32_t line : lines) {
    SourceOrigin origin;
    if (translated.feature_table && line > 0 &&
        static_cast<std::size_t>(line) <= translated.pen_line_origins.size()) {
      origin = translated.pen_line_origins[static_cast<std::size_t>(line) - 1];
      origin.pen_line = line;
    } else if (!translated.feature_table) {
      origin.line = line;
    }
    origins->push_back(std::move(origin));
  }
}

// The messages of a translated table's compile, from first on, name the
// feature-table lines their pen-table lines came from.
void map_message_lines(std::size_t first, MemoryCompile* result) {
  for (std::size_t i = first; i < result->messages.size(); ++i) {
    CompileMessage& message = result->messages[i];
    std::int32_t pen_line = message.line > 0 ? message.line : message.range_line;
    if (message.number == 0 || pen_line <= 0)
      continue;
    message.pen_line = pen_line;
    std::size_t index = static_cast<std::size_t>(pen_line) - 1;
    std::int32_t line = index < result->pen_line_origins.size() ? result->pen_line_origins[index].line : 0;
    if (message.line > 0)
      message.line = line;
    message.range_line = line;
    if (message.related_line > 0) {
      std::size_t related = static_cast<std::size_t>(message.related_line) - 1;
      message.related_line = related < result->pen_line_origins.size() ? result->pen_line_origins[related].line : 0;
      message.related_column = 0;
    }
  }
}

// What translating a feature table in memory came to.
enum class Translation { kNotLoaded, kComplete, kPartial };

// Loads the feature table in *text and translates it into result's pen text
// and line origins; text then holds the pen text, to be compiled. A table
// that does not load leaves text as it was, to be compiled as it is.
Translation translate_in_memory(const std::string& name, SourceText* text, MemoryCompile* result) {
  FeatureTable* table = nullptr;
  if (load_feature_table_text(name.c_str(), text->block.base, text->size, &table, true) != kLoadOk) {
    keep_plain_line(result, kClassWarning, "Error loading feature table " + name);
    return Translation::kNotLoaded;
  }
  std::vector<PenLineOrigin> lines;
  int written = write_pen_text(table, &result->pen_text, &lines);
  // The places point into the text: the origins were worked out before it goes.
  free_feature_table(table);
  result->feature_table = true;
  result->pen_line_origins.reserve(lines.size());
  for (PenLineOrigin& line : lines) {
    SourceOrigin origin;
    origin.line = line.line;
    origin.first_column = line.first_column;
    origin.end_column = line.end_column;
    origin.feature = std::move(line.feature);
    result->pen_line_origins.push_back(std::move(origin));
  }
  if (!fill_text(result->pen_text.data(), result->pen_text.size(), text))
    free_source_text(text);
  return written == 0 ? Translation::kComplete : Translation::kPartial;
}

}  // namespace

CompileMessage feature_compile_message(std::uint32_t number, const std::vector<std::string>& arguments) {
  CompileMessage message;
  message.number = number;
  message.error_class = (number & kSeverityBits) == kSeverityWarning ? kClassWarning : kClassFatal;
  message.arguments = arguments;
  std::size_t first_text = 0;
  if (feature_message_names_line(number) && !arguments.empty()) {
    message.line = static_cast<std::int32_t>(std::strtol(arguments[0].c_str(), nullptr, 10));
    message.range_line = message.line;
    first_text = 1;
  }
  if (first_text < arguments.size())
    message.text = arguments[first_text];
  return message;
}

bool compile_in_memory(const std::string& name, const unsigned char* bytes, std::size_t size,
                       double su_per_mu, double pu_per_su, MemoryCompile* result) {
  *result = MemoryCompile();
  KeptMessages kept{result, {}, {}};
  MessagesKept keeping(&kept);
  SourceText text;
  MemoryOutput output;
  int read = source_from_bytes(bytes, size, &text) ? kSourceRead : kSourceCannotRead;
  Translation translation = Translation::kNotLoaded;
  if (read == kSourceRead && is_feature_table(text)) {
    translation = translate_in_memory(name, &text, result);
    if (translation != Translation::kNotLoaded && text.block.base == nullptr)
      read = kSourceCannotRead;
  }
  std::size_t first_compile_message = result->messages.size();
  // A failed read is reported by the compile as a file's would be.
  result->error_class = compile_pen_memory(name.c_str(), &text, read, &output, su_per_mu, pu_per_su);
  std::string_view compiled = result->feature_table ? std::string_view(result->pen_text) : table_bytes(bytes, size);
  set_message_ranges(compiled, kept.ranges, result);
  set_related_places(compiled, kept.related, result);
  if (result->feature_table)
    map_message_lines(first_compile_message, result);
  if (translation == Translation::kPartial) {
    // What the partial table compiles to lacks the features the translation
    // never reached.
    keep_plain_line(result, kClassFatal, "the feature table was not translated completely");
    if (result->error_class == 0)
      result->error_class = kClassFatal;
  }
  if (result->error_class != 0)
    return false;
  result->object = std::move(output.object);
  set_instruction_origins(output.instruction_lines, *result, &result->instruction_origins);
  return true;
}
