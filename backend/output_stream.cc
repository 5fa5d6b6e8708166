#include "backend/output_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "driver/diagnostics.h"
#include "driver/file_toolkit.h"
#include "platform/codepage.h"
#include "platform/large_block.h"

namespace {

constexpr std::int32_t kNoHandle = -1;
constexpr std::size_t kWordBytes = 4;
constexpr std::size_t kDoubleBytes = 8;
constexpr int kBitsPerByte = 8;

// Room for any int64 in decimal: 19 digits and a sign.
constexpr std::size_t kDecimalChars = std::numeric_limits<std::int64_t>::digits10 + 2;
constexpr std::uint64_t kDecimalBase = 10;
// Six decimals, as %lf prints them.
constexpr int kFixedDecimals = 6;
// Room for any finite double with six decimals: the integer digits of the
// largest, a sign, the point and the decimals.
constexpr std::size_t kFixedChars = std::numeric_limits<double>::max_exponent10 + 1 + 2 + kFixedDecimals;

// The stream's state: one output at a time for the whole process.
struct OutputStream {
  std::int32_t handle = kNoHandle;  // toolkit handle; kNoHandle when no file is open
  unsigned char* image = nullptr;   // the file's whole content (block.base); nullptr when closed
  LargeBlock block;                 // the memory of image, grown in place
  std::size_t capacity = 0;         // bytes usable at image
  std::size_t position = 0;         // offset of the next write or read
  std::size_t size = 0;             // one past the furthest byte written
};

OutputStream g_stream;

// Writers fall silent once the compile has reported an error: the file will
// not be written, and the output of a broken tree means nothing.
bool silenced() { return get_error_class() != 0; }

void release_image() {
  large_block_free(&g_stream.block);
  g_stream.image = nullptr;
  g_stream.capacity = 0;
  g_stream.position = 0;
  g_stream.size = 0;
}

// Grows the image by whole steps until it holds needed bytes. The block grows
// in place, without copying what was written, so small steps cost no copies
// and keep the memory close to the output's size; bytes beyond the size are
// never read before a write has zeroed or filled them (claim below).
void reserve(std::size_t needed) {
  if (needed <= g_stream.capacity)
    return;
  std::size_t steps = (needed - g_stream.capacity + kOutGrowStep - 1) / kOutGrowStep;
  std::size_t capacity = g_stream.capacity + steps * kOutGrowStep;
  if (!large_block_grow(&g_stream.block, capacity))
    report_error(kMsgOutOfMemory);
  g_stream.image = reinterpret_cast<unsigned char*>(g_stream.block.base);
  g_stream.capacity = g_stream.block.committed;
}

// Takes count bytes at the position for a write and returns where they go,
// or nullptr when the writers are silent. Every writer goes through here, so
// the rules hold for all: the size follows the furthest byte, and a gap left
// by a seek past the end reads as zeros. The common case, a write that fits
// the image, costs a few compares and no call besides the error check.
unsigned char* claim(std::size_t count) {
  if (silenced() || g_stream.image == nullptr)
    return nullptr;
  std::size_t end = g_stream.position + count;
  if (end > g_stream.size) {
    if (end > g_stream.capacity)
      reserve(end);
    if (g_stream.position > g_stream.size)
      std::memset(g_stream.image + g_stream.size, 0, g_stream.position - g_stream.size);
    g_stream.size = end;
  }
  unsigned char* at = g_stream.image + g_stream.position;
  g_stream.position = end;
  return at;
}

// Little-endian whatever the machine: the loader reads this byte order. The
// compiler turns the shifts into one store on a little-endian machine.
void store_word(unsigned char* at, std::int32_t value) {
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < kWordBytes; ++i)
    at[i] = static_cast<unsigned char>(bits >> (kBitsPerByte * i));
}

// Drops the output of a writer that never closed it, unwritten.
void drop_open_stream() {
  if (g_stream.handle != kNoHandle)
    ft_close(g_stream.handle);
  g_stream.handle = kNoHandle;
  if (g_stream.image != nullptr)
    release_image();
}

}  // namespace

void out_open(std::int32_t mode, const char* path, std::int32_t flags) {
  drop_open_stream();
  std::int32_t handle = ft_open(mode, path, flags);
  if (handle == kNoHandle)
    report_error(kMsgCannotOpen, 0, path_for_message(path).c_str());
  g_stream.handle = handle;
  g_stream.position = 0;
  g_stream.size = 0;
  reserve(kOutGrowStep);
}

void out_open_memory() {
  drop_open_stream();
  g_stream.position = 0;
  g_stream.size = 0;
  reserve(kOutGrowStep);
}

void out_expect(std::size_t bytes) {
  // The block may move to a range that holds the expected size: while the
  // image is this young the move copies next to nothing.
  large_block_expect(&g_stream.block, bytes);
  g_stream.image = reinterpret_cast<unsigned char*>(g_stream.block.base);
  g_stream.capacity = g_stream.block.committed;
}

void out_seek(std::int64_t offset, int origin) {
  std::int64_t target;
  if (origin == kOutSeekSet)
    target = offset;
  else if (origin == kOutSeekCurrent)
    target = static_cast<std::int64_t>(g_stream.position) + offset;
  else
    return;
  if (target < 0)
    return;
  g_stream.position = static_cast<std::size_t>(target);
}

std::int64_t out_tell() { return static_cast<std::int64_t>(g_stream.position); }

std::int64_t out_size() { return static_cast<std::int64_t>(g_stream.size); }

void out_write(const void* bytes, std::size_t count) {
  unsigned char* at = claim(count);
  if (at != nullptr && count > 0)
    std::memcpy(at, bytes, count);
}

void out_int(std::int32_t value) {
  unsigned char* at = claim(kWordBytes);
  if (at != nullptr)
    store_word(at, value);
}

void out_words(const std::int32_t* words, std::size_t count) {
  unsigned char* at = claim(kWordBytes * count);
  if (at == nullptr)
    return;
  for (std::size_t i = 0; i < count; ++i)
    store_word(at + kWordBytes * i, words[i]);
}

void out_double(double value) {
  static_assert(sizeof(double) == kDoubleBytes && std::numeric_limits<double>::is_iec559);
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  unsigned char* at = claim(kDoubleBytes);
  if (at == nullptr)
    return;
  for (std::size_t i = 0; i < kDoubleBytes; ++i)
    at[i] = static_cast<unsigned char>(bits >> (kBitsPerByte * i));
}

void out_string(const char* text) { out_write(text, std::strlen(text) + 1); }

const unsigned char* out_image() { return g_stream.image; }

unsigned char* out_span(std::size_t* count) {
  *count = 0;
  if (silenced() || g_stream.image == nullptr || g_stream.position >= g_stream.size)
    return nullptr;
  *count = g_stream.size - g_stream.position;
  return g_stream.image + g_stream.position;
}

void out_close() {
  if (g_stream.handle != kNoHandle) {
    if (get_error_class() == 0) {
      // One write of the whole image; the toolkit swaps it in atomically.
      if (g_stream.size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        report_error(kMsgCannotWrite);
      std::int32_t count = static_cast<std::int32_t>(g_stream.size);
      static const unsigned char kNothing = 0;
      const void* data = g_stream.image != nullptr ? g_stream.image : &kNothing;
      if (ft_write(g_stream.handle, data, count) != count)
        report_error(kMsgCannotWrite);
    }
    ft_close(g_stream.handle);
    g_stream.handle = kNoHandle;
  }
  release_image();
}

void out_text_room(OutText* text, std::size_t count) {
  // A full buffer goes to the stream first, so the buffer stays one chunk
  // long unless a single piece is longer.
  if (text->length > 0)
    out_text_flush(text);
  if (text->capacity - text->length >= count)
    return;
  std::size_t capacity = count > kOutTextChunk ? count : kOutTextChunk;
  void* grown = std::realloc(text->text, capacity);
  if (grown == nullptr)
    report_error(kMsgOutOfMemory);
  text->text = static_cast<char*>(grown);
  text->capacity = capacity;
}

void out_text_decimal(OutText* text, std::int64_t value) {
  // Digits from the right; the magnitude is taken unsigned so that the most
  // negative value has one too.
  char digits[kDecimalChars];
  char* end = digits + sizeof digits;
  char* at = end;
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % kDecimalBase);
    magnitude /= kDecimalBase;
  } while (magnitude != 0);
  if (value < 0)
    *--at = '-';
  out_text_append(text, at, static_cast<std::size_t>(end - at));
}

void out_text_fixed(OutText* text, double value) {
  // to_chars prints a finite value exactly as printf does in the "C" locale;
  // printf keeps the spelling of infinities and NaNs, which are rare.
  if (std::isfinite(value)) {
    char digits[kFixedChars];
    std::to_chars_result result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, kFixedDecimals);
    if (result.ec == std::errc()) {
      out_text_append(text, digits, static_cast<std::size_t>(result.ptr - digits));
      return;
    }
  }
  char spelled[kFixedChars];
  int length = std::snprintf(spelled, sizeof spelled, "%lf", value);
  if (length > 0)
    out_text_append(text, spelled, std::min(static_cast<std::size_t>(length), sizeof spelled - 1));
}

void out_text_flush(OutText* text) {
  out_write(text->text, text->length);
  text->length = 0;
}

void out_text_free(OutText* text) {
  std::free(text->text);
  text->text = nullptr;
  text->length = 0;
  text->capacity = 0;
}
