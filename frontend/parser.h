#ifndef TABVET_FRONTEND_PARSER_H_
#define TABVET_FRONTEND_PARSER_H_

#include <cstddef>
#include <cstdint>

#include "frontend/source_text.h"

// The source reader and the parser. read_source loads the whole input file
// through the file toolkit (or parse_source_text takes a text already read)
// and parses it: an LALR(1) engine drives tables
// generated from frontend/grammar.y, pulls tokens from the lexer, and builds
// the syntax tree through make_node as it reduces. Syntax errors are reported
// by the grammar's error rules (class 3) and the parse goes on after each.

// Results of parse.
constexpr int kParseAccepted = 0;   // the input was accepted, syntax errors or not
constexpr int kParseAbandoned = 1;  // unrecoverable error, end of input in recovery, or stack overflow

constexpr int kParseStackSize = 8192;  // entries of the state stack

/// Parses a text that read_source_text read from path (read is its result)
/// as the whole input, taking its memory: the text is empty afterwards,
/// however the parse ends. Raises the open error with the path and the read
/// error when the text could not be read or is empty, and out of memory.
void parse_source_text(const char* path, SourceText* text, int read);

/// Parses data[0..size) as a whole input: resets the lexer and the parser,
/// adds the final newline behind a copy of the data and parses it. Returns
/// kParseAccepted or kParseAbandoned. Raises out of memory (fatal); the copy
/// is freed on every path.
int parse_buffer(const char* data, std::size_t size);

#endif  // TABVET_FRONTEND_PARSER_H_
