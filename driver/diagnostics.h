#ifndef TABVET_DRIVER_DIAGNOSTICS_H_
#define TABVET_DRIVER_DIAGNOSTICS_H_

#include <cstddef>
#include <cstdint>
#include <string>

// The compiler's one reporting entry. Every error and warning the compiler
// finds while it reads, parses, checks and writes a pen table goes through
// report_error, which knows each message's class and arguments, prints it,
// records the class, and ends the compile for the fatal classes.

// Compiler message numbers, in catalog order (ORDER MESSAGES: the table in
// diagnostics.cc and messages/ptmsg.txt follow the same order).
constexpr std::uint32_t kMsgCompiled = 0x0DF28009;          // success, printed by the driver
constexpr std::uint32_t kMsgNumberConversion = 0x0DF28010;  // warning: "%s" literal text
constexpr std::uint32_t kMsgNoInput = 0x0DF2801C;           // printed by the driver
constexpr std::uint32_t kMsgCannotOpen = 0x0DF28024;        // "%s" path
constexpr std::uint32_t kMsgCannotRead = 0x0DF2802C;
constexpr std::uint32_t kMsgUnused34 = 0x0DF28034;
constexpr std::uint32_t kMsgUnused3C = 0x0DF2803C;
constexpr std::uint32_t kMsgCannotWrite = 0x0DF28044;
constexpr std::uint32_t kMsgUnused4C = 0x0DF2804C;
constexpr std::uint32_t kMsgTokenTooLong = 0x0DF28054;      // "%d" line
constexpr std::uint32_t kMsgUnknownMessage = 0x0DF2805C;
constexpr std::uint32_t kMsgOutOfMemory = 0x0DF28064;
constexpr std::uint32_t kMsgUnknownWord = 0x0DF2806C;       // "%d%s" line, word in lower case
constexpr std::uint32_t kMsgSyntaxStatementList = 0x0DF28074;  // syntax errors: "%d%s" line, token
constexpr std::uint32_t kMsgSyntaxAfterIf = 0x0DF2807C;
constexpr std::uint32_t kMsgSyntaxAfterIfParen = 0x0DF28084;
constexpr std::uint32_t kMsgSyntaxAfterIfCondition = 0x0DF2808C;
constexpr std::uint32_t kMsgSyntaxAfterIfParens = 0x0DF28094;
constexpr std::uint32_t kMsgSyntaxThenStatements = 0x0DF2809C;
constexpr std::uint32_t kMsgSyntaxAfterSwitch = 0x0DF280A4;
constexpr std::uint32_t kMsgSyntaxAfterSwitchParen = 0x0DF280AC;
constexpr std::uint32_t kMsgSyntaxAfterSwitchExpression = 0x0DF280B4;
constexpr std::uint32_t kMsgSyntaxAfterVariable = 0x0DF280BC;
constexpr std::uint32_t kMsgSyntaxAfterEquals = 0x0DF280C4;
constexpr std::uint32_t kMsgSyntaxCaseList = 0x0DF280CC;
constexpr std::uint32_t kMsgSyntaxAfterCase = 0x0DF280D4;
constexpr std::uint32_t kMsgSyntaxAfterCaseValue = 0x0DF280DC;
constexpr std::uint32_t kMsgSyntaxAfterDefault = 0x0DF280E4;
constexpr std::uint32_t kMsgSyntaxUnusedEC = 0x0DF280EC;
constexpr std::uint32_t kMsgTooManyIfGroups = 0x0DF280F4;
constexpr std::uint32_t kMsgUnitsNotConstant = 0x0DF280FC;  // semantic errors: "%d" or "%d%s"
constexpr std::uint32_t kMsgUnused104 = 0x0DF28104;
constexpr std::uint32_t kMsgIfConditionNotInt = 0x0DF2810C;
constexpr std::uint32_t kMsgTypeMismatch = 0x0DF28114;
constexpr std::uint32_t kMsgListElementType = 0x0DF2811C;
constexpr std::uint32_t kMsgLogicalOperand = 0x0DF28124;
constexpr std::uint32_t kMsgArithmeticOperand = 0x0DF2812C;
constexpr std::uint32_t kMsgVariableNotReadable = 0x0DF28134;
constexpr std::uint32_t kMsgVariableNotAssignable = 0x0DF2813C;
constexpr std::uint32_t kMsgEndcapTwo = 0x0DF28144;
constexpr std::uint32_t kMsgAboveRange = 0x0DF2814C;
constexpr std::uint32_t kMsgBelowRange = 0x0DF28154;
constexpr std::uint32_t kMsgVariableAsList = 0x0DF2815C;
constexpr std::uint32_t kMsgEscapeTooLarge = 0x0DF28164;   // "%s" the string
constexpr std::uint32_t kMsgSeriesNotThree = 0x0DF2816C;   // "%d" line
constexpr std::uint32_t kMsgSeriesOdd = 0x0DF28174;        // "%d" line

// Message classes. A warning leaves the error class alone.
constexpr int kClassWarning = 0;
constexpr int kClassFatal = 1;
constexpr int kClassOutOfMemory = 2;
constexpr int kClassSyntax = 3;
constexpr int kClassSemantic = 4;
constexpr int kClassUnknown = 5;

// Thrown by report_error for the fatal classes and caught only by the compile
// driver, which frees the compile's tables and returns the class. Nothing else
// throws or catches it.
struct CompileAbort {
  int error_class;
};

/// Receives each message of the compile in place of the console while it is
/// set: its number, the class it gives (0 for the warning), its line (0 when
/// it takes none) and its text argument (null when it takes none; a syntax
/// message's token cut as the printed one is).
using DiagnosticSink = void (*)(std::uint32_t number, int error_class, std::int32_t line,
                                const char* text, void* context);

/// The range of the source a message is about: byte offsets into the input
/// the lexer reads, start inclusive, end exclusive. An empty range (start ==
/// end) is a place between two bytes, such as the end of the input.
struct SourceRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

/// Sets the range the next report_error is about; the reporting site calls it
/// right before report_error, which hands it on and forgets it, so a message
/// reported without one has none. Cheap: two stores and a flag.
void set_error_range(std::size_t start, std::size_t end);

/// The range of the message being reported: true with *range set while a sink
/// receives a message whose reporter set one, else false. Only meaningful
/// inside the sink.
bool error_range(SourceRange* range);

/// Sets a line of explanation for the next report_error (what a word may
/// have meant, the types that did not match), handed on and forgotten as the
/// range is. tabvet never prints it: a reporting site computes one only when
/// the compile runs in memory (node_ranges_recorded), so tabvet pays nothing.
void set_error_detail(std::string detail);

/// The explanation of the message being reported, or null when its reporter
/// set none. Only meaningful inside the sink.
const char* error_detail();

/// Sets another place the next report_error is about (the if an endif is
/// missing for): its offset into the input the lexer reads and what is
/// there; handed on and forgotten as the range is.
void set_error_related(std::size_t offset, std::string text);

/// The related place of the message being reported: true with *offset and
/// *text set while a sink receives a message whose reporter set one.
bool error_related(std::size_t* offset, const char** text);

/// Sends every message report_error reports to sink with context instead of
/// printing it, until it is called again with a null sink (which prints once
/// more). A compile in memory sets it for its own length.
void set_diagnostic_sink(DiagnosticSink sink, void* context);

/// Prints (or hands the sink) compiler message number with the arguments its form takes ("%s":
/// text; "%d": line; "%d%s": line and text; none), records its class, and
/// returns the error class. For classes 1, 2 and 5 it throws CompileAbort.
int report_error(std::uint32_t number, std::int32_t line = 0, const char* text = nullptr);

/// 0, or the class 1..5 of the last classed message of the compile.
int get_error_class();

/// Sets the error class; the compile driver clears it at the start of a compile.
void set_error_class(int error_class);

/// The class report_error gives number: 0 for the warning, 1..4 for a known
/// message, -1 for a number outside the table (reported as class 5).
int message_class(std::uint32_t number);

#endif  // TABVET_DRIVER_DIAGNOSTICS_H_
