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
