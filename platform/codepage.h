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

// Paths are narrow text in the program's own form (bytes on POSIX, UTF-8 on
// Windows, see files.h). Where a path is shown to the user it takes the form
// of the text around it: the identity on POSIX.

/// A path as a catalog message's argument: in the ANSI code page, which the
/// console output routine then converts like the rest of the message.
std::string path_for_message(const char* path);

/// A path as part of a line printed directly to the console: in the console's
/// output code page.
std::string path_for_console(const char* path);

#endif  // TABVET_PLATFORM_CODEPAGE_H_
