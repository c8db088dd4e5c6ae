"""A consumer page of this directory in headless Chromium, on an export.

The page and the frameworks in node_modules are served from this
directory, every other path from the export's folder, on 127.0.0.1 at a
free port: browsers refuse XHR and fetch over file://, which the
frameworks' loaders use. The page reports as JSON in its #verdict element
and sets its title to "done" when it has.
"""
import functools
import http.server
import json
import os
import shutil
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
INSTALL_HINT = "run scripts/install-deps.sh test (it runs npm ci --prefix tests/consumer)"


def missing_package(relpath):
    """A message naming the missing file of node_modules, or None."""
    if os.path.exists(os.path.join(HERE, "node_modules", relpath)):
        return None
    return "node_modules/%s is missing in %s: %s" % (relpath, HERE, INSTALL_HINT)


class Handler(http.server.SimpleHTTPRequestHandler):
    """The page and node_modules from this directory, the rest from outdir."""

    def __init__(self, *args, page, outdir, **kwargs):
        self.page = page
        self.outdir = outdir
        super().__init__(*args, directory=HERE, **kwargs)

    def translate_path(self, path):
        mine = super().translate_path(path)
        rel = os.path.relpath(mine, HERE)
        if rel == self.page or rel.startswith("node_modules" + os.sep):
            return mine
        return os.path.join(self.outdir, rel)

    def log_message(self, *args):
        pass


def run_page(page, outdir, query="", timeout=None):
    """Opens page?query with outdir served beside it and returns its verdict.

    Waits for the page's report at most timeout seconds (E2E_TIMEOUT, 60 by
    default), then raises selenium's TimeoutException.
    """
    if timeout is None:
        timeout = int(os.environ.get("E2E_TIMEOUT", "60"))
    handler = functools.partial(Handler, page=page, outdir=outdir)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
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
        url = "http://127.0.0.1:%d/%s" % (server.server_address[1], page)
        driver.get(url + ("?" + query if query else ""))
        WebDriverWait(driver, timeout).until(lambda d: d.title == "done")
        return json.loads(driver.execute_script("return document.getElementById('verdict').textContent"))
    finally:
        if driver:
            driver.quit()
        server.shutdown()
        server.server_close()
        shutil.rmtree(profile, ignore_errors=True)
