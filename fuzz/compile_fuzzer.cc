// Fuzzes the whole pen-table compile and the putting in place of its outputs.
//
// Input: one selector byte, then the pen table file (an empty input is an
// empty file with selector 0). The selector (laid out in output_faults.h)
// makes the Nth write, flush, rename or temporary-file creation of an output
// fail and chooses which of the three outputs exist before the run; 0x00 is
// a run without a fault in which every output replaces a file.
//
// All three outputs are asked for. The run goes as the driver's: compile, and
// commit the outputs when the compile has no errors. After it, each output is
// either exactly the old file or holds new content, as the run's result says;
// a failed run creates no output; and no temporary file stays behind.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/compile_driver.h"
#include "driver/file_toolkit.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/output_faults.h"

namespace {

constexpr double kSubUnitsPerMaster = 10.0;
constexpr double kPositionalPerSub = 10.0;
constexpr char kInputName[] = "table.pt";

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
  RunSelector selector = decode_selector(size > 0 ? data[0] : 0);
  fuzz_write_file(input, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  start_run(selector);

  int status = compile_pen_table(input.c_str(), output_path(Output::kObject).c_str(),
                                 output_path(Output::kAssembly).c_str(),
                                 output_path(Output::kStructure).c_str(), 0, kSubUnitsPerMaster,
                                 kPositionalPerSub);
  RunOutcome outcome = finish_run(status, true);
  check_run(selector, outcome, {kInputName});
  return 0;
}
