#ifndef TABVET_TABKIT_DIS_H_
#define TABVET_TABKIT_DIS_H_

#include <string>

#include "runtime/compiled_table.h"
#include "codepage/codepage.h"
#include "tabkit/tabkit.h"

// "tabkit dis": the records and the code of a compiled table, read from the
// binary alone through the runtime's reader, so it shows what the plotting
// system would load, whatever wrote the file.

/// "tabkit dis FILE": reads FILE, checks it with load_compiled_table and
/// prints disassemble's text. A file that cannot be read or that the reader
/// refuses is one line on standard error ("tabkit dis: FILE: offset 117:
/// string record longer than its file") and status 2.
int run_dis(CommandRun* run);

/// The text of a loaded table: the header records, every pool entry, a line
/// naming where the code starts, then the code as the assembly listing
/// (tabvet -a) writes it: labels numbered from 0 in the order of their
/// addresses, property numbers with the variables that read or assign them,
/// numbers where the source may have named a constant, strings shown as
/// their bytes decode from page, and the final halt and end marker, which
/// the listing leaves out, at the end. Control bytes and backslashes in texts
/// (and single quotes in the quoted texts of records and pools) are written
/// as three-digit octal escapes.
std::string disassemble(const CompiledTable& table, const CodePage& page, bool addresses = false);

#endif  // TABVET_TABKIT_DIS_H_
