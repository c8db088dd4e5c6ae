#!/usr/bin/env bash
# make_demo's command line: --help prints its usage and writes nothing; the
# sizes write a large file of that many rooms, costumes, tables and images,
# which vestrel-export reads whole; bad sizes are usage errors.
#   make_demo.sh MAKE_DEMO VESTREL_EXPORT
set -euo pipefail
MAKE_DEMO=$1
EXPORTER=$2
source "$(dirname "$0")/lib.sh"
need_tools python3

cd "$WORK"
"$MAKE_DEMO" --help >help.txt || fail "--help: status $?"
grep -q -- "--rooms" help.txt || fail "--help names no sizes: $(cat help.txt)"
files=$(find . -mindepth 1 ! -name help.txt)
[[ -z "$files" ]] || fail "--help wrote a file: $files"

"$MAKE_DEMO" --rooms 3 --costumes 4 --tables 2 --images 5 large.lec
"$EXPORTER" large.lec -o out -q
/usr/bin/python3 - <<'PY' || fail "the large file is not of the sizes asked for"
import json
costumes = json.load(open("out/index.json"))["costumes"]
assert len(costumes) == 12, len(costumes)
assert len({c["room"] for c in costumes}) == 3, [c["room"] for c in costumes]
for c in costumes:
    tables = {i["table"] for i in c["images"]}
    assert tables == {0, 1}, tables
    assert len(c["images"]) == 10, len(c["images"])
PY

# The demo itself, as before, without sizes.
"$MAKE_DEMO" demo.lec
"$EXPORTER" demo.lec -o demo -q
[[ "$(/usr/bin/python3 -c 'import json; print(len(json.load(open("demo/index.json"))["costumes"]))')" == 7 ]] ||
    fail "the demo has not its seven costumes"

for args in "" "--costumes 5 x.lec" "--rooms 0 x.lec" "--rooms 256 x.lec" "--rooms 1 --tables 15 --images 9 x.lec" \
    "--rooms 1 --tables 16 --images 1 x.lec"; do
    status=0
    # shellcheck disable=SC2086  # the words of args are the arguments
    "$MAKE_DEMO" $args 2>err.txt || status=$?
    [[ $status == 2 ]] || fail "status $status, not 2, for '$args': $(cat err.txt)"
    [[ ! -e x.lec ]] || fail "x.lec written for '$args'"
done
echo "make_demo's help and sizes as expected"
