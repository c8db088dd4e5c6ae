#!/usr/bin/env bash
# The bash completions the build writes (vestrel-export and vestrel-import
# --bash-completion), loaded into a bash as bash-completion loads them and
# asked as the shell asks on Tab: COMP_WORDS and COMP_CWORD set, the
# function called, COMPREPLY read. Each program's --help must list every
# option the completion offers, and the other way round.
#   e2e_completion.sh COMPLETIONS_DIR VESTREL_EXPORT VESTREL_IMPORT
set -euo pipefail
DIR=$1
EXPORTER=$2
IMPORTER=$3
source "$(dirname "$0")/lib.sh"

cd "$WORK"
mkdir -p "my folder"
touch game.lec "my folder/other.lec"

# complete PROGRAM WORD...: the words after Tab on the last one, one a line.
complete_words() {
    local program=$1
    shift
    bash --norc --noprofile -c '
        source "$1"
        program=$2
        shift 2
        COMP_WORDS=("$program" "$@")
        COMP_CWORD=$#
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        function=$(complete -p "$program" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        [[ -n $function ]] || { echo "no completion for $program" >&2; exit 1; }
        "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"
    ' bash "$DIR/$program" "$program" "$@" | sort
}
# expect PROGRAM 'EXPECTED' WORD...: the completion, lines joined by spaces.
expect() {
    local program=$1 expected=$2
    shift 2
    local got
    got=$(complete_words "$program" "$@" | paste -sd' ' -)
    [[ $got == "$expected" ]] || fail "$program $*<Tab>: '$got', not '$expected'"
}

expect vestrel-export "--sheet" --sh
expect vestrel-export "--force --format --fps" --f
expect vestrel-import "--dry-run" --dr
expect vestrel-import "-o" game.lec out -o
# Values: file names for -o (spaces kept in one word), nothing for others.
expect vestrel-export "my folder" -o my
expect vestrel-import "game.lec" ga
expect vestrel-export "" --fps ""
expect vestrel-export "" -f p

# The options offered are the ones --help lists.
for program in vestrel-export vestrel-import; do
    binary=$EXPORTER
    [[ $program == vestrel-import ]] && binary=$IMPORTER
    offered=$(complete_words "$program" - | paste -sd' ' -)
    listed=$("$binary" --help | grep -oE '^  (-[A-Za-z], |    )--[a-z-]+' | grep -oE -- '-[A-Za-z]\b|--[a-z-]+' | sort | paste -sd' ' -)
    [[ $offered == "$listed" ]] || fail "$program: completion offers '$offered', --help lists '$listed'"
done
echo "ok: the bash completions of vestrel-export and vestrel-import"
