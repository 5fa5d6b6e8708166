#include "backend/compiled_file.h"

#include <algorithm>
#include <cstring>

#include "backend/codegen.h"
#include "backend/output_stream.h"
#include "backend/semantic.h"
#include "driver/diagnostics.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"
#include "frontend/working_units.h"

namespace {

constexpr std::int32_t kIntRecordBytes = kRecordHeadBytes + 4;      // one int payload
constexpr std::int32_t kDoubleRecordBytes = kRecordHeadBytes + 8;   // one double payload
constexpr std::int32_t kPoolRecordBytes = kRecordHeadBytes + 8;     // pool number and count
constexpr std::int32_t kDoubleBytes = 8;
constexpr int kOctalDigitsMax = 3;   // an escape takes at most three digits
constexpr int kByteLimit = 256;      // an escape must fit one byte

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

void write_text_record(std::int32_t tag, const char* text) {
  std::int32_t length = static_cast<std::int32_t>(std::strlen(text));
  out_int(tag);
  out_int(kRecordHeadBytes + length + 1);
  out_string(text);
}

void write_int_record(std::int32_t tag, std::int32_t value) {
  out_int(tag);
  out_int(kIntRecordBytes);
  out_int(value);
}

void write_double_record(std::int32_t tag, double value) {
  out_int(tag);
  out_int(kDoubleRecordBytes);
  out_double(value);
}

void write_pool_record(std::int32_t tag, std::int32_t pool, std::int32_t count) {
  out_int(tag);
  out_int(kPoolRecordBytes);
  out_int(pool);
  out_int(count);
}

void write_string_pools() {
  write_int_record(kRecStringPools, kStringPoolCount);
  std::string resolved;
  for (std::int32_t pool = 0; pool < kStringPoolCount; ++pool) {
    std::int32_t count = string_count(pool);
    write_pool_record(kRecStringPool, pool, count);
    for (std::int32_t index = 0; index < count; ++index) {
      const char* text = string_at(pool, index);
      // The pool keeps the string as written (the listings show it so); the
      // file gets the resolved bytes, up to the first NUL an escape made.
      if (!resolve_escapes(text, &resolved)) {
        std::string shown = std::string(text).substr(0, kEscapeMessageChars);
        report_error(kMsgEscapeTooLarge, 0, shown.c_str());
        return;
      }
      std::size_t length = std::min(resolved.find('\0'), resolved.size());
      out_int(kRecString);
      out_int(kRecordHeadBytes + static_cast<std::int32_t>(length) + 1);
      out_write(resolved.data(), length);
      out_write("", 1);
    }
  }
}

void write_series_pools() {
  write_int_record(kRecSeriesPools, kSeriesPoolCount);
  for (std::int32_t pool = 0; pool < kSeriesPoolCount; ++pool) {
    std::int32_t count = series_count(pool);
    write_pool_record(kRecSeriesPool, pool, count);
    for (std::int32_t index = 0; index < count; ++index) {
      SeriesView series = series_at(pool, index);
      out_int(kRecSeries);
      out_int(kRecordHeadBytes + kDoubleBytes * series.n);
      for (std::int32_t i = 0; i < series.n; ++i)
        out_double(series.values[i]);
    }
  }
}

// The code record: its length is known only once the code is out, so its
// head is written last; the end record follows the code.
void write_code(std::int32_t root) {
  std::int64_t start = out_tell();
  out_seek(kRecordHeadBytes, kOutSeekCurrent);
  generate_code(root);
  std::int64_t end = out_tell();
  out_int(kRecEnd);
  out_int(0);
  out_seek(start, kOutSeekSet);
  out_int(kRecCode);
  out_int(static_cast<std::int32_t>(end - start));
  patch_jumps();
}

}  // namespace

bool resolve_escapes(const char* text, std::string* resolved) {
  resolved->clear();
  const char* p = text;
  while (*p != '\0') {
    if (p[0] == '\\' && is_octal_digit(p[1])) {
      int value = 0;
      int digits = 0;
      ++p;
      while (digits < kOctalDigitsMax && is_octal_digit(*p)) {
        value = value * 8 + (*p - '0');
        ++p;
        ++digits;
      }
      if (value >= kByteLimit)
        return false;
      resolved->push_back(static_cast<char>(value));
    } else if (p[0] == '\\' && p[1] != '\0') {
      resolved->append(p, 2);
      p += 2;
    } else {
      resolved->push_back(*p);
      ++p;
    }
  }
  return true;
}

namespace {

// Every record of the compiled file, into the stream just opened.
void write_records(std::int32_t root) {
  // About 8 bytes of code and pools per node.
  constexpr std::size_t kCompiledBytesPerNode = 8;
  out_expect(static_cast<std::size_t>(node_count()) * kCompiledBytesPerNode);
  out_seek(0, kOutSeekSet);
  write_text_record(kRecTitle, kFileTitle);
  write_text_record(kRecVersion, kFileVersion);
  write_int_record(kRecPriority, priority_assigned());
  write_int_record(kRecUnits, units_value());
  write_double_record(kRecSuPerMu, get_su_per_mu());
  write_double_record(kRecPuPerSu, get_pu_per_su());
  write_string_pools();
  write_series_pools();
  write_code(root);
}

}  // namespace

void write_compiled_file(const char* path, std::int32_t root, std::int32_t open_mode) {
  reset_label_counter();
  out_open(open_mode, path, kOutFlagsBinary);
  write_records(root);
  out_close();
}

void write_compiled_image(std::int32_t root, std::vector<unsigned char>* bytes) {
  bytes->clear();
  reset_label_counter();
  out_open_memory();
  write_records(root);
  const unsigned char* image = out_image();
  if (get_error_class() == 0 && image != nullptr)
    bytes->assign(image, image + out_size());
  out_close();
}
