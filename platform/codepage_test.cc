/*
 * Checks the one-to-one byte mapping: all 256 byte values widen to equal wide values and narrow
 * back unchanged, and unmappable wide values become '?'.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Codepage, EveryByteRoundTripsThroughItsWideCharacter) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  std::wstring wide = ansi_to_wide(all);
  ASSERT_EQ(wide.size(), all.size());
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(wide[static_cast<std::size_t>(b)], static_cast<wchar_t>(b)) << b;
  EXPECT_EQ(wide_to_ansi(wide), all);
}

TEST(Codepage, WideCharactersWithoutAnAnsiFormBecomeQuestionMarks) {
  struct Case {
    std::wstring wide;     // converted
    std::string narrow;    // expected
  };
  // Cases: empty text, 0x100 just past the byte range, 0x20AC beside 0xFF (which is kept), and -1,
  // negative where wchar_t is signed.
  const Case kCases[] = {
      {L"", ""},
      {L"a\x100z", "a?z"},
      {std::wstring(L"x") + static_cast<wchar_t>(0x20AC) + L"\xFF", "x?\xFF"},
      {std::wstring(1, static_cast<wchar_t>(-1)), "?"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(wide_to_ansi(c.wide), c.narrow);
}

}  // namespace
