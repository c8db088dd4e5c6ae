#!/usr/bin/env bash
# PixiJS's asset loader on the demo's sheets: vestrel-export writes every
# costume's sheet and its data, headless Chromium loads each with PixiJS
# (pinned in tests/consumer/package.json), and every frame must come out
# with the data's rectangle, the reference point as its default anchor and
# the sheet's pixels, every table as an animation of its frames. Skips (77)
# when Chromium, its driver or Selenium is missing; fails when PixiJS is
# not installed in tests/consumer/node_modules, which
# scripts/install-deps.sh test does: the test itself reaches no network.
#   consumer_pixi.sh VESTREL_EXPORT DEMO_LEC
set -euo pipefail
EXPORTER=$1
DEMO=$2
CONSUMER="$(cd "$(dirname "$0")/../consumer" && pwd)"

for tool in /usr/bin/chromium /usr/bin/chromedriver; do
    [[ -x $tool ]] || { echo "SKIP: $tool missing"; exit 77; }
done
/usr/bin/python3 -c 'import selenium' 2>/dev/null || { echo "SKIP: python3-selenium missing"; exit 77; }
if [[ ! -f $CONSUMER/node_modules/pixi.js/dist/pixi.min.js ]]; then
    echo "FAIL: PixiJS is not installed in $CONSUMER/node_modules: run scripts/install-deps.sh test" >&2
    exit 1
fi

WORK=$(mktemp -d /tmp/vestrel-pixi.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
"$EXPORTER" "$DEMO" -o "$WORK/out" --sheet -q
/usr/bin/python3 "$CONSUMER/pixi_sheet.py" "$WORK/out"
