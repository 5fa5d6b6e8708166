#ifndef TABVET_BACKEND_OUTPUT_STREAM_H_
#define TABVET_BACKEND_OUTPUT_STREAM_H_

#include <cstddef>
#include <cstdint>

// The one output stream of a compile. The compiled file and both listings are
// assembled here as an in-memory image of the whole file: writers may move
// back and overwrite (record lengths, jump targets) and read words back, and
// the image reaches the file in a single toolkit write when the stream is
// closed, and only when the compile has reported no error. Nothing touches
// the file before that write, so a failed compile leaves an existing file as
// it was.

// Lets the compiler check out_printf's arguments against the format.
#if defined(__GNUC__) || defined(__clang__)
#define TABVET_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define TABVET_PRINTF_FORMAT(format_index, first_arg)
#endif

// Open flags of the outputs, in the toolkit's numbering.
constexpr std::int32_t kOutFlagsBinary = 0x8102;  // compiled file: binary, create, read-write
constexpr std::int32_t kOutFlagsText = 0x0101;    // listings: create, write-only (text mode)

// Seek origins of out_seek.
constexpr int kOutSeekSet = 0;      // offset from the start of the image
constexpr int kOutSeekCurrent = 1;  // offset from the current position

// The image grows in steps of this many bytes.
constexpr std::size_t kOutGrowStep = 50000;

// out_printf formats into a buffer of this size first; longer results are
// formatted again into a buffer of their own size, so nothing is cut.
constexpr std::size_t kOutPrintfBuffer = 2048;

/// Opens path through the file toolkit with mode and flags and starts an
/// empty image. A stream still open is first closed without being written.
/// Reports 0x0DF28024 with the path when the toolkit cannot open the file,
/// 0x0DF28064 when the image cannot be allocated (both abort the compile).
void out_open(std::int32_t mode, const char* path, std::int32_t flags);

/// Moves the position: origin 0 to offset, origin 1 by offset. Any other
/// origin, or a move that would end before the start, leaves it alone.
void out_seek(std::int64_t offset, int origin);

/// The byte offset of the next write or read.
std::int64_t out_tell();

/// One past the furthest byte written so far: what close writes to the file.
std::int64_t out_size();

/// Writes count bytes at the position, growing the image as needed; a gap
/// left by a seek past the end reads as zero bytes. Does nothing once the
/// compile has reported an error; reports 0x0DF28064 when the image cannot
/// grow.
void out_write(const void* bytes, std::size_t count);

/// Writes a 32-bit integer as 4 little-endian bytes (silent after an error).
void out_int(std::int32_t value);

/// Writes a double as the 8 bytes of its binary64 form (silent after an error).
void out_double(double value);

/// Writes the characters of text and its NUL (silent after an error).
void out_string(const char* text);

/// Formats like printf and writes the characters without a NUL (silent after
/// an error). Output of any length is written whole.
void out_printf(const char* format, ...) TABVET_PRINTF_FORMAT(1, 2);

/// Reads 4 bytes at the position into value and advances by 4. Does nothing
/// once the compile has reported an error; reports 0x0DF2802C when the word
/// would pass the end of what was written.
void out_read_int(std::int32_t* value);

/// The image written so far (size bytes), or nullptr when no stream is open.
/// For tests and for writers that inspect their own output.
const unsigned char* out_image();

/// When a file is open and no error has been reported, writes the whole image
/// to it in one toolkit write (0x0DF28044 when that fails, which aborts and
/// leaves the stream for a later close); then closes the file and releases
/// the image. Safe to call on a closed stream.
void out_close();

/// The compile driver's clean-up: the same as out_close.
void close_output_stream();

#endif  // TABVET_BACKEND_OUTPUT_STREAM_H_
