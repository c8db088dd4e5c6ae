#!/usr/bin/python3
"""Phaser's atlas loader on vestrel-export's sheet of costume 0.

Usage: phaser_atlas.py OUTDIR   (OUTDIR holds c0_sheet.png and c0_sheet.json)

Opens phaser_atlas.html in headless Chromium (consumer_page.py), which
loads the sheet with Phaser's atlas loader, and holds what Phaser made of
each frame against the sheet data. Exits 0 only when Phaser loaded every
frame of the data, with its rectangle and pivot, and the sheet at its size.
"""
import json
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from consumer_page import missing_package, run_page  # noqa: E402


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    outdir = os.path.abspath(sys.argv[1])
    with open(os.path.join(outdir, "c0_sheet.json")) as f:
        data = json.load(f)
    missing = missing_package("phaser/dist/phaser.min.js")
    if missing:
        print(missing, file=sys.stderr)
        return 1

    verdict = run_page("phaser_atlas.html", outdir)

    errors = list(verdict.get("errors", []))
    if not verdict.get("ok"):
        errors.append("the page reports a failure")
    size = data["meta"]["size"]
    if verdict.get("source") != {"w": size["w"], "h": size["h"]}:
        errors.append("sheet loaded as %s, the data says %s" % (verdict.get("source"), size))
    got = verdict.get("frames", {})
    if sorted(got) != sorted(data["frames"]):
        errors.append("frames %s, the data names %s" % (sorted(got), sorted(data["frames"])))
    for name, entry in data["frames"].items():
        frame, pivot, seen = entry["frame"], entry["pivot"], got.get(name)
        want = {"x": frame["x"], "y": frame["y"], "w": frame["w"], "h": frame["h"],
                "pivotX": pivot["x"], "pivotY": pivot["y"]}
        if seen != want:
            errors.append("%s: Phaser has %s, the data %s" % (name, seen, want))
    if not data["frames"]:
        errors.append("the data names no frames")
    print(json.dumps({"phaser": verdict.get("phaser"), "frames": len(got), "errors": errors}))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
