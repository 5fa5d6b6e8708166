#ifndef TABVET_DRIVER_MEMORY_COMPILE_H_
#define TABVET_DRIVER_MEMORY_COMPILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Compiling a table held in memory, for tabkit and its tests: the same
// compiler as tabvet's, but no file is read or written (a feature table's
// translation stays in memory too) and nothing is printed. The messages come
// back as data, with the compiled file's bytes and, for every instruction,
// the place in the input it came from, so that a run of the table can name
// the line of each assignment.

// One message of the compile, as tabvet would have printed it.
struct CompileMessage {
  std::uint32_t number = 0;     // the message number (a compiler or a feature-table message);
                                // 0 for a line tabvet prints outside its catalog, which text holds
  std::int32_t error_class = 0; // 0 a warning, else the class 1..5 the message gives the compile;
                                // a feature-table error, which stops the translation, takes 1
  std::int32_t line = 0;        // the line of the input it names (a feature table's own line
                                // for a feature table), 0 when it names none
  std::string text;             // its text argument (a word, a string, a path), may be empty;
                                // the first one after the line when there are several
  std::vector<std::string> arguments{};  // every argument as text, as tabvet prints them (a
                                         // translated table's pen line, not line), in order, the
                                         // line first (a feature-table message may take three)
  std::int32_t pen_line = 0;    // a feature table: the line of the translated pen table it
                                // names, 0 for the loader's and translator's messages
  // The range of the source the message is about, 1-based byte columns (a
  // tab counts one), the end exclusive: in the input for a pen table (after
  // a byte-order mark, which is no part of the table), in pen_text for a
  // compiler message of a translated feature table. It always starts on the
  // message's line (pen_line for a translated table): the word, token or
  // expression the message is about when that starts there; when it does
  // not (a message naming the line of a later token, as an operator's can),
  // the whole of that line, without its line end. A syntax error at the end
  // of the input is an empty range at its end, on the line tabvet names
  // (which counts a newline added behind the text). All 0 when the message
  // names no line (a number the lexer converts inexactly names none, as in
  // tabvet) or no range (a message not about the source).
  std::int32_t column = 0;
  std::int32_t end_line = 0;
  std::int32_t end_column = 0;
  // The line the range starts on: line for a message that names one. A
  // message tabvet prints without a line (a number that does not convert
  // exactly) still has a place: its line here, with line 0 (for a translated
  // feature table, its feature-table line, with the pen line in pen_line).
  std::int32_t range_line = 0;
  // More explanation than tabvet prints (what an unknown word may have
  // meant, the types that did not match), UTF-8; empty when there is none.
  // tabvet itself never computes it.
  std::string detail{};
  // Another place the message is about (the if an endif is missing for):
  // its line and 1-based byte column in the input (a translated feature
  // table: the feature-table line its pen line came from, column 0), and
  // what is there; line 0 when there is none.
  std::int32_t related_line = 0;
  std::int32_t related_column = 0;
  std::string related_text{};
};

// A place in the input that code or a generated line came from.
struct SourceOrigin {
  std::int32_t line = 0;          // 1-based line of the input, 0 for none (the final halt)
  std::int32_t first_column = 0;  // 1-based first byte of a value copied verbatim, 0: the whole line
  std::int32_t end_column = 0;    // one past the value's last byte, 0: the whole line
  std::string feature{};          // a feature table: the dotted name of the feature written there
  std::int32_t pen_line = 0;      // a feature table's instruction: the line of the translated
                                  // pen table it came from (line and the rest map that line)
};

// What compile_in_memory made of an input.
struct MemoryCompile {
  std::int32_t error_class = 0;         // 0 when the table is free of errors, else the class 1..5
  bool feature_table = false;           // the input was a feature table, translated first (also
                                        // in part); false for one that did not load, which is
                                        // compiled as it is, as tabvet does
  std::vector<unsigned char> object;    // the compiled file's bytes (empty after an error)
  std::vector<SourceOrigin> instruction_origins;  // one per instruction of the code, in order,
                                                  // the final halt and end marker included
  std::string pen_text;                 // a feature table: the pen table it was translated into
  std::vector<SourceOrigin> pen_line_origins;     // a feature table: one per line of pen_text
  std::vector<CompileMessage> messages; // every message, in the order tabvet prints them
};

/// A message of the feature-table loader or translator as a CompileMessage:
/// class 0 for a warning, 1 for an error (it stops the translation); its
/// line when the message names one (its first argument), and its first
/// other argument as its text.
CompileMessage feature_compile_message(std::uint32_t number, const std::vector<std::string>& arguments);

/// Compiles the pen table or feature table in bytes[0..size) (recognised by
/// its content), with the working-unit factors given, into *result. name is
/// what messages call the input; nothing is opened under it. Returns true
/// when the table compiled free of errors.
///
/// An instruction of a pen table names the line where its statement starts
/// (an assignment's variable, the first token of an if's condition, of a
/// switch's selector or of a case's value; expressions and conversions take
/// their statement's); the jump that ends an if's then-part or a case's or
/// default's body, and a switch's final pop, name the endif or endswitch.
/// May be called any number of times in a process; each call starts afresh.
bool compile_in_memory(const std::string& name, const unsigned char* bytes, std::size_t size,
                       double su_per_mu, double pu_per_su, MemoryCompile* result);

#endif  // TABVET_DRIVER_MEMORY_COMPILE_H_
