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
# the network.
#
# Each unpacked tree has a file CACHE/<package>.id, one line
#   <package> <debian version> <orig sha256> <debian tarball sha256 or ->
# that a build can fold into its own stamp: it changes whenever the sources
# under it do.
#
# Only Debian's mirror is used, through apt-get source (which needs a
# deb-src entry; this script adds one beside the deb entry if missing). The
# original tarball is checked against the SHA-256 the .dsc lists. The
# mirror does not serve every Debian patch tarball; a package whose Debian
# patches carry fixes to the library itself (security fixes) needs it and
# the fetch fails without it, the others are built from the original
# tarball alone.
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
#   cgif: Debian's patches are packaging (meson install paths).
declare -A pinned=(
    [allegro4.4]="2:4.4.3.1-3 063dc0224404c68193147122607b99d572737846e7caa4de57277399751852e0 skip"
    [zlib]="1:1.2.13.dfsg-1 3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8 skip"
    [libpng1.6]="1.6.39-2+deb12u5 7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188 apply"
    [giflib]="5.2.1-2.5+deb12u1 5206a92fd4a057768f429033a3a80bc1e06453f6c60dfec243d8188fa6ade3f4 apply"
    [googletest]="1.12.1-0.2 cc90251040c145be18d5090787d9ec79e48217c6cef3ae78eb20f0e31551404c skip"
    [cgif]="0.3.0-1 ef55e0314b631fe7c138674c97b13d30e0b30867329ad42c0f078a587f67602b skip"
)
all=(allegro4.4 zlib libpng1.6 giflib googletest cgif)
version_of() { cut -d' ' -f1 <<<"${pinned[$1]}"; }
dsc_sum_of() { cut -d' ' -f2 <<<"${pinned[$1]}"; }
patches_of() { cut -d' ' -f3 <<<"${pinned[$1]}"; }

packages=("$@")
[[ ${#packages[@]} -gt 0 ]] || packages=("${all[@]}")
for p in "${packages[@]}"; do
    [[ -n "${pinned[$p]:-}" ]] || { echo "fetch-sources: unknown package $p (known: ${all[*]})" >&2; exit 2; }
done

downloads=$cache/downloads
mkdir -p "$downloads"
log=$cache/fetch.log

die() {
    echo "fetch-sources: $*" >&2
    exit 1
}

# check_file FILE SHA256: the file is there and has the sum.
check_file() {
    [[ -f "$1" ]] || return 1
    [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]
}

# The version without its epoch and Debian revision, as in the names of
# the original tarballs.
upstream_version() {
    local v=${1#*:}
    echo "${v%-*}"
}

dsc_name() {
    local v=${2#*:}
    echo "${1}_${v}.dsc"
}

# dsc_sha256_line DSC SUFFIX: the "sha256 size name" line of Checksums-Sha256
# whose file name ends in SUFFIX.
dsc_sha256_line() {
    awk -v suffix="$2" '
        /^Checksums-Sha256:/ { on = 1; next }
        on && /^[^ ]/ { on = 0 }
        on && NF == 3 && substr($3, length($3) - length(suffix) + 1) == suffix { print $1, $2, $3; exit }
    ' "$1"
}

# The original tarball's "sha256 size name" line of a package's .dsc.
orig_line() {
    local dsc=$1 lines
    lines=$(dsc_sha256_line "$dsc" ".orig.tar.gz"; dsc_sha256_line "$dsc" ".orig.tar.bz2"; dsc_sha256_line "$dsc" ".orig.tar.xz")
    head -n1 <<<"$lines"
}

# The id line a fully prepared package would have now, from its files in
# the download folder; empty if they are not all there.
id_line() {
    local p=$1 v dsc orig deb
    v=$(version_of "$p")
    dsc=$downloads/$(dsc_name "$p" "$v")
    check_file "$dsc" "$(dsc_sum_of "$p")" || return 0
    orig=$(orig_line "$dsc" | cut -d' ' -f1)
    deb=-
    if [[ $(patches_of "$p") == apply ]]; then
        deb=$(dsc_sha256_line "$dsc" ".debian.tar.xz" | cut -d' ' -f1)
    fi
    echo "$p $v $orig $deb"
}

is_ready() {
    local p=$1 want
    [[ -f "$cache/$p.id" && -d "$cache/$p" ]] || return 1
    want=$(id_line "$p")
    [[ -n "$want" && "$(cat "$cache/$p.id")" == "$want" ]]
}

todo=()
for p in "${packages[@]}"; do
    is_ready "$p" || todo+=("$p")
done
[[ ${#todo[@]} -eq 0 ]] && exit 0

# apt-get source needs a deb-src entry; add one with the address of the
# Debian entry this machine already trusts (no address is written here).
ensure_deb_src() {
    local file=/etc/apt/sources.list.d/vestrel-src.sources uri
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 1
    fi
    [[ $(id -u) -eq 0 ]] || die "no deb-src entry in /etc/apt; as root, add $file (see this script) and run apt-get update"
    uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '$1 == "URIs:" && $2 ~ /\/debian\/?$/ { print $2; exit }')
    [[ -n "$uri" ]] || uri=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
    [[ -n "$uri" ]] || die "no Debian entry in /etc/apt to add a deb-src entry beside"
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" >"$file"
    return 0
}

updated=
apt_update() {
    [[ -z "$updated" ]] || return 0
    [[ $(id -u) -eq 0 ]] || die "apt-get update needs root"
    echo "fetch-sources: apt-get update" >&2
    timeout 300 apt-get update >>"$log" 2>&1 || die "apt-get update failed; see $log"
    updated=1
}

if ensure_deb_src; then apt_update; fi

# Downloads the .dsc and the tarballs of one package. apt-get fails as a
# whole when any one file 404s, so success is judged by the files that
# came. If apt does not know the version (stale lists), update once.
download() {
    local p=$1 v tries=0 out=$cache/.apt-source.out
    v=$(version_of "$p")
    while :; do
        (cd "$downloads" && timeout 600 apt-get source --download-only -qq "$p=$v") >"$out" 2>&1 || true
        cat "$out" >>"$log"
        files_ok "$p" && return 0
        if ((tries++ == 0)) && grep -q "Unable to find a source package\|Can not find version" "$out"; then
            apt_update
            continue
        fi
        return 0 # prepare tells what is missing
    done
}

# True when the .dsc and every tarball the build uses are downloaded and
# match the sums in the .dsc.
files_ok() {
    local p=$1 dsc line
    dsc=$downloads/$(dsc_name "$p" "$(version_of "$p")")
    check_file "$dsc" "$(dsc_sum_of "$p")" || return 1
    line=$(orig_line "$dsc")
    [[ -n "$line" ]] && check_file "$downloads/$(cut -d' ' -f3 <<<"$line")" "$(cut -d' ' -f1 <<<"$line")" || return 1
    if [[ $(patches_of "$p") == apply ]]; then
        line=$(dsc_sha256_line "$dsc" ".debian.tar.xz")
        [[ -n "$line" ]] && check_file "$downloads/$(cut -d' ' -f3 <<<"$line")" "$(cut -d' ' -f1 <<<"$line")" || return 1
    fi
}

prepare() {
    local p=$1 v dsc line orig_sum orig_name deb_sum deb_name tmp
    v=$(version_of "$p")
    dsc=$downloads/$(dsc_name "$p" "$v")
    rm -rf "${cache:?}/$p" "$cache/$p.id" "$cache/.$p.tmp"
    [[ -f "$dsc" ]] || die "could not download $p=$v; see $log"
    check_file "$dsc" "$(dsc_sum_of "$p")" || die "$(basename "$dsc") does not match its pinned SHA-256 ($(dsc_sum_of "$p"))"
    line=$(orig_line "$dsc")
    [[ -n "$line" ]] || die "$dsc lists no original tarball"
    orig_sum=$(cut -d' ' -f1 <<<"$line")
    orig_name=$(cut -d' ' -f3 <<<"$line")
    if ! check_file "$downloads/$orig_name" "$orig_sum"; then
        [[ -f "$downloads/$orig_name" ]] && die "$orig_name does not match the SHA-256 in $(basename "$dsc") (want $orig_sum)"
        die "$orig_name did not download; see $log"
    fi
    if [[ $(patches_of "$p") == apply ]]; then
        line=$(dsc_sha256_line "$dsc" ".debian.tar.xz")
        deb_sum=$(cut -d' ' -f1 <<<"$line")
        deb_name=$(cut -d' ' -f3 <<<"$line")
        check_file "$downloads/$deb_name" "$deb_sum" ||
            die "$p $v needs Debian's patches (fixes to the library), but $deb_name is missing or does not match its .dsc"
    fi

    # Unpack beside the final place and move it in at the end, so that an
    # interrupted run never leaves a half-made tree that looks ready.
    tmp=$cache/.$p.tmp
    mkdir -p "$tmp"
    tar -xf "$downloads/$orig_name" -C "$tmp" --strip-components=1 --no-same-owner
    if [[ $(patches_of "$p") == apply ]]; then
        tar -xJf "$downloads/$deb_name" -C "$tmp" --no-same-owner
        local patch
        while read -r patch; do
            case "$patch" in '' | '#'*) continue ;; esac
            patch -d "$tmp" -p1 --batch --forward --quiet --no-backup-if-mismatch <"$tmp/debian/patches/${patch%% *}" >>"$log" 2>&1 ||
                die "Debian patch $patch of $p does not apply; see $log"
        done <"$tmp/debian/patches/series"
    fi
    mv "$tmp" "$cache/$p"
    id_line "$p" >"$cache/$p.id"
    echo "fetch-sources: $p $v ready in $cache/$p" >&2
}

for p in "${todo[@]}"; do
    files_ok "$p" || download "$p"
    prepare "$p"
done
