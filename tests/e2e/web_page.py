#!/usr/bin/python3
"""The web page (build-web/vestrel.html) in headless Chromium, used as a
person would, against the native vestrel-export on the same files.

    web_page.py PAGE VESTREL_EXPORT DEMO.lec VESTREL_IMPORT WRITE_FUZZ_SEEDS SHIPPED_PAGE

PAGE is the test's build of the page (vestrel-test.html), which adds the
hooks the test reads (web/page/hooks.js); SHIPPED_PAGE, the page shipped
(vestrel.html), must have none of them and start as the test's does.
Opens file://PAGE, opens the demo through the file input and checks:
the data shown and every pixel of the drawn image, image by image while
moving with the viewer's keys and the mouse, against vestrel-export's
index.json and PNG files; that Page Down passes over the costume without
images and no key lands on nothing; that the list is one tab stop and the
focus stays on the control used; that the filter's words all hold; that
the table plays, is picked by its first image and steps when paused; that the address
records the image and brings it back after a reload; that the transparent
colour starts at vestrel-export's default and a click on a swatch sets it,
the image and the thumbnails following it; that the save buttons
give vestrel-export's files of the image, the table, the sheet and its
data, and "Save all" a zip whose files are exactly what
`vestrel-export FILE --sheet --gif --html` writes, in one folder named
after the file, with the page's settings and without, made by one worker
and by three alike, in the same order; that Save all of a large file on
three workers shows its progress without moving the page and can be
cancelled (its longest task is reported), and that its opening shows its
progress, can be cancelled while the file is read and while its costumes
are surveyed in the page's worker, and lists what vestrel-export lists; that on a touch screen swipes change the image
and the hints are about touch; that a file named as markup, dropped on the page, is shown as
text and runs nothing; that a file the loader refuses (random bytes, empty,
a PNG image, text, a LEC file cut short) is named with what it is and the
exporter's own message, and leaves the file shown open and usable; that
block sizes leading past 4 GiB go, in the page's 32-bit positions, where
the exporter's go (write_fuzz_seeds builds the files): a file whose walk
would come round to an earlier room is refused with the exporter's
message, the page still answering (a page stuck in its script fails the
test within a minute), and a costume whose PALS block would
reach back to an APAL shows the exporter's colours; that a costume that cannot be
decoded shows the exporter's message in its place and is never landed on;
that nothing scrolls sideways at 1280 and at 390 px; that its About section
names each library the page holds with its licence text; that axe-core
finds no accessibility violation in light and dark mode, at 1280 x 900 and
at 390 x 844, before a file is opened and with one open; and that the page
made no request and logged no error. And that an edited PNG replaces the
image shown (chosen or dropped on the image), the page then showing the
new file and each costume's image bytes as vestrel-export gives them,
"Save LEC file" giving vestrel-import's bytes, and a PNG that
vestrel-import refuses being refused with its message, under the Replace
button on a phone, until the next success clears it; that replacements
not saved mark the file as changed and make opening or dropping another
file and leaving the page ask first; that a PNG dropped off the image is
offered for the image shown, and with no file open explained, never
opened as a LEC file; and that a new size is said; that Undo brings the
image and its image bytes back; that a refusal for space after a
replacement gives the bytes free that the page shows and names the refused
image alone; that a success in one area clears the errors of the other
(a refused PNG, a refused zip of changes); that the open file, compared
with unsaved replacements, is named with them; that a zip of changes
from another file is refused in a sentence by the files' names and
applied once "Apply to this file anyway" is ticked. And that an edited
copy compared with the file shows the changed images side by side, that
"Save changes" gives the files of `vestrel-export --changes` and that the
zip applied gives the edited file back, byte for byte, while a zip from
another file, a file of other costumes and broken or unsafe zips are
refused with the programs' words. Exit status 0 when all holds, 1 with the
first failure named, 2 for a usage error, 77 (skipped) when the page has
not been built (make web).
"""
import contextlib
import io
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import traceback
import tempfile
import threading
import zipfile
import zlib
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import (NoAlertPresentException, StaleElementReferenceException, TimeoutException,
                                        UnexpectedAlertPresentException, WebDriverException)
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import Select, WebDriverWait

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
BROWSER_ARGS = [
    "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--window-size=1280,900",
]
WAIT = 30  # seconds for any one effect
HOSTILE = "<img src=x onerror=alert(1)>.lec"
SWATCH = "1"  # the colour-map index whose swatch the test clicks


class Failure(Exception):
    pass


def wait_for(driver, what, condition):
    # An element the page replaced while the condition read it (a list
    # drawn again) is read again at the next poll.
    try:
        return WebDriverWait(driver, WAIT, poll_frequency=0.05,
                             ignored_exceptions=(StaleElementReferenceException,)).until(condition)
    except TimeoutException:
        raise Failure(f"{what} (waited {WAIT} s)") from None


# --- PNG files, read here (8-bit palette images, as the exporter writes). ---

def png_rgba(data):
    """The pixels of an 8-bit palette PNG as rows of (r, g, b, a)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("not a PNG file")
    pos, idat, palette, alpha = 8, b"", [], b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 3, 0):
                raise Failure(f"a PNG of depth {depth}, colour type {colour}, interlace {interlace}")
        elif kind == b"PLTE":
            palette = [tuple(body[k:k + 3]) for k in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    rows, prior = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            a = row[x - 1] if x else 0
            b, c = prior[x], prior[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([palette[i] + (alpha[i] if i < len(alpha) else 255,) for i in row])
        prior = row
    return rows


def png_rgb(rows):
    """An 8-bit RGB PNG of rows of (r, g, b)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


# --- The native exporter. ---

def export_native(exporter, folder, lec_name, out, extra):
    """vestrel-export run from the file's folder with its bare name, as
    index.json names the file as given."""
    subprocess.run([exporter, lec_name, "--sheet", "--gif", "--html", "-q", "-o", out, *extra], cwd=folder,
                   check=True, capture_output=True, timeout=120)
    return {f.name: f.read_bytes() for f in (folder / out).iterdir()}


def exporter_message(exporter, path):
    """What vestrel-export says of a file it cannot read, without the
    program's name and the file's."""
    run = subprocess.run([exporter, "-l", path.name], cwd=path.parent, capture_output=True, text=True, timeout=60)
    if run.returncode == 0:
        raise Failure(f"vestrel-export read {path.name}, which should not be a LEC file")
    return run.stderr.strip().removeprefix("vestrel-export: ").removeprefix(path.name + ": ")


# --- The page. ---

def start_browser(profile, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in BROWSER_ARGS:
        options.add_argument(arg)
    options.add_argument(f"--user-data-dir={profile}")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
    return driver


def browser_process(driver):
    """The browser that chromedriver started: its one child process."""
    parent = driver.service.process.pid
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            ppid = int(stat.read_text().rsplit(")", 1)[1].split()[1])
            name = (stat.parent / "comm").read_text()
        except (OSError, IndexError, ValueError):
            continue  # a process that ended while it was read
        if ppid == parent and name.startswith("chrom"):
            return int(stat.parent.name)
    raise Failure(f"chromedriver (process {parent}) has no browser process")


@contextlib.contextmanager
def answers_within(driver, seconds, what):
    """Steps of the page that must end within seconds. A page whose script
    never returns holds chromedriver's command, and the test with it, for
    as long as the browser lives: past the time the browser is ended, so
    that the command waiting on the page fails and the steps are named as
    stuck."""
    browser = browser_process(driver)
    ended = threading.Event()

    def end():
        ended.set()
        os.kill(browser, signal.SIGTERM)

    timer = threading.Timer(seconds, end)
    timer.start()
    try:
        yield
    except (Failure, WebDriverException):
        if not ended.is_set():
            raise
    finally:
        timer.cancel()
    if ended.is_set():
        raise Failure(f"{what}, the page did not answer for {seconds} s: its script is stuck (the browser was ended)")


def open_page(driver, page):
    driver.get(page.as_uri())
    wait_for(driver, "the page's module did not start (the Open button stays disabled)",
             lambda d: d.find_element(By.ID, "open").is_enabled())


def open_file(driver, path):
    driver.find_element(By.ID, "file").send_keys(str(path))


def open_again(driver, path):
    """Opens path, which may be open already, and waits for its new list:
    a name or title the page shows already says nothing of the opening, and
    a row of the old list cannot be handed back to the page once the new
    one replaced it."""
    driver.execute_script("window.oldRow = document.querySelector('#list li')")
    open_file(driver, path)
    wait_for(driver, f"{path.name} did not open again",
             lambda d: d.find_element(By.ID, "file-name").text == f"in {path.name}"
             and d.execute_script("return !(window.oldRow && oldRow.isConnected)"))


def shown(driver):
    """The data the page shows, by field."""
    return {f: driver.find_element(By.ID, f"d-{f}").text for f in
            ("costume", "colors", "table", "image", "x", "y", "width", "height", "layout")}


def numbered(value):
    """A number shown with the last one, "3 (last 6)", as (3, 6)."""
    m = re.fullmatch(r"(\d+) \(last (\d+)\)", value)
    if not value:
        raise Failure("no image is shown (its data are empty)")
    if not m:
        raise Failure(f"{value!r} is not a number and the last one")
    return int(m[1]), int(m[2])


def selection(driver):
    d = shown(driver)
    return numbered(d["costume"])[0], int(d["table"]), numbered(d["image"])[0]


# Each image pixel as drawn (at the middle of its zoomed square), and what
# the stage shows there where the image is transparent: the crosshair, or
# the checkerboard's colour of that 8 x 8 square.
READ_STAGE = """
const c = document.getElementById('stage'), { zoom: z, left, top, cx, cy } = vestrelPage.stage(), [w, h] = arguments;
const style = getComputedStyle(document.documentElement), colour = (name) => {
  const ctx = document.createElement('canvas').getContext('2d');
  ctx.fillStyle = style.getPropertyValue(name);
  ctx.fillRect(0, 0, 1, 1);
  return Array.from(ctx.getImageData(0, 0, 1, 1).data);
};
const chk1 = colour('--chk1'), chk2 = colour('--chk2'), hair = [0xe8, 0x20, 0x8a, 255];
const px = c.getContext('2d').getImageData(left, top, w * z, h * z).data, out = [];
for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
  const sx = x * z + (z >> 1), sy = y * z + (z >> 1), X = left + sx, Y = top + sy, k = (sy * w * z + sx) * 4;
  const under = X === cx || Y === cy ? hair : ((X >> 3) + (Y >> 3)) % 2 ? chk2 : chk1;
  out.push([[px[k], px[k + 1], px[k + 2], px[k + 3]], under]);
}
return out;"""


def check_shown_image(driver, index, native, lec_last):
    """The data shown and every pixel of the drawn image, against the
    exporter's index.json and PNG file of that image."""
    c, t, i = selection(driver)
    costume = next(x for x in index["costumes"] if x["number"] == c)
    image = next((x for x in costume["images"] if (x["table"], x["slot"]) == (t, i)), None)
    if image is None:
        raise Failure(f"the page shows costume {c} table {t} image {i}, which vestrel-export does not have")
    data = shown(driver)
    want = {"costume": f"{c} (last {lec_last})", "colors": str(costume["colors"]), "x": str(image["x"]),
            "y": str(image["y"]), "width": str(image["width"]), "height": str(image["height"]),
            "layout": costume["layout"]}
    for field, value in want.items():
        if data[field] != value:
            raise Failure(f"c{c} t{t} i{i}: {field} shows {data[field]!r}, vestrel-export says {value!r}")
    last = numbered(data["image"])[1]
    if last < i:
        raise Failure(f"c{c} t{t}: image shows {data['image']!r}, its last slot before the slot shown")
    # A pixel the file has transparent shows the stage under it.
    expected = [p for row in png_rgba(native[image["file"]]) for p in row]
    drawn = driver.execute_script(READ_STAGE, image["width"], image["height"])
    want_drawn = [tuple(under) if want[3] == 0 else want for (_, under), want in zip(drawn, expected)]
    bad = [k for k, ((a, _), b) in enumerate(zip(drawn, want_drawn)) if tuple(a) != b]
    if len(drawn) != len(expected) or bad:
        k = bad[0] if bad else 0
        raise Failure(f"c{c} t{t} i{i}: {len(bad)} drawn pixels differ from {image['file']}; "
                      f"pixel ({k % image['width']}, {k // image['width']}) is {drawn[k][0]}, the file has "
                      f"{expected[k]}, so it should be {want_drawn[k]}")
    if driver.execute_script("return location.hash") != f"#c{c}/t{t}/i{i}":
        raise Failure(f"the address is {driver.execute_script('return location.hash')!r} for c{c} t{t} i{i}")
    return sum(1 for p in expected if p[3] == 0)


def press(driver, key):
    before = driver.find_element(By.ID, "data").text
    ActionChains(driver).send_keys(key).perform()
    return before


def browse(driver, index, native, lec_last):
    """Moves with the viewer's keys from the first image; each step names
    the key and the selection it must give."""
    wait_for(driver, "the demo did not open", lambda d: d.find_element(By.ID, "d-costume").text == f"0 (last {lec_last})")
    driver.find_element(By.ID, "stage").click()  # the keys go to the viewer, as a click on the image gives
    with_images = [c["number"] for c in index["costumes"] if c.get("images")]
    tables = {c["number"]: sorted({x["table"] for x in c["images"]}) for c in index["costumes"] if c.get("images")}
    slots = {(c["number"], t): sorted(x["slot"] for x in c["images"] if x["table"] == t)
             for c in index["costumes"] for t in tables.get(c["number"], [])}
    c0 = with_images[0]
    t0 = tables[c0][0]
    steps = [
        (Keys.PAGE_UP, (c0, t0, slots[c0, t0][0])),             # nothing before the first: stays
        (Keys.LEFT, (c0, t0, slots[c0, t0][0])),                # nothing left of the first image: stays
        (Keys.RIGHT, (c0, t0, slots[c0, t0][1])),
        (Keys.RIGHT, (c0, t0, slots[c0, t0][2])),
        (Keys.LEFT, (c0, t0, slots[c0, t0][1])),
        (Keys.UP, (c0, tables[c0][1], slots[c0, tables[c0][1]][0])),  # the next table, at its first image
        (Keys.DOWN, (c0, t0, slots[c0, t0][0])),
        (Keys.DOWN, (c0, t0, slots[c0, t0][0])),                 # no table below the first: stays
    ]
    # Page Down through every costume with images, passing over those without.
    steps += [(Keys.PAGE_DOWN, (n, tables[n][0], slots[n, tables[n][0]][0])) for n in with_images[1:]]
    last = with_images[-1]
    steps += [(Keys.PAGE_DOWN, (last, tables[last][0], slots[last, tables[last][0]][0]))]  # the last: stays
    steps += [(Keys.PAGE_UP, (with_images[-2], tables[with_images[-2]][0], slots[with_images[-2], tables[with_images[-2]][0]][0]))]
    # The page starts with the exporter's default transparent colour.
    setting = Select(driver.find_element(By.ID, "transparent")).first_selected_option.get_attribute("value")
    if setting != str(index["transparent"]):
        raise Failure(f"the page's transparent colour starts at {setting}, vestrel-export's default is {index['transparent']}")
    clear = check_shown_image(driver, index, native, lec_last)
    for key, want in steps:
        press(driver, key)
        wait_for(driver, f"after {key!r} the page does not show c{want[0]} t{want[1]} i{want[2]} "
                 f"(it shows {selection(driver)})", lambda d: selection(d) == want)
        clear += check_shown_image(driver, index, native, lec_last)
    if not clear:
        raise Failure("no pixel of the images browsed is transparent: the check of the default would prove nothing")
    skipped = sorted(set(range(lec_last + 1)) - set(with_images))
    if not skipped:
        raise Failure("the demo has no costume without images to pass over")
    return len(steps)


def check_mouse(driver, index, native, lec_last):
    """A click on a costume of the list, then on a frame of its table."""
    with_images = [c for c in index["costumes"] if c.get("images")]
    costume = with_images[1]
    first = costume["images"][0]
    driver.find_elements(By.CSS_SELECTOR, "#list [role=option]")[costume["number"]].click()
    want = (costume["number"], first["table"], first["slot"])
    wait_for(driver, f"a click on costume {want[0]} did not show {want}", lambda d: selection(d) == want)
    check_shown_image(driver, index, native, lec_last)
    last = [x for x in costume["images"] if x["table"] == first["table"]][-1]
    driver.find_element(By.CSS_SELECTOR, f"#frames button[data-slot='{last['slot']}']").click()
    want = (costume["number"], last["table"], last["slot"])
    wait_for(driver, f"a click on frame {last['slot']} did not show {want}", lambda d: selection(d) == want)
    check_shown_image(driver, index, native, lec_last)


def check_broken_costume(driver, exporter, folder, demo):
    """A costume that cannot be decoded (the file cut inside its header)
    shows vestrel-export's message in its place; the others stay browsable
    and Page Down does not land on it."""
    data = bytes(b ^ 0xA7 for b in demo.read_bytes())  # unmasked
    # The file ends 20 bytes into the last COST block, and its room's LFLF
    # block ends there too, so that the file still indexes.
    data = bytearray(data[:data.rfind(b"COST") + 20])
    room = data.rfind(b"LFLF")
    data[room + 4:room + 8] = struct.pack(">I", len(data) - room)
    cut = folder / "cut.lec"
    cut.write_bytes(bytes(b ^ 0xA7 for b in data))
    listing = json.loads(subprocess.run([exporter, "-l", "--json", cut.name], cwd=folder, capture_output=True,
                                        text=True, timeout=60).stdout)
    broken = [c for c in listing["costumes"] if "error" in c]
    if len(broken) != 1 or broken[0]["number"] != len(listing["costumes"]) - 1:
        raise Failure(f"cutting the demo did not break its last costume alone: {broken}")
    number, message = broken[0]["number"], broken[0]["error"]
    open_file(driver, cut)
    wait_for(driver, "the cut file did not open", lambda d: d.find_element(By.ID, "file-name").text == "in cut.lec")
    rows = driver.find_elements(By.CSS_SELECTOR, "#list li")
    if message not in rows[number].text:
        raise Failure(f"costume {number}'s row says {rows[number].text!r}, not vestrel-export's {message!r}")
    before = number - 1
    driver.find_elements(By.CSS_SELECTOR, "#list [role=option]")[before].click()
    wait_for(driver, f"a click did not show costume {before}", lambda d: selection(d)[0] == before)
    ActionChains(driver).send_keys(Keys.PAGE_DOWN).perform()
    if selection(driver)[0] != before or driver.find_element(By.ID, "error").is_displayed():
        raise Failure(f"Page Down from costume {before} landed on the costume that cannot be decoded")


def active(driver):
    """What has the focus, as the test names it."""
    return driver.execute_script(
        "const a = document.activeElement; return a.id || (a.dataset.slot !== undefined ? 'frame ' + a.dataset.slot : "
        "a.getAttribute('role') === 'option' ? 'option ' + a.getAttribute('aria-selected') : a.className || a.tagName)")


def check_keyboard(driver, index):
    """The list is one tab stop whose arrow keys move among the costumes
    shown; Page Down and Page Up pass over the costumes the filter hides;
    the focus stays on the control used when the view is drawn again; a
    hint says when keys go to a field, and Esc gives them back; a skip link
    leads past the header."""
    with_images = [c["number"] for c in index["costumes"] if c.get("images")]
    options = "#list [role=option]"
    driver.find_elements(By.CSS_SELECTOR, options)[with_images[0]].click()
    wait_for(driver, "a click on the first costume did not select it", lambda d: selection(d)[0] == with_images[0])
    stops = driver.execute_script(f"return document.querySelectorAll('{options}[tabindex=\"0\"]').length")
    if stops != 1:
        raise Failure(f"the list has {stops} tab stops, not one")
    # Down passes over the costume without images, Up comes back.
    for key, want in ((Keys.DOWN, with_images[1]), (Keys.DOWN, with_images[2]), (Keys.DOWN, with_images[3]),
                      (Keys.UP, with_images[2]), (Keys.HOME, with_images[0]), (Keys.END, with_images[-1])):
        ActionChains(driver).send_keys(key).perform()
        wait_for(driver, f"{key!r} in the list did not select costume {want} (it shows {selection(driver)})",
                 lambda d: selection(d)[0] == want)
        wait_for(driver, f"after {key!r} the focus is on {active(driver)}, not the selected costume",
                 lambda d: active(d) == "option true")
    ActionChains(driver).send_keys(Keys.TAB).perform()
    wait_for(driver, f"one Tab does not leave the list (the focus is on {active(driver)})",
             lambda d: not d.execute_script("return document.getElementById('list').contains(document.activeElement)"))
    # The frames are drawn again for another table: the focus follows the image.
    driver.find_elements(By.CSS_SELECTOR, options)[with_images[0]].click()
    wait_for(driver, "the first costume is not shown", lambda d: selection(d)[0] == with_images[0])
    driver.find_element(By.CSS_SELECTOR, "#frames button[data-slot='1']").click()
    wait_for(driver, "a click on frame 1 did not show it", lambda d: selection(d)[2] == 1)
    ActionChains(driver).send_keys(Keys.UP).perform()
    wait_for(driver, "Up on a frame did not show the next table", lambda d: selection(d)[1] != 0)
    wait_for(driver, f"after the frames were drawn again the focus is on {active(driver)}",
             lambda d: active(d) == f"frame {selection(d)[2]}")
    # The filter: a hint while it has the keys; Page Down passes over what it hides.
    rooms = {c["number"]: c["room"] for c in index["costumes"]}
    room = rooms[with_images[-2]]
    in_room = [n for n in with_images if rooms[n] == room]
    driver.find_element(By.ID, "filter").send_keys(f"room {room}")
    wait_for(driver, "no hint says that the keys go to the filter",
             lambda d: d.find_element(By.ID, "key-hint").is_displayed() and "Filter" in d.find_element(By.ID, "key-hint").text)
    driver.find_element(By.ID, "stage").click()
    wait_for(driver, "the hint stays when the field has lost the focus",
             lambda d: not d.find_element(By.ID, "key-hint").is_displayed())
    steps = [(Keys.PAGE_DOWN, n) for n in in_room] + [(Keys.PAGE_DOWN, in_room[-1])] + \
            [(Keys.PAGE_UP, n) for n in reversed(in_room[:-1])] + [(Keys.PAGE_UP, in_room[0])]
    for key, want in steps:
        ActionChains(driver).send_keys(key).perform()
        wait_for(driver, f"with the filter 'room {room}', {key!r} does not show costume {want} "
                 f"(it shows {selection(driver)})", lambda d: selection(d)[0] == want)
    box = driver.find_element(By.ID, "filter")
    box.click()
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()  # empties the field
    wait_for(driver, "Esc did not empty the filter", lambda d: box.get_attribute("value") == "" and
             all(li.is_displayed() for li in d.find_elements(By.CSS_SELECTOR, "#list li")))
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()  # gives the keys back
    wait_for(driver, f"Esc in the empty filter did not give the keys to the viewer ({active(driver)})",
             lambda d: active(d) == "viewer" and not d.find_element(By.ID, "key-hint").is_displayed())
    # The skip link: the Tab stop before the first button, it leads into the main part.
    driver.execute_script("document.getElementById('open').focus()")
    ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    link = driver.find_element(By.CSS_SELECTOR, "a.skip")
    wait_for(driver, f"Shift+Tab from the first button does not reach a visible skip link ({active(driver)})",
             lambda d: active(d) == "skip" and link.location["y"] >= 0 and link.is_displayed())
    ActionChains(driver).send_keys(Keys.ENTER).perform()
    wait_for(driver, f"the skip link does not lead into the main part ({active(driver)})", lambda d: active(d) == "main")


# Filters and the costumes of index.json each must show.
FILTERS = [
    ("costume 3", lambda c: c["number"] == 3),
    ("c3", lambda c: c["number"] == 3),
    ("3", lambda c: c["number"] == 3),
    ("16 colours", lambda c: c["colors"] == 16),
    ("16 colors", lambda c: c["colors"] == 16),
    ("32 Colours dott", lambda c: c["colors"] == 32 and c["layout"] == "DOTT"),
    ("room 1 dott", lambda c: c["room"] == 1 and c["layout"] == "DOTT"),
    ("apal 16 colours", lambda c: c["palette"] == "APAL" and c["colors"] == 16),
    ("room 0 apal", lambda c: False),
]


# The rows of the list in the page: [costume, aria-posinset, aria-setsize].
ROW_PLACES = """return Array.from(document.querySelectorAll('#list [role=option]')).map((li) =>
  [Number(li.dataset.costume), Number(li.getAttribute('aria-posinset')), Number(li.getAttribute('aria-setsize'))]);"""


def check_filter(driver, index):
    """Every word of the filter must hold; a filter that leaves nothing
    says how to see everything again."""
    box = driver.find_element(By.ID, "filter")
    total = len(index["costumes"])
    for words, keep in FILTERS:
        want = [c["number"] for c in index["costumes"] if keep(c)]
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(words)
        # The rows in the page are the costumes shown (a short list lies
        # whole in the view), each with its place among them.
        shown_now = lambda d: d.execute_script(ROW_PLACES)
        places = [[n, k + 1, len(want)] for k, n in enumerate(want)]
        wait_for(driver, f"the filter {words!r} shows {shown_now(driver)} (costume, place, of), not {places}",
                 lambda d: shown_now(d) == places)
        count = driver.find_element(By.ID, "filter-count").text
        if not count.startswith(f"{len(want)} of {total} costumes") or (not want and "Empty the filter" not in count):
            raise Failure(f"the filter {words!r} counts {count!r}")
    box.send_keys(Keys.ESCAPE)
    wait_for(driver, "Esc did not empty the filter", lambda d: box.get_attribute("value") == "")


def check_zoom_and_animation(driver, index, native, lec_last):
    for zoom in ("1", "8"):
        Select(driver.find_element(By.ID, "zoom")).select_by_value(zoom)
        wait_for(driver, f"the zoom did not become {zoom}",
                 lambda d: d.execute_script("return vestrelPage.stage().zoom") == int(zoom))
        check_shown_image(driver, index, native, lec_last)
    Select(driver.find_element(By.ID, "zoom")).select_by_value("3")
    slots = set()
    wait_for(driver, "the animation does not play: it never showed two frames",
             lambda d: slots.add(d.execute_script("return vestrelPage.animationSlot()")) or len(slots) >= 2)


def check_tables_and_frames(driver, index):
    """The tables by mouse: a picker of every table with images; a paused
    animation stepped frame by frame; on a phone, the image picked in the
    list scrolled into view."""
    costume = max((c for c in index["costumes"] if c.get("images")),
                  key=lambda c: len({x["table"] for x in c["images"]}))
    tables = sorted({x["table"] for x in costume["images"]})
    slots = sorted(x["slot"] for x in costume["images"] if x["table"] == tables[-1])
    if len(tables) < 2 or len(slots) < 2:
        raise Failure("the demo has no costume with two tables of two images")
    driver.find_elements(By.CSS_SELECTOR, "#list [role=option]")[costume["number"]].click()
    wait_for(driver, f"a click did not select costume {costume['number']}", lambda d: selection(d)[0] == costume["number"])
    picker = [int(b.get_attribute("data-table")) for b in driver.find_elements(By.CSS_SELECTOR, "#tables button")]
    if picker != tables:
        raise Failure(f"the table picker offers {picker}, the costume's tables with images are {tables}")
    driver.find_element(By.CSS_SELECTOR, f"#tables button[data-table='{tables[-1]}']").click()
    want = (costume["number"], tables[-1], slots[0])
    wait_for(driver, f"a click on table {tables[-1]} did not show {want}", lambda d: selection(d) == want)
    wait_for(driver, f"after the tables were drawn again the focus is on {active(driver)}",
             lambda d: d.switch_to.active_element.get_attribute("data-table") == str(tables[-1]))
    play = driver.find_element(By.ID, "play")
    play.click()
    wait_for(driver, "Pause did not pause", lambda d: play.get_attribute("aria-pressed") == "false" and
             d.find_element(By.ID, "frame-next").is_enabled())
    frame = lambda d: d.execute_script("return vestrelPage.animationSlot()")
    at = slots.index(frame(driver))
    for button, step in (("frame-next", 1), ("frame-next", 1), ("frame-back", -1), ("frame-back", -1), ("frame-back", -1)):
        at = (at + step) % len(slots)
        driver.find_element(By.ID, button).click()
        wait_for(driver, f"{button} did not show frame {slots[at]} (it shows {frame(driver)})",
                 lambda d: frame(d) == slots[at])
    play.click()
    wait_for(driver, "Play did not play again", lambda d: play.get_attribute("aria-pressed") == "true" and
             not d.find_element(By.ID, "frame-next").is_enabled())
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    wait_for(driver, "the window did not become 390 px wide", lambda d: d.execute_script("return innerWidth") == 390)
    driver.execute_script("scrollTo(0, 0)")
    other = next(c["number"] for c in index["costumes"] if c.get("images") and c["number"] != costume["number"])
    driver.find_elements(By.CSS_SELECTOR, "#list [role=option]")[other].click()
    wait_for(driver, "on a phone, the image picked in the list is not scrolled into view",
             lambda d: selection(d)[0] == other and d.execute_script(
                 "const top = document.querySelector('section.viewer').getBoundingClientRect().top;"
                 "return scrollY > 0 && top >= -1 && top < innerHeight / 2"))
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def downloaded(downloads, name):
    path = downloads / name
    wait_for(None, f"{name} was not downloaded",
             lambda _: path.exists() and not (downloads / (name + ".crdownload")).exists() and path.stat().st_size > 0)
    data = path.read_bytes()
    path.unlink()
    return data


def set_settings(driver, transparent, fps):
    Select(driver.find_element(By.ID, "transparent")).select_by_value(transparent)
    box = driver.find_element(By.ID, "fps")
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(fps, Keys.TAB)
    wait_for(driver, f"the frame rate did not become {fps}", lambda d: box.get_attribute("value") == fps)


def check_saves(driver, downloads, natives):
    """The image, the table, the sheet and its data one by one, and Save
    all, with each case's settings, byte for byte; the zip's files in one
    folder named after the file."""
    orders = []  # of the zip's files
    for ((transparent, fps), native), workers in zip(natives.items(), (1, 3)):
        # One worker, then three sharing the costumes: the same files.
        driver.execute_script(f"window.vestrelWorkers = {workers}")
        set_settings(driver, transparent, fps)
        c, t, i = selection(driver)
        for button, name in (("save-image", f"c{c}_t{t}_i{i}.png"), ("save-gif", f"c{c}_t{t}.gif"),
                             ("save-sheet", f"c{c}_sheet.png"), ("save-sheet-data", f"c{c}_sheet.json")):
            driver.find_element(By.ID, button).click()
            if downloaded(downloads, name) != native[name]:
                raise Failure(f"{button} ({transparent=}, {fps=}): {name} differs from vestrel-export's")
        driver.find_element(By.ID, "save-all").click()
        wait_for(driver, "the focus did not come back to Save all after it was disabled while saving",
                 lambda d: d.switch_to.active_element.get_attribute("id") == "save-all" and
                 d.find_element(By.ID, "save-all").is_enabled())
        with zipfile.ZipFile(__import__("io").BytesIO(downloaded(downloads, "demo.zip"))) as z:
            names = z.namelist()
            outside = [n for n in names if not n.startswith("demo/")]
            if outside:
                raise Failure(f"Save all: {outside[:3]} are not in the zip's folder demo/")
            got = {n.removeprefix("demo/"): z.read(n) for n in names}
        if set(got) != set(native):
            raise Failure(f"Save all ({transparent=}, {fps=}, {workers=}): the zip holds "
                          f"{sorted(set(got) ^ set(native))} where vestrel-export's files differ")
        differ = sorted(n for n in native if got[n] != native[n])
        if differ:
            raise Failure(f"Save all ({transparent=}, {fps=}, {workers=}): {differ} differ from vestrel-export's")
        orders.append(names)
    if orders[0] != orders[1]:
        raise Failure(f"Save all: three workers put the files in the zip in another order than one: {orders[1][:8]}…, "
                      f"not {orders[0][:8]}…")
    driver.execute_script("delete window.vestrelWorkers")
    set_settings(driver, *next(iter(natives)))


# The thumbnail of each costume of the list that has one: its number and
# its pixels as RGBA.
READ_THUMBS = """
return Array.from(document.querySelectorAll('#list [role=option]')).map((li, n) => {
  const c = li.querySelector('.thumb canvas');
  return c && [n, c.width, c.height, Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)];
}).filter(Boolean);"""


def thumbnails_differ(driver, index, native):
    """The thumbnails that differ from the first image of their costume
    as vestrel-export writes it (a transparent pixel: its alpha alone, as
    a canvas keeps no colour under alpha 0), or a reason when none is
    drawn."""
    thumbs = driver.execute_script(READ_THUMBS)
    if not thumbs:
        return ["no thumbnail is drawn"]
    costumes = {c["number"]: c for c in index["costumes"]}
    differ = []
    for n, width, height, data in thumbs:
        want = [p for row in png_rgba(native[costumes[n]["images"][0]["file"]]) for p in row]
        got = [tuple(data[k:k + 4]) for k in range(0, len(data), 4)]
        if len(got) != len(want) or any(g != w and not (g[3] == w[3] == 0) for g, w in zip(got, want)):
            differ.append(n)
    return differ


def check_transparency(driver, index, natives, lec_last):
    """The transparent colour: a click on a swatch makes that colour
    transparent, in the image and the thumbnails as vestrel-export -t
    writes them; a click on it again makes none transparent; the setting
    and the swatches say which."""
    def swatches_say(value):
        pressed = [b.get_attribute("data-index") for b in driver.find_elements(By.CSS_SELECTOR, "#swatches button")
                   if b.get_attribute("aria-pressed") == "true"]
        setting = Select(driver.find_element(By.ID, "transparent")).first_selected_option.get_attribute("value")
        return setting == value and pressed == ([] if value == "-1" else [value])

    default = str(index["transparent"])
    wait_for(driver, f"the swatches do not show colour {default} as the transparent one", lambda d: swatches_say(default))
    wait_for(driver, "the thumbnails are not vestrel-export's first images",
             lambda d: not thumbnails_differ(d, index, natives[default]))
    for value in (SWATCH, "-1"):
        # A click on the swatch: first one not transparent, then the same one again.
        driver.find_element(By.CSS_SELECTOR, f"#swatches button[data-index='{SWATCH}']").click()
        wait_for(driver, f"a click on swatch {SWATCH} did not make the setting {value}", lambda d: swatches_say(value))
        check_shown_image(driver, index, natives[value], lec_last)
        wait_for(driver, f"with the transparent colour {value}, the thumbnails {thumbnails_differ(driver, index, natives[value])} "
                 "differ from vestrel-export's", lambda d: not thumbnails_differ(d, index, natives[value]))
    set_settings(driver, default, "10")


def check_address(driver, page, demo, index, native, lec_last):
    """The address brings the image back after a reload, once the file is open."""
    before = selection(driver)
    driver.find_element(By.ID, "stage").click()
    ActionChains(driver).send_keys(Keys.PAGE_DOWN, Keys.UP, Keys.RIGHT).perform()
    wait_for(driver, "Page Down, Up and Right did not move", lambda d: selection(d)[0] != before[0] and selection(d)[2] > 0)
    want = selection(driver)
    driver.refresh()
    wait_for(driver, "the module did not start after a reload", lambda d: d.find_element(By.ID, "open").is_enabled())
    open_file(driver, demo)
    wait_for(driver, f"after a reload the page does not come back to {want} (it shows "
             f"{driver.execute_script('return location.hash')})",
             lambda d: d.find_element(By.ID, "d-costume").text != "" and selection(d) == want)
    check_shown_image(driver, index, native, lec_last)


def big_lec(demo, copies):
    """The demo with each costume repeated copies times in its room: a file
    whose Save all is long."""
    data = bytes(b ^ 0xA7 for b in demo.read_bytes())
    at = 17 + 5 * data[16]
    out = bytearray(data[:at])
    while at < len(data):
        size = struct.unpack(">I", data[at + 4:at + 8])[0]
        blocks, pos = [], at + 8
        while pos < at + size:
            blocks.append(data[pos:pos + struct.unpack(">I", data[pos + 4:pos + 8])[0]])
            pos += len(blocks[-1])
        body = b"".join(b * (copies if b[:4] == b"COST" else 1) for b in blocks)
        out += b"LFLF" + struct.pack(">I", 8 + len(body)) + body
        at += size
    return bytes(b ^ 0xA7 for b in out)


# Long tasks of the main thread, as the browser reports them, and where
# the page's parts lie.
WATCH_TASKS = """
window.longTasks = [];
new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push(Math.round(e.duration)); })
  .observe({type: 'longtask'});"""
BUSY_TASK = "setTimeout(() => { const end = performance.now() + 300; while (performance.now() < end); }, 0);"
PLACES = """return ['main', '#save-all', '#list', '#stage'].map((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return `${s} ${Math.round(r.left)},${Math.round(r.top + scrollY)}`;
});"""


# Cancel pressed as soon as the progress shows text holding the words
# given: at once, so that the step it must stop is known.
CANCEL_AT = """
new MutationObserver((changes, observer) => {
  if (!document.getElementById('progress-text').textContent.includes(arguments[0])) return;
  observer.disconnect();
  document.getElementById('cancel').click();
}).observe(document.getElementById('progress'), {childList: true, subtree: true, characterData: true});"""


def check_open_big(driver, big):
    """A large file opens in steps, its progress shown with Cancel: pressed
    while the file is read or while its costumes are, it leaves the file
    open before shown and open; then it opens to its end. That Cancel is
    taken in the middle shows that the page answers while it opens; how
    long its steps take depends on the machine, and is not checked here."""
    before, shown_before = driver.find_element(By.ID, "file-name").text, selection(driver)
    for step in ("Reading big.lec…", "costume 0 of"):
        driver.execute_script(CANCEL_AT, step)
        open_file(driver, big)
        wait_for(driver, f"Cancel at {step!r} did not stop the opening of big.lec",
                 lambda d: "Opening big.lec cancelled" in d.find_element(By.ID, "status").text)
        if driver.find_element(By.ID, "file-name").text != before or selection(driver) != shown_before or \
                driver.find_element(By.ID, "progress").is_displayed():
            raise Failure(f"after the opening of big.lec was cancelled at {step!r}, the page shows "
                          f"{driver.find_element(By.ID, 'file-name').text!r} at {selection(driver)}, not {before!r} "
                          f"at {shown_before}")
    open_file(driver, big)
    wait_for(driver, "the large file did not open", lambda d: d.find_element(By.ID, "file-name").text == "in big.lec")


# Each row of the list: its costume's name and figures, as text, the list
# scrolled from top to bottom (it lays out only the rows near the view);
# and the most rows it held in the page at once.
ROW_TEXTS = """
const done = arguments[arguments.length - 1];
(async () => {
  const list = document.getElementById('list'), texts = new Map();
  let most = 0;
  for (let top = 0; ; top += list.clientHeight) {
    list.scrollTop = top;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const rows = list.querySelectorAll('[role=option]');
    most = Math.max(most, rows.length);
    for (const li of rows) texts.set(Number(li.dataset.costume), li.querySelector('.what').textContent);
    if (top + list.clientHeight >= list.scrollHeight) break;
  }
  list.scrollTop = 0;
  return [[...texts.keys()].sort((a, b) => a - b).map((n) => texts.get(n)), most];
})().then(done, (e) => done(String(e)));"""


def check_listing(driver, index, name):
    """The list of the file open, whose survey the page's worker made:
    a row per costume of vestrel-export's index.json, with its image
    bytes and its number of images, of which only those near the view are
    in the page; End in it selects the last and keeps the focus on it."""
    rows, most = driver.execute_async_script(ROW_TEXTS)
    if len(rows) != len(index["costumes"]):
        raise Failure(f"{name}: the list has {len(rows)} rows, vestrel-export {len(index['costumes'])} costumes")
    if most >= len(rows) // 2:
        raise Failure(f"{name}: the list held {most} of its {len(rows)} rows in the page at once, not those in view")
    last = max(c["number"] for c in index["costumes"] if c.get("images"))
    driver.find_element(By.CSS_SELECTOR, "#list [aria-selected=true]").click()
    ActionChains(driver).send_keys(Keys.END).perform()
    wait_for(driver, f"{name}: End in the list did not select costume {last} with the focus on its row, in view",
             lambda d: selection(d)[0] == last and active(d) == "option true" and d.execute_script(
                 "const li = document.activeElement, list = document.getElementById('list'); "
                 "const r = li.getBoundingClientRect(), v = list.getBoundingClientRect(); "
                 "return r.top >= v.top - 1 && r.bottom <= v.bottom + 1 && "
                 f"li.getAttribute('aria-posinset') === '{last + 1}' && li.dataset.costume === '{last}'"))
    for row, c in zip(rows, index["costumes"]):
        room = c.get("image_bytes")
        want = f"Costume {c['number']}" + (f" · {room['used']}/{room['capacity']} image bytes" if room else "")
        images = len(c.get("images", []))
        if not row.startswith(want) or (images and f"{images} image" not in row):
            raise Failure(f"{name}: the row of costume {c['number']} reads {row!r}, vestrel-export gives {want!r} "
                          f"and {images} images")


def check_save_all_big(driver, folder, downloads, exporter):
    """Save all on a large file, on three workers: its progress shows
    without moving the page; Cancel ends it without a file; run to its
    end, its zip is vestrel-export's files in one folder named after the
    file. The file opened through the page's worker lists its costumes as
    vestrel-export does."""
    big = folder / "big.lec"
    big.write_bytes(big_lec(folder / "demo.lec", 40))
    native = export_native(exporter, folder, "big.lec", "native-big", [])
    check_open_big(driver, big)
    check_listing(driver, json.loads(native["index.json"]), "big.lec")
    # Three workers share the run, whatever the machine's cores.
    driver.execute_script("window.vestrelWorkers = 3")
    driver.execute_script(WATCH_TASKS)
    # The observer sees a long task made on purpose: its silence later means something.
    driver.execute_script(BUSY_TASK)
    wait_for(driver, "the browser reports no long task", lambda d: d.execute_script("return longTasks.some((t) => t >= 300)"))
    driver.execute_script("window.longTasks = []")
    places = driver.execute_script(PLACES)
    save, cancel = driver.find_element(By.ID, "save-all"), driver.find_element(By.ID, "cancel")
    save.click()
    wait_for(driver, "Save all shows no progress with a Cancel button", lambda d: cancel.is_displayed() and
             "costume" in d.find_element(By.ID, "progress-text").text)
    moved = [p for p in driver.execute_script(PLACES) if p not in places]
    if moved:
        raise Failure(f"while Save all shows its progress, the page moved: {moved}, it was {places}")
    cancel.click()
    wait_for(driver, "Cancel did not end Save all", lambda d: save.is_enabled() and not cancel.is_displayed() and
             "cancelled" in d.find_element(By.ID, "status").text)
    save.click()
    wait_for(driver, "Save all did not end", lambda d: save.is_enabled() and
             d.find_element(By.ID, "status").text.startswith("Saved big.zip"))
    with zipfile.ZipFile(__import__("io").BytesIO(downloaded(downloads, "big.zip"))) as z:
        got = {n: z.read(n) for n in z.namelist()}
    want = {f"big/{n}": data for n, data in native.items()}
    if got != want:
        raise Failure(f"Save all of the large file: {sorted(set(got) ^ set(want))[:5]} or their bytes differ from "
                      "vestrel-export's files in big/")
    left = sorted(p.name for p in downloads.iterdir())
    if left:
        raise Failure(f"besides the zip, the downloads hold {left}: the cancelled Save all saved something")
    moved = [p for p in driver.execute_script(PLACES) if p not in places]
    if moved:
        raise Failure(f"after Save all the page moved: {moved}, it was {places}")
    # The page's longest task, reported, not held to a time: on a machine
    # of two cores the workers outnumber the cores, and how long the
    # page's tasks then last depends on the machine's load.
    long_tasks = driver.execute_script("return longTasks")
    return len(native), max(long_tasks, default=0)


# A finger on the stage: a move from (x, y) by (dx, dy), in steps.
def swipe(driver, element, dx, dy):
    box = driver.execute_script("const r = arguments[0].getBoundingClientRect(); "
                                "return [r.left + r.width / 2, r.top + r.height / 2]", element)
    x, y = box
    touch = lambda kind, px, py: driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
        "type": kind, "touchPoints": [] if kind == "touchEnd" else [{"x": px, "y": py, "id": 1}]})
    touch("touchStart", x, y)
    for k in range(1, 6):
        touch("touchMove", x + dx * k / 5, y + dy * k / 5)
    touch("touchEnd", x + dx, y + dy)


def check_touch(driver, index):
    """On a touch screen the hints are about touch, and a swipe to the left
    on the image shows the next image, to the right the previous one; a
    swipe up or down does not change it."""
    costume = next(c for c in index["costumes"] if c.get("images"))
    table = costume["images"][0]["table"]
    slots = [x["slot"] for x in costume["images"] if x["table"] == table]
    driver.find_elements(By.CSS_SELECTOR, "#list [role=option]")[costume["number"]].click()
    first = (costume["number"], table, slots[0])
    wait_for(driver, f"a click did not show {first}", lambda d: selection(d) == first)
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    try:
        wait_for(driver, "the touch screen is not one to the page", lambda d: d.execute_script(
            "return matchMedia('(pointer: coarse)').matches"))
        wait_for(driver, "on a touch screen the hints are not about touch", lambda d: (
            d.find_element(By.ID, "keys-title").text, d.find_element(By.CSS_SELECTOR, ".keys ul.for-touch").is_displayed(),
            d.find_element(By.CSS_SELECTOR, ".keys ul.for-keys").is_displayed()) == ("Touch", True, False))
        stage = driver.find_element(By.ID, "viewer")
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", stage)
        # The swipe up does nothing: the one after it goes from slot 1 to 2.
        for moves, want in ((((-120, 10),), slots[1]), (((-120, -10),), slots[2]), (((120, 0),), slots[1]),
                            (((10, -150), (-120, 0)), slots[2])):
            for dx, dy in moves:
                swipe(driver, stage, dx, dy)
            wait_for(driver, f"the swipes {moves} did not show image {want} (it shows {selection(driver)})",
                     lambda d: selection(d) == (costume["number"], table, want))
    finally:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    wait_for(driver, "without a touch screen the keys section does not show the keys",
             lambda d: d.find_element(By.CSS_SELECTOR, ".keys ul.for-keys").is_displayed() and
             not d.find_element(By.CSS_SELECTOR, ".keys ul.for-touch").is_displayed())


# A file dropped on the page: the browser's drop event, carrying the file
# that a helper input of the test holds.
DROP = """
const input = document.createElement('input');
input.type = 'file'; input.id = 'drop-source'; input.hidden = true; input.multiple = true;
document.body.append(input);"""
DROP_FILE = """
const data = new DataTransfer();
for (const file of document.getElementById('drop-source').files) data.items.add(file);
document.querySelector(arguments[0]).dispatchEvent(new DragEvent('dragover', {dataTransfer: data, bubbles: true, cancelable: true}));
document.querySelector(arguments[0]).dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));"""


def drop_file(driver, *paths, on="footer, .keys"):
    driver.execute_script("document.getElementById('drop-source')?.remove();" + DROP)
    driver.find_element(By.ID, "drop-source").send_keys("\n".join(str(p) for p in paths))
    driver.execute_script(DROP_FILE, on)


def check_fresh_start(driver, folder, index):
    """A file opened after another starts at its first image with the
    filter empty, not where the file before was; of several files dropped
    at once, the first opens and the others are named as not opened."""
    first = next(c for c in index["costumes"] if c.get("images"))
    want = (first["number"], first["images"][0]["table"], first["images"][0]["slot"])
    if selection(driver) == want:
        raise Failure(f"the file before shows {want} already: the check would prove nothing")
    # The focus in the list, which is built anew for the new file.
    driver.find_element(By.ID, "filter").send_keys(f"costume {selection(driver)[0]}")
    driver.find_element(By.CSS_SELECTOR, "#list [aria-selected=true]").click()
    (folder / "other.lec").write_bytes(b"")
    drop_file(driver, folder / "demo.lec", folder / "other.lec")
    wait_for(driver, "the first of two files dropped did not open",
             lambda d: d.find_element(By.ID, "file-name").text == "in demo.lec")
    wait_for(driver, f"the new file does not start at {want} (it shows {selection(driver)})",
             lambda d: selection(d) == want)
    if driver.find_element(By.ID, "filter").get_attribute("value"):
        raise Failure("the filter of the file before stays set on the new file")
    wait_for(driver, f"the focus was in the list, it is on {active(driver)} after the new file opened",
             lambda d: active(d) == "option true")
    if any(not li.is_displayed() for li in driver.find_elements(By.CSS_SELECTOR, "#list li")[:3]):
        raise Failure("the list of the new file is filtered")
    status = driver.find_element(By.ID, "status").text
    if "other.lec was not opened" not in status:
        raise Failure(f"the page does not say that the second file dropped was not opened: {status!r}")


def check_outside_files(driver, folder):
    hostile = folder / HOSTILE
    shutil.copy(folder / "demo.lec", hostile)
    drop_file(driver, hostile)
    wait_for(driver, "the file named as markup is not shown by its name",
             lambda d: d.find_element(By.ID, "file-name").text == f"in {HOSTILE}")
    if driver.find_elements(By.CSS_SELECTOR, "img"):
        raise Failure("the page holds an <img> element after a file named as one was opened")
    try:
        alert = driver.switch_to.alert
        raise Failure(f"the file's name ran as a script: an alert says {alert.text!r}")
    except NoAlertPresentException:
        pass


def check_refused_files(driver, demo, refused, index, native, lec_last):
    """A file the loader refuses never replaces the file shown: the page
    names the file, says what it is and gives the loader's message, and
    the demo stays open where it was. A LEC file that the loader explains
    itself (what is empty) is given the message alone."""
    open_again(driver, demo)
    driver.find_element(By.CSS_SELECTOR, "#list [aria-selected=true]").click()
    ActionChains(driver).send_keys(Keys.PAGE_DOWN).perform()
    wait_for(driver, "Page Down did not move", lambda d: selection(d)[0] > 0)
    before = selection(driver)
    for path, what, message in refused:
        open_file(driver, path)
        said = f"it is {what} ({message})" if what else message
        want = f"{path.name} was not opened: {said}. demo.lec stays open."
        wait_for(driver, f"{path.name} does not show {want!r} (the page says "
                 f"{driver.find_element(By.ID, 'error').text!r})",
                 lambda d: d.find_element(By.ID, "error").text == want)
        if not driver.find_element(By.ID, "main").is_displayed() or \
                driver.find_element(By.ID, "file-name").text != "in demo.lec" or selection(driver) != before:
            raise Failure(f"after {path.name} was refused, the demo is not shown as it was ({before})")
        check_shown_image(driver, index, native, lec_last)
        # The module still holds the demo: it decodes another costume (the
        # page keeps only the images of the costume shown).
        driver.find_element(By.CSS_SELECTOR, "#list [aria-selected=true]").click()
        ActionChains(driver).send_keys(Keys.PAGE_DOWN).perform()
        wait_for(driver, f"after {path.name} was refused, Page Down does not move in the demo",
                 lambda d: selection(d)[0] > before[0])
        check_shown_image(driver, index, native, lec_last)
        ActionChains(driver).send_keys(Keys.PAGE_UP).perform()
        wait_for(driver, "Page Up does not move back", lambda d: selection(d) == before)
        check_shown_image(driver, index, native, lec_last)


def check_unreadable_file(driver, folder):
    """A file the browser cannot read (taken, then removed before the page
    reads it) is named with the loader's words and the browser's own
    reason, and the file shown stays open."""
    gone = folder / "gone.lec"
    shutil.copy(folder / "demo.lec", gone)
    driver.execute_script("document.getElementById('drop-source')?.remove();" + DROP)
    driver.find_element(By.ID, "drop-source").send_keys(str(gone))
    gone.unlink()
    driver.execute_script(DROP_FILE, "footer, .keys")
    head, tail = "gone.lec was not opened: Cannot open LEC file: ", ". demo.lec stays open."
    wait_for(driver, f"the page does not give the browser's reason for a file it cannot read (it says "
             f"{driver.find_element(By.ID, 'error').text!r})",
             lambda d: (lambda said: said.startswith(head) and said.endswith(tail) and
                        len(said) > len(head) + len(tail))(d.find_element(By.ID, "error").text))


def check_sizes_past_4gib(driver, exporter, demo, room_file, palette_file, index, native, lec_last):
    """Block sizes that lead past 4 GiB: the page's positions (32 bits in
    WebAssembly) must go where the exporter's go, past the end of the file,
    not round to an earlier block. The page answers after each file; the
    file whose room walk would come round to an earlier room is refused
    with the exporter's message, the demo staying open and its keys
    acting; the costume of the file whose PALS block would reach back to an
    APAL shows the exporter's colours, of a room without a palette."""
    with answers_within(driver, 2 * WAIT, f"after {room_file.name} was opened"):
        check_refused_files(driver, demo, [(room_file, "", exporter_message(exporter, room_file))], index, native,
                            lec_last)
    files = export_native(exporter, palette_file.parent, palette_file.name, "palette-native", [])
    listing = json.loads(files["index.json"])
    [costume] = listing["costumes"]
    if costume["palette"] == "APAL":
        raise Failure(f"vestrel-export gives {palette_file.name}'s room the APAL that the PALS block's size "
                      "reaches back to")
    if not any(p[3] for image in costume["images"] for row in png_rgba(files[image["file"]]) for p in row):
        raise Failure(f"no pixel of {palette_file.name}'s costume is opaque: its colours would prove nothing")
    with answers_within(driver, 2 * WAIT, f"after {palette_file.name} was opened"):
        Select(driver.find_element(By.ID, "transparent")).select_by_value(str(listing["transparent"]))
        open_file(driver, palette_file)
        wait_for(driver, f"{palette_file.name} did not open",
                 lambda d: d.find_element(By.ID, "file-name").text == f"in {palette_file.name}")
        row = driver.find_elements(By.CSS_SELECTOR, "#list li")[0].text
        if f"room {costume['room']} · {costume['palette']} · " not in row:
            raise Failure(f"{palette_file.name}'s costume is listed as {row!r}, vestrel-export gives its room's "
                          f"palette as {costume['palette']!r}")
        for image in costume["images"]:
            want = (costume["number"], image["table"], image["slot"])
            driver.execute_script(f"location.hash = '#c{want[0]}/t{want[1]}/i{want[2]}'")
            wait_for(driver, f"the page did not go to {want} in {palette_file.name}", lambda d: selection(d) == want)
            check_shown_image(driver, listing, files, len(listing["costumes"]) - 1)
    return len(costume["images"])


# axe-core, pinned in tests/consumer (scripts/install-deps.sh test installs it).
AXE = Path(__file__).resolve().parent.parent / "consumer" / "node_modules" / "axe-core" / "axe.min.js"
RUN_AXE = """
const done = arguments[arguments.length - 1];
axe.run(document, {resultTypes: ['violations']}).then(
  (r) => done(r.violations.map((v) => `${v.id} (${v.nodes.length}): ${v.nodes[0].target.join(' ')}: ` +
                                        v.nodes[0].failureSummary.replace(/\\s+/g, ' '))),
  (e) => done([`axe-core failed: ${e}`]));"""
DARK_BACKGROUND = "rgb(24, 24, 26)"  # style.css's --bg in dark mode


def import_native(importer, demo, folder, out):
    """vestrel-import of the PNG files in folder into out: its status and
    what it said."""
    run = subprocess.run([importer, str(demo), str(folder), "-o", str(out), "--force"], capture_output=True,
                         text=True, timeout=120)
    return run.returncode, run.stderr


def room_shown(driver, n):
    """The room of costume n's images as the page shows it, (used,
    capacity): in its row of the list and, for the costume shown, in the
    data, which must agree."""
    row = driver.find_elements(By.CSS_SELECTOR, "#list li")[n].text
    m = re.search(r"Costume \d+ · (\d+)/(\d+) image bytes\n", row)
    if not m:
        raise Failure(f"the row of costume {n} does not give its image bytes: {row!r}")
    room = int(m[1]), int(m[2])
    if selection(driver)[0] == n:
        data = driver.find_element(By.ID, "d-space").text
        if data != f"{room[0]} of {room[1]} ({room[1] - room[0]} free)":
            raise Failure(f"costume {n}'s image bytes are {data!r} in the data and {room} in the list")
    return room


def index_room(index, n):
    room = index["costumes"][n]["image_bytes"]
    return room["used"], room["capacity"]


def edit_status(driver):
    return driver.find_element(By.ID, "edit-status").text


def edit_error(driver):
    error = driver.find_element(By.ID, "edit-error")
    return error.text if error.is_displayed() else ""


def confirm_shown(driver, what):
    """The text of the confirmation the page opened."""
    try:
        return WebDriverWait(driver, WAIT, poll_frequency=0.05).until(EC.alert_is_present()).text
    except TimeoutException:
        raise Failure(f"{what}: the page did not ask first (waited {WAIT} s)") from None


def leaving_asks(driver):
    """Whether the page asks the browser to ask before it is left. Headless
    Chromium under chromedriver shows no dialog for it: the page's answer to
    the event the browser sends is what is checked."""
    return driver.execute_script("const e = new Event('beforeunload', {cancelable: true}); "
                                 "dispatchEvent(e); return e.defaultPrevented;")


def check_changed_mark(driver, unsaved):
    """The title and the mark beside the file's name, with replacements
    saved or not."""
    title, mark = driver.title, driver.find_element(By.ID, "changed")
    if title.startswith("* ") != unsaved or not mark.is_displayed() or \
            ("not saved" in mark.text) != unsaved or "replaced" not in mark.text:
        raise Failure(f"with replacements {'not ' if unsaved else ''}saved, the title is {title!r} and the mark "
                      f"beside the file's name {mark.text!r}")


def check_png_without_file(driver, folder, png):
    """A PNG dropped before any file is open is explained, not opened as a
    LEC file."""
    (folder / "alone.png").write_bytes(png)
    drop_file(driver, folder / "alone.png")
    wait_for(driver, "a PNG dropped with no file open is not explained",
             lambda d: "Open a LEC file first" in d.find_element(By.ID, "status").text)
    if driver.find_element(By.ID, "error").is_displayed() or not driver.find_element(By.ID, "no-file").is_displayed():
        raise Failure(f"a PNG dropped with no file open was opened as a LEC file: "
                      f"{driver.find_element(By.ID, 'error').text!r}")


def check_replace(driver, folder, downloads, exporter, importer, demo, default):
    """An edited PNG (ImageMagick as the editor) chosen for the image shown
    replaces it: the page shows the new file and its room, marks it as
    changed, and "Save LEC file" gives vestrel-import's bytes; a second one
    of another size dropped on the image joins it, its new size said; while
    replacements are not saved, opening or dropping another file or
    leaving the page asks first, and refused leaves all as it was; a PNG
    dropped elsewhere on the page is offered for the image shown, never
    opened; a PNG of a colour outside the costume is refused with
    vestrel-import's message, under the Replace button on a phone, and
    changes nothing; the next success clears that error."""
    open_again(driver, demo)
    set_settings(driver, default, "10")
    native = export_native(exporter, folder, demo.name, "replace-native", [])
    original = json.loads(native["index.json"])
    colour = "rgb(%d,%d,%d)" % tuple(original["costumes"][0]["color_map"][3])
    edits = {name: folder / "replace" / name for name in ("one", "two", "bad")}
    for path in edits.values():
        path.mkdir(parents=True)
    source = folder / "replace-native"
    def convert(name, *args, to, kind=""):
        subprocess.run(["convert", str(source / name), *args, kind + str(to / name)], check=True, timeout=60)

    convert("c0_t0_i1.png", "-fill", colour, "-draw", "rectangle 0,0,23,9", to=edits["one"], kind="PNG24:")
    shutil.copy(edits["one"] / "c0_t0_i1.png", edits["two"])
    convert("c0_t0_i2.png", "-crop", "20x30+2+2", "+repage", to=edits["two"])
    convert("c0_t0_i2.png", "-fill", "#123457", "-draw", "point 3,5", to=edits["bad"], kind="PNG24:")
    expected = {}
    for name in ("one", "two"):
        status, said = import_native(importer, demo, edits[name], folder / f"{name}.lec")
        if status != 0:
            raise Failure(f"vestrel-import refused the edit '{name}': {said}")
        expected[name] = (folder / f"{name}.lec").read_bytes()
    status, said = import_native(importer, demo, edits["bad"], folder / "bad.lec")
    if status != 1:
        raise Failure(f"vestrel-import took the bad edit (status {status})")
    refusal = said.splitlines()[0].removeprefix("vestrel-import: ")

    def replaced(slot):
        return lambda d: f"put in as c0_t0_i{slot}.png" in edit_status(d)

    def shows(lec, out):
        """The image shown, checked against vestrel-export's of lec, and
        that export's index."""
        (folder / out).mkdir(exist_ok=True)
        shutil.copy(lec, folder / out / "demo.lec")
        files = export_native(exporter, folder / out, "demo.lec", "x", ["--force"])
        index = json.loads(files["index.json"])
        check_shown_image(driver, index, files, len(index["costumes"]) - 1)
        return index

    def go(slot):
        driver.execute_script(f"location.hash = '#c0/t0/i{slot}'")
        wait_for(driver, f"the page did not go to c0 t0 i{slot}", lambda d: selection(d) == (0, 0, slot))

    go(1)
    if room_shown(driver, 0) != index_room(original, 0):
        raise Failure(f"costume 0's image bytes are {room_shown(driver, 0)}, vestrel-export gives "
                      f"{index_room(original, 0)}")
    if driver.find_element(By.ID, "changed").is_displayed():
        raise Failure("a file just opened is marked as changed")
    driver.find_element(By.ID, "replace-file").send_keys(str(edits["one"] / "c0_t0_i1.png"))
    wait_for(driver, "the chosen PNG was not put in", replaced(1))
    if selection(driver) != (0, 0, 1):
        raise Failure(f"after the replacement the page shows {selection(driver)}, not c0 t0 i1")
    room = index_room(shows(folder / "one.lec", "one-native"), 0)
    if room == index_room(original, 0):
        raise Failure("the edit leaves costume 0's image bytes as they were: the check of the room proves nothing")
    if room_shown(driver, 0) != room:
        raise Failure(f"after the replacement costume 0's image bytes are {room_shown(driver, 0)}, "
                      f"vestrel-export gives {room} for vestrel-import's file")
    check_changed_mark(driver, unsaved=True)
    # Undone: the image and its costume's image bytes as the file has them,
    # and nothing left to save or undo; then put in again.
    driver.find_element(By.ID, "undo-replacement").click()
    wait_for(driver, "the replacement was not undone", lambda d: "undone" in edit_status(d))
    check_shown_image(driver, original, native, len(original["costumes"]) - 1)
    if room_shown(driver, 0) != index_room(original, 0):
        raise Failure(f"after undo costume 0's image bytes are {room_shown(driver, 0)}, the file has "
                      f"{index_room(original, 0)}")
    if driver.find_element(By.ID, "changed").is_displayed() or any(
            driver.find_element(By.ID, b).is_enabled() for b in ("save-lec", "undo-replacement")):
        raise Failure("after the only replacement is undone the file is still marked as changed, or Save LEC file "
                      "or Undo stays enabled")
    driver.find_element(By.ID, "replace-file").send_keys(str(edits["one"] / "c0_t0_i1.png"))
    wait_for(driver, "the PNG was not put in again after undo", lambda d: room_shown(d, 0) == room)
    # Refused for space after that replacement: the bytes free are those
    # the page shows, left by the replacement before, and only the refused
    # image is named.
    go(2)
    free = room[1] - room[0]
    (folder / "replace" / "noise").mkdir()
    noise = random.Random(7).choices(original["costumes"][0]["color_map"][1:], k=64 * 64)
    (folder / "replace" / "noise" / "c0_t0_i2.png").write_bytes(png_rgb([noise[y * 64:y * 64 + 64] for y in range(64)]))
    driver.find_element(By.ID, "replace-file").send_keys(str(folder / "replace" / "noise" / "c0_t0_i2.png"))
    wait_for(driver, "a PNG too large for the costume was not refused", edit_error)
    error = edit_error(driver)
    if f"and {free} are free" not in error or "c0_t0_i1.png" in error or room_shown(driver, 0) != room:
        raise Failure(f"after one replacement ({free} bytes free) a PNG too large is refused with {error!r}, "
                      f"and costume 0 shows {room_shown(driver, 0)}")
    go(1)
    check_changed_mark(driver, unsaved=True)
    driver.find_element(By.ID, "save-lec").click()
    if downloaded(downloads, "demo-new.lec") != expected["one"]:
        raise Failure("Save LEC file after one replacement differs from vestrel-import's file")
    if "Saved demo-new.lec" not in driver.find_element(By.ID, "status").text:
        raise Failure(f"Save LEC file says {driver.find_element(By.ID, 'status').text!r}, not that it saved "
                      "demo-new.lec")
    check_changed_mark(driver, unsaved=False)
    if leaving_asks(driver):
        raise Failure("leaving the page asks first when the replacements are saved")

    go(2)
    was = next((i["width"], i["height"]) for i in original["costumes"][0]["images"] if (i["table"], i["slot"]) == (0, 2))
    drop_file(driver, edits["two"] / "c0_t0_i2.png", on="#viewer")
    wait_for(driver, "the PNG dropped on the image was not put in", replaced(2))
    shows(folder / "two.lec", "two-native")
    resized = f"c0_t0_i2.png is now 20 x 30 pixels, was {was[0]} x {was[1]}."
    if was == (20, 30) or resized not in edit_status(driver):
        raise Failure(f"the page does not say {resized!r}: {edit_status(driver)!r}")
    check_changed_mark(driver, unsaved=True)

    # Unsaved: another file opened or dropped, or the page left, asks
    # first; refused, all stays as it was.
    for how, act in (("opened", lambda: open_file(driver, demo)), ("dropped", lambda: drop_file(driver, demo))):
        act()
        asked = confirm_shown(driver, f"a file {how} while replacements are not saved")
        if "not saved" not in asked:
            raise Failure(f"asked before a file {how}, the page says {asked!r}")
        driver.switch_to.alert.dismiss()
        wait_for(driver, f"the page does not say that the file {how} was not opened",
                 lambda d: "demo.lec was not opened" in d.find_element(By.ID, "status").text)
        check_changed_mark(driver, unsaved=True)
        if selection(driver) != (0, 0, 2) or not driver.find_element(By.ID, "save-lec").is_enabled():
            raise Failure(f"a file {how} and refused, the page no longer shows the changed file")
    if not leaving_asks(driver):
        raise Failure("leaving the page while replacements are not saved does not ask first")

    # A PNG dropped off the image is offered for the image shown.
    drop_file(driver, edits["one"] / "c0_t0_i1.png")
    asked = confirm_shown(driver, "a PNG dropped off the image")
    if "as c0_t0_i2.png" not in asked:
        raise Failure(f"a PNG dropped off the image is not offered for the image shown: {asked!r}")
    driver.switch_to.alert.dismiss()
    wait_for(driver, "a PNG dropped and refused is not said to be left out",
             lambda d: "c0_t0_i1.png was not put in" in edit_status(d))
    if driver.find_element(By.ID, "error").is_displayed() or selection(driver) != (0, 0, 2):
        raise Failure(f"a PNG dropped off the image was opened: {driver.find_element(By.ID, 'error').text!r}")
    go(1)
    drop_file(driver, edits["one"] / "c0_t0_i1.png")
    confirm_shown(driver, "a PNG dropped off the image")
    driver.switch_to.alert.accept()
    wait_for(driver, "a PNG dropped off the image and accepted was not put in", replaced(1))
    go(2)

    # Refused, on a phone: the message is under the Replace button, in view.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    wait_for(driver, "the window did not become 390 px wide", lambda d: d.execute_script("return innerWidth") == 390)
    driver.execute_script("document.getElementById('replace-image').scrollIntoView({block: 'center'})")
    driver.find_element(By.ID, "replace-file").send_keys(str(edits["bad"] / "c0_t0_i2.png"))
    wait_for(driver, "a PNG of a colour outside the costume was not refused", edit_error)
    error = edit_error(driver)
    if refusal not in error or "the file is as it was" not in error:
        raise Failure(f"the refusal says {error!r}, not vestrel-import's {refusal!r}")
    button, message, height = driver.execute_script(
        "const box = (id) => document.getElementById(id).getBoundingClientRect();"
        "return [box('replace-image'), box('edit-error'), innerHeight]")
    if not (0 <= message["top"] and message["bottom"] <= height and 0 <= message["top"] - button["bottom"] <= 120):
        raise Failure(f"on a phone the refusal is at {message['top']:.0f}-{message['bottom']:.0f} px of a window "
                      f"{height} px high, the Replace button's bottom at {button['bottom']:.0f} px")
    if edit_status(driver):
        raise Failure(f"beside the refusal the page still says {edit_status(driver)!r}")
    shows(folder / "two.lec", "two-native")
    # A JPEG named .png: what is wrong is said of the file chosen, not of the slot.
    (folder / "replace" / "jpeg").mkdir()
    convert("c0_t0_i2.png", to=folder / "replace" / "jpeg", kind="JPEG:")
    photo = folder / "replace" / "jpeg" / "photo.png"
    (folder / "replace" / "jpeg" / "c0_t0_i2.png").rename(photo)
    driver.find_element(By.ID, "replace-file").send_keys(str(photo))
    wait_for(driver, "a JPEG named .png was not refused", lambda d: "photo.png was not put in" in edit_error(d))
    if "photo.png: " not in edit_error(driver) or "c0_t0_i2.png: " in edit_error(driver):
        raise Failure(f"a JPEG named photo.png is refused as {edit_error(driver)!r}")
    # The next success clears the error.
    driver.find_element(By.ID, "replace-file").send_keys(str(edits["two"] / "c0_t0_i2.png"))
    wait_for(driver, "the PNG after the refused one was not put in", replaced(2))
    if edit_error(driver) or driver.find_element(By.ID, "error").is_displayed():
        raise Failure(f"the refusal stays after a success: {edit_error(driver)!r}")
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    driver.find_element(By.ID, "save-lec").click()
    if downloaded(downloads, "demo-new.lec") != expected["two"]:
        raise Failure("after a refused PNG, Save LEC file no longer gives the file of both edits")

    # Another file, accepted, starts without replacements.
    driver.find_element(By.ID, "replace-file").send_keys(str(edits["two"] / "c0_t0_i2.png"))
    wait_for(driver, "the PNG was not put in again", lambda d: driver.title.startswith("* "))
    open_file(driver, demo)
    confirm_shown(driver, "a file opened while replacements are not saved")
    driver.switch_to.alert.accept()
    wait_for(driver, "the file opened anew keeps the changed mark in its title",
             lambda d: d.title == "demo.lec — Vestrel")
    if driver.find_element(By.ID, "save-lec").is_enabled() or driver.find_element(By.ID, "changed").is_displayed():
        raise Failure("a file just opened is marked as changed, or Save LEC file stays enabled")


# The pixels of a side of the comparison, at the middle of each drawn
# pixel, as rows of (r, g, b, a).
READ_SIDE = """
const c = document.querySelector(`figure[data-image="${arguments[0]}"] [data-side="${arguments[1]}"] canvas`);
if (!c) return null;
const w = arguments[2], z = c.width / w, h = c.height / z, px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
const rows = [];
for (let y = 0; y < h; y++) {
  const row = [];
  for (let x = 0; x < w; x++) { const k = ((y * z + (z >> 1)) * c.width + x * z + (z >> 1)) * 4; row.push(Array.from(px.slice(k, k + 4))); }
  rows.push(row);
}
return rows;"""


def changes_said(driver):
    """What the page says under its changes buttons: (status, error)."""
    error = driver.find_element(By.ID, "changes-error")
    return driver.find_element(By.ID, "changes-status").text, error.text if error.is_displayed() else ""


def check_changes(driver, folder, downloads, exporter, importer, demo):
    """Sharing a mod in the page, against the programs: the demo compared
    with an edit of it made by vestrel-import shows the changed images,
    original beside edited, pixel for pixel; "Save changes" gives a zip
    whose files are those of `vestrel-export --changes` on the same two
    files, byte for byte; that zip applied to the demo gives, saved, the
    edited file byte for byte; the zip applied to another file, a file of
    other costumes compared, and zips that are none or hold unsafe names
    are refused with the programs' messages, leaving the file as it was; a
    file of other colours, with the page's own words for what a zip of
    changes holds."""
    native = export_native(exporter, folder, demo.name, "changes-native", [])
    colour = "rgb(%d,%d,%d)" % tuple(json.loads(native["index.json"])["costumes"][0]["color_map"][3])
    edit = folder / "changes-edit"
    edit.mkdir()
    for name, args in (("c0_t0_i1.png", ["-fill", colour, "-draw", "rectangle 0,0,23,9"]),
                       ("c0_t0_i2.png", ["-crop", "20x30+2+2", "+repage"])):
        subprocess.run(["convert", str(folder / "changes-native" / name), *args, str(edit / name)], check=True,
                       timeout=60)
    edited = folder / "demo-new.lec"
    status, said = import_native(importer, demo, edit, edited)
    if status != 0:
        raise Failure(f"vestrel-import refused the edit: {said}")
    subprocess.run([exporter, "--changes", demo.name, edited.name, "-o", "changes-cli"], cwd=folder, check=True,
                   capture_output=True, timeout=120)
    cli = {f.name: f.read_bytes() for f in (folder / "changes-cli").iterdir()}
    if sorted(cli) != ["c0_t0_i1.png", "c0_t0_i2.png", "index.json"]:
        raise Failure(f"vestrel-export --changes wrote {sorted(cli)}: the test's edit is not what it meant")
    twice = folder / "twice.lec"
    twice.write_bytes(big_lec(demo, 2))
    run = subprocess.run([exporter, "--changes", demo.name, twice.name, "-o", "changes-twice"], cwd=folder,
                         capture_output=True, text=True, timeout=120)
    not_comparable = run.stderr.strip().removeprefix("vestrel-export: ").removesuffix("; nothing written")
    if run.returncode != 1 or not not_comparable:
        raise Failure(f"vestrel-export --changes took a file of other costumes (status {run.returncode})")

    open_again(driver, demo)
    driver.find_element(By.ID, "compare-file").send_keys(str(twice))
    wait_for(driver, "a file of other costumes was compared", lambda d: changes_said(d)[1])
    if not_comparable not in changes_said(driver)[1]:
        raise Failure(f"comparing a file of other costumes says {changes_said(driver)[1]!r}, vestrel-export "
                      f"{not_comparable!r}")
    # A file of other colours (a room's colour table changed): the page
    # says in its own words what vestrel-export says of its folder.
    data = bytearray(b ^ 0xA7 for b in demo.read_bytes())
    clut = data.find(b"CLUT")
    for k in range(clut + 8, clut + struct.unpack(">I", data[clut + 4:clut + 8])[0]):
        data[k] ^= 0xFF
    recoloured = folder / "recoloured.lec"
    recoloured.write_bytes(bytes(b ^ 0xA7 for b in data))
    run = subprocess.run([exporter, "--changes", demo.name, recoloured.name, "-o", "changes-recoloured"], cwd=folder,
                         capture_output=True, text=True, timeout=120)
    cli_words, page_words = "; a folder of images carries no colours", "; a zip of changes holds only the images, not their colours"
    other_colours = run.stderr.strip().removeprefix("vestrel-export: ").removesuffix("; nothing written")
    if run.returncode != 1 or not other_colours.endswith(cli_words):
        raise Failure(f"vestrel-export --changes of a file of other colours says {run.stderr!r} (status {run.returncode})")
    driver.find_element(By.ID, "compare-file").send_keys(str(recoloured))
    wait_for(driver, "a file of other colours was compared", lambda d: "colours" in changes_said(d)[1])
    want = f"Not compared: {other_colours.removesuffix(cli_words)}{page_words}."
    if changes_said(driver)[1] != want:
        raise Failure(f"comparing a file of other colours says {changes_said(driver)[1]!r}, not {want!r}")
    driver.find_element(By.ID, "compare-file").send_keys(str(edited))
    wait_for(driver, "the edited file was not compared", lambda d: d.find_element(By.ID, "compare-view").is_displayed())
    figures = [f.get_attribute("data-image") for f in driver.find_elements(By.CSS_SELECTOR, "#compare-list figure")]
    if figures != ["c0_t0_i1.png", "c0_t0_i2.png"] or changes_said(driver)[1]:
        raise Failure(f"the comparison shows {figures}, not the two changed images ({changes_said(driver)})")
    for name in figures:
        for side, png in (("original", native[name]), ("edited", cli[name])):
            want = png_rgba(png)
            drawn = driver.execute_script(READ_SIDE, name, side, len(want[0]))
            if drawn is None or len(drawn) != len(want) or len(drawn[0]) != len(want[0]):
                raise Failure(f"the {side} {name} is not drawn at its size")
            bad = [(x, y) for y, row in enumerate(want) for x, p in enumerate(row) if p[3] and tuple(drawn[y][x]) != p]
            if bad:
                raise Failure(f"the {side} {name} drawn differs from its PNG at {len(bad)} pixels, first {bad[0]}")
    # The pixels that differ are marked: c0_t0_i1.png keeps its size and place.
    was, now = png_rgba(native["c0_t0_i1.png"]), png_rgba(cli["c0_t0_i1.png"])
    differ = sum(1 for a, b in zip(sum(was, []), sum(now, [])) if (a[3] or b[3]) and a != b)
    marked = driver.find_element(By.CSS_SELECTOR, 'figure[data-image="c0_t0_i1.png"] [data-side="changed"] span').text
    if not differ or marked != f"changed: {differ} pixels":
        raise Failure(f"the comparison marks {marked!r} of c0_t0_i1.png, where {differ} pixels differ")

    driver.find_element(By.ID, "save-changes").click()
    page_zip = downloaded(downloads, "demo-new-changes.zip")
    with zipfile.ZipFile(io.BytesIO(page_zip)) as z:
        saved = {n: z.read(n) for n in z.namelist()}
    if saved != {f"demo-new-changes/{n}": b for n, b in cli.items()}:
        differ = sorted(set(saved) ^ {f"demo-new-changes/{n}" for n in cli}) or \
            [n for n in saved if saved[n] != cli[n.split("/", 1)[1]]]
        raise Failure(f"Save changes differs from vestrel-export --changes: {differ}")
    (folder / "demo-new-changes.zip").write_bytes(page_zip)

    # A refused PNG's error goes with the zip applied after it.
    driver.execute_script("location.hash = '#c0/t0/i2'")
    wait_for(driver, "the page did not go to c0 t0 i2", lambda d: selection(d) == (0, 0, 2))
    driver.find_element(By.ID, "replace-file").send_keys(str(folder / "replace" / "bad" / "c0_t0_i2.png"))
    wait_for(driver, "a PNG of a colour outside the costume was not refused", edit_error)
    driver.find_element(By.ID, "changes-file").send_keys(str(folder / "demo-new-changes.zip"))
    wait_for(driver, "the zip of changes was not applied", lambda d: "applied" in changes_said(d)[0] or changes_said(d)[1])
    if changes_said(driver)[1]:
        raise Failure(f"the zip of changes was refused: {changes_said(driver)[1]!r}")
    if edit_error(driver):
        raise Failure(f"the refused PNG's error stays after the zip was applied: {edit_error(driver)!r}")
    check_changed_mark(driver, unsaved=True)
    # Compared with the file as opened, of the same name: the open side is
    # named with its replacements.
    driver.find_element(By.ID, "compare-file").send_keys(str(demo))
    wait_for(driver, "the file with the zip applied was not compared with the demo",
             lambda d: d.find_element(By.ID, "compare-view").is_displayed())
    names = driver.find_element(By.ID, "compare-names").text
    labels = {driver.find_element(By.CSS_SELECTOR, f'figure[data-image="c0_t0_i1.png"] [data-side="{side}"] canvas')
              .get_attribute("aria-label") for side in ("original", "edited")}
    if names != "demo.lec (with 2 unsaved replacements) → demo.lec" or len(labels) != 2:
        raise Failure(f"the comparison of the edited demo with the demo names them {names!r}, its images {labels}")
    driver.find_element(By.ID, "save-lec").click()
    if downloaded(downloads, "demo-new.lec") != edited.read_bytes():
        raise Failure("the zip of changes applied to the demo and saved differs from the edited file")

    # Refused: the zip on another file (the edited one), with
    # vestrel-import's words; zips that are none or name unsafe files.
    (folder / "changes-unzipped").mkdir()
    for name, data in cli.items():
        (folder / "changes-unzipped" / name).write_bytes(data)
    run = subprocess.run([importer, edited.name, "changes-unzipped", "-o", "changes-other.lec"], cwd=folder,
                         capture_output=True, text=True, timeout=120)
    other_file = run.stderr.splitlines()[0].removeprefix("vestrel-import: ")
    if run.returncode != 1 or "not from demo-new.lec" not in other_file:
        raise Failure(f"vestrel-import put changes into another file (status {run.returncode}): {run.stderr}")
    open_file(driver, edited)
    wait_for(driver, "the edited file did not open", lambda d: d.title == "demo-new.lec — Vestrel")
    unsafe = {"../c0_t0_i1.png": cli["c0_t0_i1.png"], "index.json": cli["index.json"]}
    # The zip as the page saved it (its files in one folder) and the
    # folder's files at the top of a zip are both read: refused by the
    # source their index.json names.
    # vestrel-import's refusal names both files by size and SHA-256; the
    # page says it as a sentence by their names and offers the way on.
    other_file = ("demo-new.lec was not applied; the file is as it was. The images were exported from demo.lec, not "
                  "from demo-new.lec: they would replace its images with another file's. To apply them all the same, "
                  "tick “Apply to this file anyway”.")
    cases = [("demo-new-changes.zip", None, other_file),
             ("flat.zip", zipfile_bytes(cli), other_file),
             ("not-a-zip.zip", b"PK\x03\x04 but no more", "not a zip archive"),
             ("up.zip", zipfile_bytes(unsafe), "“../c0_t0_i1.png”, a step up"),
             ("absolute.zip", zipfile_bytes({"/tmp/c0_t0_i1.png": cli["c0_t0_i1.png"]}), "an absolute path")]
    for name, data, words in cases:
        if data is not None:
            (folder / name).write_bytes(data)
        driver.find_element(By.ID, "changes-file").send_keys(str(folder / name))
        wait_for(driver, f"{name} was not refused", lambda d: f"{name} was not applied" in changes_said(d)[1])
        words = words.replace("demo-new.lec was not applied", f"{name} was not applied")
        if words not in changes_said(driver)[1] or re.search(r"[0-9a-f]{64}", changes_said(driver)[1]) or \
                driver.title != "demo-new.lec — Vestrel":
            raise Failure(f"{name} is refused with {changes_said(driver)[1]!r}, not {words!r}, or the file changed "
                          f"({driver.title!r})")
    # A zip dropped on the page is a zip of changes, never opened as a LEC file.
    drop_file(driver, folder / "demo-new-changes.zip")
    wait_for(driver, "a zip of changes dropped on the page was not applied",
             lambda d: "demo-new-changes.zip was not applied" in changes_said(d)[1])
    if other_file.replace("demo-new.lec was not", "demo-new-changes.zip was not") not in changes_said(driver)[1] or \
            driver.title != "demo-new.lec — Vestrel":
        raise Failure(f"a dropped zip of changes is refused with {changes_said(driver)[1]!r}, not {other_file!r}, "
                      f"or the file changed ({driver.title!r})")
    if driver.find_element(By.ID, "changed").is_displayed():
        raise Failure("a refused zip of changes marks the file as changed")
    # The refused zip's error goes with the next success, a replacement,
    # which is then undone.
    driver.execute_script("location.hash = '#c0/t0/i1'")
    wait_for(driver, "the page did not go to c0 t0 i1", lambda d: selection(d) == (0, 0, 1))
    driver.find_element(By.ID, "replace-file").send_keys(str(folder / "changes-native" / "c0_t0_i1.png"))
    wait_for(driver, "the image was not put in", lambda d: "put in as c0_t0_i1.png" in edit_status(d))
    if changes_said(driver)[1]:
        raise Failure(f"the refused zip's error stays after a replacement: {changes_said(driver)[1]!r}")
    driver.find_element(By.ID, "undo-replacement").click()
    wait_for(driver, "the replacement was not undone", lambda d: not d.find_element(By.ID, "changed").is_displayed())
    # Ticked, "Apply to this file anyway" lets the zip from the demo in, as
    # vestrel-import --other-file does; undone.
    driver.find_element(By.ID, "other-file").click()
    driver.find_element(By.ID, "changes-file").send_keys(str(folder / "demo-new-changes.zip"))
    wait_for(driver, "the zip from another file, ticked to apply anyway, was not applied",
             lambda d: "demo-new-changes.zip applied" in changes_said(d)[0] or changes_said(d)[1])
    if changes_said(driver)[1]:
        raise Failure(f"ticked to apply anyway, the zip is refused: {changes_said(driver)[1]!r}")
    driver.find_element(By.ID, "undo-replacement").click()
    wait_for(driver, "the zip applied anyway was not undone", lambda d: not d.find_element(By.ID, "changed").is_displayed())
    driver.find_element(By.ID, "other-file").click()
    driver.find_element(By.ID, "compare-file").send_keys(str(edited))
    wait_for(driver, "a file compared with itself does not say that nothing differs",
             lambda d: "no image differs" in changes_said(d)[0])
    if driver.find_element(By.ID, "compare-view").is_displayed():
        raise Failure("a file compared with itself shows changes to save")
    # Left compared (the other way round) for the checks of the layout and
    # of accessibility that follow.
    driver.find_element(By.ID, "compare-file").send_keys(str(demo))
    wait_for(driver, "the demo was not compared with its edit",
             lambda d: d.find_element(By.ID, "compare-view").is_displayed())


def zipfile_bytes(files):
    """A zip archive of files, {name: bytes}, names as given."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in files.items():
            z.writestr(name, data)
    return out.getvalue()


def check_accessibility(driver, when):
    """axe-core finds no violation in light and dark mode, at 1280 x 900
    and at a phone's 390 x 844."""
    if not AXE.is_file():
        raise Failure(f"{AXE} is missing: scripts/install-deps.sh test installs it")
    found = []
    for scheme in ("light", "dark"):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        wait_for(driver, f"the page did not turn {scheme}", lambda d: (d.execute_script(
            "return getComputedStyle(document.body).backgroundColor") == DARK_BACKGROUND) == (scheme == "dark"))
        for width, height in ((1280, 900), (390, 844)):
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
            wait_for(driver, f"the window did not become {width} px wide",
                     lambda d: d.execute_script("return innerWidth") == width)
            if not driver.execute_script("return !!window.axe"):
                driver.execute_script(AXE.read_text())
            found += [f"{when}, {scheme}, {width} x {height}: {v}" for v in driver.execute_async_script(RUN_AXE)]
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    if found:
        raise Failure("axe-core finds violations:\n  " + "\n  ".join(found))


def check_layout(driver):
    for width in (1280, 390):
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": 844, "deviceScaleFactor": 1, "mobile": width < 600})
        wait_for(driver, f"the page scrolls sideways at {width} px",
                 lambda d: d.execute_script("return document.documentElement.scrollWidth <= innerWidth"))
        if width == 1280:
            # The player's buttons on one line, the image bytes on one line.
            apart, lines = driver.execute_script(
                "const box = (id) => document.getElementById(id).getBoundingClientRect(), d = box('d-space');"
                "return [Math.abs(box('play').top - box('frame-next').top),"
                "        d.height / parseFloat(getComputedStyle(document.getElementById('d-space')).lineHeight)]")
            if apart > 2 or lines >= 1.5:
                raise Failure(f"at 1280 px the ▶ button lies {apart:.0f} px below Pause, or the image bytes "
                              f"take {lines:.1f} lines")
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    nameless = driver.execute_script(
        "return Array.from(document.querySelectorAll('button')).filter(b => !(b.getAttribute('aria-label') || "
        "b.textContent).trim()).length")
    if nameless:
        raise Failure(f"{nameless} buttons have no name")
    # The words of the format are explained: each datum's name by its title,
    # the words of the list in the legend.
    untitled = driver.execute_script(
        "return Array.from(document.querySelectorAll('#data dt')).filter(t => !t.title.trim()).map(t => t.textContent)")
    if untitled:
        raise Failure(f"the data {untitled} have no explanation")
    legend = driver.find_element(By.ID, "legend")
    legend.find_element(By.TAG_NAME, "summary").click()
    terms = {t.text: t.find_element(By.XPATH, "following-sibling::dd[1]").text
             for t in legend.find_elements(By.TAG_NAME, "dt")}
    for word in ("table", "layout", "CLUT", "APAL", "MI2", "DOTT"):
        if not any(word in f"{term} {meaning}" and len(meaning) > 20 for term, meaning in terms.items()):
            raise Failure(f"the legend does not explain {word!r}: {terms}")


# The libraries the page holds, inline or compiled in, each of which its
# About section must name with its licence.
LIBRARIES = ("fflate", "zlib", "libpng", "giflib")


def check_about(driver):
    about = driver.find_element(By.ID, "about")
    if about.tag_name != "details" or about.get_attribute("open") is not None:
        raise Failure("the About section is not a closed <details> element")
    about.find_element(By.TAG_NAME, "summary").click()
    wait_for(driver, "the About section does not open", lambda d: about.get_attribute("open") is not None)
    named = {}
    for section in about.find_elements(By.CSS_SELECTOR, "section.licence"):
        named[section.find_element(By.TAG_NAME, "h3").text] = section.find_element(By.TAG_NAME, "pre").text
    for library in LIBRARIES:
        text = named.get(library, "")
        # Each licence says what may be done with the code, in its own words.
        if len(text) < 200 or not any(w in text.lower() for w in ("permission", "copyright")):
            raise Failure(f"the About section does not give {library}'s licence (it names {sorted(named)})")
    # Left open: the layout check that follows holds its texts to the page's width too.


def check_logs(driver):
    severe = [e.get("message", "") for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
    if severe:
        raise Failure("the console holds errors:\n  " + "\n  ".join(severe))
    requests = set()
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        # The page's own requests (the browser's start page before it is not
        # the page's): none may leave the machine, file:, data: and blob: URLs
        # are all the page may load.
        if message.get("method") == "Network.requestWillBeSent" and \
                message["params"].get("documentURL", "").startswith("file:"):
            url = message["params"]["request"]["url"]
            if not url.startswith(("file:", "blob:", "data:")):
                requests.add(url[:80])
    if requests:
        raise Failure(f"the page made requests: {sorted(requests)}")


# What the test's build adds to the page (web/page/hooks.js), which the
# page shipped must not hold.
HOOKS = ("vestrelPage", "vestrelWorkers", "V.testWorkers =")


def check_shipped(driver, shipped):
    """The page shipped holds none of the test's hooks, and starts."""
    held = [hook for hook in HOOKS if hook in shipped.read_text(encoding="utf-8")]
    if held:
        raise Failure(f"{shipped.name} holds the test build's hooks {held}")
    open_page(driver, shipped)
    if driver.execute_script("return typeof window.vestrelPage !== 'undefined' || typeof window.V !== 'undefined'"):
        raise Failure(f"{shipped.name} gives its script's state to the window")


def main(argv):
    if len(argv) != 7:
        print("usage: web_page.py PAGE VESTREL_EXPORT DEMO.lec VESTREL_IMPORT WRITE_FUZZ_SEEDS SHIPPED_PAGE",
              file=sys.stderr)
        return 2
    page, exporter, demo_source = Path(argv[1]).resolve(), str(Path(argv[2]).resolve()), Path(argv[3])
    importer, seed_writer = str(Path(argv[4]).resolve()), str(Path(argv[5]).resolve())
    shipped = Path(argv[6]).resolve()
    if not page.is_file() or not shipped.is_file():
        # Under CI the page must be there (scripts/test-all.sh builds it):
        # a skip would hide a missing build step.
        if os.environ.get("CI"):
            print(f"web_page: FAIL: {page} has not been built (make web)", file=sys.stderr)
            return 1
        print(f"web_page: SKIP: {page} has not been built (make web)", file=sys.stderr)
        return 77
    folder = Path(tempfile.mkdtemp(prefix="web-page-"))
    driver = None
    try:
        demo = folder / "demo.lec"
        shutil.copy(demo_source, demo)
        # vestrel-export without options and with -t none at another frame
        # rate, as Save all must give them; and with the swatch clicked.
        native = export_native(exporter, folder, "demo.lec", "native", [])
        default = str(json.loads(native["index.json"])["transparent"])
        natives = {(default, "10"): native,
                   ("-1", "20"): export_native(exporter, folder, "demo.lec", "native-none", ["-t", "none", "--fps", "20"])}
        if SWATCH == default:
            raise Failure(f"the swatch the test clicks, {SWATCH}, is transparent already")
        by_colour = {default: native, "-1": natives["-1", "20"],
                     SWATCH: export_native(exporter, folder, "demo.lec", "native-swatch", ["-t", SWATCH])}
        # Files the loader refuses: what the page must call each, and
        # vestrel-export's words for it.
        wrong = {"random.lec": ("not a LEC file", random.Random(19).randbytes(65536)),
                 "empty.lec": ("empty", b""),
                 "picture.lec": ("a PNG image", native["c0_t0_i0.png"]),
                 "notes.lec": ("text", "Costumes to look at: 3, 5 – and the room’s palette.\n".encode() * 40),
                 "half.lec": ("cut short", demo.read_bytes()[:demo.stat().st_size // 2])}
        refused = []
        for name, (what, data) in wrong.items():
            (folder / name).write_bytes(data)
            refused.append((folder / name, what, exporter_message(exporter, folder / name)))
        # The files whose sizes lead past 4 GiB, as the seed writer builds
        # them (unmasked).
        (folder / "seeds").mkdir()
        subprocess.run([seed_writer, str(folder / "seeds")], check=True, capture_output=True, timeout=60)
        past_4gib = []
        for name in ("size_wraps_to_earlier_room", "pals_wraps_to_earlier_apal"):
            data = (folder / "seeds" / "lec" / f"{name}.lec").read_bytes()
            (folder / f"{name}.lec").write_bytes(bytes(b ^ 0xA7 for b in data))
            past_4gib.append(folder / f"{name}.lec")
        index = json.loads(native["index.json"])
        lec_last = len(index["costumes"]) - 1
        downloads = folder / "downloads"
        downloads.mkdir()

        driver = start_browser(folder / "profile", downloads)
        open_page(driver, page)
        check_accessibility(driver, "before a file is opened")
        check_png_without_file(driver, folder, native["c0_t0_i0.png"])
        open_file(driver, demo)
        steps = browse(driver, index, native, lec_last)
        check_mouse(driver, index, native, lec_last)
        check_keyboard(driver, index)
        check_filter(driver, index)
        check_zoom_and_animation(driver, index, native, lec_last)
        check_tables_and_frames(driver, index)
        check_transparency(driver, index, by_colour, lec_last)
        check_saves(driver, downloads, natives)
        check_touch(driver, index)
        check_address(driver, page, demo, index, native, lec_last)
        big_files, longest = check_save_all_big(driver, folder, downloads, exporter)
        check_broken_costume(driver, exporter, folder, demo)
        check_fresh_start(driver, folder, index)
        check_outside_files(driver, folder)
        check_refused_files(driver, demo, refused, index, native, lec_last)
        check_unreadable_file(driver, folder)
        past_4gib_images = check_sizes_past_4gib(driver, exporter, demo, *past_4gib, index, native, lec_last)
        check_replace(driver, folder, downloads, exporter, importer, demo, default)
        check_changes(driver, folder, downloads, exporter, importer, demo)
        check_about(driver)
        check_layout(driver)
        check_accessibility(driver, "with the demo open")
        check_logs(driver)
        check_shipped(driver, shipped)
    except Failure as failure:
        print(f"web_page: FAIL: {failure}", file=sys.stderr)
        return 1
    except UnexpectedAlertPresentException as alert:
        print(f"web_page: FAIL: the page opened an alert, so it ran a script it should not: {alert.alert_text}",
              file=sys.stderr)
        return 1
    except WebDriverException as error:
        # Where in this test the browser failed: its own deepest line.
        here = [f for f in traceback.extract_tb(error.__traceback__) if f.filename == __file__]
        where = f" (in {here[-1].name}, line {here[-1].lineno})" if here else ""
        print(f"web_page: FAIL: the browser: {error.msg}{where}", file=sys.stderr)
        return 1
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(folder, ignore_errors=True)
    print(f"web_page: ok: {steps} key steps checked pixel by pixel, single saves and Save all identical to "
          f"vestrel-export's {len(native)} files (two settings, one and three workers), Save all of {big_files} files "
          f"on three workers (longest task {longest} ms), swipes, hostile name, {len(refused)} refused files, sizes past 4 GiB as "
          f"vestrel-export reads them ({past_4gib_images} images), a large file opened in steps and cancelled, images "
          f"replaced as vestrel-import puts them with the room and the changed mark, changes compared, saved and "
          f"applied as vestrel-export --changes and vestrel-import make and apply them, no request, no error")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
