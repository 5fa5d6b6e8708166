// Benchmarks of the front end's phases on a pen table held in memory: the
// lexer alone, and the whole parse (lexer, parser, syntax tree and pools).
// Built only with TABVET_PERFTESTS=ON; never part of the test run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "driver/compile_driver.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/tokens.h"

namespace {

constexpr int kBlocksPerKilobyte = 3;  // one block below is about 330 bytes

// A pen table of about kilobytes KB made of one block repeated with new
// numbers and strings: an if / else if chain, a membership test with a range,
// a switch, strings, a series and working units.
std::string make_table(int kilobytes) {
  std::string text;
  char block[512];
  for (int i = 0; i < kilobytes * kBlocksPerKilobyte; ++i) {
    std::snprintf(block, sizeof block,
                  "! group %d\n"
                  "if (level .eq. %d) then\n"
                  "    color = %d\n"
                  "    characters = 'label_%d'\n"
                  "    style = (1.5, 2.0, %d.5, 0.5)\n"
                  "else if (type .in. 3-6, %d) then\n"
                  "    switch (color)\n"
                  "    case 1-4 ?\n"
                  "        size = %d:5\n"
                  "    default ?\n"
                  "        pattern = 'hatch_%d'\n"
                  "    endswitch\n"
                  "else\n"
                  "    weight = %d\n"
                  "endif\n",
                  i, 1 + i % 128, i % 256, i, i % 10, i % 64, 1 + i % 9, i % 50, i % 32);
    text += block;
  }
  return text;
}

void BM_Lexer(benchmark::State& state) {
  const std::string table = make_table(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lexer_reset();
    lexer_set_input(table.data(), table.size());
    int tokens = 0;
    while (next_token() != kTokenEnd) ++tokens;
    benchmark::DoNotOptimize(tokens);
    reset_compile();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(table.size()));
}
BENCHMARK(BM_Lexer)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  const std::string table = make_table(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_buffer(table.data(), table.size()));
    reset_compile();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(table.size()));
}
BENCHMARK(BM_Parse)->Arg(64)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
