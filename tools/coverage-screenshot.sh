#!/usr/bin/env bash
# Makes the picture of a coverage page that docs/evaluation.md shows: runs
# the cases of the guide's example table with "tabkit test --coverage-html"
# and takes a screenshot of the page in headless Chromium.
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
# The table and cases of "Testing a table" in docs/evaluation.md, so that the
# picture shows the example whose text report the guide prints beside it.
python3 - "$work" <<'PY'
import os, re, sys
text = open("docs/evaluation.md", encoding="utf-8").read()
for info, name in (("pentable roads.pt", "roads.pt"), ("file:cases.csv", "cases.csv")):
    block = re.search(r"^```" + re.escape(info) + r"\n(.*?)^```$", text, re.M | re.S)
    if block is None:
        sys.exit("coverage-screenshot: docs/evaluation.md has no ```%s block" % info)
    with open(os.path.join(sys.argv[1], name), "w", encoding="utf-8") as f:
        f.write(block.group(1))
PY
# A case of the example fails on purpose (status 1); 2 means no page.
status=0
(cd "$work" && "$tabkit" test roads.pt cases.csv --coverage-html coverage >/dev/null) || status=$?
if ((status > 1)); then
  echo "coverage-screenshot: tabkit test ended with status $status" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" --no-first-run \
  --hide-scrollbars --window-size=900,440 --screenshot="$out" "file://$work/coverage/index.html" 2>/dev/null
[[ -s $out ]] || { echo "coverage-screenshot: no picture was written" >&2; exit 1; }
echo "wrote $out"
