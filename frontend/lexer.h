#ifndef TABVET_FRONTEND_LEXER_H_
#define TABVET_FRONTEND_LEXER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frontend/tokens.h"

// The pen-table lexer: cuts the source buffer into tokens on the parser's
// demand, one per call to next_token. Besides cutting tokens it looks words
// up in the keyword, variable and constant tables, counts lines for the
// messages, converts number literals, interns string literals into the
// string pool of the variable being assigned, and turns the one endif that
// closes an else-if chain into one ENDIF per if of the chain.
//
// Use: the source reader calls lexer_reset() and lexer_set_input() (in either
// order) before each parse; the parser then calls next_token() until it
// returns kTokenEnd and reads the current token through the getters.
// Each token's place is two offsets into the input, kept as the token is cut
// so that messages can name a range of the source (the lexer's own messages
// set it through set_error_range before they report).
// Errors go through report_error; the fatal ones (token over 1024
// characters, more than 100 open if groups) throw CompileAbort out of
// next_token, which the lexer never catches.

constexpr int kMaxTokenLength = 1024;   // characters of token text, NUL not counted
constexpr int kMaxIfGroups = 100;       // if groups open at once

/// Resets the lexer for a new parse: line 1, empty token text, initial state,
/// no pending endifs, last else line -1, no open if group, target pools 0,
/// and the read position back to the start of the input. The input buffer
/// itself is kept (lexer_set_input replaces it).
void lexer_reset();

/// Makes data[0..size) the input and rewinds to its start. The buffer must
/// already end with the newline the source reader adds, and stay alive and
/// unchanged while the lexer runs; the lexer never writes to it or frees it.
/// A NUL byte in the buffer ends the input there.
void lexer_set_input(const char* data, std::size_t size);

/// How far the lexer has read into its input: bytes before this position are
/// never read again.
std::size_t lexer_position();

/// The token of the first keyword that word names (letter case ignored;
/// every keyword must be written in full), or kTokenEnd when it names none.
int find_keyword(std::string_view word);

/// Reads the next token and returns its number (kTokenEnd at the end of the
/// input). Leaves the token text and, by token, the token value (VARIABLE,
/// CONSTANT, STRING), the last integer (INTEGER) or the last real (REAL) in
/// the lexer state. Reports unknown words (class 3, returns CONSTANT with
/// value -1) and inexact numbers (warning); throws CompileAbort through
/// report_error for an over-long token or too many open if groups.
int next_token();

/// The current source line (1 for the first); messages take their line here.
std::int32_t get_line();

/// Offset in the input of the current token's first byte (a string's opening
/// quote, the first character of a word or an operator). For kTokenEnd it is
/// where the text ends: the end of the input, or where NUL padding begins.
/// An extra ENDIF of an else-if chain keeps the range of the endif before it.
std::size_t lexer_token_start();

/// Offset just past the current token's last byte (a string's closing quote);
/// a token that runs over lines (a string) ends on its last line. Equal to
/// lexer_token_start() for kTokenEnd. It is where the lexer stands, so it
/// holds until the next call of next_token.
std::size_t lexer_token_end();

/// Where the latest comment begun by "!" starts (the "!"), and in *line its
/// line; false when no such comment has been read yet. A syntax error in a
/// condition written with "!=" names it.
bool lexer_last_bang_comment(std::size_t* offset, std::int32_t* line);

/// The text of the last token as written: a word, the characters of an
/// operator, a string's content without quotes; empty for the end of the
/// input and for the extra ENDIF tokens of an else-if chain.
const char* get_token_text();

/// Index of the variable, constant (-1 for an unknown word) or interned
/// string of the last VARIABLE, CONSTANT or STRING token.
std::int32_t get_token_value();

/// Value of the last INTEGER token.
std::int32_t get_last_integer();

/// Value of the last REAL token.
double get_last_real();

/// Sets the target string and series pools from the variable's pool fields;
/// the parser calls it on reading the variable of an assignment.
void set_target_pools(std::int32_t variable);

/// Sets both target pools back to 0 when the assignment is complete.
void clear_target_pools();

/// The string pool that string literals are interned into now.
std::int32_t target_string_pool();

/// The series pool that series literals go to now.
std::int32_t target_series_pool();

#endif  // TABVET_FRONTEND_LEXER_H_
