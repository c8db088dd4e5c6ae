#!/usr/bin/env bash
# The desktop's files as the build writes them (cmake/desktop.cmake):
# the LEC file type, installed under a private XDG_DATA_HOME as the .deb
# installs it, gives GLib's content type (what file managers use) by the
# name in any letters and by the content under another name, and no other
# file takes it; the desktop entry names that type and validates; the
# AppStream metadata validates, with project()'s version.
#   e2e_desktop_files.sh DESKTOP_DIR DEMO_LEC VERSION
set -euo pipefail
DESKTOP=$1
DEMO=$2
VERSION=$3
source "$(dirname "$0")/lib.sh"
need_tools update-mime-database gio desktop-file-validate appstreamcli

type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$DESKTOP/vestrel-mime.xml")
[[ -n $type ]] || fail "no type in vestrel-mime.xml"

# 1. The type, under a private data folder; XDG_DATA_DIRS keeps the
# system's types, so that the others are told apart as on a desktop.
mkdir -p "$WORK/data/mime/packages" "$WORK/files"
cp "$DESKTOP/vestrel-mime.xml" "$WORK/data/mime/packages/vestrel.xml"
XDG_DATA_HOME=$WORK/data update-mime-database "$WORK/data/mime"
content_type() {
    XDG_DATA_HOME=$WORK/data XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" |
        sed -n 's/^ *standard::content-type: //p'
}
cp "$DEMO" "$WORK/files/demo.lec"
cp "$DEMO" "$WORK/files/DEMO.LEC"
cp "$DEMO" "$WORK/files/renamed.bin"
printf 'LECF is not masked here\n' >"$WORK/files/plain.bin"
printf '\x89PNG\r\n\x1a\n' >"$WORK/files/picture.bin"
for file in demo.lec DEMO.LEC renamed.bin; do
    got=$(content_type "$WORK/files/$file")
    [[ $got == "$type" ]] || fail "$file: content type '$got', not $type"
done
for file in plain.bin picture.bin; do
    got=$(content_type "$WORK/files/$file")
    [[ $got != "$type" ]] || fail "$file: taken for a LEC file"
done

# 2. The desktop entry offers the viewer for that type.
grep -qx "MimeType=$type;" "$DESKTOP/vestrel.desktop" || fail "vestrel.desktop does not name $type"
desktop-file-validate "$DESKTOP/vestrel.desktop" || fail "desktop-file-validate refused vestrel.desktop"
grep -qx "MimeType=$type;" "$DESKTOP/vestrel.thumbnailer" || fail "vestrel.thumbnailer does not name $type"

# 3. AppStream, without the network (the screenshot's URL is checked for
# its form only).
metainfo=("$DESKTOP"/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli refused ${metainfo[0]}"
grep -q "<release version=\"$VERSION\"" "${metainfo[0]}" || fail "the metadata's release is not $VERSION"
echo "ok: the file type, the desktop entry and the AppStream metadata"
