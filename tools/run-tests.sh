#!/usr/bin/env bash
# Builds tabvet and runs every test: first the normal build, then the same
# suite under the address and undefined-behaviour sanitizers.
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
