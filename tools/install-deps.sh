#!/usr/bin/env bash
# Installs the packages tabvet needs to build and test, when they are missing:
# a C++20 compiler, CMake, Ninja, GNU Bison, Python 3, GoogleTest and Google
# Benchmark, nlohmann-json for tabkit's JSON, clang with its libFuzzer runtime
# for the fuzzers, and the MinGW-w64 cross compiler and 64-bit Wine for the
# Windows build; for the tests of check's JSON and SARIF output, Debian's
# python3-jsonschema and npm, which fetches the SARIF schema. Safe to run
# again: it installs nothing that is already there.
set -euo pipefail

missing=()
need() { # need COMMAND-OR-FILE PACKAGE
  if [[ "$1" == /* ]]; then [[ -e "$1" ]] || missing+=("$2")
  else command -v "$1" >/dev/null 2>&1 || missing+=("$2"); fi
}
need g++ g++
need cmake cmake
need ninja ninja-build
need bison bison
need python3 python3
need /usr/include/gtest/gtest.h libgtest-dev
need /usr/include/benchmark/benchmark.h libbenchmark-dev
need /usr/include/nlohmann/json.hpp nlohmann-json3-dev
need clang++ clang
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64
need /usr/lib/wine/wine64 wine64
need lua5.4 lua5.4
need chromium chromium
need /usr/lib/python3/dist-packages/jsonschema/__init__.py python3-jsonschema
need npm npm
# libFuzzer's runtime comes with the compiler-rt package of the installed
# clang; a clang installed just now is checked again below.
fuzzer_runtime_missing() {
  local runtime
  runtime=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
  [[ $runtime != /* || ! -e $runtime ]]
}
if command -v clang++ >/dev/null 2>&1; then
  if fuzzer_runtime_missing; then
    clang_major=$(clang++ -dumpversion | cut -d. -f1)
    missing+=("libclang-rt-${clang_major}-dev")
  fi
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if command -v clang++ >/dev/null 2>&1 && fuzzer_runtime_missing; then
  clang_major=$(clang++ -dumpversion | cut -d. -f1)
  echo "installing: libclang-rt-${clang_major}-dev"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "libclang-rt-${clang_major}-dev" >/dev/null
fi
