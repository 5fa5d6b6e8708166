#ifndef TABVET_MESSAGES_MESSAGE_TEXTS_H_
#define TABVET_MESSAGES_MESSAGE_TEXTS_H_

#include <cstdint>
#include <string>
#include <vector>

// The texts of the compiler's messages and of the feature-table reader's and
// translator's messages, built into the program (tools/mkmessagetexts.py
// writes them from messages/ptmsg.txt and messages/feature_messages.txt), for
// programs that print messages without a catalog file. tabvet itself prints
// through its catalog and does not use these.

/// The text template of message number ("$1" and the like not filled in),
/// or null when no built-in text has that number.
const char* message_text(std::uint32_t number);

/// The text of message number with its arguments filled in, as the message
/// services print it from a catalog holding the same template: "$1".."$9"
/// take the arguments in order (nothing for one not given), "$*" all of them
/// one after the other, "$$" a "$", "\n" a new line, "\t" a tab and a
/// backslash before another character that character. Empty when no built-in
/// text has the number.
std::string format_message(std::uint32_t number, const std::vector<std::string>& arguments);

/// As format_message, without the "line $1: " and the "Warning: " a template
/// may start with: for a writer that shows the line and the severity in
/// front of the text itself.
std::string format_message_body(std::uint32_t number, const std::vector<std::string>& arguments);

#endif  // TABVET_MESSAGES_MESSAGE_TEXTS_H_
