#include "driver/compile_driver.h"

#include "backend/assembly_listing.h"
#include "backend/codegen.h"
#include "backend/compiled_file.h"
#include "backend/output_stream.h"
#include "backend/semantic.h"
#include "backend/structure_listing.h"
#include "driver/diagnostics.h"
#include "frontend/parser.h"
#include "frontend/syntax_tree.h"
#include "frontend/working_units.h"

namespace {

bool wanted(const char* path) {
  return path != nullptr && path[0] != '\0';
}

// Parses the input, checks the tree and writes the outputs, stopping at the
// first phase boundary where an error class is set. Fatal messages leave by
// CompileAbort.
void run_phases(const char* input_path, const char* object_path, const char* assembly_path,
                const char* structure_path, std::int32_t open_mode) {
  // The marker lets the root gather every top-level statement.
  make_node(NodeKind::Marker, kMarkerStatements);
  read_source(input_path);
  make_node(NodeKind::Compound, 0);
  if (get_error_class() != 0)
    return;

  std::int32_t root = pop_node();
  reset_node_stack();
  analyze(root);
  if (get_error_class() != 0)
    return;

  if (wanted(structure_path))
    write_structure_listing(structure_path, root);
  if (wanted(assembly_path))
    write_assembly_listing(assembly_path, root);
  if (wanted(object_path))
    write_compiled_file(object_path, root, open_mode);
}

}  // namespace

int compile_pen_table(const char* input_path, const char* object_path, const char* assembly_path,
                      const char* structure_path, std::int32_t open_mode, double su_per_mu,
                      double pu_per_su) {
  set_working_units(su_per_mu, pu_per_su);
  set_error_class(0);
  try {
    run_phases(input_path, object_path, assembly_path, structure_path, open_mode);
  } catch (const CompileAbort&) {
    // The class is already recorded; the clean-up below frees what the
    // compile made, whichever phase it stopped in.
  }

  free_labels();
  free_series_pools();
  free_string_pools();
  free_node_stack();
  free_node_pool();
  reset_semantic();
  close_output_stream();
  return get_error_class();
}
