#!/usr/bin/env bash
# shellcheck disable=SC2046  # at and win print "x y": two arguments on purpose
# The Windows build under Wine, in one private Wine prefix and X server
# (scripts/wine-env.sh):
#   1. the unit tests, cross-built, each run whole under Wine (CTest with
#      Wine as the emulator);
#   2. vestrel-export.exe writes exactly the bytes, standard output, error
#      and status that the Linux build writes, on the demo file and on
#      generated files (good and malformed), also from a folder whose name
#      holds letters outside ASCII;
#      Messages name paths with backslashes, as Windows writes them (the
#      Linux messages are compared with their slashes turned);
#   2b. what a Windows user types at the command prompt: wildcards that
#      the program matches itself, /? for the help, the quote that a
#      trailing backslash keeps ("C:\My Sprites\"); on a console, names in
#      any letters whatever its code page; and the programs' icon, version
#      and manifest;
#   2c. vestrel-import.exe puts edited images back as the Linux build does,
#      byte for byte, and refuses what it refuses with the same words;
#   2d. an image that another program holds open (hold_file.exe) is named
#      as in use and kept, with status 1;
#   3. vestrel.exe opens the demo in a window whose picture is the Linux
#      viewer's, pixel for pixel, before and after Page Down and Right; F10
#      writes the Linux viewer's PCX file of that image, byte for byte, in
#      the same depth (both X servers run at 24 bits, the programs at 32);
#      Escape ends it with
#      status 0; a file it cannot use ends it with a message box and
#      status 1;
#   4. the installer (installer_tests.sh): msiexec installs it for the
#      user, the .lec file type's open command starts the viewer on the
#      demo, and uninstalling leaves nothing behind.
#
#   windows_tests.sh NATIVE_TREE WINDOWS_TREE SEEDS_DIR
# NATIVE_TREE: a Linux build with vestrel, vestrel-export and demo.lec;
# WINDOWS_TREE: the Windows build with its tests and installer; SEEDS_DIR:
# generated LEC files, unmasked (fuzz/write_seeds.cpp's lec folder).
set -euo pipefail
NATIVE=$(realpath "$1")
WINTREE=$(realpath "$2")
SEEDS=$(realpath "$3")
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
need_tools import convert compare cmp diff python3
VESTREL=$NATIVE/vestrel  # lib.sh's start_viewer runs it
DEMO=$NATIVE/demo.lec
EXPORT_LINUX=$NATIVE/vestrel-export
EXPORT_WIN=$WINTREE/vestrel-export.exe
VIEWER_WIN=$WINTREE/vestrel.exe
for f in "$VESTREL" "$DEMO" "$EXPORT_LINUX" "$EXPORT_WIN" "$VIEWER_WIN"; do [[ -e $f ]] || fail "$f missing"; done

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...: counts, and goes on after a failure
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}

wine_setup

# --- 1. The unit tests. ---
echo "== unit tests under Wine"
check "unit tests under Wine" ctest --test-dir "$WINTREE" --output-on-failure --timeout 600

# --- 2. The exporter, byte for byte. ---
echo "== vestrel-export.exe against the Linux build"
inputs=$WORK/inputs
mkdir -p "$inputs"
cp "$DEMO" "$inputs/demo.lec"
# The generated files are kept unmasked; LEC files on disk are masked.
python3 - "$SEEDS" "$inputs" <<'PY'
import os, sys
src, dst = sys.argv[1], sys.argv[2]
for n, name in enumerate(sorted(os.listdir(src))):
    data = open(os.path.join(src, name), "rb").read()
    open(os.path.join(dst, "gen%03d.lec" % n), "wb").write(bytes(b ^ 0xA7 for b in data))
PY
# run_both DIR ARGS...: both exporters in copies of DIR; everything they
# print and write, and their status, must be the same.
run_both() {
    local dir=$1
    shift
    local linux=$WORK/linux/$dir win=$WORK/win/$dir
    mkdir -p "$linux" "$win"
    cp -r "$inputs/." "$linux/"
    cp -r "$inputs/." "$win/"
    local ls=0 ws=0
    (cd "$linux" && "$EXPORT_LINUX" "$@" >"$WORK/linux.out" 2>"$WORK/linux.err") || ls=$?
    (cd "$win" && timeout "$WINE_TIMEOUT" wine "$EXPORT_WIN" "$@" >"$WORK/win.out" 2>"$WORK/win.err") || ws=$?
    local ok=0
    [[ $ls == "$ws" ]] || { echo "  status: Linux $ls, Windows $ws"; ok=1; }
    cmp -s "$WORK/linux.out" "$WORK/win.out" || { echo "  standard output differs:"; diff "$WORK/linux.out" "$WORK/win.out" | head -n 10; ok=1; }
    # Paths in messages have the system's separator.
    tr '/' '\\' <"$WORK/linux.err" >"$WORK/linux.err.win"
    cmp -s "$WORK/linux.err.win" "$WORK/win.err" || { echo "  standard error differs:"; diff "$WORK/linux.err.win" "$WORK/win.err" | head -n 10; ok=1; }
    diff -r "$linux" "$win" >"$WORK/diff.txt" || { echo "  files differ:"; head -n 10 "$WORK/diff.txt"; ok=1; }
    return $ok
}
gen=()
for f in "$inputs"/gen*.lec; do gen+=("$(basename "$f")"); done
check "the demo with sheets, GIFs and the page" run_both all demo.lec -o out --sheet --gif --html -q
check "the demo as PCX" run_both pcx demo.lec -o out -f pcx
check "the demo with a transparent index and a frame rate" run_both t0 demo.lec -o out -t 0 --sheet --gif --fps 25 -q
check "the demo's listing" run_both list --list demo.lec
check "the demo's listing as JSON" run_both json --list --json demo.lec
check "${#gen[@]} generated files at once, good and malformed" run_both gen -o out --sheet --gif --html -q "${gen[@]}"
check "the generated files' listing" run_both genlist --list --json "${gen[@]}"
check "a usage error" run_both usage --fps 0 demo.lec
check "a missing file" run_both missing nothing.lec
check "paths in messages" run_both paths -o out/sub -c 0 demo.lec sub/nothing.lec
mkdir -p "$inputs/été 日本"
mv "$inputs/demo.lec" "$inputs/été 日本/démo 日本.lec"
check "a folder and a file named in letters outside ASCII" \
    run_both utf8 "été 日本/démo 日本.lec" -o "sortie é" --sheet --gif --html

# --- 2b. The command prompt's conventions. ---
echo "== vestrel-export.exe as the command prompt runs it"
cd "$WORK/win/utf8"
# run_win ARGS...: the Windows exporter here; its status in win_status.
run_win() {
    win_status=0
    timeout "$WINE_TIMEOUT" wine "$EXPORT_WIN" "$@" >"$WORK/win.out" 2>"$WORK/win.err" || win_status=$?
}
# cmd passes *.lec as it is typed: the program matches it, in the order of
# the names, as bash does for the Linux build.
wildcards() {
    (cd "$WORK/win/gen" && "$EXPORT_LINUX" --list gen00*.lec >"$WORK/linux.out" 2>/dev/null) || true
    (cd "$WORK/win/gen" && run_win --list 'gen00*.lec')
    cmp -s "$WORK/linux.out" "$WORK/win.out" || { diff "$WORK/linux.out" "$WORK/win.out" | head; return 1; }
    grep -q '^gen001.lec:$' "$WORK/win.out"
}
check "wildcards matched by the program" wildcards
help_switch() {
    "$EXPORT_LINUX" --help >"$WORK/linux.out"
    run_win /?
    [[ $win_status == 0 ]] && cmp "$WORK/linux.out" "$WORK/win.out"
}
check "/? prints the help" help_switch
# -o "C:\My Sprites\" --sheet reaches the program as one argument that ends
# in a quote and holds the rest of the line.
quote_hint() {
    run_win démo.lec -o 'C:\My Sprites" --sheet'
    [[ $win_status == 2 ]] || { echo "  status $win_status"; return 1; }
    grep -qF "write \"C:\\My Sprites\" without that backslash" "$WORK/win.err" || { cat "$WORK/win.err"; return 1; }
}
check "a hint for the backslash before a closing quote" quote_hint
# On a console (Wine makes one of a terminal) whose code page is 437, as a
# command prompt's often is, a name outside ASCII reads as written. The
# console's own escapes (cursor, colours) are taken out of what it shows.
console_utf8() {
    local shown
    mkdir -p "$WORK/console"
    cp "$EXPORT_WIN" "$WORK/console/vestrel-export.exe"
    shown=$(cd "$WORK/console" && LC_ALL=C.UTF-8 timeout "$WINE_TIMEOUT" \
        script -qec "wine cmd /c 'chcp 437 & vestrel-export.exe été日本.lec'" /dev/null |
        sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r') || true
    [[ $shown == *"vestrel-export: été日本.lec: Cannot open LEC file"* ]] || { printf '  shown: %q\n' "$shown"; return 1; }
}
check "a console shows names in UTF-8" console_utf8
cd "$repo"

# --- 2c. The importer, byte for byte. ---
echo "== vestrel-import.exe against the Linux build"
IMPORT_LINUX=$NATIVE/vestrel-import
IMPORT_WIN=$WINTREE/vestrel-import.exe
imports=$WORK/imports
mkdir -p "$imports"
cp "$DEMO" "$imports/demo.lec"
(cd "$imports" && "$EXPORT_LINUX" demo.lec -o same -q)
cp -r "$imports/same" "$imports/edited"
cp -r "$imports/same" "$imports/refused"
# ImageMagick as the editor: an image partly painted over in one of the
# costume's colours and saved as RGB, one cropped; and one with a colour
# that the costume does not have.
colour=$(python3 -c 'import json, sys; print("rgb(%d,%d,%d)" % tuple(json.load(open(sys.argv[1]))["costumes"][0]["color_map"][3]))' \
    "$imports/same/index.json")
convert "$imports/same/c0_t0_i1.png" -fill "$colour" -draw "rectangle 0,0,23,9" "PNG24:$imports/edited/c0_t0_i1.png"
convert "$imports/same/c0_t0_i2.png" -crop 20x30+2+2 +repage "$imports/edited/c0_t0_i2.png"
convert "$imports/same/c0_t0_i2.png" -fill "#123457" -draw "point 3,5" "PNG24:$imports/refused/c0_t0_i2.png"
# import_both FOLDER STATUS: both importers put FOLDER's images into
# demo.lec; the status (as given), standard error and the file written
# (none after a refusal) must be the same.
import_both() {
    local folder=$1 want=$2 ls=0 ws=0
    rm -f "$imports/linux.lec" "$imports/win.lec"
    (cd "$imports" && "$IMPORT_LINUX" demo.lec "$folder" -o linux.lec 2>"$WORK/linux.err") || ls=$?
    (cd "$imports" && timeout "$WINE_TIMEOUT" wine "$IMPORT_WIN" demo.lec "$folder" -o win.lec 2>"$WORK/win.err") || ws=$?
    [[ $ls == "$want" && $ws == "$want" ]] || { echo "  status: Linux $ls, Windows $ws, not $want"; cat "$WORK/win.err"; return 1; }
    cmp -s "$WORK/linux.err" "$WORK/win.err" || { echo "  standard error differs:"; diff "$WORK/linux.err" "$WORK/win.err" | head; return 1; }
    if [[ $want == 0 ]]; then
        cmp "$imports/linux.lec" "$imports/win.lec"
    else
        [[ ! -e $imports/linux.lec && ! -e $imports/win.lec ]] || { echo "  a file was written"; return 1; }
    fi
}
import_unchanged() { import_both same 0 && cmp "$imports/win.lec" "$DEMO"; }
check "an unchanged export gives the same file" import_unchanged
check "edited images, as on Linux" import_both edited 0
check "a colour outside the costume, refused as on Linux" import_both refused 1

version=$(sed -n 's/^#define VESTREL_VERSION "\(.*\)"$/\1/p' "$WINTREE/generated/version.h")
for exe in "$EXPORT_WIN" "$VIEWER_WIN" "$IMPORT_WIN"; do
    check "$(basename "$exe"): icon, version $version, copyright, manifest" \
        python3 "$repo/tests/windows/pe_resources.py" "$exe" "$version"
done
cd "$repo"

# --- 2d. A file that another program holds open. ---
echo "== vestrel-export.exe and a file in use"
# vestrel-export.exe --force over an earlier export of the demo, made with
# every pixel opaque (-t none), while hold_file.exe holds its first image
# open without sharing: that image is named as in use, the status is 1,
# and as after any failed write the run of that file stops (-j 1: nothing
# else was written yet), every file as it was and no temporary file left.
file_in_use() {
    local held=$WORK/held line status=0
    rm -rf "$held"
    mkdir -p "$held"
    cp "$DEMO" "$held/demo.lec"
    (cd "$held" && timeout "$WINE_TIMEOUT" wine "$EXPORT_WIN" demo.lec -o out -q -t none) ||
        { echo "  the first export failed"; return 1; }
    cp -r "$held/out" "$WORK/held-before"
    coproc HOLD { cd "$held" && exec timeout "$WINE_TIMEOUT" wine "$WINTREE/hold_file.exe" 'out\c0_t0_i0.png'; }
    read -r -t "$WINE_TIMEOUT" line <&"${HOLD[0]}" || true
    if [[ $line == held* ]]; then
        (cd "$held" && timeout "$WINE_TIMEOUT" wine "$EXPORT_WIN" demo.lec -o out -q -j 1 --force 2>"$WORK/win.err") ||
            status=$?
    fi
    echo >&"${HOLD[1]}"
    wait "$HOLD_PID" || { echo "  hold_file.exe: status $? ('$line')"; return 1; }
    local ok=0
    [[ $status == 1 ]] || { echo "  status $status, not 1"; ok=1; }
    printf '%s\n' 'vestrel-export: costume 0: cannot write out\c0_t0_i0.png: replacing the file failed: the file is in use by another program; nothing more written of this file' |
        cmp -s - "$WORK/win.err" || { echo "  standard error:"; cat "$WORK/win.err"; ok=1; }
    diff -r "$WORK/held-before" "$held/out" || { echo "  the files changed, or a temporary file was left"; ok=1; }
    return $ok
}
check "a file in use: named so, kept whole, status 1" file_in_use

# --- 3. The viewer. ---
echo "== vestrel.exe in a window"
# The Linux viewer's pictures, on the same X server: the first costume,
# then after Page Down, then after Right.
# F10 there writes the Linux viewer's PCX file of the last image.
linux_out=$WORK/linux-viewer-out
mkdir -p "$linux_out"
start_viewer "$linux_out" "$DEMO"
find_window
shot_stable "$WORK/linux0.png"
press_for_change Next
shot_stable "$WORK/linux1.png"
press_for_change Right
shot_stable "$WORK/linux2.png"
xdotool key --clearmodifiers F10
linux_pcx_written() { compgen -G "$linux_out/*.pcx" >/dev/null; }
wait_until "the Linux viewer's PCX file" linux_pcx_written
xdotool key --clearmodifiers Return  # closes the alert
back() { shot "$WORK/now.png" && [[ "$(differing_pixels "$WORK/linux2.png" "$WORK/now.png")" == 0 ]]; }
wait_until "the Linux viewer's picture after the alert" back
press_escape_to_exit

# The Windows viewer draws the same 640 x 480 picture in its window's
# client area, which Wine centres in its desktop.
read -r X0 Y0 < <(wine_centred_origin 640 480)
client() { convert "$1" -crop "640x480+$X0+$Y0" +repage "$2"; }
same_picture() {  # same_picture LINUX_SHOT: the desktop shows it now
    shot "$WORK/desk.png" && client "$WORK/desk.png" "$WORK/client.png" &&
        [[ "$(differing_pixels "$1" "$WORK/client.png")" == 0 ]]
}
expect_picture() {  # expect_picture LINUX_SHOT DESCRIPTION
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until same_picture "$1"; do
        kill -0 "$VIEWER_PID" 2>/dev/null || { echo "  the viewer ended: $(cat "$WORK/viewer.err")"; return 1; }
        if ((SECONDS >= deadline)); then
            cp "$WORK/client.png" "$WORK/failed-$2.png" 2>/dev/null || true
            echo "  $(differing_pixels "$1" "$WORK/client.png") pixels differ from the Linux viewer's"
            return 1
        fi
        sleep 0.2
    done
}
# press_until KEY SHOT: presses KEY until the picture is SHOT's (a key
# that reaches the viewer while it empties its keyboard buffer is lost).
press_until() {
    local key=$1 want=$2 tries=0
    xdotool key --clearmodifiers "$key"
    until E2E_TIMEOUT=$((E2E_TIMEOUT / 3)) expect_picture "$want" "$key" 2>/dev/null; do
        tries=$((tries + 1))
        ((tries < 3)) || return 1
        xdotool key --clearmodifiers "$key"
    done
}
out=$WORK/viewer-out
mkdir -p "$out"
wine_start "$out" "$VIEWER_WIN" "$DEMO"
wine_find_desktop
check "the first costume, as on Linux" expect_picture "$WORK/linux0.png" first
check "Page Down, as on Linux" press_until Next "$WORK/linux1.png"
check "Right, as on Linux" press_until Right "$WORK/linux2.png"
# F10 writes the image shown, then confirms in an alert box.
xdotool key --clearmodifiers F10
pcx_written() { compgen -G "$out/*.pcx" >/dev/null; }
wait_until "the PCX file of F10" pcx_written
pcx=$(basename "$(compgen -G "$out/*.pcx" | head -n1)")
same_file() { cmp "$1" "$2" || { cmp -l "$1" "$2" | head -n 20; return 1; }; }
check "F10's $pcx is the Linux viewer's" same_file "$out/$pcx" "$linux_out/$pcx"
leftovers() { [[ $(find "$out" -type f | wc -l) -eq 1 ]]; }
check "F10 left nothing but its file" leftovers
xdotool key --clearmodifiers Return  # closes the alert
check "the picture is back after the alert" expect_picture "$WORK/linux2.png" alert
press_escape_to_exit
passed=$((passed + 1))
echo "ok: Escape ends it with status 0"
wine_idle

# A file it cannot use: its message box, then status 1.
printf 'hello' >"$WORK/bad.lec"
wine_start "$WORK" "$VIEWER_WIN" "$WORK/bad.lec"
wine_find_desktop
wine_dismiss_message_box
expect_viewer_status 1
passed=$((passed + 1))
echo "ok: a bad file ends with a message box and status 1"

# --- 4. The installer. ---
# shellcheck source=installer_tests.sh
source "$repo/tests/windows/installer_tests.sh"

echo "windows: $passed passed, $failed failed"
((failed == 0))
