#!/usr/bin/env bash
# Makes docs/catalogue.png, the README's picture of the catalogue page:
# vestrel-export --html on the demo file, shown by headless Chromium at
# 1280 pixels wide (the browser test saves the top of the page).
#   scripts/catalogue-screenshot.sh            builds into build/ first
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$root/build  # the preset run
(cd "$root" && cmake --preset run >/dev/null && cmake --build --preset run --target vestrel-export demo >/dev/null)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$BUILD/demo.lec" "$work/demo.lec"
(cd "$work" && "$BUILD/vestrel-export" -q --html --sheet -o out demo.lec)
/usr/bin/python3 "$root/tests/e2e/catalogue_browser.py" "$work/out" "$work/shot.png" >/dev/null
mkdir -p "$root/docs"
convert "$work/shot.png" -strip "png:$root/docs/catalogue.png"
echo "wrote docs/catalogue.png"
