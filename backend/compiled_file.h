#ifndef TABVET_BACKEND_COMPILED_FILE_H_
#define TABVET_BACKEND_COMPILED_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

// The compiled pen table: the file the plotting system loads to run a table.
// It is a stream of tagged records, each a tag word, a length word and a
// payload, all little-endian, with no padding between records:
//
//   1 title, 2 format version, 3 priority assigned, 4 units, 5 sub-units per
//   master unit, 6 positional units per sub-unit, 7 string pool count, then
//   per string pool a record 9 followed by its strings (11), 8 series pool
//   count, then per series pool a record 10 followed by its series (12), the
//   code (14) and the end record (21).
//
// A record's length counts the whole record, tag and length included, except
// that records 7, 8, 9 and 10 count only their own words (not the records
// that follow them) and record 21 has length 0.

// Record tags.
constexpr std::int32_t kRecTitle = 1;
constexpr std::int32_t kRecVersion = 2;
constexpr std::int32_t kRecPriority = 3;
constexpr std::int32_t kRecUnits = 4;
constexpr std::int32_t kRecSuPerMu = 5;
constexpr std::int32_t kRecPuPerSu = 6;
constexpr std::int32_t kRecStringPools = 7;
constexpr std::int32_t kRecSeriesPools = 8;
constexpr std::int32_t kRecStringPool = 9;
constexpr std::int32_t kRecSeriesPool = 10;
constexpr std::int32_t kRecString = 11;
constexpr std::int32_t kRecSeries = 12;
constexpr std::int32_t kRecCode = 14;
constexpr std::int32_t kRecEnd = 21;

// Fixed texts of the header.
constexpr const char* kFileTitle = "Maren Resym File";
constexpr const char* kFileVersion = "07.00.00.00";

// Bytes of a record's tag and length words.
constexpr std::int32_t kRecordHeadBytes = 8;

// Strings are reported with at most this many of their characters when an
// escape cannot be stored.
constexpr std::size_t kEscapeMessageChars = 1023;

/// Resolves the escapes of a string literal as written in a table: a
/// backslash and one to three octal digits become the byte of that value; a
/// backslash and any other character stay as written. Returns false when an
/// octal escape is 256 or more (the byte cannot hold it); the result then
/// holds what was resolved so far. The result may hold NUL bytes.
bool resolve_escapes(const char* text, std::string* resolved);

/// Writes the compiled file for the tree under root to path: opens the output
/// stream with the binary open flags and open_mode, writes every record and
/// the code (jumps patched), and closes the stream, which writes the file in
/// one piece. Aborts the compile through report_error with 0x0DF28164 (the
/// string, cut to 1023 characters) for an escape of 256 or more, and with the
/// stream's and the label table's failures; nothing reaches the file then.
void write_compiled_file(const char* path, std::int32_t root, std::int32_t open_mode);

/// Writes the same bytes as write_compiled_file into *bytes instead of a
/// file: the stream assembles them in memory with no file behind it. *bytes
/// is left empty when the compile reports an error on the way.
void write_compiled_image(std::int32_t root, std::vector<unsigned char>* bytes);

#endif  // TABVET_BACKEND_COMPILED_FILE_H_
