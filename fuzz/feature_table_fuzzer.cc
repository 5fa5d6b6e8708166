// Fuzzes the feature-table branch of a run and the putting in place of its
// outputs.
//
// Input: one selector byte, then the feature table file (an empty input is an
// empty file with selector 0). The selector (laid out in output_faults.h)
// makes the Nth write, flush, rename or temporary-file creation of an output
// fail and chooses which of the three outputs exist before the run; 0x00 is
// a run without a fault in which every output replaces a file.
//
// A table that loads goes as the driver takes it: translated into a pen table
// (here a file in the scratch directory rather than the system's temporary
// directory), compiled with all three outputs, and the outputs committed only
// when the translation completed and the compile has no errors; a cut-short
// translation is compiled for its messages and its outputs are dropped. After
// the run, each output is either exactly the old file or holds new content, as
// the run's result says; a failed run creates no output; and no temporary file
// stays behind.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/compile_driver.h"
#include "driver/file_toolkit.h"
#include "featuretable/feature_loader.h"
#include "featuretable/feature_model.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/output_faults.h"
#include "translator/pen_table_writer.h"

namespace {

constexpr double kSubUnitsPerMaster = 10.0;
constexpr double kPositionalPerSub = 10.0;
constexpr char kInputName[] = "table.ft";
constexpr char kPenTableName[] = "table.pt";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_messages();
  fuzz_open_test_catalog();
  if (init_file_toolkit() != 0)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = fuzz_path(kInputName);
  static const std::string pen_table = fuzz_path(kPenTableName);
  RunSelector selector = decode_selector(size > 0 ? data[0] : 0);
  const std::uint8_t* text = size > 0 ? data + 1 : data;
  const std::size_t length = size > 0 ? size - 1 : 0;
  fuzz_write_file(input, text, length);

  // The driver loads the bytes it read as the input, as here.
  FeatureTable* table = nullptr;
  int loaded = load_feature_table_text(input.c_str(), reinterpret_cast<const char*>(text), length, &table);
  if (loaded != kLoadOk) {
    if (table != nullptr)
      std::abort();  // a failed load hands back nothing
    return 0;
  }
  if (table == nullptr)
    std::abort();
  start_run(selector);
  int written = write_pen_table(table, pen_table.c_str());
  free_feature_table(table);

  int status = compile_pen_table(pen_table.c_str(), output_path(Output::kObject).c_str(),
                                 output_path(Output::kAssembly).c_str(),
                                 output_path(Output::kStructure).c_str(), 0, kSubUnitsPerMaster,
                                 kPositionalPerSub);
  RunOutcome outcome = finish_run(status, written == kPenTableOk);
  check_run(selector, outcome, {kInputName, kPenTableName});
  return 0;
}
