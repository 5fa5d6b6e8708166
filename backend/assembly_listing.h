#ifndef TABVET_BACKEND_ASSEMBLY_LISTING_H_
#define TABVET_BACKEND_ASSEMBLY_LISTING_H_

#include <cstdint>
#include <string>

#include "backend/codegen.h"
#include "backend/output_stream.h"

// The assembly listing: the instructions of the compiled code as text, one
// per line, with symbolic labels instead of addresses and the names of
// variables, constants and strings beside their numbers. It walks the tree
// with the code generator's own walk, so it lists exactly the instructions
// the compiled file holds (without the final halt and end marker) and
// numbers labels as the generator does.
//
// The line of one instruction is written by list_code_event, which the
// disassembler of compiled files shares: the names beside the numbers come
// through ListingNames, from the compiler's pools and variables here and
// from the file's pools and property numbers there.

// Where list_code_event finds the names it prints beside numbers. Named
// constants need no lookup: their names are the language's.
struct ListingNames {
  // The text shown for entry index of string pool (without the parentheses).
  const char* (*string_text)(std::int32_t pool, std::int32_t index, void* context);
  // The name of the variable push_v, assign or in_v_s of event reads or assigns.
  const char* (*variable_name)(const CodeEvent& event, void* context);
  void* context;  // handed to both unchanged
};

/// Appends the listing line of event (an instruction or a label placement)
/// to text. A jump's operand is its label number; event.one_tab, constant
/// and type are read as the code generator's walk sets them.
void list_code_event(const CodeEvent& event, const ListingNames& names, OutText* text);

/// The same, appended to a string.
void list_code_event(const CodeEvent& event, const ListingNames& names, std::string* text);

/// Writes the assembly listing of the tree under root to path: opens the
/// output stream with the text open flags, lists the code with labels
/// numbered from 0, and closes the stream. Fails only through the output
/// stream's errors, which abort the compile.
void write_assembly_listing(const char* path, std::int32_t root);

#endif  // TABVET_BACKEND_ASSEMBLY_LISTING_H_
