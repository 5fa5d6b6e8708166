#!/usr/bin/env bash
# Builds tabvet and runs every test: first the normal build, then the same
# suite under the address and undefined-behaviour sanitizers, then the
# end-to-end cases against a cross-built tabvet.exe under Wine (WINE_TESTS=0
# skips them), then each fuzzer for a bounded time (FUZZ_SECONDS each, 60 by
# default; 0 skips them).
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

# The Windows build: tabvet.exe from the MinGW-w64 cross compiler, its install
# script and the end-to-end cases, run under Wine in a prefix of its own.
if [[ ${WINE_TESTS:-1} != 0 ]]; then
  echo "== build-win"
  JOBS=$jobs tools/wine-tests.sh
fi

# The fuzzers: built with clang in build-fuzz, each run for a short while from
# its seeds and the corpus earlier runs kept.
fuzz_seconds=${FUZZ_SECONDS:-60}
if ((fuzz_seconds > 0)); then
  echo "== fuzz"
  fuzz/run-fuzzers.sh "$fuzz_seconds"
fi
