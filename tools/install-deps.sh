#!/usr/bin/env bash
# Installs the packages tabvet needs to build and test, when they are missing:
# a C++20 compiler, CMake, Ninja, GNU Bison, Python 3, GoogleTest and Google
# Benchmark. Safe to run again: it installs nothing that is already there.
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

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
