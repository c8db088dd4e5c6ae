#!/usr/bin/python3
"""The catalogue page (index.html of vestrel-export --html) in a real browser.

    catalogue_browser.py FOLDER SCREENSHOT.png

Opens file://FOLDER/index.html in headless Chromium through chromedriver
(Debian's chromium and chromium-driver, python3-selenium) and checks what a
reader meets: every image loads (each scrolled into view first, as they load
lazily) at twice its natural size, the console holds no error, every costume
has its section and its overview tile, nothing scrolls sideways at 1280 px,
and the filter box narrows the sections and tiles to a costume or a room and
gives them all back when cleared. Then, with scripts off, the page still
shows every section and no filter box. Saves a screenshot of the top of the
page. Exit status 0 when all holds, 1 with the first failure named, 2 for a
usage error.

A folder to try it on: build-html/tests/exporter/catalogue_sample OUTDIR.
"""
import json
import re
import shutil
import sys
import tempfile
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import TimeoutException, UnexpectedAlertPresentException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
BROWSER_ARGS = [
    "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--window-size=1280,900",
]
WAIT = 20  # seconds for any one effect


class Failure(Exception):
    pass


def start_browser(profile, javascript=True):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in BROWSER_ARGS:
        options.add_argument(arg)
    options.add_argument(f"--user-data-dir={profile}")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    if not javascript:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def wait_for(driver, what, condition):
    try:
        return WebDriverWait(driver, WAIT).until(condition)
    except TimeoutException:
        raise Failure(f"{what} (waited {WAIT} s)") from None


DISPLAYED = """return Array.from(document.querySelectorAll(arguments[0]))
    .filter(e => e.getClientRects().length > 0).map(e => e.id || e.getAttribute('href'));"""


def displayed(driver, selector):
    return set(driver.execute_script(DISPLAYED, selector))


def expected_costumes(folder):
    """Costume numbers the folder's own files name: index.json's costumes when
    the exporter wrote one, and the c<number>_... image files."""
    numbers = {int(m.group(1)) for f in folder.iterdir() if (m := re.match(r"c(\d+)_", f.name))}
    index = folder / "index.json"
    if index.exists():
        numbers |= {c["number"] for c in json.loads(index.read_text())["costumes"]}
    return numbers


def check_images(driver):
    images = driver.find_elements(By.TAG_NAME, "img")
    if not images:
        raise Failure("the page shows no image")
    for img in images:
        src = img.get_attribute("src")
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", img)
        # complete is also true for an image that failed to load: then it
        # has no natural width, and waiting longer would not help.
        wait_for(driver, f"image {src} did not finish loading",
                 lambda d: d.execute_script("return arguments[0].complete;", img))
        if not driver.execute_script("return arguments[0].naturalWidth > 0;", img):
            raise Failure(f"image {src} is broken: missing or not an image")
        # The sections show pixel art at twice its size, set in the markup.
        if not img.find_elements(By.XPATH, "ancestor::section"):
            continue
        natural = driver.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight];", img)
        given = [int(img.get_attribute("width") or 0), int(img.get_attribute("height") or 0)]
        if given != [2 * natural[0], 2 * natural[1]]:
            raise Failure(f"image {src} is {natural[0]}x{natural[1]} but set to {given[0]}x{given[1]}, not twice")
    return len(images)


def check_filter(driver, sections):
    box = wait_for(driver, "no filter box appeared",
                   lambda d: d.find_elements(By.CSS_SELECTOR, ".filter input") or False)[0]
    all_tiles = displayed(driver, "a.tile")
    number = max(int(s[1:]) for s in sections)
    room = driver.find_element(By.ID, f"c{number}").get_attribute("data-r")
    in_room = {s for s in sections if driver.find_element(By.ID, s).get_attribute("data-r") == room}

    for query, want in ((str(number), {f"c{number}"}), (f"room {room}", in_room)):
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(query)
        wait_for(driver, f"typing {query!r} did not narrow the sections to {sorted(want)}",
                 lambda d: displayed(d, "section.costume") == want)
        wait_for(driver, f"typing {query!r} did not narrow the overview to {sorted(want)}",
                 lambda d: displayed(d, "a.tile") == {"#" + s for s in want})
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    wait_for(driver, "clearing the filter did not show every section again",
             lambda d: displayed(d, "section.costume") == sections)
    wait_for(driver, "clearing the filter did not show every tile again", lambda d: displayed(d, "a.tile") == all_tiles)


def check_page(driver, folder, screenshot):
    driver.get((folder / "index.html").as_uri())
    wait_for(driver, "the page did not finish loading",
             lambda d: d.execute_script("return document.readyState") == "complete")

    sections = displayed(driver, "section.costume")
    tiles = displayed(driver, "a.tile")
    missing = {f"c{n}" for n in expected_costumes(folder)} - sections
    if missing:
        raise Failure(f"no section for costume(s) {sorted(missing)}")
    if tiles != {"#" + s for s in sections}:
        raise Failure(f"overview tiles {sorted(tiles)} do not match the sections {sorted(sections)}")

    count = check_images(driver)

    widths = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth];")
    if widths[0] > widths[1]:
        raise Failure(f"the page scrolls sideways: {widths[0]} px wide in a {widths[1]} px window")

    check_filter(driver, sections)

    severe = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
    if severe:
        raise Failure("the console holds errors:\n  " + "\n  ".join(e.get("message", "") for e in severe))

    driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
    wait_for(driver, "could not scroll back to the top", lambda d: d.execute_script("return window.scrollY") == 0)
    if not driver.save_screenshot(str(screenshot)):
        raise Failure(f"could not save the screenshot {screenshot}")
    return len(sections), count


def check_without_javascript(driver, folder, sections):
    driver.get((folder / "index.html").as_uri())
    wait_for(driver, "the page did not finish loading without scripts",
             lambda d: d.execute_script("return document.readyState") == "complete")
    if driver.find_elements(By.TAG_NAME, "input"):
        raise Failure("without scripts the page still shows a filter box")
    shown = {e.get_attribute("id") for e in driver.find_elements(By.CSS_SELECTOR, "section.costume") if e.is_displayed()}
    if shown != sections:
        raise Failure(f"without scripts the page shows sections {sorted(shown)}, not {sorted(sections)}")


def main(argv):
    if len(argv) != 3:
        print("usage: catalogue_browser.py FOLDER SCREENSHOT.png", file=sys.stderr)
        return 2
    folder, screenshot = Path(argv[1]).resolve(), Path(argv[2])
    if not (folder / "index.html").is_file():
        print(f"catalogue_browser: FAIL: {folder}/index.html does not exist", file=sys.stderr)
        return 1
    profile = tempfile.mkdtemp(prefix="catalogue-browser-")
    driver = None
    try:
        driver = start_browser(Path(profile) / "js")
        costumes, images = check_page(driver, folder, screenshot)
        sections = displayed(driver, "section.costume")
        driver.quit()
        driver = None
        driver = start_browser(Path(profile) / "nojs", javascript=False)
        check_without_javascript(driver, folder, sections)
    except Failure as failure:
        print(f"catalogue_browser: FAIL: {failure}", file=sys.stderr)
        return 1
    except UnexpectedAlertPresentException as alert:
        print(f"catalogue_browser: FAIL: the page opened an alert, so it ran a script it should not: {alert.alert_text}",
              file=sys.stderr)
        return 1
    except WebDriverException as error:
        print(f"catalogue_browser: FAIL: the browser: {error.msg}", file=sys.stderr)
        return 1
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    print(f"catalogue_browser: ok: {costumes} costumes, {images} images, screenshot {screenshot}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
