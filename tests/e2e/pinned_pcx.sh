#!/usr/bin/env bash
# The demo's PCX files, byte for byte as vestrel-export wrote them when
# its PCX files still came from the graphics library's encoder: the
# program's own encoder must write exactly those bytes.
#   pinned_pcx.sh VESTREL_EXPORT DEMO_LEC
set -euo pipefail
EXPORTER=$1
DEMO=$2
PINNED="$(cd "$(dirname "$0")/../data" && pwd)/demo-pcx.sha256"
WORK=$(mktemp -d /tmp/vestrel-pcx.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
"$EXPORTER" "$DEMO" -o "$WORK" -f pcx -q
cd "$WORK"
sha256sum --quiet -c "$PINNED"
# Nothing more than the pinned files (and index.json) was written.
written=$(find . -name '*.pcx' | wc -l)
pinned=$(wc -l <"$PINNED")
[[ $written -eq $pinned ]] || { echo "wrote $written PCX files, $pinned are pinned"; exit 1; }
echo "$pinned PCX files as pinned"
