#!/usr/bin/env bash
# Runs Windows builds under Wine for tests: a private Wine prefix and a
# private X server, removed again on every way out. Source it from a bash
# script running with `set -euo pipefail`; it sources tests/e2e/lib.sh
# first (unless already sourced) and builds on it: WORK, fail, wait_until,
# need_tools, the cleanup on exit, and the screenshot, pixel and key
# helpers, which all work on WINDOW and VIEWER_PID as set here.
#
#   source scripts/wine-env.sh
#   wine_setup                        # Xvfb, then a fresh prefix
#   wine_start "$dir" prog.exe args   # in the background: VIEWER_PID
#   wine_find_desktop                 # WINDOW: the Wine desktop's X window
#   wait_screen "the picture" X Y RRGGBB ...
#   press_escape_to_exit              # or: xdotool key ...; expect_viewer_status N
#   wine_idle                         # before the next program
#
# Or run as a command, for trying things by hand:
#   scripts/wine-env.sh COMMAND...    # e.g. scripts/wine-env.sh bash
# runs COMMAND with DISPLAY, WINEPREFIX and WINEDEBUG set, and removes
# the prefix and X server after it.
#
# Wine as these machines have it (Debian's wine 8) needs three things set
# in the prefix:
# - a virtual desktop (docs/windows.md has what was measured without
#   one: a hang on exit, once every time, is not seen since the fourth
#   Allegro patch). The programs then draw inside one X window, the
#   desktop ("Default - Wine desktop"), which is the window to send keys to
#   and to take pictures of; their own windows and message boxes are not
#   X windows (wine_dismiss_message_box finds a box by the picture).
# - no Mono or Gecko: a new prefix would otherwise offer to download them
#   in a dialog, which waits for ever here.
# - no crash dialog: a program that crashes ends, with Wine's line on the
#   fault on its standard error, instead of waiting for a click.
# And one thing for the machine's sake: no winemenubuilder, which copies
# every Start menu entry and file type that a Windows program makes (the
# installer's test makes both) into the desktop's menus and MIME types in
# the user's home, outside the prefix.

_wine_env_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if ! declare -F wait_until >/dev/null; then
    # shellcheck source=../tests/e2e/lib.sh
    source "$_wine_env_repo/tests/e2e/lib.sh"
fi

WINE_TIMEOUT=${WINE_TIMEOUT:-120}            # seconds any one wine command may take
WINE_DESKTOP_SIZE=${WINE_DESKTOP_SIZE:-1024x768}
WINE_SCREEN_SIZE=${WINE_SCREEN_SIZE:-1280x1024} # the X screen holds the whole desktop
WINE_DESKTOP_NAME='Default - Wine desktop'

export WINEPREFIX=$WORK/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Ends every Wine process of the prefix and the wineserver, then lets
# lib.sh's cleanup end the rest (the X server after Wine, which would
# otherwise lose its display under it) and remove WORK with the prefix.
_wine_env_exit() {
    local status=$?
    set +e
    wine_stop
    (exit "$status")
    cleanup
}
trap _wine_env_exit EXIT

wine_stop() {
    if [[ -d "$WINEPREFIX" ]]; then
        timeout 30 wineserver -k >/dev/null 2>&1 || true
        timeout 30 wineserver -w >/dev/null 2>&1 || true
    fi
}

# wine_run DESCRIPTION COMMAND...: runs a wine command to its end, within
# WINE_TIMEOUT; its output goes to $WORK/wine.log, shown if it fails.
wine_run() {
    local what=$1 status=0
    shift
    timeout "$WINE_TIMEOUT" "$@" >>"$WORK/wine.log" 2>&1 || status=$?
    if ((status == 124)); then fail "$what: timed out after ${WINE_TIMEOUT}s"; fi
    ((status == 0)) || fail "$what: status $status: $(tail -n 20 "$WORK/wine.log")"
}

# Creates the prefix (about 700 MB, 10 s) with the virtual desktop set,
# and stops the wineserver so that the next program starts with it.
wine_init_prefix() {
    mkdir -p "$WINEPREFIX"
    wine_run "creating the Wine prefix" wineboot --init
    wine_run "setting the virtual desktop" \
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
    wine_run "setting the virtual desktop's size" \
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$WINE_DESKTOP_SIZE" /f
    # A crash ends the program with Wine's line on the fault on its
    # standard error, rather than opening a dialog that waits for a click.
    wine_run "turning off the crash dialog" \
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    wine_idle
}

# Ends the prefix's processes and its wineserver and waits for them
# (within WINE_TIMEOUT): after wine_init_prefix, so that the next start
# reads the new settings, and between two programs, so that the next one
# starts on a fresh desktop (the desktop outlives the last program).
wine_idle() {
    timeout "$WINE_TIMEOUT" wineserver -k >/dev/null 2>&1 || true
    timeout "$WINE_TIMEOUT" wineserver -w >/dev/null 2>&1 || fail "the wineserver did not end"
}

wine_setup() {
    need_tools wine wineboot wineserver Xvfb xdotool timeout
    start_xvfb "$WINE_SCREEN_SIZE"  # large enough for the Wine desktop
    wine_init_prefix
}

# wine_start DIR PROGRAM ARGS...: starts a Windows program in directory
# DIR, in the background under WINE_TIMEOUT, and sets VIEWER_PID, so that
# lib.sh's expect_viewer_status and press_escape_to_exit wait for it (a
# program killed by the timeout ends with status 124). Its standard
# output and error go to $WORK/viewer.out and $WORK/viewer.err.
wine_start() {
    local dir=$1
    shift
    (cd "$dir" && exec timeout "$WINE_TIMEOUT" wine "$@") >"$WORK/viewer.out" 2>"$WORK/viewer.err" &
    VIEWER_PID=$!
}

# Finds the X window of the Wine desktop, gives it the keyboard and the
# pointer, and sets WINDOW; keys sent with xdotool then reach the Windows
# window in front inside it (a program's window, or its message box).
wine_find_desktop() {
    find_window "^$WINE_DESKTOP_NAME\$" 10 10
}

# The desktop's top-left corner of a W x H client area that Wine centres
# in it (as it does Allegro's window), as "X Y"; windows have a frame and
# a title bar too, so pictures are best checked well inside.
wine_centred_origin() {
    local dw=${WINE_DESKTOP_SIZE%x*} dh=${WINE_DESKTOP_SIZE#*x}
    echo $(((dw - $1) / 2)) $(((dh - $2) / 2))
}

# Waits for a message box (MessageBox, allegro_message) and presses
# Return, its OK button, again until the program ends (below). Windows
# centres the box in the desktop, so it is up once the
# desktop's middle differs from its painted background. Its title is the
# program's window title (the .exe's name if none was set); it is no X
# window of its own, so it is found by the picture, not by its name.
wine_dismiss_message_box() {
    local cx cy
    read -r cx cy < <(wine_centred_origin 0 0)
    box_up() {
        kill -0 "$VIEWER_PID" 2>/dev/null ||
            fail "the program ended before its message box: $(cat "$WORK/viewer.err" 2>/dev/null)"
        shot "$WORK/box.png"
        local background
        background=$(pixel "$WORK/box.png" 5 5)
        [[ "$background" != 000000 && "$(pixel "$WORK/box.png" "$cx" "$cy")" != "$background" ]]
    }
    wait_until "the message box" box_up
    # The box can be drawn before it takes keys (before it is the active
    # window of Wine's desktop; on a busy machine a Return was lost that
    # way and the program waited for ever). So until the program ends, or
    # for E2E_TIMEOUT, Return again every few seconds, after a click on the
    # box's middle (its text) that makes it the active window. A Return
    # after the box has closed goes to no window of the program.
    local deadline=$((SECONDS + E2E_TIMEOUT)) next=0
    while kill -0 "$VIEWER_PID" 2>/dev/null && ((SECONDS < deadline)); do
        if ((SECONDS >= next)); then
            ((next == 0)) || xdotool mousemove "$cx" "$cy" click 1 || true
            xdotool key --clearmodifiers Return || true
            next=$((SECONDS + 5))
        fi
        sleep 0.1
    done
}

# Run as a command: COMMAND gets the environment, then all is removed.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    set -euo pipefail
    (($# > 0)) || { echo "usage: $0 COMMAND..." >&2; exit 2; }
    wine_setup
    echo "wine-env: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX (removed when $1 ends)" >&2
    "$@"
fi
