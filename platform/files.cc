/*
 * Measures two marks on text in memory: the trailing copy end mark and a leading byte-order mark.
 */
#include "platform/files.h"

namespace {

constexpr char kEndMark = '\x1a';  // Ctrl-Z
constexpr char kByteOrderMark[] = "\xef\xbb\xbf";  // U+FEFF in UTF-8
constexpr std::size_t kByteOrderMarkLength = sizeof kByteOrderMark - 1;

}  // namespace

std::size_t size_without_end_mark(const char* data, std::size_t size) {
  std::size_t end = size;
  if (end > 0 && data[end - 1] == '\n')
    --end;
  // A CR counts as a line end only before the LF just dropped (end < size): "a\x1a\x1a\r\n" gives
  // 1, while "\x1a\r" keeps all 2 bytes.
  if (end > 0 && data[end - 1] == '\r' && end < size)
    --end;
  if (end == 0 || data[end - 1] != kEndMark)
    return size;
  while (end > 0 && data[end - 1] == kEndMark)
    --end;
  return end;
}

std::size_t byte_order_mark_length(const char* data, std::size_t size) {
  if (size < kByteOrderMarkLength)
    return 0;
  for (std::size_t i = 0; i < kByteOrderMarkLength; ++i) {
    if (data[i] != kByteOrderMark[i])
      return 0;
  }
  return kByteOrderMarkLength;
}
