#!/usr/bin/env bash
# Builds tabvet and checks the example pen table, writing its compiled file and
# both listings into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DTABVET_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target tabvet
mkdir -p out
set -x
build/bin/tabvet -o out/example.ptc -a out/example.asm -s out/example.str examples/example.pt
