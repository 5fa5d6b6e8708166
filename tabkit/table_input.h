#ifndef TABVET_TABKIT_TABLE_INPUT_H_
#define TABVET_TABKIT_TABLE_INPUT_H_

#include <string>
#include <string_view>
#include <vector>

#include "driver/memory_compile.h"
#include "runtime/compiled_table.h"
#include "tabkit/tabkit.h"

// The table a subcommand runs: a compiled file, loaded as it is, or a pen
// table or feature table, compiled in memory so that each instruction keeps
// the place it came from. Recognised by content, never by name.

// A table ready to run.
struct LoadedTable {
  CompiledTable table;                // the loaded code
  std::vector<unsigned char> bytes;   // the file as read
  bool from_source = false;           // compiled here: origins hold lines
  bool feature_table = false;         // from_source: a feature table
  std::vector<SourceOrigin> origins;  // from_source: one per instruction of table.code
};

/// Whether bytes begin as a compiled file does: the tag of its first
/// record, the word 1. No pen table or feature table starts with the byte 1.
bool is_compiled_file(const std::vector<unsigned char>& bytes);

/// Reads the table at path and loads or compiles it into *table, with the
/// default working-unit factors. Returns false after appending why it cannot
/// run to run->err, each line starting "tabkit SUBCOMMAND: ": the file cannot
/// be read, the loader refuses it (naming the byte offset), or it does not
/// compile (then one line per message: "  PATH:LINE: error: TEXT [NUMBER]",
/// its full text built in).
bool load_table(CommandRun* run, const std::string& path, LoadedTable* table);

#endif  // TABVET_TABKIT_TABLE_INPUT_H_
