#include "frontend/source_text.h"

#include <cstdint>
#include <cstring>

#include "driver/file_toolkit.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kFirstRoom = 64 * 1024;  // room for an input of unknown size
constexpr std::int32_t kLargestRead = 1 << 30;  // bytes one toolkit read may ask for

// Makes room for at least needed bytes, doubling so that an input of unknown
// size costs few grows.
bool make_room(SourceText* text, std::size_t needed) {
  if (needed <= text->block.committed)
    return true;
  std::size_t room = text->block.committed > 0 ? text->block.committed * 2 : kFirstRoom;
  return large_block_grow(&text->block, room > needed ? room : needed);
}

// Closes the toolkit handle however the read ends.
struct OpenInput {
  std::int32_t handle = -1;
  ~OpenInput() {
    if (handle != -1)
      ft_close(handle);
  }
};

}  // namespace

int read_source_text(const char* path, SourceText* text) {
  free_source_text(text);
  OpenInput input;
  input.handle = ft_open(0, path, kOpenBinary);
  if (input.handle == -1)
    return kSourceCannotOpen;
  // The size of a regular file lets the whole text land in one buffer laid
  // out for it, and one byte more shows that the end was reached.
  std::uint64_t hint = 0;
  if (ft_size_hint(input.handle, &hint)) {
    large_block_expect(&text->block, static_cast<std::size_t>(hint) + 1);
    if (!large_block_reserve(&text->block, static_cast<std::size_t>(hint) + 1) ||
        !large_block_grow(&text->block, static_cast<std::size_t>(hint) + 1)) {
      free_source_text(text);
      return kSourceCannotRead;
    }
  }
  for (;;) {
    // Always one byte of room beyond the text: the parser ends it with a
    // newline there.
    if (!make_room(text, text->size + 2)) {
      free_source_text(text);
      return kSourceCannotRead;
    }
    std::size_t room = text->block.committed - text->size - 1;
    std::int32_t ask = room > static_cast<std::size_t>(kLargestRead) ? kLargestRead
                                                                       : static_cast<std::int32_t>(room);
    std::int32_t got = ft_read(input.handle, text->block.base + text->size, ask);
    if (got < 0) {
      free_source_text(text);
      return kSourceCannotRead;
    }
    if (got == 0)
      break;
    text->size += static_cast<std::size_t>(got);
  }
  text->size = size_without_end_mark(text->block.base, text->size);
  // A byte-order mark is no part of the table: the magic of a feature table
  // and the first word of a pen table come after it.
  std::size_t mark = byte_order_mark_length(text->block.base, text->size);
  if (mark > 0) {
    std::memmove(text->block.base, text->block.base + mark, text->size - mark);
    text->size -= mark;
  }
  return kSourceRead;
}

void free_source_text(SourceText* text) {
  large_block_free(&text->block);
  text->size = 0;
}
