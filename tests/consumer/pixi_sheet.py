#!/usr/bin/python3
"""PixiJS's asset loader on every sprite sheet vestrel-export wrote.

Usage: pixi_sheet.py OUTDIR   (OUTDIR holds c<N>_sheet.png and c<N>_sheet.json)

Opens pixi_sheet.html in headless Chromium (consumer_page.py), which loads
each c<N>_sheet.json with PixiJS's Assets.load, and holds what PixiJS made
against the data and the sheet image, the image decoded here from its PNG
bytes. Exits 0 only when, for every sheet, PixiJS has exactly the data's
frames, each with the data's rectangle, the reference point (the pivot)
as its default anchor and drawing the sheet's pixels of that rectangle,
the sheet at its size, and one animation per table, named as the frame
tags, of that table's frames in slot order.
"""
import base64
import glob
import json
import os
import re
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from consumer_page import missing_package, run_page  # noqa: E402


def read_indexed_png(path):
    """(width, height, rows of (r, g, b, a)) of an 8-bit palette PNG.

    vestrel-export writes its sheets as such: non-interlaced, one byte of
    palette index per pixel, the alpha of the first entries in tRNS.
    """
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, palette, alpha, header = 8, b"", [], b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, color_type, _, _, interlace = header
    if (depth, color_type, interlace) != (8, 3, 0):
        raise ValueError("%s: depth %d, colour type %d, interlace %d; expected an 8-bit palette image"
                         % (path, depth, color_type, interlace))
    colors = [palette[i] + ((alpha[i] if i < len(alpha) else 255),) for i in range(len(palette))]
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for x in range(width):
            left = cur[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                cur[x] = (cur[x] + left) & 255
            elif kind == 2:
                cur[x] = (cur[x] + up) & 255
            elif kind == 3:
                cur[x] = (cur[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                near = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                cur[x] = (cur[x] + near) & 255
            elif kind != 0:
                raise ValueError("%s: filter %d on row %d" % (path, kind, y))
        rows.append([colors[i] for i in cur])
        previous = cur
    return width, height, rows


def same_pixel(want, got):
    """The sheet's pixel and the one drawn: the same alpha, and the same
    colour unless transparent (the renderer may keep premultiplied colour,
    black under alpha 0; the sheets hold no partial alpha)."""
    return want[3] == got[3] and (want[3] == 0 or want[:3] == got[:3])


def frame_errors(sheet, name, entry, seen, image):
    errors = []
    rect = entry["frame"]
    if seen["frame"] != {"x": rect["x"], "y": rect["y"], "w": rect["w"], "h": rect["h"]}:
        errors.append("%s %s: PixiJS's frame %s, the data's %s" % (sheet, name, seen["frame"], rect))
    # A sprite must stand on the reference point, which the pivot gives
    # (Phaser's field, checked by phaser_atlas.py): "anchor" must say the
    # same to PixiJS.
    if seen["anchor"] != entry["pivot"]:
        errors.append("%s %s: PixiJS's default anchor %s, the reference point %s"
                      % (sheet, name, seen["anchor"], entry["pivot"]))
    drawn = seen["drawn"]
    if (drawn["w"], drawn["h"]) != (rect["w"], rect["h"]):
        errors.append("%s %s: drawn %d x %d, the frame is %d x %d"
                      % (sheet, name, drawn["w"], drawn["h"], rect["w"], rect["h"]))
        return errors
    rgba = base64.b64decode(drawn["rgba"])
    _, _, rows = image
    wrong = []
    for y in range(rect["h"]):
        for x in range(rect["w"]):
            at = 4 * (y * rect["w"] + x)
            got = tuple(rgba[at:at + 4])
            want = rows[rect["y"] + y][rect["x"] + x]
            if not same_pixel(want, got):
                wrong.append("(%d,%d) %s, not %s" % (x, y, got, want))
    if wrong:
        errors.append("%s %s: %d pixels drawn wrong, first %s" % (sheet, name, len(wrong), "; ".join(wrong[:3])))
    return errors


def tables_of(data):
    """The data's frames by table, from their names c<N>_t<table>_i<slot>,
    each table's in slot order."""
    tables = {}
    for name in data["frames"]:
        m = re.fullmatch(r"c\d+_t(\d+)_i(\d+)", name)
        if not m:
            raise ValueError("frame name %s" % name)
        tables.setdefault("t" + m.group(1), []).append((int(m.group(2)), name))
    return {table: [name for _, name in sorted(slots)] for table, slots in tables.items()}


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    outdir = os.path.abspath(sys.argv[1])
    missing = missing_package("pixi.js/dist/pixi.min.js")
    if missing:
        print(missing, file=sys.stderr)
        return 1
    files = sorted(os.path.basename(p) for p in glob.glob(os.path.join(outdir, "c*_sheet.json")))
    if not files:
        print("no c<N>_sheet.json in %s" % outdir, file=sys.stderr)
        return 1

    verdict = run_page("pixi_sheet.html", outdir, "sheets=" + ",".join(files))

    errors = list(verdict.get("errors", []))
    if not verdict.get("ok"):
        errors.append("the page reports a failure")
    got_sheets = verdict.get("sheets", {})
    frames = 0
    for file in files:
        with open(os.path.join(outdir, file)) as f:
            data = json.load(f)
        seen = got_sheets.get(file)
        if seen is None:
            errors.append("%s: PixiJS made no spritesheet" % file)
            continue
        image = read_indexed_png(os.path.join(outdir, data["meta"]["image"]))
        size = data["meta"]["size"]
        if seen["source"] != {"w": size["w"], "h": size["h"]} or image[:2] != (size["w"], size["h"]):
            errors.append("%s: PixiJS loaded the sheet at %s, the image is %d x %d, the data says %s"
                          % (file, seen["source"], image[0], image[1], size))
            continue
        if sorted(seen["frames"]) != sorted(data["frames"]):
            errors.append("%s: PixiJS's frames %s, the data's %s" % (file, sorted(seen["frames"]), sorted(data["frames"])))
        if not data["frames"]:
            errors.append("%s: the data names no frames" % file)
        for name, entry in data["frames"].items():
            if name in seen["frames"]:
                errors += frame_errors(file, name, entry, seen["frames"][name], image)
                frames += 1
        want = tables_of(data)
        tags = sorted(t["name"] for t in data["meta"]["frameTags"])
        if sorted(want) != tags:
            errors.append("%s: tables with frames %s, frame tags %s" % (file, sorted(want), tags))
        if seen["animations"] != want:
            errors.append("%s: PixiJS's animations %s, the tables' frames %s" % (file, seen["animations"], want))
    print(json.dumps({"pixi": verdict.get("pixi"), "renderer": verdict.get("renderer"), "sheets": len(got_sheets),
                      "frames": frames, "errors": errors}))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
