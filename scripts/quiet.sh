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

# each_at_once JOBS FUNCTION ARG...: FUNCTION ARG for every ARG, JOBS calls
# at a time (each in the background, so that every core works); then
# call_status[ARG] holds each call's exit status. The calls write their
# output to files of their own, which the caller shows in its order.
declare -A call_status
each_at_once() {
  local jobs=$1 fn=$2 arg running=0
  shift 2
  local -A pid_of=()
  for arg in "$@"; do
    if ((running >= jobs)); then
      wait -n || true
      running=$((running - 1))
    fi
    "$fn" "$arg" &
    pid_of[$arg]=$!
    running=$((running + 1))
  done
  for arg in "$@"; do
    call_status[$arg]=0
    wait "${pid_of[$arg]}" || call_status[$arg]=$?
  done
}
