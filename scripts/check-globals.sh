#!/usr/bin/env bash
# Holds the libraries below the programs to owning no state: every object of
# the given static libraries is read with nm, and any symbol it defines in a
# writable section (.bss, .data, thread-local storage; .data.rel.ro is
# read-only once loaded) is named, and the check fails. State belongs to a
# caller: a loaded file, a decoded costume, a palette, an error are values
# it holds; only the programs at the top (the viewer, the command line, the
# web page) keep their own.
#
#   check-globals.sh LIBRARY.a... [--skip OBJECT.o...]
#
# --skip names objects of those libraries that belong to a program (the
# command line's option parser). Left out as not ours: the compiler's
# exception references (DW.ref.*) and the sanitizers' records, and the
# statics of the standard library's, CLI11's and nlohmann-json's headers.
set -euo pipefail

libraries=() skip=()
while [[ $# -gt 0 ]]; do
  if [[ $1 == --skip ]]; then
    shift
    skip+=("$@")
    break
  fi
  libraries+=("$1")
  shift
done
[[ ${#libraries[@]} -gt 0 ]] || { echo "usage: $0 LIBRARY.a... [--skip OBJECT.o...]" >&2; exit 2; }

found=$(for lib in "${libraries[@]}"; do
  nm -C -A -f sysv --defined-only "$lib" 2>/dev/null
done | awk -F'|' -v skip=" ${skip[*]} " '
  {
    split($1, where, ":")               # library:object:symbol
    object = where[2]
    symbol = substr($1, length(where[1]) + length(object) + 3)
    gsub(/ +$/, "", symbol)
    section = $7
    gsub(/ /, "", section)
  }
  index(skip, " " object " ") { next }
  section !~ /^\.(bss|data|tbss|tdata)/ || section ~ /^\.data\.rel\.ro/ { next }
  symbol ~ /^DW\.ref\./ || symbol ~ /^(__odr_asan|___asan_gen|__asan|__sancov|__ubsan)/ { next }
  symbol ~ /^(guard variable for )?(std::|CLI::|nlohmann::)/ { next }
  { print "  " object ": " symbol " (" section ")" }
')
if [[ -n "$found" ]]; then
  echo "writable globals below the programs (state belongs to the caller):"
  echo "$found"
  exit 1
fi
