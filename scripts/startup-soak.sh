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
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
STARTS=${1:-500}
BUILD=${BUILD:-$root/build}
VESTREL=${VESTREL:-$BUILD/vestrel}
LEC=${LEC:-$BUILD/demo.lec}
E2E_TIMEOUT=${E2E_TIMEOUT:-60}
[[ -x "$VESTREL" ]] || { echo "no viewer at $VESTREL (build it first, or set VESTREL)" >&2; exit 2; }
[[ -f "$LEC" ]] || { echo "no LEC file at $LEC (set LEC)" >&2; exit 2; }
# The viewer runs in the work directory: both paths must hold from there.
VESTREL=$(realpath "$VESTREL")
LEC=$(realpath "$LEC")

source "$root/tests/e2e/lib.sh"
need_tools Xvfb xdotool xwininfo import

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
trap soak_cleanup EXIT

install_xmessage_stub
start_xvfb 800x600

# The pointer: a new place on the screen (800 x 600, the window covering
# its top left 640 x 480) as fast as xdotool goes.
(while kill -0 "$XVFB_PID" 2>/dev/null; do
    xdotool mousemove $((RANDOM % 800)) $((RANDOM % 600)) 2>/dev/null || true
done) &
LOAD_PIDS+=($!)
# Another client: walks the whole window tree and reads back the whole
# screen, over and over, so the server is rarely idle.
(while kill -0 "$XVFB_PID" 2>/dev/null; do
    xwininfo -root -tree >/dev/null 2>&1 || true
    import -window root miff:- >/dev/null 2>&1 || true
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
