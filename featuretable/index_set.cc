#include "featuretable/index_set.h"

#include <climits>

#include "featuretable/feature_messages.h"
#include "messages/messages.h"

namespace {

constexpr int kBitsPerByte = 8;
constexpr int kDecimalBase = 10;

// Clamps a width to what a set can hold.
int clamp_width(int width) {
  if (width < 0) return 0;
  return width > kIndexSetMaxWidth ? kIndexSetMaxWidth : width;
}

void set_bit(IndexSet* set, int n) {
  set->bytes[n / kBitsPerByte] |= static_cast<std::uint8_t>(1u << (n % kBitsPerByte));
}

void clear_bit(IndexSet* set, int n) {
  set->bytes[n / kBitsPerByte] &= static_cast<std::uint8_t>(~(1u << (n % kBitsPerByte)));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Clears bits 0 to n-1.
void clear_index_set(IndexSet* set, int n) {
  const int width = clamp_width(n);
  for (int i = 0; i < width; ++i) clear_bit(set, i);
}

// States of the list parser.
enum ParseState { kStart, kNumber, kAfterComma, kAfterHyphen, kRangeEnd };

// Skips blanks and tabs at *cursor, returns the character there (the
// terminator at the end of the text) and advances past it. The cursor never
// moves past the terminator, so calls after the end keep returning it.
char next_char(const char** cursor) {
  const char* at = *cursor;
  while (*at == ' ' || *at == '\t') ++at;
  const char c = *at;
  if (c != '\0') ++at;
  *cursor = at;
  return c;
}

// Reads the leading decimal digits of text into *n (0 when there are none;
// a huge number saturates). Returns 0 when 0 <= n < limit, else 2.
int parse_index(const char* text, int limit, int* n) {
  long long value = 0;
  for (const char* at = text; is_digit(*at); ++at) {
    // Saturate: any number this large is outside every width anyway.
    if (value <= INT_MAX) value = value * kDecimalBase + (*at - '0');
  }
  if (value > INT_MAX) value = INT_MAX;
  *n = static_cast<int>(value);
  return *n < limit ? kIndexOk : kIndexBad;
}

}  // namespace

bool index_set_has(const IndexSet& set, int n) {
  if (n < 0 || n >= kIndexSetMaxWidth) return false;
  return (set.bytes[n / kBitsPerByte] >> (n % kBitsPerByte)) & 1u;
}

int set_index_range(IndexSet* set, int low, int high) {
  if (low > high) return 0;
  for (int n = low < 0 ? 0 : low; n <= high && n < kIndexSetMaxWidth; ++n) set_bit(set, n);
  return high - low + 1;
}

int count_index_set(const IndexSet& set, int n) {
  const int width = clamp_width(n);
  int count = 0;
  for (int i = 0; i < width; ++i) count += index_set_has(set, i) ? 1 : 0;
  return count;
}

void copy_index_set(const IndexSet& from, IndexSet* to, int n) {
  const int width = clamp_width(n);
  for (int i = 0; i < width; ++i) {
    if (index_set_has(from, i)) {
      set_bit(to, i);
    } else {
      clear_bit(to, i);
    }
  }
}

int parse_index_list(const char* text, IndexSet* set, int width) {
  width = clamp_width(width);
  clear_index_set(set, width);
  std::string digits;  // the number being collected, blanks already skipped
  int range_start = 0;
  ParseState state = kStart;
  const char* cursor = text;
  for (;;) {
    const char c = next_char(&cursor);
    const bool end = c == '\0' || c == '\n';
    if (is_digit(c)) {
      digits.push_back(c);
      if (state == kStart || state == kAfterComma) state = kNumber;
      if (state == kAfterHyphen) state = kRangeEnd;
      continue;
    }
    switch (state) {
      case kStart:
      case kAfterHyphen:
        return kIndexBad;
      case kAfterComma:
        if (c == ',' || c == '-' || end) return kIndexBad;
        break;  // any other character between items is skipped
      case kNumber: {
        if (c != ',' && c != '-' && !end) return kIndexBad;
        int n = 0;
        if (parse_index(digits.c_str(), width, &n) != kIndexOk) return kIndexBad;
        digits.clear();
        if (c == '-') {
          range_start = n;
          state = kAfterHyphen;
          break;
        }
        set_bit(set, n);
        if (end) return kIndexOk;
        state = kAfterComma;
        break;
      }
      case kRangeEnd: {
        if (c != ',' && !end) return kIndexBad;
        int high = 0;
        if (parse_index(digits.c_str(), width, &high) != kIndexOk) return kIndexBad;
        digits.clear();
        if (range_start > high) {
          report_feature_message(kMsgReversedRange, "%d%d", range_start, high);
          return kIndexReversedRange;
        }
        set_index_range(set, range_start, high);
        if (end) return kIndexOk;
        state = kAfterComma;
        break;
      }
    }
  }
}

std::string format_index_list(const IndexSet& set, int width) {
  width = clamp_width(width);
  std::string text;
  int n = 0;
  while (n < width) {
    if (!index_set_has(set, n)) {
      ++n;
      continue;
    }
    const int first = n;
    while (n + 1 < width && index_set_has(set, n + 1)) ++n;
    if (!text.empty()) text.push_back(',');
    text += std::to_string(first);
    if (n > first) {
      text.push_back('-');
      text += std::to_string(n);
    }
    ++n;
  }
  return text;
}
