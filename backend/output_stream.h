#ifndef TABVET_BACKEND_OUTPUT_STREAM_H_
#define TABVET_BACKEND_OUTPUT_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// The one output stream of a compile. The compiled file and both listings are
// assembled here as an in-memory image of the whole file: writers may move
// back and overwrite (record lengths, jump targets) and read words back, and
// the image reaches the file in a single toolkit write when the stream is
// closed, and only when the compile has reported no error. Nothing touches
// the file before that write, so a failed compile leaves an existing file as
// it was.

// Open flags of the outputs, in the toolkit's numbering.
constexpr std::int32_t kOutFlagsBinary = 0x8102;  // compiled file: binary, create, read-write
constexpr std::int32_t kOutFlagsText = 0x0101;    // listings: create, write-only (text mode)

// Seek origins of out_seek.
constexpr int kOutSeekSet = 0;      // offset from the start of the image
constexpr int kOutSeekCurrent = 1;  // offset from the current position

// The image grows in steps of this many bytes.
constexpr std::size_t kOutGrowStep = 50000;
// A listing takes about 12 bytes per node of the tree (out_expect).
constexpr std::size_t kListingBytesPerNode = 12;

/// Opens path through the file toolkit with mode and flags and starts an
/// empty image. A stream still open is first closed without being written.
/// Reports 0x0DF28024 with the path when the toolkit cannot open the file,
/// 0x0DF28064 when the image cannot be allocated (both abort the compile).
void out_open(std::int32_t mode, const char* path, std::int32_t flags);

/// Starts an empty image that no file receives, for a compile that keeps its
/// output in memory: the writer reads it with out_image and out_size before
/// out_close, which only releases it. A stream still open is first closed
/// without being written. Reports 0x0DF28064 when the image cannot be
/// allocated (aborts the compile).
void out_open_memory();

/// Tells the open stream how large its image is expected to grow, so that a
/// large image is laid out for its size from the start and its address space
/// is reserved to fit. Only a guess: the image grows as far as it is written
/// either way.
void out_expect(std::size_t bytes);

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

/// Writes count 32-bit integers as little-endian words, as count calls of
/// out_int would, with one check and one growth for them all (silent after an
/// error). The code generator writes each instruction with one call.
void out_words(const std::int32_t* words, std::size_t count);

/// Writes a double as the 8 bytes of its binary64 form (silent after an error).
void out_double(double value);

/// Writes the characters of text and its NUL (silent after an error).
void out_string(const char* text);

/// The image written so far (size bytes), or nullptr when no stream is open.
/// For tests and for writers that inspect their own output.
const unsigned char* out_image();

/// The written bytes from the position up to the size, for a writer that reads
/// back and patches its own output in place; *count receives how many there
/// are. Returns nullptr and a count of 0 when no stream is open or the
/// compile has reported an error (the writers are silent then). The pointer
/// is good until the next write, which may move the image.
unsigned char* out_span(std::size_t* count);

/// When a file is open and no error has been reported, writes the whole image
/// to it in one toolkit write (0x0DF28044 when that fails, which aborts and
/// leaves the stream for a later close); then closes the file and releases
/// the image. Safe to call on a closed stream.
void out_close();

// Text assembled in memory and handed to the stream in large pieces. The
// listings format their numbers and names themselves into it: vsnprintf and
// a stream write per line cost more than the walk that produced the line. The
// text goes to the stream in order whenever the buffer is full and at
// out_text_flush, so what reaches the image is what writing each piece at
// once would have put there.
struct OutText {
  char* text = nullptr;      // characters not yet handed to the stream
  std::size_t length = 0;    // characters in text
  std::size_t capacity = 0;  // bytes allocated for text
};

// Text is handed to the stream once this many characters are waiting.
constexpr std::size_t kOutTextChunk = 64 * 1024;

/// Makes room in text for count more characters: hands what is waiting to the
/// stream when the buffer is full, and allocates a buffer large enough.
/// Reports 0x0DF28064 (aborts) when memory runs out.
void out_text_room(OutText* text, std::size_t count);

/// Appends count characters of chars to text.
inline void out_text_append(OutText* text, const char* chars, std::size_t count) {
  if (text->capacity - text->length < count)
    out_text_room(text, count);
  if (count > 0)
    std::memcpy(text->text + text->length, chars, count);
  text->length += count;
}

/// Appends a NUL-terminated string, without its NUL; a null pointer appends
/// "(null)", as printf's %s does.
inline void out_text_append(OutText* text, const char* chars) {
  if (chars == nullptr)
    chars = "(null)";
  out_text_append(text, chars, std::strlen(chars));
}

/// Appends the decimal digits of value, with a minus sign when it is
/// negative: what printf's %d and %ld print.
void out_text_decimal(OutText* text, std::int64_t value);

/// Appends value with six decimals: what printf's %lf prints in the "C"
/// numeric locale.
void out_text_fixed(OutText* text, double value);

/// Hands the waiting text to the stream with out_write (silent after an
/// error) and empties the buffer, keeping its memory.
void out_text_flush(OutText* text);

/// Releases the buffer of text; waiting text is dropped.
void out_text_free(OutText* text);

#endif  // TABVET_BACKEND_OUTPUT_STREAM_H_
