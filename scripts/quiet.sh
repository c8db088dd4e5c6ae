# shellcheck shell=bash
# quiet LOG COMMAND...: runs the command with its output in LOG, shown (the
# last 60 lines) only when it fails. Sourced by the test scripts.
quiet() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FAILED: $* (log: $log)"
    return 1
  fi
}

# step TITLE: starts a step of a test script ("== TITLE"), and says how long
# the one before it took; the script's last step is timed when it exits.
step_started=
step() {
  step_done
  echo "== $*"
  step_started=$SECONDS
}
step_done() {
  [[ -n $step_started ]] || return 0
  local took=$((SECONDS - step_started))
  echo "   ($((took / 60)) min $((took % 60)) s)"
  step_started=
}
trap step_done EXIT
