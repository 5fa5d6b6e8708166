#ifndef TABVET_CODEPAGE_CODEPAGE_H_
#define TABVET_CODEPAGE_CODEPAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

// Windows code pages as tables of data, the decoder from table bytes to
// UTF-8 and the encoder back. Pen tables are written in a Windows code page; tabkit prints their
// texts as UTF-8 whatever the system's own code page is, so the same bytes
// read the same on every machine. The tables are written at build time by
// tools/mkcodepages.py (codepage_tables.inc in the build tree).

// One code page: the lower half is ASCII in every page tabkit knows, so only
// the characters of bytes 0x80..0xFF are stored. A byte the code page leaves
// undefined holds the character of the same number (0x81 is U+0081), which is
// how Windows reads it.
struct CodePage {
  std::int32_t number;  // the Windows code page number (1252)
  char16_t high[128];   // the character of byte 0x80 + i
};

// The code page tabkit reads table text in when none is given.
constexpr std::int32_t kDefaultCodePage = 1252;

/// The table of code page number, or nullptr when tabkit has none for it.
const CodePage* find_code_page(std::int32_t number);

/// The code page that the text of a --codepage option names (decimal digits
/// only), or nullptr when it is no number or an unknown code page.
const CodePage* parse_code_page(std::string_view text);

/// The numbers of every known code page, ascending, separated by ", ".
std::string code_page_list();

/// Appends the UTF-8 form of bytes, read in code page page, to *text. Every
/// byte becomes one character, so nothing fails and nothing is dropped.
void decode_to_utf8(const CodePage& page, std::string_view bytes, std::string* text);

/// Appends the bytes of UTF-8 text in code page page to *bytes: the reverse
/// of decode_to_utf8. Returns false at the first character the page has no
/// byte for, or at bytes that are no UTF-8, with *problem saying which
/// ("U+20AC is not in code page 1251"); *bytes then holds the
/// bytes of the characters before it.
bool encode_from_utf8(const CodePage& page, std::string_view text, std::string* bytes, std::string* problem);

#endif  // TABVET_CODEPAGE_CODEPAGE_H_
