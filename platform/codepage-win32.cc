#include "platform/codepage.h"

#include <windows.h>

#include "platform/wide_path-win32.h"

std::wstring ansi_to_wide(std::string_view text) {
  if (text.empty())
    return std::wstring();
  int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string wide_to_ansi(std::wstring_view text) {
  if (text.empty())
    return std::string();
  int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

void char_to_oem(char* text) {
  CharToOemA(text, text);
}

namespace {

// The form of a UTF-8 path in code page. A character the code page lacks
// becomes '?' rather than a look-alike: "Łódź" must not read as "Lodz", the
// name of another file.
std::string path_in_code_page(const char* path, UINT code_page) {
  std::wstring wide = utf8_to_wide(path);
  if (wide.empty())
    return std::string();
  int length = static_cast<int>(wide.size());
  DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int size = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr,
                                 nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), length, narrow.data(), size, nullptr,
                      nullptr);
  return narrow;
}

}  // namespace

std::string path_for_message(const char* path) {
  return path_in_code_page(path, CP_ACP);
}

// The console's output code page; the OEM code page, which catalog messages
// end in, when the process has no console.
std::string path_for_console(const char* path) {
  UINT code_page = GetConsoleOutputCP();
  return path_in_code_page(path, code_page != 0 ? code_page : CP_OEMCP);
}
