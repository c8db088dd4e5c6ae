#!/usr/bin/python3
"""The web page's speed against the native Release build, in one run.

    web_bench.py NATIVE_BENCH PAGE [REPETITIONS]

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
"""
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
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


def native(bench, what, path):
    out = subprocess.run([bench, what, str(path)], check=True, capture_output=True, text=True, timeout=300).stdout
    ms, count = out.split()
    return float(ms), int(count)


def in_page(driver, script):
    result = driver.execute_async_script(script)
    if isinstance(result, str):
        raise RuntimeError(f"the page: {result}")
    return float(result[0]), int(result[1])


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 1
    bench, page = argv[1], Path(argv[2]).resolve()
    reps = int(argv[3]) if len(argv) == 4 else 5
    with tempfile.TemporaryDirectory(prefix="vestrel-web-bench-") as folder:
        folder = Path(folder)
        subprocess.run([bench, "write", str(folder)], check=True, timeout=300)
        files = {"load": folder / "big.lec", "decode": folder / "many.lec"}
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in BROWSER_ARGS + [f"--user-data-dir={folder / 'profile'}"]:
            options.add_argument(arg)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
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


if __name__ == "__main__":
    sys.exit(main(sys.argv))
