#ifndef TABVET_PLATFORM_CODEPAGE_H_
#define TABVET_PLATFORM_CODEPAGE_H_

#include <string>
#include <string_view>

// Conversions between the narrow texts of the program (catalog texts, paths,
// arguments: all in the ANSI code page) and wide characters, and from the ANSI
// code page to the console's OEM code page.
//
// On Windows these are the system's code-page services. Elsewhere the ANSI code
// page is taken as Latin-1, so every byte maps to the wide character of the
// same value and back: no text is lost on its way through the message services.

/// The wide form of an ANSI text.
std::wstring ansi_to_wide(std::string_view text);

/// The ANSI form of a wide text; characters without one become '?'.
std::string wide_to_ansi(std::wstring_view text);

/// Converts a NUL-terminated ANSI text in place to the console's OEM code page.
/// The identity where the console has no code page of its own.
void char_to_oem(char* text);

#endif  // TABVET_PLATFORM_CODEPAGE_H_
