#include "driver/memory_compile.h"

#include <cstring>

#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "frontend/source_text.h"
#include "platform/files.h"
#include "platform/large_block.h"

namespace {

// Keeps each compiler message in the result, in the order it is reported.
void keep_message(std::uint32_t number, int error_class, std::int32_t line, const char* text,
                  void* context) {
  CompileMessage message;
  message.number = number;
  message.error_class = error_class;
  message.line = line;
  if (text != nullptr)
    message.text = text;
  static_cast<MemoryCompile*>(context)->messages.push_back(std::move(message));
}

// Sends the compiler's messages to the result while it lives, and back to
// the console after, however the compile ends.
struct MessagesKept {
  explicit MessagesKept(MemoryCompile* result) { set_diagnostic_sink(keep_message, result); }
  ~MessagesKept() { set_diagnostic_sink(nullptr, nullptr); }
  MessagesKept(const MessagesKept&) = delete;
  MessagesKept& operator=(const MessagesKept&) = delete;
};

// The input as read_source_text would have read it from a file: without the
// end mark cmd's copy writes and without a byte-order mark, with one byte of
// room behind it for the parser. False when memory runs out.
bool source_from_bytes(const unsigned char* bytes, std::size_t size, SourceText* text) {
  const char* data = reinterpret_cast<const char*>(bytes);
  size = size_without_end_mark(data, size);
  std::size_t mark = byte_order_mark_length(data, size);
  data += mark;
  size -= mark;
  if (!large_block_reserve(&text->block, size + 1) || !large_block_grow(&text->block, size + 1)) {
    free_source_text(text);
    return false;
  }
  if (size > 0)
    std::memcpy(text->block.base, data, size);
  text->size = size;
  return true;
}

// Copies the compile's code lines into origins.
void set_line_origins(const std::vector<std::int32_t>& lines, std::vector<SourceOrigin>* origins) {
  origins->clear();
  origins->reserve(lines.size());
  for (std::int32_t line : lines) {
    SourceOrigin origin;
    origin.line = line;
    origins->push_back(origin);
  }
}

}  // namespace

bool compile_in_memory(const std::string& name, const unsigned char* bytes, std::size_t size,
                       double su_per_mu, double pu_per_su, MemoryCompile* result) {
  *result = MemoryCompile();
  MessagesKept kept(result);
  SourceText text;
  MemoryOutput output;
  int read = source_from_bytes(bytes, size, &text) ? kSourceRead : kSourceCannotRead;
  // A failed read is reported by the compile as a file's would be.
  result->error_class = compile_pen_memory(name.c_str(), &text, read, &output, su_per_mu, pu_per_su);
  if (result->error_class != 0)
    return false;
  result->object = std::move(output.object);
  set_line_origins(output.instruction_lines, &result->instruction_origins);
  return true;
}
