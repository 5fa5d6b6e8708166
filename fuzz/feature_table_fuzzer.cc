// Fuzzes the feature-table branch of a run: the bytes are the feature table
// file. A table that loads is translated into a pen table, and that pen table
// is compiled with all three outputs, as the driver does with its temporary
// file.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/compile_driver.h"
#include "driver/file_toolkit.h"
#include "featuretable/feature_loader.h"
#include "featuretable/feature_model.h"
#include "fuzz/fuzz_support.h"
#include "translator/pen_table_writer.h"

namespace {

constexpr double kSubUnitsPerMaster = 10.0;
constexpr double kPositionalPerSub = 10.0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_messages();
  fuzz_open_test_catalog();
  if (init_file_toolkit() != 0)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = fuzz_path("table.ft");
  static const std::string pen_table = fuzz_path("table.pt");
  static const std::string object = fuzz_path("out.ptc");
  static const std::string assembly = fuzz_path("out.asm");
  static const std::string structure = fuzz_path("out.str");
  fuzz_write_file(input, data, size);

  FeatureTable* table = nullptr;
  int loaded = load_feature_table(input.c_str(), &table);
  if (loaded != kLoadOk) {
    if (table != nullptr)
      std::abort();  // a failed load hands back nothing
    return 0;
  }
  if (table == nullptr)
    std::abort();
  int written = write_pen_table(table, pen_table.c_str());
  free_feature_table(table);
  if (written != kPenTableOk)
    return 0;

  int status = compile_pen_table(pen_table.c_str(), object.c_str(), assembly.c_str(),
                                 structure.c_str(), 0, kSubUnitsPerMaster, kPositionalPerSub);
  if (status < 0 || status > 5)
    std::abort();
  return 0;
}
