#ifndef TABVET_FEATURETABLE_FEATURE_REPORT_H_
#define TABVET_FEATURETABLE_FEATURE_REPORT_H_

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "messages/messages.h"

// Every message of the reader and the translator goes through
// report_feature_message: printed through the message services, or, while a
// sink is set (a compile in memory sets one), handed to the sink as data.

/// Receives each message in place of the console while it is set: its
/// number and its arguments as texts, in order (numbers in decimal).
using FeatureMessageSink = void (*)(std::uint32_t number, const std::vector<std::string>& arguments,
                                    void* context);

/// Sends every message to sink with context until it is called again with
/// a null sink.
void set_feature_message_sink(FeatureMessageSink sink, void* context);

/// The sink set, or null; *context receives its context.
FeatureMessageSink feature_message_sink(void** context);

/// True for the messages whose first argument is the line they are about.
bool feature_message_names_line(std::uint32_t number);

/// One argument of a message as text.
inline std::string feature_message_argument(const char* text) { return text != nullptr ? text : "(null)"; }
template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
std::string feature_message_argument(Number number) {
  return std::to_string(number);
}

/// Prints message number as print_message does with the same description
/// and arguments, or hands it to the sink. Returns what print_message
/// returns, 0 for a message the sink took.
template <typename... Args>
int report_feature_message(std::uint32_t number, const char* description, Args... args) {
  void* context = nullptr;
  FeatureMessageSink sink = feature_message_sink(&context);
  if (sink == nullptr) return print_message(number, description, args...);
  const std::vector<std::string> arguments{feature_message_argument(args)...};
  sink(number, arguments, context);
  return 0;
}

#endif  // TABVET_FEATURETABLE_FEATURE_REPORT_H_
