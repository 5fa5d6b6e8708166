#include "featuretable/feature_report.h"

#include "featuretable/feature_messages.h"

namespace {

// Where the messages go instead of the console, while it is set.
struct FeatureMessageState {
  FeatureMessageSink sink = nullptr;  // receives the messages, when set
  void* context = nullptr;            // handed to sink unchanged
};

FeatureMessageState g_feature_messages;

// The messages whose first argument is a line number.
constexpr std::uint32_t kLineMessages[] = {
    kMsgUnexpectedLine, kMsgEmptySection, kMsgUnknownName,       kMsgMissingEquals,
    kMsgMissingTag,     kMsgBadValue,     kMsgBadCriterionValue,
};

}  // namespace

void set_feature_message_sink(FeatureMessageSink sink, void* context) {
  g_feature_messages.sink = sink;
  g_feature_messages.context = sink != nullptr ? context : nullptr;
}

FeatureMessageSink feature_message_sink(void** context) {
  *context = g_feature_messages.context;
  return g_feature_messages.sink;
}

bool feature_message_names_line(std::uint32_t number) {
  for (std::uint32_t line_message : kLineMessages) {
    if (line_message == number) return true;
  }
  return false;
}
