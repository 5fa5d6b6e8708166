#include "codepage/codepage.h"

#include <iterator>

namespace {

#include "codepage/codepage_tables.inc"

// Whether the numbers rise from row to row, as find_code_page expects.
constexpr bool numbers_ascend() {
  for (std::size_t i = 1; i < std::size(kCodePages); ++i) {
    if (kCodePages[i - 1].number >= kCodePages[i].number)
      return false;
  }
  return true;
}
static_assert(numbers_ascend(), "the code page tables ascend (ORDER CODE PAGES)");

// The largest number --codepage takes: more digits than any code page has.
constexpr std::int32_t kMaxCodePageNumber = 65535;

// Appends the UTF-8 bytes of one character of the Basic Multilingual Plane.
void append_utf8(char16_t c, std::string* text) {
  if (c < 0x80) {
    text->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text->push_back(static_cast<char>(0xC0 | (c >> 6)));
    text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text->push_back(static_cast<char>(0xE0 | (c >> 12)));
    text->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The code point of the UTF-8 character at text[*at] and steps *at past it;
// -1 for bytes that are no UTF-8 (a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate or a value past U+10FFFF).
std::int32_t next_code_point(std::string_view text, std::size_t* at) {
  auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(*at);
  std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || *at + length > text.size())
    return -1;
  constexpr std::int32_t kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr std::int32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::int32_t point = lead & kLeadMasks[length];
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(*at + i) & 0xC0) != 0x80)
      return -1;
    point = (point << 6) | (byte(*at + i) & 0x3F);
  }
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return -1;
  *at += length;
  return point;
}

// "U+20AC".
std::string code_point_name(std::int32_t point) {
  constexpr const char* kHex = "0123456789ABCDEF";
  std::string digits;
  for (std::int32_t rest = point; rest > 0 || digits.size() < 4; rest >>= 4)
    digits.insert(digits.begin(), kHex[rest & 0xF]);
  return "U+" + digits;
}

}  // namespace

const CodePage* find_code_page(std::int32_t number) {
  for (const CodePage& page : kCodePages) {
    if (page.number == number)
      return &page;
    if (page.number > number)
      break;
  }
  return nullptr;
}

const CodePage* parse_code_page(std::string_view text) {
  if (text.empty())
    return nullptr;
  std::int32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return nullptr;
    number = number * 10 + (c - '0');
    if (number > kMaxCodePageNumber)
      return nullptr;
  }
  return find_code_page(number);
}

std::string code_page_list() {
  std::string list;
  for (const CodePage& page : kCodePages) {
    if (!list.empty())
      list += ", ";
    list += std::to_string(page.number);
  }
  return list;
}

void decode_to_utf8(const CodePage& page, std::string_view bytes, std::string* text) {
  text->reserve(text->size() + bytes.size());
  for (char byte : bytes) {
    auto value = static_cast<unsigned char>(byte);
    append_utf8(value < 0x80 ? value : page.high[value - 0x80], text);
  }
}

bool encode_from_utf8(const CodePage& page, std::string_view text, std::string* bytes, std::string* problem) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = at;
    std::int32_t point = next_code_point(text, &at);
    if (point < 0) {
      *problem = "the text is no UTF-8 at its byte " + std::to_string(start + 1);
      return false;
    }
    if (point < 0x80) {
      bytes->push_back(static_cast<char>(point));
      continue;
    }
    std::size_t found = std::size(page.high);
    for (std::size_t i = 0; i < std::size(page.high); ++i)
      if (page.high[i] == point)
        found = i;
    if (found == std::size(page.high)) {
      // Named by its number, not shown: a console may not show it.
      *problem = code_point_name(point) + " is not in code page " + std::to_string(page.number);
      return false;
    }
    bytes->push_back(static_cast<char>(0x80 + found));
  }
  return true;
}
