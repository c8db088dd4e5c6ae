#!/usr/bin/env bash
# Allegro 4 as the Windows build links it, under Wine: allegro_smoke.c,
# cross-built against build-windows/deps (the workflow preset windows-deps,
# run first: a no-op once built), in a fresh Wine prefix on a private X
# server (scripts/wine-env.sh).
#
#   tests/windows/allegro_smoke.sh [RUNS]
#
# - RUNS times (10 by default): the window opens and shows its picture,
#   Space repaints its box, Escape ends it with status 0. A start-up that
#   hangs, a key that never arrives or an exit that hangs fails the run;
#   the runs go on, and the count of those that passed closes the output.
# - Once with the address space below 4 GB reserved: the same picture
#   drawn into a back buffer above 4 GB (where a 64-bit Windows heap often
#   is) must come out whole.
# - allegro_message shows a message box inside the Wine desktop; Return
#   dismisses it, and the program ends with status 1.
# - With the UTF-8 manifest embedded, file names in é and 日本 reach fopen
#   through the char-based argv.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-10}
deps=$repo/build-windows/deps
out=$repo/build-windows/smoke

# shellcheck source=../../scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
need_tools x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres import convert compare

# The libraries, and the preset windows configured for its manifest.
(cd "$repo" && cmake --workflow --preset windows-deps >/dev/null && cmake --preset windows >/dev/null)

# The program, with the manifest as the Windows programs carry it.
mkdir -p "$out"
cc=x86_64-w64-mingw32-gcc-posix
libs=(-L"$deps/lib" -lalleg -lkernel32 -luser32 -lgdi32 -lcomdlg32 -lole32 -ldinput -lddraw -ldxguid -lwinmm -ldsound)
"$cc" -O2 -Wall -Wextra -Werror -DALLEGRO_STATICLINK -I"$deps/include" \
    -c "$repo/tests/windows/allegro_smoke.c" -o "$out/allegro_smoke.o"
x86_64-w64-mingw32-windres -I "$repo/build-windows/release/generated" "$repo/dist/windows/vestrel.rc" -O coff -o "$out/vestrel-rc.o"
"$cc" -mwindows -static -static-libgcc -o "$out/allegro_smoke.exe" "$out/allegro_smoke.o" "$out/vestrel-rc.o" "${libs[@]}"

wine_setup

# The window's client area is centred in the desktop; (x, y) of the
# program's picture is at desktop pixel (X0 + x, Y0 + y).
read -r X0 Y0 < <(wine_centred_origin 640 480)
at() { echo $((X0 + $1)) $((Y0 + $2)); }
BLUE=0000FF YELLOW=FFFF00 RED=FF0000 GREEN=00FF00

# One run of the window: its picture, a key that changes it, Escape. Its
# arguments go to the program.
# shellcheck disable=SC2120  # called without arguments too
window_run() {
    wine_start "$out" allegro_smoke.exe "$@"
    wine_find_desktop
    # shellcheck disable=SC2046  # at prints two words, x and y
    wait_screen "the program's picture" $(at 50 50) $BLUE $(at 200 150) $YELLOW $(at 450 150) $GREEN
    # shellcheck disable=SC2046
    press space "the box repainted" $(at 200 150) $RED $(at 50 50) $BLUE
    press_escape_to_exit
}

passed=0 failed=0
# check DESCRIPTION COMMAND...: runs one check in a subshell, so that its
# failure (lib.sh's fail exits) is counted and the checks go on; each
# starts on a fresh Wine desktop. Not under an if: bash would ignore
# set -e in the check.
check() {
    local what=$1 start=$SECONDS status
    shift
    set +e
    (set -e; "$@")
    status=$?
    set -e
    if ((status == 0)); then
        passed=$((passed + 1))
        echo "$what: passed in $((SECONDS - start)) s"
    else
        failed=$((failed + 1))
        echo "$what: FAILED after $((SECONDS - start)) s; the program's standard error: $(cat "$WORK/viewer.err" 2>/dev/null)" >&2
    fi
    wine_idle
}

for ((i = 1; i <= runs; i++)); do
    check "window run $i" window_run
done

check "back buffer above 4 GB" window_run --high-memory

message_box() {
    wine_start "$out" allegro_smoke.exe --message
    wine_find_desktop
    wine_dismiss_message_box
    expect_viewer_status 1
}
check "message box dismissed with Return" message_box

# Files whose names the ANSI code page of a Western Windows can hold (é)
# and cannot (日本); with the manifest both open.
open_by_name() {
    mkdir -p "$WORK/files"
    printf 'vestrel\n' >"$WORK/files/$1"
    wine_start "$WORK/files" "$out/allegro_smoke.exe" --open "$1"
    expect_viewer_status 0
}
check "fopen of é.txt" open_by_name "é.txt"
check "fopen of 日本.txt" open_by_name "日本.txt"

echo "$passed passed, $failed failed"
((failed == 0))
