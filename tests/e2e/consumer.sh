#!/usr/bin/env bash
# A real consumer of vestrel-export's sheet data in headless Chromium: the
# demo's sheets are written, then tests/consumer/CHECK.py loads them with
# its framework and compares every frame with the data and the sheet:
#   phaser_atlas  Phaser's atlas loader: every frame where the data puts it;
#   pixi_sheet    PixiJS's asset loader: every frame's rectangle, the
#                 reference point as its default anchor, the sheet's
#                 pixels, every table as an animation of its frames.
# The frameworks are pinned in tests/consumer/package.json and installed
# there by scripts/install-deps.sh test: the test itself reaches no
# network, and fails when they are missing. Skips (77) when Chromium, its
# driver or Selenium is missing.
#   consumer.sh CHECK VESTREL_EXPORT DEMO_LEC
set -euo pipefail
CHECK=$1
EXPORTER=$2
DEMO=$3
CONSUMER="$(cd "$(dirname "$0")/../consumer" && pwd)"

for tool in /usr/bin/chromium /usr/bin/chromedriver; do
    [[ -x $tool ]] || { echo "SKIP: $tool missing"; exit 77; }
done
/usr/bin/python3 -c 'import selenium' 2>/dev/null || { echo "SKIP: python3-selenium missing"; exit 77; }

WORK=$(mktemp -d "/tmp/vestrel-$CHECK.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$EXPORTER" "$DEMO" -o "$WORK/out" --sheet -q
/usr/bin/python3 "$CONSUMER/$CHECK.py" "$WORK/out"
