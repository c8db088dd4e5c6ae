#!/usr/bin/env bash
# Makes docs/web-page.png, the README's picture of the web page: the page
# (make web) opened from disk in headless Chromium at 1280 x 900, with the
# demo file opened through its file input and one image shown at 4x.
#   scripts/web-screenshot.sh       builds the page and the demo file first
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$root/build
make -s -C "$root" web >/dev/null
(cd "$root" && cmake --preset run >/dev/null && cmake --build --preset run --target demo >/dev/null)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$BUILD/demo.lec" "$work/demo.lec"
/usr/bin/python3 - "$root/build-web/vestrel.html" "$work" <<'PY'
import sys
from pathlib import Path
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

page, work = Path(sys.argv[1]), Path(sys.argv[2])
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--window-size=1280,900", "--hide-scrollbars", f"--user-data-dir={work / 'profile'}"]:
    options.add_argument(arg)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.get(page.as_uri() + "#c1/t0/i2")
    wait = WebDriverWait(driver, 60)
    wait.until(lambda d: d.find_element(By.ID, "open").is_enabled())
    driver.find_element(By.ID, "file").send_keys(str(work / "demo.lec"))
    wait.until(lambda d: d.execute_script("return location.hash") == "#c1/t0/i2" and
               d.find_element(By.ID, "d-costume").text.startswith("1 (last "))
    Select(driver.find_element(By.ID, "zoom")).select_by_value("4")
    Select(driver.find_element(By.ID, "transparent")).select_by_value("0")
    wait.until(lambda d: d.find_element(By.ID, "stage").get_attribute("aria-label").endswith(" at 4x"))
    # The animation runs on: the play button pauses it on a frame.
    driver.find_element(By.ID, "play").click()
    driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
    if not driver.save_screenshot(str(work / "shot.png")):
        sys.exit("could not save the screenshot")
finally:
    driver.quit()
PY
mkdir -p "$root/docs"
convert "$work/shot.png" -strip "png:$root/docs/web-page.png"
echo "wrote docs/web-page.png"
