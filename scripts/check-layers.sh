#!/usr/bin/env bash
# Holds the layers to looking down only, from the bottom: src/core, src/lec
# (the LEC format), src/encoders (the file formats written), src/model
# (what a file holds, as export and import both see it), src/export
# (what an export writes), src/import (what an import puts back, which
# needs nothing of export),
# src/document (one opened LEC file and the work on it, which every front
# end drives), src/command_line (what the command-line programs share);
# above them the front ends, which never include each other: src/viewer
# with src/programs/vestrel, src/programs/vestrel-export,
# src/programs/vestrel-import, and the web module (web/src). The graphics
# library stays at the edge: only the viewer and its program include
# allegro.h.
# Prints every include that breaks this and fails; silent when all is
# well. (The build enforces the layers too: each layer's library sees only
# the headers of its own folder and those below it.)
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# check DIR FORBIDDEN...: no file under DIR includes "FORBIDDEN/...". The
# front ends include each other by no path at all: a program's own headers
# are included by their bare name, from its own folder.
check() {
  local dir=$1
  shift
  local pattern
  pattern=$(printf '%s|' "$@")
  pattern=${pattern%|}
  local hits
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)/" "$dir" || true)
  if [[ -n "$hits" ]]; then
    echo "$dir must not include $*:"
    echo "$hits"
    status=1
  fi
}

above_core=(lec encoders model export import document command_line viewer programs)
check src/core "${above_core[@]}"
check src/lec encoders model export import document command_line viewer programs
check src/encoders lec model export import document command_line viewer programs
check src/model encoders export import document command_line viewer programs
check src/export import document command_line viewer programs
check src/import export document command_line viewer programs
check src/document command_line viewer programs
check src/command_line export import viewer programs
check src/viewer command_line export import programs
check src/programs programs
check web/src command_line viewer programs

# A program's folder includes no other program's files.
for program in src/programs/*/; do
  hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\./' "$program" || true)
  if [[ -n "$hits" ]]; then
    echo "$program must not include another program's files:"
    echo "$hits"
    status=1
  fi
done

# The folders that may include the graphics library.
allegro_allowed=(src/viewer src/programs/vestrel)
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]allegro' src web/src \
       | grep -vE "^($(IFS='|'; echo "${allegro_allowed[*]}"))/" || true)
if [[ -n "$hits" ]]; then
  echo "only $(IFS=,; echo "${allegro_allowed[*]}") may include the graphics library:"
  echo "$hits"
  status=1
fi
exit $status
