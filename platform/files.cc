#include "platform/files.h"

namespace {

constexpr char kEndMark = '\x1a';  // Ctrl-Z

}  // namespace

std::size_t size_without_end_mark(const char* data, std::size_t size) {
  std::size_t end = size;
  if (end > 0 && data[end - 1] == '\n')
    --end;
  if (end > 0 && data[end - 1] == '\r' && end < size)
    --end;
  if (end == 0 || data[end - 1] != kEndMark)
    return size;
  while (end > 0 && data[end - 1] == kEndMark)
    --end;
  return end;
}
