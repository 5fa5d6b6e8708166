#ifndef TABVET_FRONTEND_SOURCE_TEXT_H_
#define TABVET_FRONTEND_SOURCE_TEXT_H_

#include <cstddef>

#include "platform/large_block.h"

// The input of a run, read whole before anything looks at it: once, in
// binary, to its end without seeking, so that a pipe, a FIFO or a process
// substitution reads like a file, and the feature-table test, the feature-
// table loader and the parser all see the same bytes on every platform.

// The bytes of one input.
struct SourceText {
  LargeBlock block;      // the bytes, with room for one byte more behind them
  std::size_t size = 0;  // bytes of text, without a UTF-8 byte-order mark before it or
                         // the Ctrl-Z end mark cmd's copy writes after it
};

// Results of read_source_text.
constexpr int kSourceRead = 0;
constexpr int kSourceCannotOpen = 1;   // the file cannot be opened
constexpr int kSourceCannotRead = 2;   // a read failed, or memory ran out

/// Reads the file at path whole into *text (emptied first) through the file
/// toolkit. Returns kSourceRead, kSourceCannotOpen or kSourceCannotRead; the
/// text is empty after a failure.
int read_source_text(const char* path, SourceText* text);

/// Releases the text's memory; the text is empty again.
void free_source_text(SourceText* text);

#endif  // TABVET_FRONTEND_SOURCE_TEXT_H_
