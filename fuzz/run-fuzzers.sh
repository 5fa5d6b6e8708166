#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (TABVET_FUZZ=ON, in build-fuzz/) and
# runs each of them for SECONDS seconds, one after the other, on one core.
#
#   fuzz/run-fuzzers.sh SECONDS [FUZZER...]
#
# Each fuzzer starts from the seeds (written afresh from the end-to-end cases,
# the examples and fuzz/seeds/) and from its own corpus in
# build-fuzz/corpus/<fuzzer>, which keeps what earlier runs found. A crash,
# leak, timeout or sanitizer report stops that fuzzer, leaves the input in
# build-fuzz/artifacts/<fuzzer>/ and makes the script fail.
# FUZZ_BUILD names another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run-fuzzers.sh SECONDS [FUZZER...]" >&2
  exit 2
fi
seconds=$1
shift

build=${FUZZ_BUILD:-build-fuzz}
all=(compile_fuzzer feature_table_fuzzer catalog_fuzzer registry_fuzzer values_fuzzer runtime_fuzzer cases_fuzzer
     check_fuzzer)
fuzzers=("$@")
((${#fuzzers[@]})) || fuzzers=("${all[@]}")

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTABVET_FUZZ=ON -DTABVET_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 --target "${fuzzers[@]}"

seeds=$build/seeds
rm -rf "$seeds"
python3 fuzz/make-seeds.py --build "$build" "$seeds"

failed=()
for fuzzer in "${fuzzers[@]}"; do
  corpus=$build/corpus/$fuzzer
  artifacts=$build/artifacts/$fuzzer
  mkdir -p "$corpus" "$artifacts" "$seeds/$fuzzer"
  # Seeds kept as files (compiled tables for the runtime) join the written ones.
  if [[ -d fuzz/seeds/$fuzzer ]]; then cp fuzz/seeds/"$fuzzer"/* "$seeds/$fuzzer/"; fi
  options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536
           -print_final_stats=1 -artifact_prefix="$artifacts/")
  [[ -f fuzz/$fuzzer.dict ]] && options+=(-dict="fuzz/$fuzzer.dict")
  echo "== $fuzzer, $seconds s"
  log=$build/$fuzzer.log
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/bin/$fuzzer" "${options[@]}" "$corpus" "$seeds/$fuzzer" >"$log" 2>&1; then
    grep -E '^(#[0-9]+\s+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    echo "$fuzzer FAILED; the log is $log, the input in $artifacts/"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" || tail -20 "$log"
    failed+=("$fuzzer")
  fi
done

if ((${#failed[@]})); then
  echo "fuzzers that failed: ${failed[*]}"
  exit 1
fi
