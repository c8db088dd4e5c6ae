#!/usr/bin/env bash
# Installs the Debian packages a command of this project needs, and only
# those that are missing (apt-get update first when anything is).
#   install-deps.sh run    build and open the viewer
#   install-deps.sh test   build and run every test, fuzz and benchmark
#   install-deps.sh package  build the Debian package (dpkg-shlibdeps, which
#                          CPack runs for the Depends line, needs dpkg-dev
#                          and file)
#   install-deps.sh web    build the web page (make web): Emscripten, and
#                          what scripts/build-web-deps.sh needs to fetch,
#                          check and unpack Debian's source packages; then
#                          the page's npm packages (web/package-lock.json)
set -euo pipefail

run_pkgs=(g++ cmake make pkg-config liballegro4-dev libpng-dev libgif-dev nlohmann-json3-dev libcli11-dev x11-utils)
test_pkgs=("${run_pkgs[@]}" googletest libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick
           clang libclang-rt-14-dev python3 tidy chromium chromium-driver python3-selenium nodejs npm
           g++-mingw-w64-x86-64)
package_pkgs=("${run_pkgs[@]}" dpkg-dev file)
web_pkgs=(emscripten cmake make python3 nlohmann-json3-dev nodejs npm patch bzip2 xz-utils ca-certificates)

case "${1:-test}" in
  run) pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${test_pkgs[@]}") ;;
  package) pkgs=("${package_pkgs[@]}") ;;
  web) pkgs=("${web_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|package|web" >&2; exit 2 ;;
esac

# Node and npm count as there when their commands are: a Node.js from
# another source (NodeSource's package bundles npm and conflicts with
# Debian's npm) serves the tests as well.
declare -A by_command=([nodejs]=node [npm]=npm)

# The web frameworks that the consumer tests load (tests/consumer), from
# the npm registry as the lock file pins them: installed here, so that the
# tests themselves never reach a network.
install_consumers() {
  local consumer
  consumer="$(cd "$(dirname "$0")/../tests/consumer" && pwd)"
  # A copy of the lock file the packages were installed from marks them done.
  if ! cmp -s "$consumer/package-lock.json" "$consumer/node_modules/.installed-lock.json" 2>/dev/null; then
    echo "Installing the consumer tests' npm packages"
    npm ci --prefix "$consumer" --no-audit --no-fund --loglevel=error >/dev/null
    cp "$consumer/package-lock.json" "$consumer/node_modules/.installed-lock.json"
  fi
}

missing=()
for p in "${pkgs[@]}"; do
  if [[ -n "${by_command[$p]:-}" ]] && command -v "${by_command[$p]}" >/dev/null; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Missing packages (run as root): ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [[ ${1:-test} == test ]]; then install_consumers; fi

# The zip writer that the web page bundles (web/), as its lock file pins it.
install_web_packages() {
  local web
  web="$(cd "$(dirname "$0")/../web" && pwd)"
  if ! cmp -s "$web/package-lock.json" "$web/node_modules/.installed-lock.json" 2>/dev/null; then
    echo "Installing the web page's npm packages"
    npm ci --prefix "$web" --no-audit --no-fund --loglevel=error >/dev/null
    cp "$web/package-lock.json" "$web/node_modules/.installed-lock.json"
  fi
}
if [[ ${1:-test} == web ]]; then install_web_packages; fi
