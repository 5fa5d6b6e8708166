#include "driver/diagnostics.h"

#include <string>
#include <utility>

#include "messages/messages.h"

namespace {

// How a message's arguments are handed to the message services.
enum class ArgForm { kNone, kText, kLine, kLineText };

struct MessageInfo {
  std::uint32_t number;  // full message number
  int message_class;     // 0 warning, 1..4
  ArgForm form;          // arguments the message takes
};

// Every compiler message the reporter knows (ORDER MESSAGES).
constexpr MessageInfo kMessages[] = {
    {kMsgNumberConversion, kClassWarning, ArgForm::kText},
    {kMsgCannotOpen, kClassFatal, ArgForm::kText},
    {kMsgCannotRead, kClassFatal, ArgForm::kNone},
    {kMsgUnused34, kClassFatal, ArgForm::kNone},
    {kMsgUnused3C, kClassFatal, ArgForm::kNone},
    {kMsgCannotWrite, kClassFatal, ArgForm::kNone},
    {kMsgUnused4C, kClassFatal, ArgForm::kNone},
    {kMsgTokenTooLong, kClassFatal, ArgForm::kLine},
    {kMsgOutOfMemory, kClassOutOfMemory, ArgForm::kNone},
    {kMsgUnknownWord, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxStatementList, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterIf, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterIfParen, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterIfCondition, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterIfParens, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxThenStatements, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterSwitch, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterSwitchParen, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterSwitchExpression, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterVariable, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterEquals, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxCaseList, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterCase, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterCaseValue, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxAfterDefault, kClassSyntax, ArgForm::kLineText},
    {kMsgSyntaxUnusedEC, kClassSyntax, ArgForm::kLineText},
    {kMsgTooManyIfGroups, kClassFatal, ArgForm::kNone},
    {kMsgUnitsNotConstant, kClassSemantic, ArgForm::kLine},
    {kMsgUnused104, kClassSemantic, ArgForm::kLine},
    {kMsgIfConditionNotInt, kClassSemantic, ArgForm::kLine},
    {kMsgTypeMismatch, kClassSemantic, ArgForm::kLine},
    {kMsgListElementType, kClassSemantic, ArgForm::kLine},
    {kMsgLogicalOperand, kClassSemantic, ArgForm::kLine},
    {kMsgArithmeticOperand, kClassSemantic, ArgForm::kLine},
    {kMsgVariableNotReadable, kClassSemantic, ArgForm::kLineText},
    {kMsgVariableNotAssignable, kClassSemantic, ArgForm::kLineText},
    {kMsgEndcapTwo, kClassSemantic, ArgForm::kLineText},
    {kMsgAboveRange, kClassSemantic, ArgForm::kLineText},
    {kMsgBelowRange, kClassSemantic, ArgForm::kLineText},
    {kMsgVariableAsList, kClassSemantic, ArgForm::kLineText},
    {kMsgEscapeTooLarge, kClassFatal, ArgForm::kText},
    {kMsgSeriesNotThree, kClassSemantic, ArgForm::kLine},
    {kMsgSeriesOdd, kClassSemantic, ArgForm::kLine},
};

// Syntax messages name the current token; a token is at most 1024 characters,
// and the text printed is cut to this many so the line stays readable.
constexpr std::size_t kMaxSyntaxText = 964;

// The compiler's error state for the running compile.
struct DiagnosticsState {
  int error_class = 0;            // 0, or the class of the last classed message
  DiagnosticSink sink = nullptr;  // receives the messages instead of the console, when set
  void* sink_context = nullptr;   // handed to sink unchanged
  SourceRange range;              // what the message being reported is about
  bool has_range = false;         // range was set for the message being reported
  std::string detail;             // explanation of the message being reported, when set
  bool has_detail = false;        // detail was set for the message being reported
  std::size_t related = 0;        // offset of another place the message is about
  std::string related_text;       // what is there
  bool has_related = false;       // related was set for the message being reported
};

DiagnosticsState g_diagnostics;

const MessageInfo* find_info(std::uint32_t number) {
  for (const MessageInfo& info : kMessages) {
    if (info.number == number)
      return &info;
  }
  return nullptr;
}

// Prints message number with the arguments its form takes.
void print_arguments(std::uint32_t number, ArgForm form, std::int32_t line, const char* text) {
  switch (form) {
    case ArgForm::kNone:
      print_message(number, nullptr);
      break;
    case ArgForm::kText:
      print_message(number, "%s", text);
      break;
    case ArgForm::kLine:
      print_message(number, "%d", static_cast<int>(line));
      break;
    case ArgForm::kLineText:
      print_message(number, "%d%s", static_cast<int>(line), text);
      break;
  }
}

}  // namespace

int message_class(std::uint32_t number) {
  const MessageInfo* info = find_info(number);
  return info == nullptr ? -1 : info->message_class;
}

void set_diagnostic_sink(DiagnosticSink sink, void* context) {
  g_diagnostics.sink = sink;
  g_diagnostics.sink_context = sink != nullptr ? context : nullptr;
}

void set_error_range(std::size_t start, std::size_t end) {
  g_diagnostics.range.start = start;
  g_diagnostics.range.end = end;
  g_diagnostics.has_range = true;
}

bool error_range(SourceRange* range) {
  if (!g_diagnostics.has_range)
    return false;
  *range = g_diagnostics.range;
  return true;
}

void set_error_detail(std::string detail) {
  g_diagnostics.detail = std::move(detail);
  g_diagnostics.has_detail = true;
}

const char* error_detail() {
  return g_diagnostics.has_detail ? g_diagnostics.detail.c_str() : nullptr;
}

void set_error_related(std::size_t offset, std::string text) {
  g_diagnostics.related = offset;
  g_diagnostics.related_text = std::move(text);
  g_diagnostics.has_related = true;
}

bool error_related(std::size_t* offset, const char** text) {
  if (!g_diagnostics.has_related)
    return false;
  *offset = g_diagnostics.related;
  *text = g_diagnostics.related_text.c_str();
  return true;
}

// Forgets what the reporter set for the message just reported.
static void forget_extras() {
  g_diagnostics.has_range = false;
  g_diagnostics.has_detail = false;
  g_diagnostics.has_related = false;
}

int get_error_class() {
  return g_diagnostics.error_class;
}

void set_error_class(int error_class) {
  g_diagnostics.error_class = error_class;
}

int report_error(std::uint32_t number, std::int32_t line, const char* text) {
  const MessageInfo* info = find_info(number);
  if (info == nullptr) {
    forget_extras();
    g_diagnostics.error_class = kClassUnknown;
    if (g_diagnostics.sink != nullptr)
      g_diagnostics.sink(kMsgUnknownMessage, kClassUnknown, 0, nullptr, g_diagnostics.sink_context);
    else
      print_message(kMsgUnknownMessage, nullptr);
    throw CompileAbort{kClassUnknown};
  }

  std::string cut;
  if (info->message_class == kClassSyntax && text != nullptr) {
    cut.assign(text);
    if (cut.size() > kMaxSyntaxText)
      cut.resize(kMaxSyntaxText);
    text = cut.c_str();
  }

  if (info->message_class != kClassWarning)
    g_diagnostics.error_class = info->message_class;

  if (g_diagnostics.sink != nullptr) {
    bool has_line = info->form == ArgForm::kLine || info->form == ArgForm::kLineText;
    bool has_text = info->form == ArgForm::kText || info->form == ArgForm::kLineText;
    g_diagnostics.sink(number, info->message_class, has_line ? line : 0, has_text ? text : nullptr,
                       g_diagnostics.sink_context);
  } else {
    print_arguments(number, info->form, line, text);
  }
  forget_extras();

  int error_class = g_diagnostics.error_class;
  if (error_class == kClassFatal || error_class == kClassOutOfMemory || error_class == kClassUnknown)
    throw CompileAbort{error_class};
  return error_class;
}
