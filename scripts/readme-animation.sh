#!/usr/bin/env bash
# Makes docs/hero-walk.gif, the animation in the README: the demo hero's
# walk (costume 0, table 0) as vestrel-export --gif writes it, enlarged
# three times with square pixels when ImageMagick keeps every frame and its
# delay, else as written.
#   scripts/readme-animation.sh            builds into build/ first
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$root/build  # the preset run
(cd "$root" && cmake --preset run >/dev/null && cmake --build --preset run --target vestrel-export demo >/dev/null)
exporter=$(find "$BUILD" -name vestrel-export -type f -perm -u+x | head -n 1)
[[ -n $exporter ]] || { echo "no vestrel-export in $BUILD" >&2; exit 1; }

work=$(mktemp -d /tmp/vestrel-readme.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$exporter" "$BUILD/demo.lec" -o "$work/out" --gif -c 0 -q
walk=$work/out/c0_t0.gif
[[ -f $walk ]] || { echo "no walk animation written" >&2; exit 1; }

# The enlarged copy must keep the frame count, the delays and the looping.
frames() { identify -format '%T ' "$1"; }
convert "$walk" -coalesce -filter point -resize 300% -layers Optimize "$work/big.gif"
mkdir -p "$root/docs"
if [[ -f $work/big.gif && $(frames "$walk") == "$(frames "$work/big.gif")" ]] &&
   [[ $(identify -verbose "$work/big.gif") == *'Iterations: 0'* ]]; then
    cp "$work/big.gif" "$root/docs/hero-walk.gif"
    echo "wrote docs/hero-walk.gif ($(identify -format '%wx%h' "$walk[0]") enlarged 3x, $(identify "$walk" | wc -l) frames)"
else
    cp "$walk" "$root/docs/hero-walk.gif"
    echo "wrote docs/hero-walk.gif (as written: enlarging lost the animation)"
fi
