#!/usr/bin/env bash
# Cross-builds tabvet.exe and tabkit.exe with MinGW-w64 and tests them under
# Wine: the install script, the registry lookups that the end-to-end cases
# cannot switch, every end-to-end case against tabvet.exe and tabkit.exe (CRLF
# listings, drive paths), and then
# what a run does to the files around it (tests/wine/wine_files_test.py).
# The Wine prefix lives in the build directory and is made afresh on each run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
build=build-win        # the cross build
cases=build-win-e2e    # a native configuration that only drives the cases
product_key='HKLM\Software\Corvane\MAREN Provider\07.00.00.00'
export WINEPREFIX=$PWD/$build/wineprefix WINEDEBUG=-all
start=$SECONDS

echo "== $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DTABVET_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
rm -rf "$build/package"
cmake --install "$build" --prefix "$build/package" >/dev/null

# A self-contained program imports only DLLs that every Windows has: the
# static link brings the C++ runtime, libgcc and winpthread inside.
system_dlls='^(ADVAPI32|KERNEL32|msvcrt|ole32|USER32)\.dll$'
for program in tabvet.exe tabkit.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$build/bin/$program" | sed -n 's/^\s*DLL Name: //p')
  if grep -Eiv "$system_dlls" <<<"$imports"; then
    echo "FAILED: $program needs the DLLs above"
    exit 1
  fi
done

# The drive path of a Unix path: Wine maps drive Z: to the root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# One server, started before the prefix is made, serves every run below; the
# first start of a program would otherwise wait for a server of its own.
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wineserver" -p
trap '"$wineserver" -k || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1

failures=0
x86_64-w64-mingw32-g++-posix -std=c++20 -municode -static -O1 -Wall -Wextra -Werror \
  -o "$build/wine_helper.exe" tests/wine/wine_helper.cc
# expect NAME STATUS STDERR COMMAND...: runs the command in a scratch directory
# holding table.pt and compares its status and standard error (CR LF as LF).
expect() {
  local name=$1 status=$2 want=$3
  shift 3
  local scratch got code=0
  scratch=$(mktemp -d)
  printf 'weight = 3\n' >"$scratch/table.pt"
  (cd "$scratch" && "$@" >/dev/null 2>stderr) || code=$?
  got=$(tr -d '\r' <"$scratch/stderr")
  rm -rf "$scratch"
  if [[ $code != "$status" || $got != "$want" ]]; then
    echo "FAILED $name: status $code (expected $status), standard error:"
    echo "$got"
    echo "expected:"
    echo "$want"
    failures=$((failures + 1))
  else
    echo "passed $name"
  fi
}
reg_add() { "$wine" reg add "$product_key" /v PathName /t REG_SZ /d "$1" /f >/dev/null; }

# The registry: nothing registered, then the install script's registration,
# then a product directory without a catalog, whose path tabvet names with
# backslashes.
expect unregistered 1 "Could not find product directory for tabvet." \
  "$wine" "$PWD/$build/package/tabvet.exe" table.pt
"$wine" cmd /c "$(winpath "$PWD/$build/package/install.cmd")" 'C:\tabvet' >/dev/null
expect installed 0 "The pen table compiled without errors." "$wine" 'C:\tabvet\tabvet.exe' table.pt
mkdir -p "$WINEPREFIX/drive_c/no catalog"
reg_add 'C:\no catalog'
expect no-catalog 1 'Could not open message file C:\no catalog\msg\ptmsg.msg.' \
  "$wine" 'C:\tabvet\tabvet.exe' table.pt

# The end-to-end cases, against the test product directory. The runner hands
# each case's temporary directory over in TABVET_E2E_TEMP, as TEMP and TMP.
echo "== $cases"
cmake -S . -B "$cases" -G Ninja -DTABVET_TESTS=ON -DTABVET_E2E_PLATFORM=windows \
  -DTABVET_E2E_PROGRAM="$PWD/$build/bin/tabvet.exe" \
  -DTABKIT_E2E_PROGRAM="$PWD/$build/bin/tabkit.exe" \
  -DTABVET_E2E_WRAPPER="env WINEPREFIX=$WINEPREFIX WINEDEBUG=-all $wine" >/dev/null
cmake --build "$cases" --target catalogs >/dev/null

# install.cmd against the real cmd.exe and reg.exe: spellings of the folder,
# re-installs, another installation's value, failures undone, and values of
# type REG_EXPAND_SZ. It leaves no product key behind.
echo "== install.cmd"
python3 tests/wine/wine_install_test.py --wine "$wine" --package "$build/package" \
  --helper "$build/wine_helper.exe" --example examples/example.pt \
  --catalog "$cases/tests/product/msg/ptmsg.msg" || failures=$((failures + 1))

reg_add "$(winpath "$PWD/$cases/tests/product")"
for variable in TEMP TMP; do
  "$wine" reg add 'HKCU\Environment' /v $variable /t REG_EXPAND_SZ /d '%TABVET_E2E_TEMP%' /f >/dev/null
done
ctest --test-dir "$cases" -R '^e2e/' -j "$jobs" --output-on-failure || failures=$((failures + 1))

# What a run does to the files around it on Windows: spellings of one file,
# a file held open by another program (the helper), attributes, devices, long
# paths, Ctrl+Break and names outside the ANSI code page.
echo "== Windows files"
python3 tests/wine/wine_files_test.py --wine "$wine" --tabvet "$build/bin/tabvet.exe" \
  --helper "$build/wine_helper.exe" --generator bench/gen_tables.py \
  --product "$cases/tests/product" || failures=$((failures + 1))

echo "== Wine stage: $((SECONDS - start)) s"
((failures == 0))
