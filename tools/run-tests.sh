#!/usr/bin/env bash
# Builds tabvet and runs every test: first the normal build, then the same
# suite under the address and undefined-behaviour sanitizers, then each fuzzer
# for a bounded time (FUZZ_SECONDS each, 60 by default; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc)
for variant in build build-asan; do
  extra=(-DTABVET_TESTS=ON -DTABVET_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [[ $variant == build-asan ]] && extra=(-DTABVET_TESTS=ON -DTABVET_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  echo "== $variant"
  cmake -S . -B "$variant" -G Ninja "${extra[@]}" >/dev/null
  cmake --build "$variant" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$variant" -j "$jobs" --output-on-failure
done

# The fuzzers: built with clang in build-fuzz, each run for a short while from
# its seeds and the corpus earlier runs kept.
fuzz_seconds=${FUZZ_SECONDS:-60}
if ((fuzz_seconds > 0)); then
  echo "== fuzz"
  fuzz/run-fuzzers.sh "$fuzz_seconds"
fi
