#!/usr/bin/env bash
# Fetches the Debian source packages of the libraries that the non-Linux
# builds compile themselves (Windows and the web page: cmake/deps), and
# unpacks each into CACHE/<source package>, ready to build.
#
#   fetch-sources.sh [CACHE [PACKAGE...]]
#
# CACHE defaults to build-deps/sources in the repository; PACKAGE names a
# subset of the table below (all of them by default). A package already
# unpacked at its pinned version is left alone without asking apt anything,
# so a second run with a full cache is quick and needs neither root nor
# the network. Each unpacked tree has a file CACHE/<package>.id, one line
# "<package> <debian version> <.dsc sha256> <patches>", that a build folds
# into its own stamp: it changes whenever the sources under it do.
#
# Only Debian's mirror is used, through apt-get source (which needs a
# deb-src entry; this script adds one beside the deb entry if missing).
# Each .dsc is checked against its pinned SHA-256, and each tarball against
# the SHA-256 the .dsc lists. The mirror does not serve every Debian patch
# tarball; a package whose Debian patches carry fixes to the library itself
# (security fixes) needs it and the fetch fails without it, the others are
# built from the original tarball alone.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-$repo/build-deps/sources}
shift || true

# package: pinned Debian version, SHA-256 of its .dsc (which lists the
# SHA-256 of each tarball, so it pins them too), and its Debian patches
# (apply: needed and applied; skip: the original tarball is all a static
# cross-build needs)
#   allegro4.4: Debian's patches are packaging for Linux (its Windows
#     drivers are untouched), and the mirror 404s them.
#   zlib: Debian's patches concern its shared library and minizip.
#   libpng1.6, giflib: security fixes in the library code we link.
#   googletest: Debian's patches split its CMake package for Debian.
declare -A pinned=(
    [allegro4.4]="2:4.4.3.1-3 063dc0224404c68193147122607b99d572737846e7caa4de57277399751852e0 skip"
    [zlib]="1:1.2.13.dfsg-1 3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8 skip"
    [libpng1.6]="1.6.39-2+deb12u5 7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188 apply"
    [giflib]="5.2.1-2.5+deb12u1 5206a92fd4a057768f429033a3a80bc1e06453f6c60dfec243d8188fa6ade3f4 apply"
    [googletest]="1.12.1-0.2 cc90251040c145be18d5090787d9ec79e48217c6cef3ae78eb20f0e31551404c skip"
)
all=(allegro4.4 zlib libpng1.6 giflib googletest)

packages=("$@")
[[ ${#packages[@]} -gt 0 ]] || packages=("${all[@]}")
for p in "${packages[@]}"; do
    [[ -n "${pinned[$p]:-}" ]] || { echo "fetch-sources: unknown package $p (known: ${all[*]})" >&2; exit 2; }
done
todo=()
for p in "${packages[@]}"; do
    [[ -d "$cache/$p" && "$(cat "$cache/$p.id" 2>/dev/null)" == "$p ${pinned[$p]}" ]] || todo+=("$p")
done
[[ ${#todo[@]} -eq 0 ]] && exit 0

downloads=$cache/downloads
log=$cache/fetch.log
mkdir -p "$downloads"
die() {
    echo "fetch-sources: $*" >&2
    exit 1
}
# check_file FILE SHA256: the file is there and has the sum.
check_file() {
    [[ -f "$1" && "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]
}
# tarball DSC SUFFIX...: "sha256 name" of the first tarball of
# Checksums-Sha256 whose name ends in one of the suffixes.
tarball() {
    local dsc=$1
    shift
    awk -v suffixes="$*" '
        /^Checksums-Sha256:/ { on = 1; next }
        on && /^[^ ]/ { on = 0 }
        on && NF == 3 { n = split(suffixes, s, " "); for (i = 1; i <= n; i++)
            if (substr($3, length($3) - length(s[i]) + 1) == s[i]) { print $1, $3; exit } }
    ' "$dsc"
}
# files PACKAGE: the downloaded tarballs the build uses, "sha256 name" each,
# once the .dsc has its pinned sum.
files() {
    local p=$1 version dsc_sum patches dsc
    read -r version dsc_sum patches <<<"${pinned[$p]}"
    dsc=$downloads/${p}_${version#*:}.dsc
    check_file "$dsc" "$dsc_sum" || return 0
    tarball "$dsc" .orig.tar.gz .orig.tar.bz2 .orig.tar.xz
    [[ $patches == skip ]] || tarball "$dsc" .debian.tar.xz
}
files_ok() {
    local sum name n=0
    while read -r sum name; do
        check_file "$downloads/$name" "$sum" || return 1
        n=$((n + 1))
    done < <(files "$1")
    ((n > 0))
}

# apt-get source needs a deb-src entry; add one with the address of the
# Debian entry this machine already trusts (no address is written here).
updated=
apt_update() {
    [[ -z "$updated" ]] || return 0
    [[ $(id -u) -eq 0 ]] || die "apt-get update needs root"
    echo "fetch-sources: apt-get update" >&2
    timeout 300 apt-get update >>"$log" 2>&1 || die "apt-get update failed; see $log"
    updated=1
}
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    file=/etc/apt/sources.list.d/vestrel-src.sources
    [[ $(id -u) -eq 0 ]] || die "no deb-src entry in /etc/apt; as root, add $file (see this script) and run apt-get update"
    uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '$1 == "URIs:" && $2 ~ /\/debian\/?$/ { print $2; exit }')
    [[ -n "$uri" ]] || uri=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
    [[ -n "$uri" ]] || die "no Debian entry in /etc/apt to add a deb-src entry beside"
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: %s\n' \
        "$uri" /usr/share/keyrings/debian-archive-keyring.gpg >"$file"
    apt_update
fi

# Downloads the .dsc and the tarballs of one package. apt-get fails as a
# whole when any one file 404s, so success is judged by the files that
# came. If apt does not know the version (stale lists), update once.
download() {
    local p=$1 version out=$cache/.apt-source.out
    version=$(cut -d' ' -f1 <<<"${pinned[$p]}")
    for try in 1 2; do
        (cd "$downloads" && timeout 600 apt-get source --download-only -qq "$p=$version") >"$out" 2>&1 || true
        cat "$out" >>"$log"
        files_ok "$p" && return 0
        [[ $try == 1 ]] && grep -q "Unable to find a source package\|Can not find version" "$out" || return 0
        apt_update
    done
}

prepare() {
    local p=$1 tmp=$cache/.$p.tmp sum name patch
    rm -rf "${cache:?}/$p" "$cache/$p.id" "$tmp"
    files_ok "$p" || die "$p ${pinned[$p]%% *}: its .dsc or a tarball it lists is missing or does not match its SHA-256; see $log"
    # Unpack beside the final place and move it in at the end, so that an
    # interrupted run never leaves a half-made tree that looks ready.
    mkdir -p "$tmp"
    while read -r sum name; do
        case $name in
            *.debian.tar.xz) tar -xJf "$downloads/$name" -C "$tmp" --no-same-owner ;;
            *) tar -xf "$downloads/$name" -C "$tmp" --strip-components=1 --no-same-owner ;;
        esac
    done < <(files "$p")
    if [[ -d $tmp/debian ]]; then
        while read -r patch; do
            case "$patch" in '' | '#'*) continue ;; esac
            patch -d "$tmp" -p1 --batch --forward --quiet --no-backup-if-mismatch <"$tmp/debian/patches/${patch%% *}" >>"$log" 2>&1 ||
                die "Debian patch $patch of $p does not apply; see $log"
        done <"$tmp/debian/patches/series"
    fi
    mv "$tmp" "$cache/$p"
    echo "$p ${pinned[$p]}" >"$cache/$p.id"
    echo "fetch-sources: $p ${pinned[$p]%% *} ready in $cache/$p" >&2
}

for p in "${todo[@]}"; do
    files_ok "$p" || download "$p"
    prepare "$p"
done
