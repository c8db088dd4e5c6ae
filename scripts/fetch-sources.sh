#!/usr/bin/env bash
# Fetches the Debian source packages of the libraries that the non-Linux
# builds compile themselves (Windows now, a WebAssembly build later), and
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

# package  pinned Debian version  Debian patches (apply: needed and applied;
# skip: the original tarball is all a static cross-build needs)
#   allegro4.4: Debian's patches are packaging for Linux (its Windows
#     drivers are untouched), and the mirror 404s them.
#   zlib: Debian's patches concern its shared library and minizip.
#   libpng1.6, giflib: security fixes in the library code we link.
#   googletest: Debian's patches split its CMake package for Debian.
declare -A pinned=(
    [allegro4.4]=2:4.4.3.1-3
    [zlib]=1:1.2.13.dfsg-1
    [libpng1.6]=1.6.39-2+deb12u5
    [giflib]=5.2.1-2.5+deb12u1
    [googletest]=1.12.1-0.2
)
declare -A debian_patches=(
    [allegro4.4]=skip
    [zlib]=skip
    [libpng1.6]=apply
    [giflib]=apply
    [googletest]=skip
)
all=(allegro4.4 zlib libpng1.6 giflib googletest)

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
    local p=$1 v=${pinned[$1]} dsc orig deb
    dsc=$downloads/$(dsc_name "$p" "$v")
    [[ -f "$dsc" ]] || return 0
    orig=$(orig_line "$dsc" | cut -d' ' -f1)
    deb=-
    if [[ ${debian_patches[$p]} == apply ]]; then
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

# apt-get source needs a deb-src entry; add one with the address and
# suites of the deb entry this machine already trusts.
ensure_deb_src() {
    local file=/etc/apt/sources.list.d/vestrel-src.sources
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 1
    fi
    [[ $(id -u) -eq 0 ]] || die "no deb-src entry in /etc/apt; as root, add $file (see this script) and run apt-get update"
    cat >"$file" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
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
    local p=$1 v=${pinned[$1]} tries=0 out=$cache/.apt-source.out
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

# check_file FILE SHA256: the file is there and has the sum.
check_file() {
    [[ -f "$1" ]] || return 1
    [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]
}

# True when the .dsc and every tarball the build uses are downloaded and
# match the sums in the .dsc.
files_ok() {
    local p=$1 dsc line
    dsc=$downloads/$(dsc_name "$p" "${pinned[$p]}")
    [[ -f "$dsc" ]] || return 1
    line=$(orig_line "$dsc")
    [[ -n "$line" ]] && check_file "$downloads/$(cut -d' ' -f3 <<<"$line")" "$(cut -d' ' -f1 <<<"$line")" || return 1
    if [[ ${debian_patches[$p]} == apply ]]; then
        line=$(dsc_sha256_line "$dsc" ".debian.tar.xz")
        [[ -n "$line" ]] && check_file "$downloads/$(cut -d' ' -f3 <<<"$line")" "$(cut -d' ' -f1 <<<"$line")" || return 1
    fi
}

prepare() {
    local p=$1 v=${pinned[$1]} dsc line orig_sum orig_name deb_sum deb_name tmp
    dsc=$downloads/$(dsc_name "$p" "$v")
    rm -rf "${cache:?}/$p" "$cache/$p.id" "$cache/.$p.tmp"
    [[ -f "$dsc" ]] || die "could not download $p=$v; see $log"
    line=$(orig_line "$dsc")
    [[ -n "$line" ]] || die "$dsc lists no original tarball"
    orig_sum=$(cut -d' ' -f1 <<<"$line")
    orig_name=$(cut -d' ' -f3 <<<"$line")
    if ! check_file "$downloads/$orig_name" "$orig_sum"; then
        [[ -f "$downloads/$orig_name" ]] && die "$orig_name does not match the SHA-256 in $(basename "$dsc") (want $orig_sum)"
        die "$orig_name did not download; see $log"
    fi
    if [[ ${debian_patches[$p]} == apply ]]; then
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
    if [[ ${debian_patches[$p]} == apply ]]; then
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
