#!/usr/bin/python3
"""The web page's speed against the native Release build, in one run.

    web_bench.py NATIVE_BENCH PAGE [REPETITIONS] [--only ratios|long-tasks]

NATIVE_BENCH is vestrel_web_bench (bench/web_bench.cpp, built in Release),
PAGE build-web/vestrel-bench.html: the page with the benchmark's own entry
points (bench/web_bench_module.cpp). Two pieces of work, each measured in the page
in headless Chromium and natively, the repetitions interleaved so that a
change in the machine's load falls on both alike:

  load    a 256 MiB file of 4096 costumes read, unmasked and indexed: in
          the page from a File (as a person opens it) through the page's
          own reader into the module, then the module's loader; natively
          load_lec_file;
  decode  every costume of a file of 1,000 costumes decoded into
          colour-map indices, the file loaded before (not timed).

Prints each median and the ratio page / native (wall time, the only time a
page has); the goal is 2 or below. Exit status 0 when both goals are met,
2 when one is missed, 1 when something failed.

Then the page on a large file (make_demo --rooms 250 --costumes 146, about
238 MiB, written by NATIVE_BENCH write-large), as a person works on it:
opening it, "Replace image" with an edited PNG of its first image, "Save
LEC file", "Undo replacement", "Compare with an edited file" with the file
saved, "Save changes" and "Apply changes" with the zip saved. For opening,
replacing, comparing and applying it prints the longest task of the page's
main thread that the browser reports (PerformanceObserver, 'longtask':
tasks of 50 ms and more), their number and the step's wall time; for
opening also the longest of its last step, from the listing of the
costumes on. These are figures, not goals: they do not change the exit
status. --only runs one of the two parts.
"""
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

GOAL = 2.0
BROWSER_ARGS = [
    "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--window-size=1280,900",
]

# An input of the benchmark's own holds the two files, so that the page
# does not open them itself; the times are taken around the page's reader
# and the module's functions.
ADD_INPUT = """
const input = document.createElement('input');
input.type = 'file'; input.multiple = true; input.id = 'bench-files';
document.body.append(input);"""

TIME_LOAD = """
const done = arguments[arguments.length - 1];
(async () => {
  const page = window.vestrelPage, vw = page.module(), file = document.getElementById('bench-files').files[0];
  const start = performance.now();
  const data = await page.readIntoModule(file);
  if (!data || !vw._vw_bench_load(data, file.size)) throw new Error('load failed: ' + vw.UTF8ToString(vw._vw_bench_error()));
  const ms = performance.now() - start;
  const count = vw._vw_bench_count();
  vw._vw_bench_close();
  return [ms, count];
})().then(done, (e) => done(String(e)));"""

TIME_DECODE = """
const done = arguments[arguments.length - 1];
(async () => {
  const page = window.vestrelPage, vw = page.module(), file = document.getElementById('bench-files').files[1];
  const data = await page.readIntoModule(file);
  if (!data || !vw._vw_bench_load(data, file.size)) throw new Error('load failed');
  const count = vw._vw_bench_count();
  const start = performance.now();
  for (let n = 0; n < count; n++) {
    if (!vw._vw_bench_decode(n)) throw new Error('decode failed: ' + vw.UTF8ToString(vw._vw_bench_error()));
  }
  const ms = performance.now() - start;
  vw._vw_bench_close();
  return [ms, count];
})().then(done, (e) => done(String(e)));"""


# The main thread's long tasks from now on, as [start, duration] in ms of
# the page's clock; benchListing: when the opening began to list the
# costumes, its last step.
WATCH_LONG_TASKS = """
window.benchLongTasks = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) benchLongTasks.push([e.startTime, e.duration]);
}).observe({type: 'longtask'});
window.benchListing = null;
new MutationObserver(() => {
  if (benchListing === null && document.getElementById('progress-text').textContent.startsWith('Listing'))
    benchListing = performance.now();
}).observe(document.getElementById('progress'), {childList: true, subtree: true, characterData: true});"""
# A task of 300 ms made on purpose: the observer must see it, or its
# silence later would mean nothing.
BUSY_TASK = "setTimeout(() => { const end = performance.now() + 300; while (performance.now() < end); }, 0);"
# Resolves once the page has had a frame and half a second more: the
# entries of the tasks before have been reported by then.
SETTLED = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => setTimeout(() => done(performance.now()), 500));"""


def until(driver, what, condition, seconds=900):
    try:
        WebDriverWait(driver, seconds, poll_frequency=0.2).until(condition)
    except TimeoutException:
        raise RuntimeError(f"the page on the large file: {what} within {seconds} s") from None


def downloaded(folder, name, seconds=600):
    """The bytes of a download once whole."""
    path, end = folder / name, time.monotonic() + seconds
    while time.monotonic() < end:
        if path.exists() and not list(folder.glob("*.crdownload")):
            size = path.stat().st_size
            time.sleep(0.5)
            if path.stat().st_size == size:
                return path
        time.sleep(0.2)
    raise RuntimeError(f"the page on the large file: {name} was not saved within {seconds} s")


def step(driver, act, done, what):
    """Runs act, waits for done, and gives the main thread's long tasks
    that began meanwhile: (longest ms, how many, the step's wall ms, the
    longest from the opening's listing on, or None)."""
    driver.execute_script("window.benchLongTasks = []; window.benchListing = null")
    start = driver.execute_script("return performance.now()")
    act()
    until(driver, what, done)
    end = driver.execute_async_script(SETTLED) - 500
    tasks = [(t, d) for t, d in driver.execute_script("return benchLongTasks") if t >= start]
    listing = driver.execute_script("return benchListing")
    last = max((d for t, d in tasks if listing is not None and t + d >= listing), default=0) \
        if listing is not None else None
    return max((d for _, d in tasks), default=0), len(tasks), end - start, last


def long_tasks(bench, page):
    """The page on the large file: the long tasks of each step."""
    with tempfile.TemporaryDirectory(prefix="vestrel-web-bench-") as folder:
        folder = Path(folder)
        downloads = folder / "downloads"
        downloads.mkdir()
        subprocess.run([bench, "write-large", str(folder)], check=True, timeout=600)
        large, png = folder / "large.lec", folder / "c0_t0_i0.png"
        driver = start_browser(folder / "profile")
        try:
            driver.set_script_timeout(900)
            driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
            driver.get(page.as_uri())
            until(driver, "the page's module did not start", lambda d: d.find_element(By.ID, "open").is_enabled(), 60)
            driver.execute_script(WATCH_LONG_TASKS)
            driver.execute_script(BUSY_TASK)
            until(driver, "the browser reports no long task",
                  lambda d: d.execute_script("return benchLongTasks.some(([t, d]) => d >= 300)"), 60)
            text = lambda d, id: d.find_element(By.ID, id).text
            figures = {}
            figures["open"] = step(
                driver, lambda: driver.find_element(By.ID, "file").send_keys(str(large)),
                lambda d: text(d, "file-name") == f"in {large.name}" and not d.find_element(By.ID, "progress").is_displayed(),
                f"{large.name} did not open")
            driver.execute_script("location.hash = '#c0/t0/i0'")
            until(driver, "the page did not show c0 t0 i0", lambda d: text(d, "d-costume").startswith("0 ")
                  and text(d, "d-table").startswith("0") and text(d, "d-image").startswith("0 "), 60)
            figures["replace"] = step(
                driver, lambda: driver.find_element(By.ID, "replace-file").send_keys(str(png)),
                lambda d: f"put in as {png.name}" in text(d, "edit-status") or text(d, "edit-error"),
                "the edited image was not put in")
            if text(driver, "edit-error"):
                raise RuntimeError(f"the page refused {png.name}: {text(driver, 'edit-error')}")
            driver.find_element(By.ID, "save-lec").click()
            edited = downloaded(downloads, f"{large.stem}-new.lec")
            driver.find_element(By.ID, "undo-replacement").click()
            until(driver, "the replacement was not undone", lambda d: "undone" in text(d, "edit-status"), 300)
            figures["compare"] = step(
                driver, lambda: driver.find_element(By.ID, "compare-file").send_keys(str(edited)),
                lambda d: d.find_element(By.ID, "compare-view").is_displayed() or text(d, "changes-error"),
                "the edited file was not compared")
            if text(driver, "changes-error") or text(driver, "compare-count") != "1 image changed":
                raise RuntimeError(f"the comparison says {text(driver, 'compare-count')!r} "
                                   f"{text(driver, 'changes-error')!r}, not 1 image changed")
            driver.find_element(By.ID, "save-changes").click()
            changes = downloaded(downloads, f"{edited.stem}-changes.zip")
            figures["apply"] = step(
                driver, lambda: driver.find_element(By.ID, "changes-file").send_keys(str(changes)),
                lambda d: "applied" in text(d, "changes-status") or text(d, "changes-error"),
                "the zip of changes was not applied")
            if text(driver, "changes-error"):
                raise RuntimeError(f"the page refused {changes.name}: {text(driver, 'changes-error')}")
            mib = large.stat().st_size / (1 << 20)
        finally:
            driver.quit()
    print(f"The page on a large file ({mib:.0f} MiB), the main thread's longest task (PerformanceObserver 'longtask'):")
    for what, label in (("open", "opening"), ("replace", "Replace image"), ("compare", "Compare with an edited file"),
                        ("apply", "Apply changes (zip)")):
        longest, count, wall, last = figures[what]
        extra = f", of its last step (listing) {last:.0f} ms" if last is not None else ""
        print(f"  {label:<30} longest {longest:6.0f} ms  ({count} long tasks{extra}; the step {wall:.0f} ms)")


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in BROWSER_ARGS + [f"--user-data-dir={profile}"]:
        options.add_argument(arg)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def native(bench, what, path):
    out = subprocess.run([bench, what, str(path)], check=True, capture_output=True, text=True, timeout=300).stdout
    ms, count = out.split()
    return float(ms), int(count)


def in_page(driver, script):
    result = driver.execute_async_script(script)
    if isinstance(result, str):
        raise RuntimeError(f"the page: {result}")
    return float(result[0]), int(result[1])


def ratios(bench, page, reps):
    """The two pieces of work in the page and natively: the exit status."""
    with tempfile.TemporaryDirectory(prefix="vestrel-web-bench-") as folder:
        folder = Path(folder)
        subprocess.run([bench, "write", str(folder)], check=True, timeout=300)
        files = {"load": folder / "big.lec", "decode": folder / "many.lec"}
        driver = start_browser(folder / "profile")
        try:
            driver.set_script_timeout(300)
            driver.get(page.as_uri())
            WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "open").is_enabled())
            driver.execute_script(ADD_INPUT)
            driver.find_element(By.ID, "bench-files").send_keys(f"{files['load']}\n{files['decode']}")
            times = {(what, where): [] for what in files for where in ("page", "native")}
            counts = {}
            for rep in range(reps + 1):  # the first round warms up and is not counted
                for what, script in (("load", TIME_LOAD), ("decode", TIME_DECODE)):
                    for where in (("page", "native") if rep % 2 else ("native", "page")):
                        ms, count = in_page(driver, script) if where == "page" else native(bench, what, files[what])
                        counts.setdefault(what, count)
                        if count != counts[what]:
                            raise RuntimeError(f"{what}: {where} found {count} costumes, not {counts[what]}")
                        if rep:
                            times[what, where].append(ms)
        finally:
            driver.quit()

    print(f"Web page / native Release, medians of {reps} interleaved runs (wall time):")
    missed = 0
    for what, label in (("load", f"read, unmask, index 256 MiB ({counts['load']} costumes)"),
                        ("decode", f"decode every costume ({counts['decode']} costumes)")):
        page_ms = statistics.median(times[what, "page"])
        native_ms = statistics.median(times[what, "native"])
        ratio = page_ms / native_ms
        met = ratio <= GOAL
        missed += not met
        print(f"  {label:<48} page {page_ms:8.1f} ms  native {native_ms:8.1f} ms  ratio {ratio:5.2f}"
              f"   <= {GOAL:.2f} {'met' if met else 'MISSED'}")
    return 2 if missed else 0


def main(argv):
    args, only = argv[1:], None
    if len(args) >= 2 and args[-2] == "--only" and args[-1] in ("ratios", "long-tasks"):
        args, only = args[:-2], args[-1]
    if len(args) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 1
    bench, page = args[0], Path(args[1]).resolve()
    reps = int(args[2]) if len(args) == 3 else 5
    status = ratios(bench, page, reps) if only != "long-tasks" else 0
    if only != "ratios":
        print()
        long_tasks(bench, page)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
