#!/usr/bin/env bash
# The modder's round trip with real editors: export, edit with ImageMagick
# (draw, save as RGB, as a palette PNG in ImageMagick's own order,
# interlaced, at 16 bits, crop, enlarge), with GIMP in batch mode (an edit
# saved indexed, one saved as RGB) and with the PNG optimisers optipng and
# pngcrush, import, and read the new file back through the decoder (a
# second export), compared by ImageMagick. Then the command line's
# refusals: each with its status, and nothing written. Last, sprite
# sheets painted with ImageMagick and GIMP, and what a sheet refuses.
#   e2e_import.sh VESTREL_EXPORT VESTREL_IMPORT DEMO_LEC
set -euo pipefail
EXPORTER=$1
IMPORTER=$2
DEMO=$3
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$E2E_DIR/lib.sh"
need_tools convert compare identify python3 gimp-console optipng pngcrush

cd "$WORK"
"$EXPORTER" "$DEMO" -o out -q
cp -r out pristine

# 1. An unchanged export gives the same file.
"$IMPORTER" "$DEMO" out -o same.lec -q
cmp same.lec "$DEMO" || fail "an unchanged export did not give the same file"

# A colour of costume C (colour-map entry E) as "r g b", from index.json;
# colour gives it as rgb(r,g,b).
colour_values() {
    /usr/bin/python3 -c 'import json,sys; c=[c for c in json.load(open("pristine/index.json"))["costumes"] if c["number"]==int(sys.argv[1])][0]; print("%d %d %d" % tuple(c["color_map"][int(sys.argv[2])]))' "$1" "$2"
}
colour() {
    local r g b
    read -r r g b <<<"$(colour_values "$1" "$2")"
    printf 'rgb(%d,%d,%d)' "$r" "$g" "$b"
}

# same_pictures EDITED DECODED [NAME...]: each image of folder EDITED (or
# those named) has the size and the pixels of its namesake in DECODED.
# Colour-map entry 0 is transparent in the exported files, and fully
# transparent pixels of an edit become entry 0: both pictures are compared
# on a background of entry 0's colour.
declare -A backgrounds
same_pictures() {
    local edited=$1 decoded=$2 name costume report a b diff
    shift 2
    # shellcheck disable=SC2046  # the images' names have no spaces
    (($#)) || set -- $(cd "$edited" && ls c*.png)
    for name in "$@"; do
        costume=${name#c}
        costume=${costume%%_*}
        [[ -n ${backgrounds[$costume]:-} ]] || backgrounds[$costume]=$(colour "$costume" 0)
        report=$(convert "$edited/$name" "$decoded/$name" -background "${backgrounds[$costume]}" -alpha remove \
            -format '%wx%h ' -write info:- -metric AE -compare -format '%[distortion]' info:-) ||
            fail "ImageMagick could not compare $edited/$name with $decoded/$name"
        read -r a b diff <<<"$report"
        [[ $a == "$b" && $diff == 0 ]] ||
            fail "$edited/$name differs after the round trip: $a against $b, $diff pixels differ"
    done
}

# 2. The edits, one image each; the interlaced and the 16-bit image keep
# their pixels.
convert pristine/c0_t0_i0.png -fill "$(colour 0 3)" -draw "rectangle 1,1,4,4" PNG24:out/c0_t0_i0.png
convert pristine/c0_t0_i1.png -fill "$(colour 0 4)" -draw "point 2,2" PNG8:out/c0_t0_i1.png
convert pristine/c0_t0_i2.png -interlace PNG PNG24:out/c0_t0_i2.png
convert pristine/c0_t0_i3.png -depth 16 PNG48:out/c0_t0_i3.png
convert pristine/c0_t1_i1.png -crop 10x10+2+2 +repage PNG24:out/c0_t1_i1.png
convert pristine/c1_t0_i0.png -crop 10x10+2+2 +repage PNG24:out/c1_t0_i0.png
convert pristine/c0_t1_i2.png -background "$(colour 0 2)" -gravity center -extent 40x40 PNG24:out/c0_t1_i2.png
# The kinds asked for: palette, interlaced (the IHDR's interlace byte, at
# 28), 16 bits.
[[ "$(identify -format '%[png:IHDR.color-type-orig]' out/c0_t0_i1.png)" == 3 ]] || fail "PNG8 did not write a palette image"
[[ "$(od -An -tu1 -j28 -N1 out/c0_t0_i2.png | tr -d ' ')" == 1 ]] || fail "no interlaced image"
[[ "$(identify -format '%[png:IHDR.bit-depth-orig]' out/c0_t0_i3.png)" == 16 ]] || fail "no 16-bit image"

# A dry run first: nothing written, with -o or without; each changed
# image listed, the summary the import then gives, status 0.
listing() { find . ! -name 'dry*' ! -name before.txt ! -name after.txt | sort; }
listing >before.txt
"$IMPORTER" "$DEMO" out --dry-run >dry.txt 2>dry-err.txt || fail "the dry run was refused: $(cat dry-err.txt)"
"$IMPORTER" "$DEMO" out -n -o new.lec >dry-o.txt 2>>dry-err.txt || fail "the dry run with -o was refused: $(cat dry-err.txt)"
listing >after.txt
cmp -s before.txt after.txt || fail "the dry run wrote a file: $(diff before.txt after.txt)"
cmp dry.txt dry-o.txt || fail "-o changed the dry run's report"
for name in c0_t0_i0.png c0_t0_i1.png c0_t1_i1.png c0_t1_i2.png c1_t0_i0.png; do
    grep -qxF "$name would change" dry.txt || fail "the dry run does not list $name: $(cat dry.txt)"
done
[[ $(grep -c "would change$" dry.txt) == 5 ]] || fail "the dry run lists other images: $(cat dry.txt)"
grep -qxF "dry run: the import fits; nothing written" dry.txt || fail "the dry run does not say it fits: $(cat dry.txt)"
"$IMPORTER" "$DEMO" out -o new.lec 2>summary.txt || fail "the import was refused: $(cat summary.txt)"
grep -qxF "$(head -1 summary.txt)" dry.txt || fail "the dry run's summary is not the import's: $(cat dry.txt)"
# The interlaced and the 16-bit image hold the pixels they had: read
# exactly, they are no change.
grep -q '^5 images of 2 costumes changed; costume 0 uses [0-9]* of its [0-9]* bytes of images; costume 1 uses' summary.txt ||
    fail "summary: $(cat summary.txt)"

# The new file through the decoder: every edited image as edited, every
# other image as it was, its offsets unchanged.
"$EXPORTER" new.lec -o back -q
same_pictures out back
/usr/bin/python3 - <<'PY' || fail "offsets or sizes changed"
import json
a = json.load(open("out/index.json"))["costumes"]
b = json.load(open("back/index.json"))["costumes"]
for ca, cb in zip(a, b):
    for ia, ib in zip(ca["images"], cb["images"]):
        assert (ia["x"], ia["y"]) == (ib["x"], ib["y"]), (ia, ib)
PY

# 2b. The loop goes on: the new file has the room of the demo file (the
# listing's capacity of each costume), and the untouched export of the
# demo file, imported into the edited one, gives the demo's pictures back.
room() {  # room FILE: "number used capacity" of each costume
    "$EXPORTER" --list --json "$1" | /usr/bin/python3 -c 'import json,sys
for c in json.load(sys.stdin)["costumes"]:
    b = c.get("image_bytes", {})
    print(c["number"], b.get("used"), b.get("capacity"))'
}
room "$DEMO" | cut -d' ' -f1,3 >room-demo.txt
room new.lec | cut -d' ' -f1,3 >room-new.txt
cmp room-demo.txt room-new.txt || fail "the edited file has another room: $(diff room-demo.txt room-new.txt)"
# The export names the demo file as its source: the edited file takes it
# only when --other-file says that this is meant.
if "$IMPORTER" new.lec pristine -o undone.lec 2>other.txt; then fail "an export of another file was put in"; fi
[[ ! -e undone.lec ]] || fail "a refused import wrote its file"
grep -qF "the images were exported from $DEMO ($(stat -c %s "$DEMO") bytes, SHA-256 $(sha256sum "$DEMO" | cut -d' ' -f1)), not from new.lec ($(stat -c %s new.lec) bytes, SHA-256 $(sha256sum new.lec | cut -d' ' -f1))" other.txt ||
    fail "the refusal does not name both files as sha256sum does: $(cat other.txt)"
grep -qxF "vestrel-import: --other-file puts them in all the same" other.txt || fail "no hint of --other-file: $(cat other.txt)"
"$IMPORTER" new.lec pristine -o undone.lec -q --other-file || fail "the original export was refused by the edited file"
"$EXPORTER" undone.lec -o undone -q
for f in pristine/c*.png; do
    cmp -s "$f" "undone/$(basename "$f")" || fail "$(basename "$f") is not the original after the edit was undone"
done
room "$DEMO" >room-demo.txt
room undone.lec >room-undone.txt
cmp room-demo.txt room-undone.txt || fail "the undone file has another room: $(diff room-demo.txt room-undone.txt)"

# 2c. Other editors. The PNG optimisers rewrite an exported file with
# fewer palette entries or fewer bits a pixel: the same pictures, so the
# same LEC file. GIMP, in batch mode, fills a rectangle of one image and
# saves it indexed (with a palette of its own: its transparent entry
# first, every colour of the export one entry on), and converts another
# to RGB, flips it and fills a rectangle; each comes back as saved.
rm -rf editors && cp -r pristine editors
optipng -quiet -o2 editors/c0_t0_i0.png
# pngcrush reports on standard error even when quiet.
pngcrush -q -ow -reduce editors/c6_t0_i1.png 2>pngcrush.log || fail "pngcrush failed: $(cat pngcrush.log)"
[[ "$(identify -format '%[png:IHDR.bit-depth-orig]' editors/c0_t0_i0.png)" == 4 ]] ||
    fail "optipng did not write 4 bits a pixel"
[[ "$(identify -format '%[png:PLTE.number_colors]' editors/c6_t0_i1.png)" -lt \
    "$(identify -format '%[png:PLTE.number_colors]' pristine/c6_t0_i1.png)" ]] || fail "pngcrush kept every palette entry"
[[ "$(cd editors && ls)" == "$(cd pristine && ls)" ]] || fail "an optimiser left a file behind: $(ls editors)"
"$IMPORTER" "$DEMO" editors -o optimised.lec -q || fail "the optimised images were refused"
cmp optimised.lec "$DEMO" || fail "the optimised images did not give the same file"

# gimp_batch EXPRESSION...: runs each Script-Fu expression in GIMP's batch
# mode, with the edits of gimp_edits.scm. GIMP runs without a display,
# with a home and settings of its own under $WORK, made on this first run
# as on a new machine, and within a time limit. It is shown only the two
# plug-ins that the edits use: on a first run GIMP asks every plug-in it
# finds what it offers, which takes long for all of its own. It ends with
# status 0 also when an expression fails, so its report is read.
gimp_batch() {
    local home=$WORK/gimp-home prefix p expression batch=()
    prefix=$(dirname "$(dirname "$(readlink -f "$(command -v gimp-console)")")")
    mkdir -p "$home/plug-ins" "$home/scripts"
    for p in file-png script-fu; do
        [[ -d $prefix/lib/gimp/2.0/plug-ins/$p ]] || fail "GIMP's plug-in $p is not in $prefix/lib/gimp/2.0/plug-ins"
        ln -sfn "$prefix/lib/gimp/2.0/plug-ins/$p" "$home/plug-ins/$p"
    done
    ln -sf "$prefix"/share/gimp/2.0/scripts/*.init "$E2E_DIR/gimp_edits.scm" "$home/scripts/"
    printf '(plug-in-path "%s")\n(script-fu-path "%s")\n' "$home/plug-ins" "$home/scripts" >"$home/gimprc"
    for expression in "$@"; do batch+=(-b "$expression"); done
    env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
        XDG_DATA_HOME="$home/.local/share" GIMP2_DIRECTORY="$home/gimp" \
        timeout -k 10 $((3 * E2E_TIMEOUT)) gimp-console -g "$home/gimprc" -i -d -f -n \
        "${batch[@]}" -b '(gimp-quit 0)' </dev/null >gimp.log 2>&1 ||
        fail "GIMP ended with status $? (124: it took more than $((3 * E2E_TIMEOUT)) s): $(tail -20 gimp.log)"
    ! grep -q "execution error" gimp.log || fail "GIMP's batch failed: $(cat gimp.log)"
}
# The same run of GIMP paints two sprite sheets, for 4b: one saved
# indexed, one as RGB.
"$EXPORTER" "$DEMO" -o sheets -q --sheet
cp -r sheets sheets-pristine
# sheet_at C T S DX DY: "x y" on costume C's sheet of pixel (DX, DY) of
# image (T, S), from index.json's sheet layout; sheet_at C -1 -1 0 0 gives
# the corner of the first cell that holds no frame.
sheet_at() {
    /usr/bin/python3 - "$@" <<'PY'
import json, sys
c, t, s, dx, dy = map(int, sys.argv[1:])
k = [k for k in json.load(open("sheets-pristine/index.json"))["costumes"] if k["number"] == c][0]
sh = k["sheet"]
if t < 0:
    used = {(i["cell"]["row"], i["cell"]["column"]) for i in k["images"]}
    row, col = [(r, q) for r in range(sh["rows"]) for q in range(sh["columns"]) if (r, q) not in used][0]
    print(col * sh["cell_width"] + dx, row * sh["cell_height"] + dy)
else:
    i = [i for i in k["images"] if (i["table"], i["slot"]) == (t, s)][0]
    print(i["cell"]["column"] * sh["cell_width"] + sh["origin_x"] + i["x"] + dx,
          i["cell"]["row"] * sh["cell_height"] + sh["origin_y"] + i["y"] + dy)
PY
}
read -r gx gy <<<"$(sheet_at 2 0 1 8 10)"
read -r rx ry <<<"$(sheet_at 0 1 2 3 20)"
mkdir gimp gimp-sheets
gimp_batch "(vestrel-fill-indexed \"$WORK/pristine/c2_t0_i1.png\" \"$WORK/gimp/c2_t0_i1.png\" 3 10 6 4 '($(colour_values 2 3)))" \
    "(vestrel-flip-rgb \"$WORK/pristine/c0_t2_i3.png\" \"$WORK/gimp/c0_t2_i3.png\" 2 2 3 1 '($(colour_values 0 4)))" \
    "(vestrel-fill-indexed \"$WORK/sheets-pristine/c2_sheet.png\" \"$WORK/gimp-sheets/c2_sheet.png\" $gx $gy 6 4 '($(colour_values 2 3)))" \
    "(vestrel-fill-rgb \"$WORK/sheets-pristine/c0_sheet.png\" \"$WORK/gimp-sheets/c0_sheet.png\" $rx $ry 5 3 '($(colour_values 0 4)))"
[[ "$(identify -format '%[png:IHDR.color-type-orig]' gimp/c2_t0_i1.png)" == 3 ]] || fail "GIMP did not save an indexed image"
[[ "$(identify -format '%[png:IHDR.color-type-orig]' gimp/c0_t2_i3.png)" == 6 ]] || fail "GIMP did not save an RGBA image"
for name in c2_t0_i1.png c0_t2_i3.png; do
    [[ "$(compare -metric AE "pristine/$name" "gimp/$name" null: 2>&1)" != 0 ]] || fail "GIMP did not change $name"
done
cp gimp/*.png editors/
"$IMPORTER" "$DEMO" editors -o gimp.lec 2>summary.txt || fail "GIMP's images were refused: $(cat summary.txt)"
grep -q '^2 images of 2 costumes changed; costume 0 uses [0-9]* of its [0-9]* bytes of images; costume 2 uses' summary.txt ||
    fail "summary of GIMP's images: $(cat summary.txt)"
"$EXPORTER" gimp.lec -o back-editors -q
same_pictures editors back-editors c2_t0_i1.png c0_t2_i3.png

# 2d. The edit shared as its changes: only the images that differ, with
# the demo file's identity; put into the demo file they give the edited
# file byte for byte, and another version of the file refuses them.
"$EXPORTER" --changes "$DEMO" new.lec -o changes -q || fail "--changes failed"
(cd changes && ls) >changes.txt
/usr/bin/python3 - "$DEMO" <<'PY' || fail "the changes' index.json does not name the demo file as sha256sum does"
import hashlib, json, os, sys
i = json.load(open("changes/index.json"))
data = open(sys.argv[1], "rb").read()
assert i["source"] == sys.argv[1], i["source"]
assert i["source_identity"] == {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}, i["source_identity"]
assert i["edited"]["file"] == "new.lec", i["edited"]
PY
for name in c0_t0_i0.png c0_t0_i1.png c0_t1_i1.png c0_t1_i2.png c1_t0_i0.png index.json; do
    grep -qxF "$name" changes.txt || fail "the changes lack $name: $(cat changes.txt)"
done
! grep -qxF c0_t0_i2.png changes.txt || fail "the changes hold an unchanged image: $(cat changes.txt)"
"$IMPORTER" "$DEMO" changes -o applied.lec -q || fail "the changes were refused by the demo file"
cmp applied.lec new.lec || fail "the changes applied to the demo file did not give the edited file"
if "$IMPORTER" undone.lec changes -o wrong.lec 2>wrong.txt; then fail "the changes went into another version of the file"; fi
[[ ! -e wrong.lec ]] || fail "a refused import of changes wrote its file"
grep -qF "not from undone.lec (" wrong.txt || fail "the refusal does not name the file given: $(cat wrong.txt)"

# 3. New offsets from index.json.
/usr/bin/python3 - <<'PY'
import json
d = json.load(open("out/index.json"))
d["costumes"][0]["images"][0]["x"] = -40
json.dump(d, open("out/index.json", "w"))
PY
"$IMPORTER" "$DEMO" out -o moved.lec -q
"$EXPORTER" moved.lec -o moved -q
/usr/bin/python3 -c 'import json; i=json.load(open("moved/index.json"))["costumes"][0]["images"][0]; assert i["x"] == -40, i' ||
    fail "index.json's x offset was not taken"

# 4. Refusals: status 1, the image named, nothing written.
refused() {  # refused PATTERN ARGS...: status 1, PATTERN on standard error, no file written
    local pattern=$1 status=0
    shift
    rm -f refused.lec
    "$IMPORTER" "$@" 2>err.txt || status=$?
    [[ $status == 1 ]] || fail "status $status, not 1, for $*: $(cat err.txt)"
    grep -qF -- "$pattern" err.txt || fail "no '$pattern' for $*: $(cat err.txt)"
    [[ ! -e refused.lec ]] || fail "refused.lec written for $*"
}
rm -rf bad && cp -r pristine bad
echo "not an image" >bad/c0_t0_i0.png
refused "c0_t0_i0.png: not a PNG image" "$DEMO" bad -o refused.lec
cp pristine/c0_t0_i0.png bad/
head -c 300 pristine/c1_t0_i0.png >bad/c1_t0_i0.png
refused "c1_t0_i0.png: the PNG image is cut short" "$DEMO" bad -o refused.lec
cp pristine/c1_t0_i0.png bad/
convert pristine/c0_t0_i0.png -fill "#123457" -draw "point 3,5" PNG24:bad/c0_t0_i0.png
refused "c0_t0_i0.png: pixel (3, 5) is #123457, not one of the costume's colours; the nearest is #" "$DEMO" bad -o refused.lec
# Every such pixel at once, counted, the first few named; and every image
# with its own fault in the same run.
# (Points: ImageMagick's rectangle over transparent pixels leaves black
# ones around it.)
convert pristine/c0_t0_i0.png -fill "#123457" -draw "point 3,5" -draw "point 4,5" -draw "point 5,5" \
    -draw "point 3,6" -draw "point 4,6" -draw "point 5,6" PNG24:bad/c0_t0_i0.png
convert pristine/c1_t0_i0.png -fill "#123457" -draw "point 1,1" PNG24:bad/c1_t0_i0.png
refused "c0_t0_i0.png: 6 pixels are not of the costume's colours, first at (3, 5), (4, 5), (5, 5); the first is #123457" \
    "$DEMO" bad -o refused.lec
grep -qF "c1_t0_i0.png: pixel (1, 1) is #123457" err.txt || fail "the second image's fault was not named: $(cat err.txt)"
cp pristine/c1_t0_i0.png bad/
cp pristine/c0_t0_i0.png bad/
# ImageMagick's policy stops at 16,000 pixels a side: Python writes it.
/usr/bin/python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes(70000) for _ in range(2))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 70000, 2, 8, 0, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open("bad/c0_t0_i0.png", "wb").write(png)
PY
refused "c0_t0_i0.png: the image is 70000 x 2 pixels" "$DEMO" bad -o refused.lec
cp pristine/c0_t0_i0.png bad/
cp pristine/c0_t0_i0.png bad/c99_t0_i0.png
refused "c99_t0_i0.png: costume 99 is not in the file" "$DEMO" bad -o refused.lec
rm bad/c99_t0_i0.png
cp pristine/c0_t0_i0.png bad/c0_t0_i200.png
refused "c0_t0_i200.png: costume 0 has no image in slot 200 of table 0" "$DEMO" bad -o refused.lec
rm bad/c0_t0_i200.png

# index.json's faults: the image and the field, or the line of a syntax
# error.
/usr/bin/python3 - <<'PY'
import json
d = json.load(open("pristine/index.json"))
d["costumes"][0]["images"][1]["x"] = 1.5
json.dump(d, open("bad/index.json", "w"), indent=2)
PY
refused 'index.json: image c0_t0_i1.png: "x" is 1.5, not a whole number (-32768 to 32767)' "$DEMO" bad -o refused.lec
printf '{\n  "costumes": [\n    {"number": 0},\n  ]\n}\n' >bad/index.json
refused "index.json: not a JSON document: line 4, column 3: syntax error" "$DEMO" bad -o refused.lec
cp pristine/index.json bad/

# A dry run of a refused import: status 1, the refusals, nothing written;
# and with -o, the import's checks of it.
cp pristine/c0_t0_i0.png bad/c0_t0_i200.png
refused "c0_t0_i200.png: costume 0 has no image in slot 200 of table 0" "$DEMO" bad --dry-run
grep -qxF "vestrel-import: dry run: the import would be refused; nothing written" err.txt ||
    fail "the refused dry run does not say so: $(cat err.txt)"
refused "c0_t0_i200.png: costume 0 has no image in slot 200 of table 0" "$DEMO" bad -n -o refused.lec
rm bad/c0_t0_i200.png
touch exists.lec
refused "exists.lec exists; nothing written (--force replaces it)" "$DEMO" pristine -n -o exists.lec
"$IMPORTER" "$DEMO" pristine -n -o exists.lec --force -q >dry.txt 2>err.txt || fail "a dry run with --force was refused: $(cat err.txt)"
[[ ! -s exists.lec && ! -s dry.txt ]] || fail "the dry run wrote exists.lec, or printed with -q"
refused "vestrel-import: cannot write missing/new.lec: no folder missing" "$DEMO" pristine -n -o missing/new.lec
rm exists.lec

# A folder without any image the import reads is refused, not taken for
# an import that changes nothing; a file named like an image in other
# letters or as a copy is named in a warning, also when the import goes on.
mkdir empty
refused "empty: no image to put back; looked for PNG images named as vestrel-export names them" "$DEMO" empty -o refused.lec
"$EXPORTER" "$DEMO" -o pcx -q --format pcx
refused "pcx: no image to put back" "$DEMO" pcx -o refused.lec
grep -qE "the folder holds [0-9]+ PCX images, which vestrel-import does not read \(export with --format png\)" err.txt ||
    fail "no word of the PCX images: $(cat err.txt)"
mkdir renamed
cp pristine/index.json renamed/
cp pristine/c0_t0_i0.png renamed/C0_T0_I0.PNG
cp pristine/c0_t0_i1.png "renamed/c0_t0_i1 (copy).png"
refused "renamed: no image to put back" "$DEMO" renamed -o refused.lec
for line in "warning: C0_T0_I0.PNG is not read: an image is read only under the name vestrel-export gives it (c0_t0_i0.png)" \
    "warning: c0_t0_i1 (copy).png is not read: an image is read only under the name vestrel-export gives it (c0_t0_i1.png)"; do
    grep -qxF "vestrel-import: $line" err.txt || fail "no '$line': $(cat err.txt)"
done
cp pristine/c0_t0_i2.png renamed/
"$IMPORTER" "$DEMO" renamed -o renamed.lec -q 2>err.txt || fail "the import with a copy beside it was refused: $(cat err.txt)"
cmp renamed.lec "$DEMO" || fail "an unchanged image with copies beside it did not give the same file"
grep -qF "warning: c0_t0_i1 (copy).png is not read" err.txt || fail "no warning of the copy: $(cat err.txt)"

# The output: never the input, also through a link; never an existing
# file without --force; a folder that is not there.
cp "$DEMO" input.lec
cp input.lec input-before.lec
ln -s input.lec link.lec
refused "is the input file" input.lec out -o input.lec
refused "is the input file" input.lec out -o link.lec --force
cmp input.lec input-before.lec || fail "the input file changed"
touch exists.lec
refused "exists.lec exists; nothing written (--force replaces it)" "$DEMO" pristine -o exists.lec
refused "vestrel-import: cannot write missing/new.lec: creating the temporary file failed: No such file or directory" \
    "$DEMO" pristine -o missing/new.lec
[[ ! -e missing ]] || fail "a folder was made for -o"

# 4b. Sprite sheets: a whole animation painted in one picture, by
# ImageMagick (kept a palette image, in its own order) and by GIMP (saved
# indexed, and as RGB), comes back exact: the sheet exported again from
# the new file is the sheet as painted. Then what a sheet refuses.
read -r x y <<<"$(sheet_at 0 0 1 4 10)"
convert sheets-pristine/c0_sheet.png +antialias -stroke none -fill "$(colour 0 3)" \
    -draw "rectangle $x,$y $((x + 4)),$((y + 4))" PNG8:sheets/c0_sheet.png
[[ "$(identify -format '%[png:IHDR.color-type-orig]' sheets/c0_sheet.png)" == 3 ]] || fail "PNG8 did not write a palette sheet"
[[ "$(identify -format '%[png:IHDR.color-type-orig]' gimp-sheets/c2_sheet.png)" == 3 ]] || fail "GIMP did not save an indexed sheet"
[[ "$(identify -format '%[png:IHDR.color-type-orig]' gimp-sheets/c0_sheet.png)" == 6 ]] || fail "GIMP did not save an RGBA sheet"
rm -rf sheets-gimp && cp -r sheets-pristine sheets-gimp && cp gimp-sheets/*.png sheets-gimp/
for edit in sheets sheets-gimp; do
    "$IMPORTER" "$DEMO" "$edit" -o "$edit.lec" 2>summary.txt || fail "the sheets of $edit were refused: $(cat summary.txt)"
    "$EXPORTER" "$edit.lec" -o "$edit-back" -q --sheet
done
grep -q '^1 image of 1 costume changed; costume 0 uses' <("$IMPORTER" "$DEMO" sheets -n 2>&1) || fail "ImageMagick's sheet did not change one image"
grep -qxF "c0_sheet.png (frame c0_t0_i1) would change" <("$IMPORTER" "$DEMO" sheets -n 2>&1) || fail "the frame changed is not named"
grep -q '^2 images of 2 costumes changed' summary.txt || fail "GIMP's sheets: $(cat summary.txt)"
same_pictures sheets sheets-back c0_sheet.png
same_pictures sheets-gimp sheets-gimp-back c0_sheet.png c2_sheet.png
for name in c0_sheet.png c2_sheet.png; do
    [[ "$(compare -metric AE "sheets-pristine/$name" "sheets-gimp-back/$name" null: 2>&1)" != 0 ]] || fail "GIMP's edit of $name did not come back"
done
# The images, one by one, as the sheet painted them; the others as they were.
for name in $(cd sheets-pristine && ls c*_t*_i*.png); do
    [[ $name == c0_t0_i1.png ]] && continue
    cmp -s "sheets-pristine/$name" "sheets-back/$name" || fail "$name changed, and only c0_t0_i1 was painted"
done
! cmp -s sheets-pristine/c0_t0_i1.png sheets-back/c0_t0_i1.png || fail "c0_t0_i1.png did not change with its frame"

# What a sheet refuses: status 1, the file named, nothing written.
rm -rf bad && cp -r sheets-pristine bad
read -r x y <<<"$(sheet_at 0 -1 -1 2 3)"
convert sheets-pristine/c0_sheet.png -fill "$(colour 0 3)" -draw "point $x,$y" -draw "point $((x + 1)),$y" PNG8:bad/c0_sheet.png
refused "c0_sheet.png: 2 pixels are painted outside every frame, at ($x, $y), ($((x + 1)), $y)" "$DEMO" bad -o refused.lec
cp sheets/c0_sheet.png bad/
convert sheets-pristine/c0_t0_i1.png -fill "$(colour 0 5)" -draw "point 5,5" PNG24:bad/c0_t0_i1.png
refused "c0_t0_i1.png, c0_sheet.png (frame c0_t0_i1): both change image c0_t0_i1, and differently" "$DEMO" bad -o refused.lec
"$EXPORTER" sheets.lec -o bad-same -q
cp bad-same/c0_t0_i1.png bad/
"$IMPORTER" "$DEMO" bad -o agreed.lec -q 2>err.txt || fail "a sheet and an image of the same edit were refused: $(cat err.txt)"
cmp agreed.lec sheets.lec || fail "a sheet and an image of the same edit did not give the sheet's file"
rm bad/c0_sheet.json
refused "c0_sheet.png: its frame data c0_sheet.json is missing" "$DEMO" bad -o refused.lec
cp sheets-pristine/c0_sheet.json bad/
printf '{"frames": {"c0_t0_i0": 1}}' >bad/c0_sheet.json
refused "c0_sheet.json: frame c0_t0_i0: it is 1, not an object" "$DEMO" bad -o refused.lec
cp sheets-pristine/c0_sheet.json bad/ && cp sheets-pristine/c0_t0_i1.png sheets-pristine/c0_sheet.png bad/
# Grown above its image within its frame, costume 3's first image needs
# bytes its costume does not have: the refusal of any image that does not fit.
read -r x y <<<"$(sheet_at 3 0 0 5 -2)"
convert sheets-pristine/c3_sheet.png -fill "$(colour 3 2)" -draw "point $x,$y" PNG8:bad/c3_sheet.png
refused "c3_sheet.png (frame c3_t0_i0): costume 3: the costume's images need" "$DEMO" bad -o refused.lec

# 5. Usage errors: status 2.
for args in "$DEMO pristine" "$DEMO pristine extra --dry-run" "$DEMO -o x.lec" "$DEMO pristine -o x.lec -t 32" "$DEMO pristine -o x.lec --bogus"; do
    status=0
    # shellcheck disable=SC2086  # the words of args are the arguments
    "$IMPORTER" $args 2>err.txt || status=$?
    [[ $status == 2 ]] || fail "status $status, not 2, for $args: $(cat err.txt)"
done
"$IMPORTER" --help | grep -q "^Usage: vestrel-import" || fail "--help"
echo "round trip and refusals as expected"
