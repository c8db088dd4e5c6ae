#!/usr/bin/env bash
# Holds the layers to looking down only: the core (src/core, src/resfile,
# src/costume) includes nothing of the programs above it, and the viewer
# and the exporter never include each other. Prints every include that
# breaks this and fails; silent when all is well.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# check DIR FORBIDDEN...: no file under DIR includes "FORBIDDEN/...".
check() {
  local dir=$1
  shift
  local pattern
  pattern=$(printf '%s|' "$@")
  pattern=${pattern%|}
  local hits
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)/" "src/$dir" || true)
  if [[ -n "$hits" ]]; then
    echo "src/$dir must not include $*:"
    echo "$hits"
    status=1
  fi
}

check core shell viewer exporter resfile costume
check resfile shell viewer exporter costume
check costume shell viewer exporter
check viewer shell exporter
check exporter shell viewer
exit $status
