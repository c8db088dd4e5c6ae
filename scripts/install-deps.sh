#!/usr/bin/env bash
# Installs the Debian packages a command of this project needs, and only
# those that are missing (apt-get update first when anything is).
#   install-deps.sh run    build and open the viewer
#   install-deps.sh test   build and run every test, fuzz and benchmark (GIMP,
#                          optipng and pngcrush are the import test's
#                          editors); the 32-bit tree's multilib compilers,
#                          Debian's i386 libraries (dpkg's i386 architecture
#                          is added for them) and qemu-user, which runs its
#                          programs; the tools that check the desktop files
#                          (shared-mime-info, GLib's gio, desktop-file-utils,
#                          appstream)
#   install-deps.sh package  build the Debian package (dpkg-shlibdeps, which
#                          CPack runs for the Depends line, needs dpkg-dev
#                          and file)
#   install-deps.sh windows  cross-build for Windows from Debian's source
#                          packages (apt-get source needs dpkg-dev), build
#                          its installer (wixl, of msitools) and test both
#                          under Wine
#   install-deps.sh web    build the web page (make web): Emscripten, and
#                          what scripts/fetch-sources.sh needs to fetch,
#                          check and unpack Debian's source packages; then
#                          the page's npm packages (web/package-lock.json)
set -euo pipefail

run_pkgs=(g++ cmake make pkg-config liballegro4-dev libpng-dev libgif-dev nlohmann-json3-dev libcli11-dev x11-utils)
test_pkgs=("${run_pkgs[@]}" googletest libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick
           gimp optipng pngcrush clang libclang-rt-14-dev python3 tidy chromium chromium-driver
           python3-selenium nodejs npm g++-mingw-w64-x86-64 emscripten dpkg-dev patch bzip2 xz-utils
           g++-multilib qemu-user libpng-dev:i386 libgif-dev:i386 zlib1g-dev:i386 libgtest-dev:i386
           liballegro4.4:i386
           shared-mime-info libglib2.0-bin desktop-file-utils appstream strace)
package_pkgs=("${run_pkgs[@]}" dpkg-dev file)
windows_pkgs=("${run_pkgs[@]}" g++-mingw-w64-x86-64 dpkg-dev patch bzip2 xz-utils wixl wine wine64
              xvfb xauth xdotool imagemagick python3)
web_pkgs=(emscripten cmake make python3 nlohmann-json3-dev nodejs npm dpkg-dev patch bzip2 xz-utils ca-certificates)

case "${1:-test}" in
  run) pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${test_pkgs[@]}") ;;
  package) pkgs=("${package_pkgs[@]}") ;;
  windows) pkgs=("${windows_pkgs[@]}") ;;
  web) pkgs=("${web_pkgs[@]}") ;;
  *) echo "usage: $0 run|test|package|windows|web" >&2; exit 2 ;;
esac

# Node and npm count as there when their commands are: a Node.js from
# another source (NodeSource's package bundles npm and conflicts with
# Debian's npm) serves the tests as well.
declare -A by_command=([nodejs]=node [npm]=npm)

# npm packages, as a folder's lock file pins them, from the npm registry:
# installed here, so that builds and tests never reach a network. A copy of
# the lock file they were installed from marks them done.
#   tests/consumer  the web frameworks that the consumer tests load, and
#                   axe-core, which the web page's test runs on the page;
#   web             the zip writer that the web page bundles.
install_npm() {
  local dir
  dir="$(cd "$(dirname "$0")/../$1" && pwd)"
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json" 2>/dev/null; then
    echo "Installing the npm packages of $1"
    npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error >/dev/null
    cp "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json"
  fi
}

# A package without an architecture is the machine's own (or one for all
# architectures): with its i386 copy installed too, a plain query would
# answer for both.
native=$(dpkg --print-architecture)
installed() {
  local status=""
  [[ $1 == *:* ]] || status=$(dpkg-query -W -f='${Status}' "$1:$native" 2>/dev/null || true)
  [[ -n $status ]] || status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)
  [[ $status == "install ok installed" ]]
}
missing=()
for p in "${pkgs[@]}"; do
  if [[ -n "${by_command[$p]:-}" ]] && command -v "${by_command[$p]}" >/dev/null; then continue; fi
  installed "$p" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Missing packages (run as root): ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  if [[ "${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
case "${1:-test}" in
  test) install_npm tests/consumer; install_npm web ;;
  web) install_npm web ;;
esac

