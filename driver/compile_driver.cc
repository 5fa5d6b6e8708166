#include "driver/compile_driver.h"

#include <string>

#include "backend/assembly_listing.h"
#include "backend/codegen.h"
#include "backend/compiled_file.h"
#include "backend/output_stream.h"
#include "backend/semantic.h"
#include "backend/structure_listing.h"
#include "driver/diagnostics.h"
#include "driver/file_toolkit.h"
#include "frontend/parser.h"
#include "frontend/syntax_tree.h"
#include "frontend/working_units.h"
#include "platform/codepage.h"

namespace {

bool wanted(const char* path) {
  return path != nullptr && path[0] != '\0';
}

// Opens path as its writer will, to learn whether the output can be made
// there, and closes it again. Nothing on disk changes.
bool can_open_output(const char* path, std::int32_t mode, std::int32_t flags) {
  std::int32_t handle = ft_open(mode, path, flags);
  if (handle < 0)
    return false;
  ft_close(handle);
  return true;
}

// Every run resolves the escapes, with or without a compiled file: a table
// that cannot be compiled must never check as one without errors.
void check_strings() {
  std::string resolved;
  for (std::int32_t pool = 0; pool < kStringPoolCount; ++pool) {
    std::int32_t count = string_count(pool);
    for (std::int32_t index = 0; index < count; ++index) {
      const char* text = string_at(pool, index);
      if (!resolve_escapes(text, &resolved)) {
        std::string shown = std::string(text).substr(0, kEscapeMessageChars);
        report_error(kMsgEscapeTooLarge, 0, shown.c_str());
      }
    }
  }
}

// Everything the writers can refuse is checked before the first of them
// runs, so that a compile that fails at an output reports it before any work
// is spent on the others: each wanted path must open, in the writers' order,
// and the strings of the compiled table must resolve, in every run. Fatal
// messages leave by CompileAbort.
void check_outputs(const char* object_path, const char* assembly_path, const char* structure_path,
                   std::int32_t open_mode) {
  struct Output {
    const char* path;
    std::int32_t mode;
    std::int32_t flags;
  };
  const Output outputs[] = {{structure_path, 0, kOutFlagsText},
                            {assembly_path, 0, kOutFlagsText},
                            {object_path, open_mode, kOutFlagsBinary}};
  for (const Output& output : outputs) {
    if (wanted(output.path) && !can_open_output(output.path, output.mode, output.flags))
      report_error(kMsgCannotOpen, 0, path_for_message(output.path).c_str());
  }
  check_strings();
}

// The instruction events of a walk, the line of each kept in order.
void keep_instruction_line(const CodeEvent& event, void* context) {
  if (event.opcode != kOpPlaceLabel)
    static_cast<std::vector<std::int32_t>*>(context)->push_back(event.line);
}

// Writes the compiled file into memory->object and the line of each of its
// instructions into memory->instruction_lines.
void write_memory_output(std::int32_t root, MemoryOutput* memory) {
  write_compiled_image(root, &memory->object);
  if (get_error_class() != 0)
    return;
  std::int32_t labels = 0;
  walk_code_lines(root, keep_instruction_line, &memory->instruction_lines, &labels);
  // The final halt and the end marker come from no statement.
  memory->instruction_lines.push_back(0);
  memory->instruction_lines.push_back(0);
}

// Parses the input, checks the tree and writes the outputs (files for the
// paths wanted, or memory when it is given), stopping at the first phase
// boundary where an error class is set. Fatal messages leave by
// CompileAbort.
void run_phases(const char* input_path, SourceText* text, int read, const char* object_path,
                const char* assembly_path, const char* structure_path, std::int32_t open_mode,
                MemoryOutput* memory) {
  // The marker lets the root gather every top-level statement.
  make_node(NodeKind::Marker, kMarkerStatements);
  parse_source_text(input_path, text, read);
  make_node(NodeKind::Compound, 0);
  if (get_error_class() != 0)
    return;

  std::int32_t root = pop_node();
  reset_node_stack();
  analyze(root);
  if (get_error_class() != 0)
    return;

  if (memory != nullptr) {
    check_strings();
    write_memory_output(root, memory);
    return;
  }
  check_outputs(object_path, assembly_path, structure_path, open_mode);
  if (wanted(structure_path))
    write_structure_listing(structure_path, root);
  if (wanted(assembly_path))
    write_assembly_listing(assembly_path, root);
  if (wanted(object_path))
    write_compiled_file(object_path, root, open_mode);
}

// The compile of an input read, into files or into memory, and its clean-up.
int run_compile(const char* path, SourceText* text, int read, const char* object_path,
                const char* assembly_path, const char* structure_path, std::int32_t open_mode,
                MemoryOutput* memory, double su_per_mu, double pu_per_su) {
  set_working_units(su_per_mu, pu_per_su);
  set_error_class(0);
  try {
    run_phases(path, text, read, object_path, assembly_path, structure_path, open_mode, memory);
  } catch (const CompileAbort&) {
    // The class is already recorded; the clean-up below frees what the
    // compile made, whichever phase it stopped in.
  }
  free_source_text(text);

  int error_class = get_error_class();
  reset_compile();
  if (memory != nullptr && error_class != 0) {
    memory->object.clear();
    memory->instruction_lines.clear();
  }
  // Outputs of a failed compile never reach their files.
  if (memory == nullptr && error_class != 0)
    ft_discard();
  return error_class;
}

}  // namespace

int compile_pen_text(const char* path, SourceText* text, int read, const char* object_path,
                     const char* assembly_path, const char* structure_path, std::int32_t open_mode,
                     double su_per_mu, double pu_per_su) {
  return run_compile(path, text, read, object_path, assembly_path, structure_path, open_mode, nullptr,
                     su_per_mu, pu_per_su);
}

int compile_pen_memory(const char* name, SourceText* text, int read, MemoryOutput* output,
                       double su_per_mu, double pu_per_su) {
  output->object.clear();
  output->instruction_lines.clear();
  return run_compile(name, text, read, nullptr, nullptr, nullptr, 0, output, su_per_mu,
                     pu_per_su);
}

void reset_compile() {
  free_labels();
  free_series_pools();
  free_string_pools();
  free_node_stack();
  free_node_pool();
  reset_semantic();
  out_close();
  set_error_class(0);
}

int compile_pen_table(const char* input_path, const char* object_path, const char* assembly_path,
                      const char* structure_path, std::int32_t open_mode, double su_per_mu,
                      double pu_per_su) {
  SourceText text;
  int read = read_source_text(input_path, &text);
  return compile_pen_text(input_path, &text, read, object_path, assembly_path, structure_path,
                          open_mode, su_per_mu, pu_per_su);
}
