#include "tabkit/table_input.h"

#include <cstdio>
#include <utility>

#include "frontend/working_units.h"

namespace {

// "0x0DF28046": a message number as the documents write it.
std::string message_number(std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", number);
  return text;
}

}  // namespace

bool is_compiled_file(const std::vector<unsigned char>& bytes) {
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
    for (const CompileMessage& message : compiled.messages) {
      run->err += "  " + message_number(message.number);
      if (message.line > 0)
        run->err += " line " + std::to_string(message.line);
      // The text argument's first line is enough to find the place.
      std::string text = message.text.substr(0, message.text.find('\n'));
      if (!text.empty())
        run->err += " \"" + text + "\"";
      run->err += "\n";
    }
    return false;
  }
  if (!load_compiled_table(compiled.object.data(), compiled.object.size(), &table->table, &error) ||
      compiled.instruction_origins.size() != table->table.code.size()) {
    run->err += who + path + ": the compiled table does not load: " + load_error_text(error) + "\n";
    return false;
  }
  table->from_source = true;
  table->feature_table = compiled.feature_table;
  table->origins = std::move(compiled.instruction_origins);
  return true;
}
