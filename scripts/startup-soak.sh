#!/usr/bin/env bash
# Starts the viewer many times in a row on the demo file and counts the
# starts that fail, while the display is as busy as a desktop's: the
# pointer keeps moving over the window and another X client keeps the
# server at work. Each start must show its window and end with status 0
# after Escape; anything else is a failure, printed with the viewer's
# standard error and any message box it showed. Run by hand (it is no
# test of `make test`): it reports figures.
#   scripts/startup-soak.sh [STARTS]          500 by default, on build/
#   BUILD=dir scripts/startup-soak.sh [STARTS] another build directory
#   VESTREL=path LEC=path ...                  another program or file
#
#   scripts/startup-soak.sh --wine [STARTS]   vestrel.exe under Wine, 200 by
#                                             default (build-windows/release);
#                                             CUT_EVERY=N: the cut file every
#                                             Nth start (0, never, by default);
#                                             SOAK_SHOTS=dir: the desktop's
#                                             picture of a start that showed
#                                             nothing
# Under Wine (in its own prefix and X server, scripts/wine-env.sh) every
# CUT_EVERY-th start is on a copy of the demo cut short: the viewer opens its
# window, fails to load the file, shows its message box, which gets
# Return, and must end with status 1; the others show the demo and get
# Escape. A start that does not end within E2E_TIMEOUT is a hang. Each
# start finds no Wine program running, as after a double-click on the
# program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
WINE_MODE=
if [[ ${1:-} == --wine ]]; then
    WINE_MODE=1
    shift
fi
STARTS=${1:-$([[ -n $WINE_MODE ]] && echo 200 || echo 500)}
BUILD=${BUILD:-$root/build}
if [[ -n $WINE_MODE ]]; then
    VESTREL=${VESTREL:-$root/build-windows/release/vestrel.exe}
else
    VESTREL=${VESTREL:-$BUILD/vestrel}
fi
LEC=${LEC:-$BUILD/demo.lec}
E2E_TIMEOUT=${E2E_TIMEOUT:-60}
[[ -x "$VESTREL" ]] || { echo "no viewer at $VESTREL (build it first, or set VESTREL)" >&2; exit 2; }
[[ -f "$LEC" ]] || { echo "no LEC file at $LEC (set LEC)" >&2; exit 2; }
# The viewer runs in the work directory: both paths must hold from there.
VESTREL=$(realpath "$VESTREL")
LEC=$(realpath "$LEC")

source "$root/tests/e2e/lib.sh"
need_tools Xvfb xdotool xwininfo import
if [[ -n $WINE_MODE ]]; then
    # shellcheck source=wine-env.sh
    source "$root/scripts/wine-env.sh"
fi

# The load runs in background loops of this script; they are ended by
# their process ids before the library's cleanup ends the X server.
LOAD_PIDS=()
stop_load() {
    local pid
    for pid in "${LOAD_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    LOAD_PIDS=()
}
soak_cleanup() {
    local status=$?
    # With errexit on, the status set for cleanup would end the trap at once.
    set +e
    stop_load
    (exit $status)
    cleanup
}
if [[ -n $WINE_MODE ]]; then
    soak_cleanup() {
        local status=$?
        set +e
        stop_load
        (exit $status)
        _wine_env_exit
    }
fi
trap soak_cleanup EXIT

if [[ -n $WINE_MODE ]]; then
    wine_setup
    SCREEN_W=${WINE_SCREEN_SIZE%x*} SCREEN_H=${WINE_SCREEN_SIZE#*x}
else
    install_xmessage_stub
    start_xvfb 800x600
    SCREEN_W=800 SCREEN_H=600
fi

# The pointer: a new place on the screen (the window covers its top left
# 640 x 480 on Linux, the middle of Wine's desktop) as fast as xdotool goes.
(while kill -0 "$XVFB_PID" 2>/dev/null; do
    xdotool mousemove $((RANDOM % SCREEN_W)) $((RANDOM % SCREEN_H)) 2>/dev/null || true
done) &
LOAD_PIDS+=($!)
# Another client: walks the whole window tree and reads back the whole
# screen, over and over, so the server is rarely idle. (Under Wine the
# script's own pictures of the desktop read the screen; two of
# ImageMagick's import at once can wait on each other for ever.)
(while kill -0 "$XVFB_PID" 2>/dev/null; do
    xwininfo -root -tree >/dev/null 2>&1 || true
    [[ -n $WINE_MODE ]] || import -window root miff:- >/dev/null 2>&1 || true
done) &
LOAD_PIDS+=($!)

failures=0
report_failure() {
    local n=$1 what=$2
    failures=$((failures + 1))
    echo "start $n: $what"
    [[ -s "$WORK/viewer.err" ]] && sed 's/^/    stderr: /' "$WORK/viewer.err"
    # xmessage's arguments are its options, then the text.
    [[ -s "$WORK/xmessage.log" ]] &&
        grep -vxE -- '--|-buttons|OK:101|-default|OK|-center|' "$WORK/xmessage.log" | sed 's/^/    message box: /'
    return 0
}

# finish N: waits for the viewer to end (at most E2E_TIMEOUT seconds, then
# it is killed) and checks its status.
finish() {
    local n=$1 deadline=$((SECONDS + E2E_TIMEOUT))
    while kill -0 "$VIEWER_PID" 2>/dev/null; do
        if ((SECONDS >= deadline)); then
            kill -KILL "$VIEWER_PID" 2>/dev/null || true
            wait "$VIEWER_PID" 2>/dev/null || true
            VIEWER_PID=
            report_failure "$n" "did not end within ${E2E_TIMEOUT}s"
            return
        fi
        sleep 0.02
    done
    local status=0
    wait "$VIEWER_PID" || status=$?
    VIEWER_PID=
    [[ $status -eq 0 ]] || report_failure "$n" "ended with status $status"
}

# --- Under Wine. The viewer's window and its message box are no X
# windows of their own: they are found in the desktop's picture, by its
# middle, which shows the desktop's background while neither is up.
if [[ -n $WINE_MODE ]]; then
    # Off by default: the message box of a cut file has not yet been made
    # to take Return or a click here (docs/windows.md).
    CUT_EVERY=${CUT_EVERY:-0}
    CUT=$WORK/cut.lec
    head -c $(($(stat -c %s "$LEC") * 3 / 5)) "$LEC" >"$CUT"
    read -r CX CY < <(wine_centred_origin 0 0)
    # middle_is "window"|"box": what the desktop's middle shows
    # (the viewer's picture is black there, its message box is not).
    middle_is() {
        local background middle
        # The desktop's X window of the moment (Wine makes a new one when
        # a program starts after the last one ended).
        WINDOW=$(xdotool search --onlyvisible --name "^$WINE_DESKTOP_NAME\$" 2>/dev/null | head -n1) || true
        [[ -n $WINDOW ]] || return 1
        timeout 20 import -window "$WINDOW" "$WORK/soak.png" 2>/dev/null || return 1
        background=$(pixel "$WORK/soak.png" 5 5)
        middle=$(pixel "$WORK/soak.png" "$CX" "$CY")
        case $1 in
            window) [[ $middle != "$background" ]] ;;
            box) [[ $middle != "$background" && $middle != 000000 ]] ;;
        esac
    }
    # await WHAT: true once the middle shows WHAT, false when the viewer
    # ended or E2E_TIMEOUT passed first.
    await() {
        local deadline=$((SECONDS + E2E_TIMEOUT))
        until middle_is "$1"; do
            kill -0 "$VIEWER_PID" 2>/dev/null && ((SECONDS < deadline)) || return 1
            sleep 0.1
        done
    }
    # finish_wine N KEY STATUS: presses KEY (again every 5 s while the
    # viewer runs: a key that comes while it starts up is lost) and waits
    # for it to end with STATUS, within E2E_TIMEOUT.
    finish_wine() {
        local n=$1 key=$2 want=$3 deadline=$((SECONDS + E2E_TIMEOUT)) next=0
        while kill -0 "$VIEWER_PID" 2>/dev/null; do
            if ((SECONDS >= deadline)); then
                kill -KILL "$VIEWER_PID" 2>/dev/null || true
                wait "$VIEWER_PID" 2>/dev/null || true
                VIEWER_PID=
                report_failure "$n" "did not end within ${E2E_TIMEOUT}s after $key (a hang)"
                wine_idle
                return
            fi
            if ((SECONDS >= next)); then
                xdotool windowfocus "$WINDOW" 2>/dev/null || true
                # Wine's desktop leaves the box inactive (the viewer's window
                # that would have passed it the focus is gone): a click on
                # its text makes it take the key.
                [[ $key != Return ]] || xdotool mousemove --window "$WINDOW" "$CX" "$CY" click 1 2>/dev/null || true
                xdotool key --clearmodifiers "$key" 2>/dev/null || true
                next=$((SECONDS + 5))
            fi
            sleep 0.05
        done
        local status=0
        wait "$VIEWER_PID" || status=$?
        VIEWER_PID=
        # timeout's status: the viewer outlived WINE_TIMEOUT.
        if ((status == 124)); then
            report_failure "$n" "did not end within ${WINE_TIMEOUT}s (a hang)"
        elif ((status != want)); then
            report_failure "$n" "ended with status $status, not $want"
        fi
    }
    started=$SECONDS
    for ((n = 1; n <= STARTS; ++n)); do
        file=$LEC key=Escape want=0 shows=window
        if ((CUT_EVERY > 0 && n % CUT_EVERY == 0)); then file=$CUT key=Return want=1 shows=box; fi
        wine_start "$WORK" "$VESTREL" "$file"
        if ! await "$shows"; then
            if kill -0 "$VIEWER_PID" 2>/dev/null; then
                report_failure "$n" "no $shows within ${E2E_TIMEOUT}s"
                if [[ -n ${SOAK_SHOTS:-} ]]; then cp "$WORK/soak.png" "$SOAK_SHOTS/start-$n.png" 2>/dev/null || true; fi
                kill -KILL "$VIEWER_PID" 2>/dev/null || true
                wait "$VIEWER_PID" 2>/dev/null || true
                VIEWER_PID=
                wine_idle
            else
                status=0
                wait "$VIEWER_PID" || status=$?
                VIEWER_PID=
                report_failure "$n" "ended with status $status before its $shows showed"
            fi
            continue
        fi
        finish_wine "$n" "$key" "$want"
        # The viewer has ended: its desktop and Wine's server are ended
        # too, at once (Wine would end them a while later; a start into a
        # desktop that is closing finds no display to open).
        wine_idle
        ((n % 20 == 0)) && echo "$n starts, $failures failed ($((SECONDS - started)) s)"
    done
    echo "$STARTS starts under Wine, $failures failed ($((SECONDS - started)) s)"
    [[ $failures -eq 0 ]]
    exit
fi

started=$SECONDS
for ((n = 1; n <= STARTS; ++n)); do
    rm -f "$WORK/xmessage.log"
    start_viewer "$WORK" "$LEC"
    # The window, or the viewer's end without one.
    WINDOW=
    deadline=$((SECONDS + E2E_TIMEOUT))
    while [[ -z "$WINDOW" ]] && kill -0 "$VIEWER_PID" 2>/dev/null && ((SECONDS < deadline)); do
        WINDOW=$(xdotool search --onlyvisible --name '^Vestrel v' 2>/dev/null | head -n1) || true
        [[ -n "$WINDOW" ]] || sleep 0.02
    done
    if [[ -z "$WINDOW" ]]; then
        if kill -0 "$VIEWER_PID" 2>/dev/null; then
            report_failure "$n" "no window within ${E2E_TIMEOUT}s"
            kill -KILL "$VIEWER_PID" 2>/dev/null || true
            wait "$VIEWER_PID" 2>/dev/null || true
            VIEWER_PID=
        else
            status=0
            wait "$VIEWER_PID" || status=$?
            VIEWER_PID=
            report_failure "$n" "ended with status $status before its window appeared"
        fi
        continue
    fi
    # Escape, to the window itself (the pointer keeps moving, so the
    # keyboard must not follow it); once more if it seems lost, as the
    # viewer drops keys that arrive while it draws.
    xdotool windowfocus "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers Escape 2>/dev/null || true
    resend=$((SECONDS + E2E_TIMEOUT / 3))
    while kill -0 "$VIEWER_PID" 2>/dev/null && ((SECONDS < resend)); do sleep 0.02; done
    if kill -0 "$VIEWER_PID" 2>/dev/null; then
        xdotool windowfocus "$WINDOW" 2>/dev/null || true
        xdotool key --clearmodifiers Escape 2>/dev/null || true
    fi
    finish "$n"
done
echo "$STARTS starts, $failures failed ($((SECONDS - started)) s)"
[[ $failures -eq 0 ]]
