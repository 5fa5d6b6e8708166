/*
 * Looks up code pages by number in kCodePages, a list that must ascend by number, and decodes
 * single-byte text through one of them to UTF-8. Bytes below 0x80 pass as they are; higher bytes
 * are mapped through the page's high half.
 */
#include "tabkit/codepage.h"

#include <iterator>

namespace {

#include "tabkit/codepage_tables.inc"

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
  // For example, U+00E9 gives 0xC3 0xA9. A char16_t holds nothing beyond this plane, so three
  // bytes are the most.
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

}  // namespace

const CodePage* find_code_page(std::int32_t number) {
  // The early break relies on the ascending order checked above: once a row's number is larger, no
  // later row can match.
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
  // Only plain decimal digits are taken, so a sign or a space gives nullptr. The bound check after
  // each digit keeps number from overflowing: "99999" is refused at its fifth digit.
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
