/*
 * Turns the path a subcommand is given into a LoadedTable: read_file gets the bytes,
 * is_compiled_file chooses between loading them as they are and compiling them in memory, and each
 * failure is appended to run->err behind "tabkit NAME: " and the path.
 */
#include "tabkit/table_input.h"

#include <utility>

#include "frontend/working_units.h"
#include "tabkit/compile_messages.h"

bool is_compiled_file(const std::vector<unsigned char>& bytes) {
  // Fewer than four bytes never count as compiled, so a short or empty file goes to the compiler.
  return bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
}

bool load_table(CommandRun* run, const std::string& path, LoadedTable* table) {
  const std::string who = std::string("tabkit ") + run->command->name + ": ";
  std::string problem;
  if (!read_file(path, &table->bytes, &problem)) {
    run->err += who + path + ": " + problem + "\n";
    return false;
  }
  LoadError error;
  if (is_compiled_file(table->bytes)) {
    if (load_compiled_table(table->bytes.data(), table->bytes.size(), &table->table, &error))
      return true;
    run->err += who + path + ": " + load_error_text(error) + "\n";
    return false;
  }
  MemoryCompile compiled;
  if (!compile_in_memory(path, table->bytes.data(), table->bytes.size(), kDefaultSuPerMu, kDefaultPuPerSu,
                         &compiled)) {
    run->err += who + path + " does not compile:\n";
    for (const CompileMessage& message : compiled.messages)
      run->err += "  " + compile_message_line(path, message) + "\n";
    return false;
  }
  if (!load_compiled_table(compiled.object.data(), compiled.object.size(), &table->table, &error) ||
      compiled.instruction_origins.size() != table->table.code.size()) {
    run->err += who + path + ": the compiled table does not load: " + load_error_text(error) + "\n";
    return false;
  }
  // Only this path sets from_source; a loaded compiled file keeps false and no origins.
  table->from_source = true;
  table->feature_table = compiled.feature_table;
  table->origins = std::move(compiled.instruction_origins);
  return true;
}
