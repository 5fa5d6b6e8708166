/*
 * Tests the code page tables and both conversions through codepage.h. Listed bytes of each page
 * must decode to the expected UTF-8 and encode back to themselves. Every byte of every known page
 * must survive a decode and encode round trip. Encoding must refuse characters a page lacks and
 * malformed UTF-8 with exact messages, parse_code_page must accept only known decimal numbers, and
 * the page list must ascend.
 */
#include "codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One byte of one code page and the UTF-8 it reads as.
struct ByteCase {
  int code_page;
  unsigned char byte;
  const char* utf8;
};

constexpr ByteCase kByteCases[] = {
    {1252, 0x41, "A"},             // the ASCII half is shared
    {1252, 0x80, "\u20AC"},        // euro sign
    {1252, 0xE9, "\u00E9"},        // é
    {1252, 0x81, "\u0081"},        // undefined: the character of the same number
    {1252, 0x9D, "\u009D"},        // undefined
    {1250, 0x8A, "\u0160"},        // Š
    {1250, 0xA3, "\u0141"},        // Ł
    {1251, 0xC0, "\u0410"},        // А
    {1251, 0x98, "\u0098"},        // the one undefined byte of 1251
    {1253, 0xC1, "\u0391"},        // Α
    {1253, 0xFF, "\u00FF"},        // undefined in the Greek page
    {1254, 0xF0, "\u011F"},        // ğ
    {1255, 0xE0, "\u05D0"},        // א
    {1256, 0xC7, "\u0627"},        // ا
    {1257, 0xC0, "\u0104"},        // Ą
    {1258, 0xD2, "\u0309"},        // combining hook above
    {437, 0xB0, "\u2591"},         // light shade
    {437, 0x80, "\u00C7"},         // Ç
    {850, 0x9B, "\u00F8"},         // ø (437 has ¢ there)
};

TEST(CodePage, DecodesEachByteAsItsCodePageDoes) {
  for (const ByteCase& c : kByteCases) {
    const CodePage* page = find_code_page(c.code_page);
    ASSERT_NE(page, nullptr) << c.code_page;
    std::string text;
    // The cast lets bytes above 0x7F build a one-byte string.
    decode_to_utf8(*page, std::string(1, static_cast<char>(c.byte)), &text);
    EXPECT_EQ(text, c.utf8) << c.code_page << " byte " << int(c.byte);
  }
}

TEST(CodePage, DecodesAWholeTextAndAppends) {
  std::string text = "> ";
  // The length 6 is given, since the embedded zero byte would otherwise end the literal after
  // "caf\xE9"; the expected 11 bytes are 2 kept, 3 for "caf", 2 for é, 1 zero and 3 for the euro
  // sign.
  decode_to_utf8(*find_code_page(1252), std::string("caf\xE9\x00\x80", 6), &text);
  EXPECT_EQ(text, std::string("> caf\u00E9\0\u20AC", 11));
}

TEST(CodePage, EveryUndefinedByteOf1252ReadsAsItsOwnNumber) {
  const CodePage* page = find_code_page(1252);
  // Both sides are widened to int so the char16_t and the byte compare and print as numbers.
  for (unsigned char byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(int{page->high[byte - 0x80]}, int{byte});
}

TEST(CodePage, EncodesEveryByteBackToItself) {
  for (const ByteCase& c : kByteCases) {
    const CodePage* page = find_code_page(c.code_page);
    std::string bytes;
    std::string problem;
    EXPECT_TRUE(encode_from_utf8(*page, c.utf8, &bytes, &problem)) << problem;
    EXPECT_EQ(bytes, std::string(1, static_cast<char>(c.byte))) << c.code_page << " " << c.utf8;
  }
  // Every byte of every page, decoded and encoded again.
  for (int number : {437, 850, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const CodePage* page = find_code_page(number);
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    std::string text;
    decode_to_utf8(*page, all, &text);
    std::string bytes;
    std::string problem;
    EXPECT_TRUE(encode_from_utf8(*page, text, &bytes, &problem)) << number << ": " << problem;
    EXPECT_EQ(bytes, all) << number;
  }
}

TEST(CodePage, RefusesCharactersThePageLacksAndBytesThatAreNoUtf8) {
  struct BadCase {
    int code_page;
    const char* text;
    const char* problem;
  };
  // The byte number counts from 1 and points at the start of the bad sequence; a character above
  // the Basic Multilingual Plane is named with five hex digits.
  const BadCase cases[] = {
      {1251, "caf\u00E9", "U+00E9 is not in code page 1251"},
      {1252, "\u0410", "U+0410 is not in code page 1252"},
      {1252, "\u00E9a\U0001F600", "U+1F600 is not in code page 1252"},
      {1252, "ab\xE9", "the text is no UTF-8 at its byte 3"},        // cut short
      {1252, "\x80", "the text is no UTF-8 at its byte 1"},          // a stray continuation
      {1252, "\xC0\xAF", "the text is no UTF-8 at its byte 1"},      // overlong
      {1252, "\xED\xA0\x80", "the text is no UTF-8 at its byte 1"},  // a surrogate
  };
  for (const BadCase& c : cases) {
    std::string bytes;
    std::string problem;
    EXPECT_FALSE(encode_from_utf8(*find_code_page(c.code_page), c.text, &bytes, &problem)) << c.text;
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(CodePage, ParsesOnlyKnownDecimalNumbers) {
  EXPECT_EQ(parse_code_page("1252"), find_code_page(1252));
  EXPECT_EQ(parse_code_page("0437"), find_code_page(437));
  // "65001" is within the digit limit but has no table; the long number is refused by the limit
  // check before it could overflow; "0" is no known page.
  for (const char* bad : {"", "65001", "12x", "-1252", " 1252", "1252 ", "99999999999999", "0"})
    EXPECT_EQ(parse_code_page(bad), nullptr) << '"' << bad << '"';
}

TEST(CodePage, ListsTheKnownPagesAscending) {
  // The list follows the table order, which codepage.cc's static_assert holds ascending.
  EXPECT_EQ(code_page_list(), "437, 850, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258");
  EXPECT_EQ(kDefaultCodePage, 1252);
  EXPECT_NE(find_code_page(kDefaultCodePage), nullptr);
}

}  // namespace
