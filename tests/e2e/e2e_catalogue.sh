#!/usr/bin/env bash
# The catalogue page of a real export in a real browser: vestrel-export
# --html on the demo file saved under a hostile name, the page checked by
# tidy and then in headless Chromium (catalogue_browser.py: every image
# loads, no console error, every anchor, the filter narrows, no sideways
# scrolling), and the hostile name found only as text.
#   e2e_catalogue.sh VESTREL_EXPORT DEMO.lec
set -euo pipefail
exporter=$1
demo=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hostile='<img src=x onerror=alert(1)>.lec'
cp "$demo" "$work/$hostile"
(cd "$work" && "$exporter" -q --html --sheet -o out "$hostile")

page="$work/out/index.html"
# tidy exits 1 for warnings and 2 for errors: an error fails the test.
status=0
tidy -q -e "$page" 2>"$work/tidy.log" || status=$?
if [[ $status -ge 2 ]]; then
  cat "$work/tidy.log"
  echo "FAIL: tidy finds errors in the catalogue page"
  exit 1
fi
if grep -qF '<img src=x onerror' "$page"; then
  echo "FAIL: the file's name entered the page as markup"
  exit 1
fi
grep -qF '&lt;img src=x onerror=alert(1)&gt;.lec' "$page" || { echo "FAIL: the file's name is not shown as text"; exit 1; }

/usr/bin/python3 "$here/catalogue_browser.py" "$work/out" "$work/catalogue.png"
