#ifndef TABVET_DRIVER_COMPILE_DRIVER_H_
#define TABVET_DRIVER_COMPILE_DRIVER_H_

#include <cstdint>
#include <vector>

#include "frontend/source_text.h"

/// Compiles the pen table at input_path once: parse, semantic analysis, then
/// the structure listing, assembly listing and compiled file for the paths that
/// are given and not empty (null or "" means not wanted). open_mode goes to
/// the toolkit's open of the compiled file unchanged. Frees every table of the
/// compile before it returns, also after a fatal error. Returns the error
/// class: 0 when the table is free of errors, else the class 1..5 of the last
/// classed message.
///
/// The outputs of a compile without errors wait in the file toolkit: the
/// caller puts them in place with ft_commit, or drops them with ft_discard.
/// A compile with errors has dropped them already, so no file has changed.
int compile_pen_table(const char* input_path, const char* object_path, const char* assembly_path,
                      const char* structure_path, std::int32_t open_mode, double su_per_mu,
                      double pu_per_su);

/// Compiles an input already read, as compile_pen_table does a file: text
/// holds its bytes when read is kSourceRead (the compile takes its memory),
/// else read says why it could not be read, which the compile reports with
/// path as its first message.
int compile_pen_text(const char* path, SourceText* text, int read, const char* object_path,
                     const char* assembly_path, const char* structure_path, std::int32_t open_mode,
                     double su_per_mu, double pu_per_su);

// What a compile in memory hands back besides its class.
struct MemoryOutput {
  std::vector<unsigned char> object;            // the compiled file's bytes; empty after an error
  std::vector<std::int32_t> instruction_lines;  // per instruction of the code, in order: the source
                                                // line it came from, 0 for the final halt and end
                                                // marker; empty after an error
};

/// Compiles an input already read (read as for compile_pen_text), as
/// compile_pen_text does, but touches no file: the compiled file's bytes and each instruction's line go to
/// *output. The phases, the checks and the messages are the compile's own
/// (set_diagnostic_sink takes the messages off the console); no output path
/// is opened or checked. Ends with reset_compile too.
int compile_pen_memory(const char* name, SourceText* text, int read, MemoryOutput* output,
                       double su_per_mu, double pu_per_su);

/// Frees everything a compile made (the syntax tree, the node stack, the
/// literal pools, the analysis walk, the code generator's labels and an open
/// output stream) and sets the error class back to 0, so that the next
/// compile starts from nothing. Every compile ends with it, a failed one too;
/// tests call it between cases.
void reset_compile();

#endif  // TABVET_DRIVER_COMPILE_DRIVER_H_
