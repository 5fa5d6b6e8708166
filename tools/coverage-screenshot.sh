#!/usr/bin/env bash
# Makes the picture of a coverage page that docs/evaluation.md shows: runs
# the cases of a small example table with "tabkit test --coverage-html" and
# takes a screenshot of the page in headless Chromium.
#
#   tools/coverage-screenshot.sh [TABKIT [OUT.png]]
#
# TABKIT is build/bin/tabkit by default, OUT.png docs/images/coverage-page.png.
set -euo pipefail
cd "$(dirname "$0")/.."
tabkit=$(realpath "${1:-build/bin/tabkit}")
out=$(realpath -m "${2:-docs/images/coverage-page.png}")
chromium=$(command -v chromium || true)
if [[ -z $chromium ]]; then
  echo "coverage-screenshot: chromium is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/roads.pt" <<'EOF'
! Roads by level, manholes by cell name
if (level .eq. 5) then
    color = 3
    if (cellname .eq. 'MH') then
        weight = 2
    endif
else if (level .eq. 6) then
    color = 4
else
    color = 1
endif
switch (type)
case line ?
    style = 1
case shape ?
    style = 2
default ?
    style = 0
endswitch
EOF
cat >"$work/cases.csv" <<'EOF'
case,level,cellname,type,=color,=weight,=style
manhole,5,MH,line,3,2,1
road,5,,line,3,-,1
path,7,,line,1,-,1
EOF
(cd "$work" && "$tabkit" test roads.pt cases.csv --coverage-html coverage >/dev/null)
mkdir -p "$(dirname "$out")"
timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" --no-first-run \
  --hide-scrollbars --window-size=900,480 --screenshot="$out" "file://$work/coverage/index.html" 2>/dev/null
[[ -s $out ]] || { echo "coverage-screenshot: no picture was written" >&2; exit 1; }
echo "wrote $out"
