#ifndef TABVET_BACKEND_STRUCTURE_LISTING_H_
#define TABVET_BACKEND_STRUCTURE_LISTING_H_

#include <cstdint>

// The structure listing: a text picture of the syntax tree. Statements stand
// one per line, indented four spaces per level of nesting, blocks between
// braces; expressions are written in postfix order with every leaf tagged by
// its kind, so "(var level)(int 5) == " is a comparison. Strings appear as
// written in the table, escapes unresolved.

/// Writes the structure listing of the tree under root to path: opens the
/// output stream with the text open flags, writes the tree from the root
/// block, and closes the stream. Walks without recursion, so trees of any
/// depth are listed. Fails only through the output stream's errors, which
/// abort the compile.
void write_structure_listing(const char* path, std::int32_t root);

#endif  // TABVET_BACKEND_STRUCTURE_LISTING_H_
