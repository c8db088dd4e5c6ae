#!/usr/bin/env bash
# Holds the layers to looking down only, from the bottom: src/core, src/lec
# (the LEC format), src/encoders (the file formats written), src/export
# (what an export writes), src/import (what an import puts back); above
# them the programs, which never include each other: src/viewer with
# src/shell, src/cli (vestrel-export's command line) and src/import_cli
# (vestrel-import's). And the graphics library stays at the edge: only the
# viewer and the shell include allegro.h.
# Prints every include that breaks this and fails; silent when all is
# well. (The build enforces the layers too: each layer's library sees only
# the headers of its own folder and those below it.)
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

check core lec encoders export import viewer shell cli import_cli
check lec encoders export import viewer shell cli import_cli
check encoders lec export import viewer shell cli import_cli
check export import viewer shell cli import_cli
check import viewer shell cli import_cli
check viewer export import shell cli import_cli
check cli import viewer shell import_cli
check import_cli viewer shell cli

# The folders that may include the graphics library.
allegro_allowed=(viewer shell)
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]allegro' src \
       | grep -vE "^src/($(IFS='|'; echo "${allegro_allowed[*]}"))/" || true)
if [[ -n "$hits" ]]; then
  echo "only src/{$(IFS=,; echo "${allegro_allowed[*]}")} may include the graphics library:"
  echo "$hits"
  status=1
fi
exit $status
