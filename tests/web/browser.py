"""Headless Chromium driven through chromedriver (Debian's chromium and
chromium-driver, python3-selenium), and the page's test server."""
import os
import shutil
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVE_WEB = os.path.join(ROOT, "tools", "serve-web")
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SERVER_START_LIMIT = 10  # seconds
PAGE_SCRIPT_LIMIT = 60   # seconds for one asynchronous script in the page
REFUSE_SOUND = "--autoplay-policy=document-user-activation-required"
ALLOW_SOUND = "--autoplay-policy=no-user-gesture-required"


class Server:
    """tools/serve-web on a free port, for the life of a `with` block."""

    def __init__(self, directory, plain=False):
        command = [SERVE_WEB, "--port", "0", directory] + (["--plain"] if plain else [])
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith("http://"):
            self.close()
            raise RuntimeError(f"tools/serve-web did not start for {directory}")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(SERVER_START_LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Browser:
    """One headless Chromium with a fresh profile, for the life of a `with` block."""

    def __init__(self, sound_allowed=True):
        self.profile = tempfile.mkdtemp(prefix="kzr-web-profile-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless=new", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--disable-quic", "--disable-gpu-sandbox",
                     "--window-size=1024,768", f"--user-data-dir={self.profile}",
                     ALLOW_SOUND if sound_allowed else REFUSE_SOUND):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_script_timeout(PAGE_SCRIPT_LIMIT)
        self.console = []

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def open(self, url, as_link=False):
        """Goes to `url`; `as_link` as a page's own navigation would. A navigation
        the browser starts itself (chromedriver's, like one typed in) counts as a
        person's act, which lets the page start sound even where the policy wants one."""
        if not as_link:
            self.driver.get(url)
            return
        self.driver.get("about:blank")
        self.js("location.href = arguments[0];", url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_async(self, script, *args):
        """`script` ends by calling `done(value)`."""
        return self.driver.execute_async_script("const done = arguments[arguments.length - 1];\n" + script, *args)

    def wait_for(self, expression, limit, what):
        """Polls a page expression until it is true; returns its value or raises."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            try:
                value = self.js(f"return {expression};")
            except WebDriverException:  # between two pages
                value = None
            if value:
                return value
            time.sleep(0.05)
        page = self.js("return window.kzr ? `state ${kzr.state}, frame ${kzr.frame}` : 'no window.kzr';")
        raise AssertionError(f"{what}: not within {limit} s ({expression}; {page})")

    def errors(self):
        """Console messages of level error so far."""
        self.console += self.driver.get_log("browser")
        return [entry["message"] for entry in self.console if entry["level"] == "SEVERE"]
