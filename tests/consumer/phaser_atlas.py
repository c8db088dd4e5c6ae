#!/usr/bin/python3
"""Phaser's atlas loader on vestrel-export's sheet of costume 0.

Usage: phaser_atlas.py OUTDIR   (OUTDIR holds c0_sheet.png and c0_sheet.json)

Serves OUTDIR and this directory (the page and Phaser from node_modules) on
127.0.0.1 at a free port -- browsers refuse XHR over file:// -- opens
phaser_atlas.html in headless Chromium and holds what Phaser made of each
frame against the sheet data. Exits 0 only when Phaser loaded every frame
of the data, with its rectangle and pivot, and the sheet at its size.
"""
import functools
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))


class Handler(http.server.SimpleHTTPRequestHandler):
    """The page and node_modules from this directory, the rest from OUTDIR."""

    def __init__(self, *args, outdir, **kwargs):
        self.outdir = outdir
        super().__init__(*args, directory=HERE, **kwargs)

    def translate_path(self, path):
        mine = super().translate_path(path)
        rel = os.path.relpath(mine, HERE)
        if rel == "phaser_atlas.html" or rel.startswith("node_modules" + os.sep):
            return mine
        return os.path.join(self.outdir, rel)

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    outdir = os.path.abspath(sys.argv[1])
    with open(os.path.join(outdir, "c0_sheet.json")) as f:
        data = json.load(f)
    if not os.path.exists(os.path.join(HERE, "node_modules/phaser/dist/phaser.min.js")):
        print("Phaser is not installed: npm ci --prefix " + HERE, file=sys.stderr)
        return 1

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, outdir=outdir))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp(prefix="vestrel-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile):
        options.add_argument(arg)
    driver = None
    try:
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.get("http://127.0.0.1:%d/phaser_atlas.html" % server.server_address[1])
        WebDriverWait(driver, 60).until(lambda d: d.title == "done")
        verdict = json.loads(driver.find_element("id", "verdict").text)
    finally:
        if driver:
            driver.quit()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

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
