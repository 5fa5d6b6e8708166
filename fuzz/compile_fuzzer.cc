// Fuzzes the whole pen-table compile: the bytes are the input file, and all
// three outputs are asked for. Every output path holds a known file before the
// compile; a compile that fails must leave all three as they were, and no
// temporary file may stay behind in the directory.

#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/compile_driver.h"
#include "driver/file_toolkit.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr char kSentinel[] = "an output written before the compile\n";
constexpr double kSubUnitsPerMaster = 10.0;
constexpr double kPositionalPerSub = 10.0;
constexpr std::size_t kFilesInScratch = 4;  // the input and the three outputs

struct Paths {
  std::string input;
  std::string object;
  std::string assembly;
  std::string structure;
};

const Paths& paths() {
  static const Paths p{fuzz_path("table.pt"), fuzz_path("out.ptc"), fuzz_path("out.asm"),
                       fuzz_path("out.str")};
  return p;
}

std::size_t files_in_scratch() {
  DIR* dir = opendir(fuzz_scratch_directory().c_str());
  if (dir == nullptr)
    std::abort();
  std::size_t count = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      ++count;
  }
  closedir(dir);
  return count;
}

void put_sentinel(const std::string& path) {
  fuzz_write_file(path, reinterpret_cast<const std::uint8_t*>(kSentinel), sizeof kSentinel - 1);
}

bool holds_sentinel(const std::string& path) {
  std::string content;
  return fuzz_read_file(path, &content) && content == kSentinel;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_messages();
  fuzz_open_test_catalog();
  if (init_file_toolkit() != 0)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Paths& p = paths();
  fuzz_write_file(p.input, data, size);
  put_sentinel(p.object);
  put_sentinel(p.assembly);
  put_sentinel(p.structure);

  int status = compile_pen_table(p.input.c_str(), p.object.c_str(), p.assembly.c_str(),
                                 p.structure.c_str(), 0, kSubUnitsPerMaster, kPositionalPerSub);
  if (status < 0 || status > 5)
    std::abort();
  bool object_kept = holds_sentinel(p.object);
  bool assembly_kept = holds_sentinel(p.assembly);
  bool structure_kept = holds_sentinel(p.structure);
  // A failed compile changes no output; a successful one replaces all three.
  if (status != 0 && !(object_kept && assembly_kept && structure_kept))
    std::abort();
  if (status == 0 && (object_kept || assembly_kept || structure_kept))
    std::abort();
  if (files_in_scratch() != kFilesInScratch)
    std::abort();
  return 0;
}
