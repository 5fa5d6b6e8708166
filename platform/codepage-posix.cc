/*
 * Latin-1 by value, one character per byte; the path and OEM calls change nothing.
 */
#include "platform/codepage.h"

std::wstring ansi_to_wide(std::string_view text) {
  // Sized once and filled by index, so the loop carries no growth checks.
  std::wstring wide(text.size(), L'\0');
  // Going through unsigned char keeps byte 0xE9 at 0xE9 where char is signed.
  for (std::size_t i = 0; i < text.size(); ++i)
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  return wide;
}

std::string wide_to_ansi(std::wstring_view text) {
  std::string narrow(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    // Negative values, possible with a signed wchar_t, fail c >= 0.
    narrow[i] = c >= 0 && c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return narrow;
}

void char_to_oem(char*) {}

std::string path_for_message(const char* path) { return path; }

std::string path_for_console(const char* path) { return path; }
