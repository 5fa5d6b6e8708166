#ifndef TABVET_BACKEND_ASSEMBLY_LISTING_H_
#define TABVET_BACKEND_ASSEMBLY_LISTING_H_

#include <cstdint>

// The assembly listing: the instructions of the compiled code as text, one
// per line, with symbolic labels instead of addresses and the names of
// variables, constants and strings beside their numbers. It walks the tree
// with the code generator's own walk, so it lists exactly the instructions
// the compiled file holds (without the final halt and end marker) and
// numbers labels as the generator does.

/// Writes the assembly listing of the tree under root to path: opens the
/// output stream with the text open flags, lists the code with labels
/// numbered from 0, and closes the stream. Fails only through the output
/// stream's errors, which abort the compile.
void write_assembly_listing(const char* path, std::int32_t root);

#endif  // TABVET_BACKEND_ASSEMBLY_LISTING_H_
