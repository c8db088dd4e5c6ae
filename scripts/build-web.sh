#!/usr/bin/env bash
# Builds the web page, build-web/vestrel.html (what `make web` runs after
# installing its packages): zlib, libpng and giflib for the page from
# Debian's sources once (scripts/build-web-deps.sh, cached in
# build-web/deps), then the page's own CMake project (web/) with emcmake.
# Environment: WEB_BUILD (default build-web), JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WEB_BUILD:-build-web}
jobs=${JOBS:-2}
# Debian's emcc runs its JavaScript tools with Debian's node modules, also
# under a Node.js from elsewhere.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

if [[ ! -f web/node_modules/fflate/umd/index.js ]]; then
  echo "build-web: web/node_modules is missing; scripts/install-deps.sh web installs it" >&2
  exit 1
fi
scripts/build-web-deps.sh "$build/deps"
mkdir -p "$build"
emcmake cmake -S web -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESTREL_WEB_DEPS="$PWD/$build/deps" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"
echo "build-web: $build/vestrel.html ($(stat -c %s "$build/vestrel.html") bytes)"
