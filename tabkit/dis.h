#ifndef TABVET_TABKIT_DIS_H_
#define TABVET_TABKIT_DIS_H_

#include <string>

#include "runtime/compiled_table.h"
#include "tabkit/codepage.h"
#include "tabkit/tabkit.h"

// "tabkit dis": the records and the code of a compiled table, read from the
// binary alone through the runtime's reader, so it shows what the plotting
// system would load, whatever wrote the file.

/// "tabkit dis FILE": reads FILE, checks it with load_compiled_table and
/// prints disassemble's text. A file that cannot be read or that the reader
/// refuses is one line on standard error ("tabkit dis: FILE: offset 117:
/// string record longer than its file") and status 2.
int run_dis(CommandRun* run);

/// The text of a loaded table: the header records, every pool entry, then
/// one line per instruction (its word address, its name as the assembly
/// listing names it, its operands and what they name), the final halt and
/// end marker included. Texts are decoded from page into UTF-8, with control
/// characters and quotes written as octal escapes.
std::string disassemble(const CompiledTable& table, const CodePage& page);

#endif  // TABVET_TABKIT_DIS_H_
