#!/usr/bin/env bash
# shellcheck disable=SC2086  # a point is "x y", split into two arguments on purpose
# The viewer's window closed as on a desktop ends the program as Escape
# does, with status 0: its close button (the WM_DELETE_WINDOW message that
# a window manager sends for it) and Alt+F4 (which, without a window
# manager, reaches the viewer as a key).
#   e2e_close.sh VESTREL E2E_FIXTURE E2E_CLOSE
set -euo pipefail
VESTREL=$1
FIXTURE_WRITER=$2
CLOSE_WINDOW=$3
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/fixture.sh"
need_tools Xvfb xdotool import convert

"$FIXTURE_WRITER" "$WORK/fixture.lec"
install_xmessage_stub
start_xvfb

close_button() { "$CLOSE_WINDOW" "$WINDOW"; }
alt_f4() { xdotool key --clearmodifiers alt+F4; }

# expect_close HOW: opens the viewer, waits for its first screen (it is then
# in its loop, waiting for a key), closes it by HOW and checks that it
# ends with status 0 and no message. A key can be dropped in the instant
# the viewer empties its keyboard buffer, so Alt+F4 is pressed once more
# if the viewer seems not to have seen it; a close message is never sent
# twice.
expect_close() {
    local how=$1
    start_viewer "$WORK" "$WORK/fixture.lec"
    find_window
    wait_screen "the first screen" $SPRITE $RED $VLINE $WHITE
    "$how" || fail "$how: could not close window $WINDOW"
    if [[ $how == alt_f4 ]]; then
        local resend=$((SECONDS + E2E_TIMEOUT / 3))
        while kill -0 "$VIEWER_PID" 2>/dev/null && ((SECONDS < resend)); do sleep 0.1; done
        if kill -0 "$VIEWER_PID" 2>/dev/null; then "$how" || true; fi
    fi
    expect_viewer_status 0
    [[ ! -s "$WORK/xmessage.log" ]] || fail "$how: unexpected message: $(cat "$WORK/xmessage.log")"
}

for how in close_button alt_f4; do
    expect_close "$how"
done
echo "PASS"
