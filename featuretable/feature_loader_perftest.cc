// Benchmarks of the feature table loader: time to load a table and what the
// loaded model keeps on the heap, per byte of source. The table is made here
// (features of about 90 bytes each, one in four nested under the one before),
// or read from the path in TABVET_FEATURE_TABLE when that is set.
// Built only with TABVET_PERFTESTS=ON; never part of the test run.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "featuretable/feature_loader.h"
#include "featuretable/feature_model.h"

namespace {

constexpr int kFeaturesPerKilobyte = 11;  // one feature below is about 90 bytes
constexpr int kNestEvery = 4;             // every fourth feature is a child

// Writes a feature table of about kilobytes KB to path. Returns its size.
long write_table(const std::string& path, int kilobytes) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return 0;
  std::fputs("MR_FETBL\nglobal:\nunits = inches\n", file);
  const int features = kilobytes * kFeaturesPerKilobyte;
  for (int i = 0; i < features; ++i) {
    if (i % kNestEvery == kNestEvery - 1) {
      std::fprintf(file, "name: f%d.k%d\n", i - 1, i);
    } else {
      std::fprintf(file, "name: f%d\n", i);
    }
    std::fprintf(file,
                 "def:\nlevel .eq. %d\nclass .in. 0-%d\nsym:\ncolor = %d\nweight = %d\n"
                 "characters = 'txt_%d'\n",
                 1 + i % 63, i % 7, i % 256, i % 32, i);
  }
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// The whole file at path, read in binary as the driver reads its input;
// empty when it cannot be read.
std::string read_text(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return text;
}

void BM_LoadFeatureTable(benchmark::State& state) {
  const char* given = std::getenv("TABVET_FEATURE_TABLE");
  std::string path;
  if (given != nullptr) {
    path = given;
  } else {
    path = "feature_loader_perftest.ft";
    write_table(path, static_cast<int>(state.range(0)));
  }
  // The load is measured from the bytes in memory: the driver reads its input
  // before it knows whether it is a feature table.
  const std::string text = read_text(path);
  if (given == nullptr) std::remove(path.c_str());
  if (text.empty()) {
    state.SkipWithError("no feature table to load");
    return;
  }
  const long size = static_cast<long>(text.size());
  std::size_t model = 0;
  std::uint32_t features = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    FeatureTable* table = nullptr;
    if (load_feature_table_text(path.c_str(), text.data(), text.size(), &table) != kLoadOk) {
      state.SkipWithError("the table did not load");
      break;
    }
    model = heap_in_use() - before;
    features = table->feature_count;
    free_feature_table(table);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
  state.counters["features"] = features;
  state.counters["model_bytes_per_feature"] = features != 0 ? static_cast<double>(model) / features : 0;
  state.counters["model_per_source_byte"] = static_cast<double>(model) / static_cast<double>(size);
}
BENCHMARK(BM_LoadFeatureTable)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
