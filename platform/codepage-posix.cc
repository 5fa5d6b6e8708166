#include "platform/codepage.h"

std::wstring ansi_to_wide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (char c : text)
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::string wide_to_ansi(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (wchar_t c : text)
    narrow.push_back(c >= 0 && c <= 0xFF ? static_cast<char>(c) : '?');
  return narrow;
}

void char_to_oem(char*) {}
