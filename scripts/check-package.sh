#!/usr/bin/env bash
# Proves that the Debian package installs and runs on a clean Debian 12:
# installs build-package/vestrel_*.deb (from `make package`) with apt-get in
# a fresh minimal bookworm chroot, so that every library it needs has to
# come in through its Depends line, then runs the programs there.
#
# Run by hand, as root, after `make package`; `make test` and CI do not run
# it, because it downloads a Debian base system (about 40 s the first time)
# and the package's dependencies. The base system made by debootstrap is
# kept in /var/tmp/vestrel-check/bookworm-base and reused; each run works
# in a copy of it that is removed afterwards, so the kept one stays clean.
#
#   scripts/check-package.sh [PACKAGE.deb]
# Environment: VESTREL_CHECK_CACHE (default /var/tmp/vestrel-check),
# DEBIAN_MIRROR (default http://deb.debian.org/debian).
# Status 0 when every check passed, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${VESTREL_CHECK_CACHE:-/var/tmp/vestrel-check}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
base=$cache/bookworm-base

fail() { echo "check-package: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap, chroot and mount)"

if [[ $# -ge 1 ]]; then
  deb=$1
else
  debs=(build-package/vestrel_*.deb)
  [[ -e ${debs[0]} ]] || fail "no build-package/vestrel_*.deb: run 'make package' first"
  [[ ${#debs[@]} -eq 1 ]] || fail "more than one package in build-package/ (${debs[*]}): name one"
  deb=${debs[0]}
fi
[[ -f $deb ]] || fail "$deb: no such file"
demo=build-package/demo.lec
reference_exporter=build-package/vestrel-export
[[ -f $demo && -x $reference_exporter ]] || fail "$demo or $reference_exporter missing: run 'make package' first"
version=$(dpkg-deb -f "$deb" Version)

echo "== dpkg -I $deb"
dpkg -I "$deb"
echo "== dpkg -c $deb"
dpkg -c "$deb"

mkdir -p "$cache"
# One run at a time: two would race to create the base system.
exec 9>"$cache/lock"
flock 9

if [[ ! -d $base ]]; then
  if ! command -v debootstrap >/dev/null; then
    echo "== Installing debootstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  fi
  echo "== debootstrap --variant=minbase bookworm (kept in $base)"
  rm -rf "$base.tmp"
  start=$(date +%s)
  if ! debootstrap --variant=minbase bookworm "$base.tmp" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    tail -n 20 "$cache/debootstrap.log"
    fail "debootstrap failed (log: $cache/debootstrap.log)"
  fi
  # Renamed only when whole, so an interrupted run is never taken for a base.
  mv "$base.tmp" "$base"
  echo "debootstrap took $(($(date +%s) - start)) s"
else
  echo "== Reusing the base system in $base"
fi

root=$(mktemp -d "$cache/run.XXXXXX")
cleanup() {
  local status=$?
  if mountpoint -q "$root/proc"; then
    umount "$root/proc" || umount -l "$root/proc" || true
  fi
  # Never remove a tree that still has something mounted in it.
  if grep -q " $root/" /proc/mounts; then
    echo "check-package: $root still has mounts, left in place" >&2
  else
    rm -rf "$root"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cp -a "$base/." "$root/"
# What a freshly installed Debian 12 points apt at, and a resolver to reach it.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"

cp "$deb" "$root/root/"
cp "$demo" "$root/root/demo.lec"

# What the build tree's exporter writes for the demo file: the installed
# one must write the same bytes. Run as in the chroot, on ./demo.lec, since
# index.json records the path it was given.
reference=$(mktemp -d)
cp "$demo" "$reference/demo.lec"
(cd "$reference" && "$OLDPWD/$reference_exporter" demo.lec -o out >/dev/null)
(cd "$reference/out" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$root/root/expected.sha256"
rm -rf "$reference"

cat >"$root/root/checks.sh" <<'EOF'
set -euo pipefail
version=$1
deb=$2
failures=0
check() {  # check DESCRIPTION COMMAND...: runs it, prints ok or FAILED
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
cd /root

echo "== apt-get install ./$deb"
apt-get update -qq
# Without recommends, so that only the Depends line brings the libraries in.
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "./$deb"

echo "== dpkg -s vestrel"
dpkg -s vestrel | grep -E '^(Status|Version|Depends):'
check "package installed" test "$(dpkg-query -W -f='${Status}' vestrel)" = "install ok installed"

for program in /usr/bin/vestrel /usr/bin/vestrel-export /usr/bin/vestrel-import /usr/bin/vestrel-thumbnailer; do
  echo "== ldd $program"
  ldd "$program"
  check "$program finds every library" bash -c "! ldd $program | grep -q 'not found'"
done

echo "== vestrel-export --version"
out=$(vestrel-export --version)
echo "$out"
check "--version says $version" test "$out" = "vestrel-export $version"

echo "== vestrel-export --help"
status=0
vestrel-export --help >/tmp/help.txt || status=$?
head -n 3 /tmp/help.txt; echo "..."
check "--help exits 0 with a usage" bash -c "[[ $status -eq 0 ]] && grep -q '^Usage: vestrel-export' /tmp/help.txt"

echo "== vestrel-export demo.lec -o /tmp/out"
status=0
vestrel-export demo.lec -o /tmp/out || status=$?
check "export exits 0" test "$status" -eq 0
pngs=$(find /tmp/out -name '*.png' | wc -l)
echo "$pngs PNG files in /tmp/out"
check "PNG files written" test "$pngs" -gt 0
bad=0
for f in /tmp/out/*.png; do
  [[ $(head -c 8 "$f" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || { echo "not a PNG: $f"; bad=1; }
done
check "each .png starts with the PNG signature" test "$bad" -eq 0
check "same files and bytes as the build tree's exporter" bash -c "cd /tmp/out && sha256sum --quiet -c /root/expected.sha256 && [[ \$(find . -type f | wc -l) -eq \$(wc -l </root/expected.sha256) ]]"

echo "== vestrel-import demo.lec /tmp/out -o /tmp/same.lec"
status=0
vestrel-import demo.lec /tmp/out -o /tmp/same.lec || status=$?
check "import exits 0" test "$status" -eq 0
check "an unchanged export gives back the same file" cmp demo.lec /tmp/same.lec

echo "== vestrel (no arguments, no display)"
status=0
env -u DISPLAY vestrel 2>/tmp/vestrel.err >/tmp/vestrel.out || status=$?
echo "status $status, stderr: $(cat /tmp/vestrel.err)"
check "vestrel exits 1" test "$status" -eq 1
check "vestrel prints the syntax on stderr" grep -qx 'Syntax is vestrel <lecfile>' /tmp/vestrel.err

echo "== man pages and desktop entry"
ls -l /usr/share/man/man1/vestrel.1.gz /usr/share/man/man1/vestrel-export.1.gz /usr/share/man/man1/vestrel-import.1.gz /usr/share/applications/vestrel.desktop || true
for page in vestrel vestrel-export vestrel-import vestrel-thumbnailer; do
  check "man page $page.1.gz is whole" bash -c "gzip -t /usr/share/man/man1/$page.1.gz && zcat /usr/share/man/man1/$page.1.gz | grep -q '^\.TH'"
done
check "desktop entry runs vestrel" grep -q '^Exec=vestrel ' /usr/share/applications/vestrel.desktop

echo "== the desktop's files"
ls -l /usr/share/mime/packages/vestrel.xml /usr/share/thumbnailers/vestrel.thumbnailer /usr/share/metainfo/*.metainfo.xml \
  /usr/share/bash-completion/completions/vestrel-export /usr/share/bash-completion/completions/vestrel-import || true
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' /usr/share/mime/packages/vestrel.xml)
check "the file type is defined" test -n "$type"
check "the desktop entry names the file type" grep -qx "MimeType=$type;" /usr/share/applications/vestrel.desktop
check "AppStream metadata says $version" grep -q "<release version=\"$version\"" /usr/share/metainfo/*.metainfo.xml
# The thumbnailer as a file manager runs it: its Exec line, filled in.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/thumbnailers/vestrel.thumbnailer)
exec_line=${exec_line//%s/128}
exec_line=${exec_line//%i//root/demo.lec}
exec_line=${exec_line//%o//tmp/thumb.png}
echo "$exec_line"
status=0
$exec_line || status=$?
check "the thumbnailer exits 0" test "$status" -eq 0
check "the thumbnail is a PNG" bash -c "[[ \$(head -c 8 /tmp/thumb.png | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]]"
for program in vestrel-export vestrel-import; do
  check "bash completes $program --he to --help" bash --norc -c "source /usr/share/bash-completion/completions/$program
    COMP_WORDS=($program --he); COMP_CWORD=1; \$(complete -p $program | sed 's/.* -F \([^ ]*\) .*/\1/'); [[ \${COMPREPLY[*]} == --help ]]"
done

echo "== $failures check(s) failed"
exit $((failures > 0))
EOF

echo "== Inside a clean Debian 12 ($(cat "$root/etc/debian_version"))"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  /bin/bash /root/checks.sh "$version" "$(basename "$deb")"
echo "== The package installs and runs on a clean Debian 12"
