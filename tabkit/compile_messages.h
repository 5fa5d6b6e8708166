#ifndef TABVET_TABKIT_COMPILE_MESSAGES_H_
#define TABVET_TABKIT_COMPILE_MESSAGES_H_

#include <string>

#include "driver/memory_compile.h"

/// One message of an in-memory compile or translation as tabkit prints it:
/// "roads.pt:3: error: TEXT [0DF2806C]" with the built-in text, its
/// arguments cut at their first line end ("roads.pt: TEXT" for a line
/// printed without a number). No newline.
std::string compile_message_line(const std::string& path, const CompileMessage& message);

#endif  // TABVET_TABKIT_COMPILE_MESSAGES_H_
