#include "tabkit/compile_messages.h"

#include <cstdio>
#include <vector>

#include "messages/message_texts.h"

// Formats one compile message as a single line. A message numbered 0 prints its own text after the
// path. Otherwise the built-in body gets its arguments cut at the first newline, error class 0
// prints as a warning, and the number follows as eight hex digits.
std::string compile_message_line(const std::string& path, const CompileMessage& message) {
  if (message.number == 0)
    return path + ": " + message.text;
  std::vector<std::string> arguments;
  arguments.reserve(message.arguments.size());
  for (const std::string& argument : message.arguments)
    arguments.push_back(argument.substr(0, argument.find('\n')));
  std::string line = path;
  if (message.line > 0)
    line += ":" + std::to_string(message.line);
  line += message.error_class == 0 ? ": warning: " : ": error: ";
  line += format_message_body(message.number, arguments);
  char code[16];
  std::snprintf(code, sizeof code, " [%08X]", message.number);
  return line + code;
}
