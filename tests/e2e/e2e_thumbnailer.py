#!/usr/bin/env python3
"""The thumbnailer as a file manager runs it: the Exec line of its
.thumbnailer file with %s, %i and %o filled in, at 128 and 256 pixels. The
PNG is read back with ImageMagick (convert ... rgba:) and held to the
exporter's PNG of the same image: its size scaled to fit, its pixels those
under each pixel's centre, colour-map entry 0 transparent. A file that
gives no picture leaves no file and a non-zero status.

  e2e_thumbnailer.py THUMBNAILER_FILE BIN_DIR VESTREL_EXPORT DEMO_LEC
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

thumbnailer_file, bin_dir, exporter, demo = sys.argv[1:5]
for tool in ("convert", "identify"):
    if not shutil.which(tool):
        print(f"SKIP: {tool} is not installed", file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") else 77)



def pixels(png):
    """{(x, y): (r, g, b, a)} and the size, as ImageMagick reads the file."""
    text = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", png], check=True, capture_output=True, text=True).stdout
    width, height = map(int, size.split())
    assert len(text) == width * height * 4, png
    return width, height, [tuple(text[i:i + 4]) for i in range(0, len(text), 4)]


def exec_line():
    for line in open(thumbnailer_file):
        if line.startswith("Exec="):
            return shlex.split(line[len("Exec="):].strip())
    sys.exit("FAIL: no Exec line in " + thumbnailer_file)


def run_thumbnailer(size, source, output):
    """The Exec line as a file manager fills it in, the program found on PATH."""
    words = [{"%s": str(size), "%i": source, "%o": output, "%u": "file://" + source}.get(w, w) for w in exec_line()]
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
    return subprocess.run(words, env=env, capture_output=True, text=True)


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


with tempfile.TemporaryDirectory() as work:
    # The exporter's picture of the first image of the first costume with
    # images, and its colours: the thumbnail's source.
    subprocess.run([exporter, demo, "-o", os.path.join(work, "out"), "-q"], check=True)
    index = json.load(open(os.path.join(work, "out", "index.json")))
    costume = next(c for c in index["costumes"] if c.get("images"))
    first = costume["images"][0]
    source_png = os.path.join(work, "out", first["file"])
    sw, sh, source = pixels(source_png)
    assert (sw, sh) == (first["width"], first["height"])
    background = tuple(costume["color_map"][0])

    for size in (128, 256):
        out = os.path.join(work, f"thumb{size}.png")
        result = run_thumbnailer(size, demo, out)
        check(result.returncode == 0, f"{size}: status {result.returncode}: {result.stderr}")
        if result.returncode:
            continue
        w, h, got = pixels(out)
        longer, shorter = max(sw, sh), min(sw, sh)
        scaled = max(1, (shorter * size + longer // 2) // longer)
        check((w, h) == ((size, scaled) if sw >= sh else (scaled, size)), f"{size}: size {w}x{h} for {sw}x{sh}")
        if (w, h) != ((size, scaled) if sw >= sh else (scaled, size)):
            continue
        wrong = []
        for y in range(h):
            for x in range(w):
                expected = source[(2 * y + 1) * sh // (2 * h) * sw + (2 * x + 1) * sw // (2 * w)]
                if got[y * w + x] != expected:
                    wrong.append((x, y, got[y * w + x], expected))
        check(not wrong, f"{size}: {len(wrong)} pixels differ from the exporter's image, first {wrong[:3]}")
        alpha = [p for p in got if p[3] == 0]
        check(alpha and all(p[:3] == background for p in alpha),
              f"{size}: colour-map entry 0 is not the transparent one")
        check(any(p[3] == 255 for p in got), f"{size}: no opaque pixel")

    # Run by hand without -s: the size a file manager calls normal, 128.
    thumbnailer = os.path.join(bin_dir, "vestrel-thumbnailer")
    out = os.path.join(work, "default.png")
    result = subprocess.run([thumbnailer, demo, out], capture_output=True, text=True)
    check(result.returncode == 0, f"without -s: status {result.returncode}: {result.stderr}")
    if result.returncode == 0:
        w, h, _ = pixels(out)
        check(max(w, h) == 128, f"without -s: the longer side is {max(w, h)}, not 128")

    # A picture that cannot be put in place (a folder has its name): the
    # message names the picture, the step and the system's reason, not the
    # LEC file, which was read.
    blocked = os.path.join(work, "blocked.png")
    os.mkdir(blocked)
    result = subprocess.run([thumbnailer, demo, blocked], capture_output=True, text=True)
    check(result.returncode == 1, f"a folder in the way: status {result.returncode}")
    said = f"vestrel-thumbnailer: cannot write {blocked}: renaming into place failed: Is a directory\n"
    check(result.stderr == said, f"a folder in the way: said {result.stderr!r}, not {said!r}")
    check(not [f for f in os.listdir(work) if f.startswith(".blocked.png.")], "a folder in the way: a temporary file was left")

    # Files that give no picture: not a LEC file, a LEC file cut short, one
    # that is missing. Nothing is written, and the status says so.
    with open(demo, "rb") as f:
        whole = f.read()
    bad = {"text.lec": b"not a LEC file\n", "cut.lec": whole[:40]}
    for name, data in bad.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    for name in list(bad) + ["missing.lec"]:
        out = os.path.join(work, name + ".png")
        result = run_thumbnailer(128, os.path.join(work, name), out)
        check(result.returncode != 0, f"{name}: status 0")
        check(not os.path.exists(out), f"{name}: a file was written")
        check(not [f for f in os.listdir(work) if f.startswith("." + name)], f"{name}: a temporary file was left")

if failures:
    sys.exit(1)
print("ok: the thumbnailer's pictures at 128 and 256 are the exporter's image, scaled")
