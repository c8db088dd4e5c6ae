#!/usr/bin/env bash
# Phaser's atlas loader on the demo's sheet: vestrel-export writes the
# sheet and its data, headless Chromium loads them into Phaser (pinned in
# tests/consumer/package.json) and every frame must come out where the data
# puts it. Skips (77) when Chromium, its driver or Selenium is missing;
# fails when Phaser is not installed in tests/consumer/node_modules, which
# scripts/install-deps.sh test does: the test itself reaches no network.
#   consumer_phaser.sh VESTREL_EXPORT DEMO_LEC
set -euo pipefail
EXPORTER=$1
DEMO=$2
CONSUMER="$(cd "$(dirname "$0")/../consumer" && pwd)"

for tool in /usr/bin/chromium /usr/bin/chromedriver; do
    [[ -x $tool ]] || { echo "SKIP: $tool missing"; exit 77; }
done
/usr/bin/python3 -c 'import selenium' 2>/dev/null || { echo "SKIP: python3-selenium missing"; exit 77; }

if [[ ! -f $CONSUMER/node_modules/phaser/dist/phaser.min.js ]]; then
    echo "FAIL: Phaser is not installed in $CONSUMER/node_modules: run scripts/install-deps.sh test" >&2
    exit 1
fi

WORK=$(mktemp -d /tmp/vestrel-phaser.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
"$EXPORTER" "$DEMO" -o "$WORK/out" --sheet -q
/usr/bin/python3 "$CONSUMER/phaser_atlas.py" "$WORK/out"
