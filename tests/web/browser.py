"""The browsers the page is checked in, each driven the same way, and the
page's test server.

ENGINES names each engine and how it starts: Chromium through chromedriver
(Debian's chromium and chromium-driver, python3-selenium), Firefox through its
own WebDriver BiDi port (Debian's firefox-esr; a small client of our own over
python3-wsproto, since Debian has no geckodriver) and WebKit through
WebKitWebDriver and its MiniBrowser (Debian's webkit2gtk-driver). `launch`
starts one; every browser offers the same calls (open, js, js_async, wait_for,
errors, title, press, click, close). Firefox and WebKit play into a private
PulseAudio null sink, WebKit draws on a private Xvfb display; each engine as
shipped (no SharedArrayBuffer without isolation). Chromium's and
Firefox's consoles come from their drivers; WebKit's driver gives none, so its
errors are caught in the page from its load on."""
import json
import os
import queue
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
from urllib.parse import urlparse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVE_WEB = os.path.join(ROOT, "tools", "serve-web")
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
FIREFOX = "/usr/bin/firefox-esr"
WEBKIT_DRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
SERVER_START_LIMIT = 10  # seconds
BROWSER_START_LIMIT = 60  # seconds for a browser (and its sound server, its display) to come up
PAGE_SCRIPT_LIMIT = 60   # seconds for one asynchronous script in the page
WINDOW = (1024, 768)
# What the page's scripts see of the engine-neutral calls' keys (WebDriver's key code points).
KEYS = {"escape": "\ue00c", "enter": "\ue007", "f1": "\ue031", "f12": "\ue03c", "arrow": "\ue014"}
# A host name that is not loopback by its name, which each engine is made to reach on 127.0.0.1.
NAMED_HOST = "kzr.test"
# Run before the page's own scripts where an engine's Web Audio is taken away that way.
NO_WEB_AUDIO = "delete window.AudioContext; delete window.webkitAudioContext;"


class DriverError(Exception):
    """A call into the browser failed (between two pages, say): the engine-neutral form of each driver's error."""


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
        stop(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def stop(process):
    """Ends a process we started, and waits for it."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(SERVER_START_LIMIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def processes_under(root):
    """`root` and every process below it, from /proc."""
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue  # ended meanwhile
            parents[int(name)] = int(fields[1])
    found, grew = {root}, True
    while grew:
        more = {pid for pid, parent in parents.items() if parent in found} - found
        found |= more
        grew = bool(more)
    return found


def wait_until(ready, limit, what):
    """Polls `ready()` while something we started comes up."""
    end = time.monotonic() + limit
    while not ready():
        if time.monotonic() > end:
            raise RuntimeError(f"{what} did not start within {limit} s")
        time.sleep(0.05)


class SoundServer:
    """A private PulseAudio with one null sink (which takes the sound at the real-time rate), for one browser."""

    def __init__(self, directory):
        self.socket = os.path.join(directory, "pulse-native")
        config = os.path.join(directory, "pulse.pa")
        with open(config, "w") as out:
            out.write("load-module module-null-sink sink_name=kzr\n"
                      f"load-module module-native-protocol-unix auth-anonymous=1 socket={self.socket}\n"
                      "set-default-sink kzr\n")
        env = dict(os.environ, HOME=directory, PULSE_RUNTIME_PATH=directory, PULSE_STATE_PATH=directory)
        self.process = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
             "-n", "-F", config], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: os.path.exists(self.socket) or self.process.poll() is not None, BROWSER_START_LIMIT,
                       "PulseAudio")
            if self.process.poll() is not None:
                raise RuntimeError("PulseAudio did not start")
        except RuntimeError:
            self.close()
            raise
        self.env = {"PULSE_SERVER": f"unix:{self.socket}"}

    def close(self):
        stop(self.process)


class Display:
    """A private Xvfb display."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WINDOW[0] + 256}x{WINDOW[1] + 256}x24",
             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            stop(self.process)
            raise RuntimeError("Xvfb did not start")
        self.env = {"DISPLAY": f":{number}"}

    def close(self):
        stop(self.process)


class Browser:
    """One browser with a fresh profile, for the life of a `with` block.

    sound_allowed: whether the page may start sound with no act of a person;
    web_audio: False takes Web Audio away from the page;
    touch: the page's primary pointer is a touch screen's (coarse), where the engine can say so (not WebKitGTK);
    javascript: False turns the page's JavaScript off (the driver's scripts still run);
    named_host: the port of a server on 127.0.0.1 that the browser reaches as
    http://kzr.test:PORT/ (NAMED_HOST), a host that is not loopback by its name."""

    engine = None

    def __init__(self, sound_allowed=True, web_audio=True, named_host=None, javascript=True, touch=False):
        self.sound_allowed = sound_allowed
        self.touch = touch
        self.javascript = javascript
        self.web_audio = web_audio
        self.named_host = named_host
        self.profile = tempfile.mkdtemp(prefix=f"kzr-web-{self.engine}-")
        self.helpers = []
        self.console = []
        self.preload = [] if web_audio else [NO_WEB_AUDIO]
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    def helper(self, kind, *args):
        """Starts a sound server or a display that lives as long as the browser."""
        started = kind(*args)
        self.helpers.append(started)
        return started

    def close(self):
        try:
            self.quit()
        finally:
            for helper in reversed(self.helpers):
                helper.close()
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def wait_for(self, expression, limit, what):
        """Polls a page expression until it is true; returns its value or raises."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            try:
                value = self.js(f"return {expression};")
            except DriverError:  # between two pages
                value = None
            if value:
                return value
            time.sleep(0.05)
        page = self.js("return window.kzr ? `state ${kzr.state}, frame ${kzr.frame}` + (kzr.problem ? `, problem: ${kzr.problem}` : '') : 'no window.kzr';")
        raise AssertionError(f"{what}: not within {limit} s ({expression}; {page})")

    def title(self):
        return self.js("return document.title;")

    def open(self, url, as_link=False):
        """Goes to `url`; `as_link` as a page's own navigation would. A navigation
        the driver starts itself (like one typed in) may count as a person's act,
        which lets the page start sound even where the browser wants one."""
        if not as_link:
            self.navigate(url)
            return
        self.navigate("about:blank")
        self.js("location.href = arguments[0];", url)

    # Each engine: start, quit, navigate, js, js_async, errors, press, click, processes.


class SeleniumBrowser(Browser):
    """An engine driven by a WebDriver server through selenium."""

    def quit(self):
        """Ends the browser and its driver, also when the browser never came up."""
        driver = getattr(self, "driver", None)
        try:
            if driver:
                driver.quit()
        finally:
            service = getattr(self, "service", None)
            if service:
                service.stop()

    def navigate(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        from selenium.common.exceptions import WebDriverException
        try:
            return self.driver.execute_script(script, *args)
        except WebDriverException as error:
            raise DriverError(str(error)) from error

    def js_async(self, script, *args):
        """`script` ends by calling `done(value)`."""
        return self.driver.execute_async_script("const done = arguments[arguments.length - 1];\n" + script, *args)

    def press(self, key, focused=False):
        """Presses `key` in the page's body, or with `focused` where the page's focus is."""
        if focused:
            from selenium.webdriver.common.action_chains import ActionChains
            ActionChains(self.driver).send_keys(KEYS.get(key, key)).perform()
        else:
            self.driver.find_element("tag name", "body").send_keys(KEYS.get(key, key))

    def click(self, element_id, button=0):
        from selenium.webdriver.common.action_chains import ActionChains
        element = self.driver.find_element("id", element_id)
        if button == 0:
            element.click()
        else:
            ActionChains(self.driver).context_click(element).perform()

    def processes(self):
        """The browser's own processes (those below its driver)."""
        root = self.service.process.pid
        return processes_under(root) - {root}


class Chromium(SeleniumBrowser):
    engine = "chromium"

    def start(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        autoplay = "no-user-gesture-required" if self.sound_allowed else "document-user-activation-required"
        for flag in ("--headless=new", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--disable-quic", "--disable-gpu-sandbox",
                     f"--window-size={WINDOW[0]},{WINDOW[1]}", f"--user-data-dir={self.profile}",
                     f"--autoplay-policy={autoplay}"):
            options.add_argument(flag)
        if self.named_host:
            options.add_argument(f"--host-resolver-rules=MAP {NAMED_HOST} 127.0.0.1")
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        if not self.javascript:
            options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
        self.service = Service(CHROMEDRIVER)
        self.driver = webdriver.Chrome(service=self.service, options=options)
        self.driver.set_script_timeout(PAGE_SCRIPT_LIMIT)
        for script in self.preload:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": script})
        if self.touch:
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})

    def errors(self):
        """Console messages of level error so far."""
        self.console += self.driver.get_log("browser")
        return [entry["message"] for entry in self.console if entry["level"] == "SEVERE"]


class WebKit(SeleniumBrowser):
    """WebKitGTK's MiniBrowser."""

    engine = "webkit"
    # WebKitWebDriver gives no console, and MiniBrowser writes none for the views it makes for a driver:
    # the page's errors are caught in the page from its load on (what fails earlier, the page says itself
    # in kzr.state, which the checks read).
    CATCH_ERRORS = """
      if (!window.kzrErrorsSeen) {
        const seen = window.kzrErrorsSeen = [], error = console.error.bind(console);
        console.error = (...parts) => { seen.push(parts.join(' ')); error(...parts); };
        addEventListener('error', (event) => seen.push(`${event.message}`));
        addEventListener('unhandledrejection', (event) => seen.push(`${event.reason}`));
      }"""

    def start(self):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.service import Service
        env = dict(os.environ, HOME=self.profile, XDG_RUNTIME_DIR=self.profile,
                   XDG_CACHE_HOME=self.profile, XDG_DATA_HOME=self.profile)
        env.pop("JSC_useSharedArrayBuffer", None)  # as shipped
        env.update(self.helper(Display).env)
        env.update(self.helper(SoundServer, self.profile).env)
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        for flag in ("--automation",
                     f"--autoplay-policy={'allow' if self.sound_allowed else 'deny'}",
                     f"--enable-webaudio={'true' if self.web_audio else 'false'}",
                     f"--enable-javascript={'true' if self.javascript else 'false'}",
                     f"--geometry={WINDOW[0]}x{WINDOW[1]}"):
            options.add_argument(flag)
        if self.named_host:
            # WebKitGTK has no host map: the named host's requests go to the server as to a proxy.
            options.add_argument(f"--proxy=http://127.0.0.1:{self.named_host}")
        self.service = Service(WEBKIT_DRIVER, log_path=os.path.join(self.profile, "driver.log"), env=env)
        self.service.start()
        self.driver = webdriver.Remote(self.service.service_url, options=options)
        self.driver.set_script_timeout(PAGE_SCRIPT_LIMIT)

    def click(self, element_id, button=0):
        if button == 0:
            super().click(element_id)
            return
        # WebKitWebDriver's pointer actions release any other button as the left one (mouseup with
        # button 0), which no person's click does: other buttons are the events the page would get.
        self.js("""
          const [id, button] = arguments, element = document.getElementById(id), box = element.getBoundingClientRect();
          const at = { bubbles: true, cancelable: true, button, clientX: box.left + box.width / 2,
                       clientY: box.top + box.height / 2 };
          element.dispatchEvent(new MouseEvent('mousedown', { ...at, buttons: 1 << (button === 2 ? 1 : 2) }));
          element.dispatchEvent(new MouseEvent('mouseup', { ...at, buttons: 0 }));
          if (button === 2) element.dispatchEvent(new MouseEvent('contextmenu', at));""", element_id, button)

    def navigate(self, url):
        super().navigate(url)
        self.js(self.CATCH_ERRORS)

    def errors(self):
        """Console errors and script errors the page has had since it loaded."""
        self.js(self.CATCH_ERRORS)  # a page loaded by the page itself
        return self.js("return window.kzrErrorsSeen;")


class BiDi:
    """A WebDriver BiDi connection: commands and their results, and the events, read on a thread of its own."""

    def __init__(self, url):
        from wsproto import ConnectionType, WSConnection
        from wsproto.events import Request
        address = urlparse(url)
        self.socket = socket.create_connection((address.hostname, address.port), BROWSER_START_LIMIT)
        self.socket.settimeout(None)
        self.ws = WSConnection(ConnectionType.CLIENT)
        self.send_lock = threading.Lock()
        self.results = {}
        self.arrived = threading.Condition()
        self.events = queue.Queue()
        self.next_id = 0
        self.closed = False
        self.accepted = threading.Event()
        self.socket.sendall(self.ws.send(Request(host=address.netloc, target=address.path)))
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        from wsproto.events import AcceptConnection, CloseConnection, Ping, RejectConnection, TextMessage
        text = ""
        while True:
            try:
                data = self.socket.recv(1 << 16)
            except OSError:
                data = b""
            if not data:
                break
            self.ws.receive_data(data)
            for event in self.ws.events():
                if isinstance(event, TextMessage):
                    text += event.data
                    if event.message_finished:
                        self.deliver(json.loads(text))
                        text = ""
                elif isinstance(event, AcceptConnection):
                    self.accepted.set()
                elif isinstance(event, Ping):
                    self.write(event.response())
                elif isinstance(event, (CloseConnection, RejectConnection)):
                    break
        with self.arrived:
            self.closed = True
            self.arrived.notify_all()
        self.accepted.set()

    def deliver(self, message):
        if "id" in message:
            with self.arrived:
                self.results[message["id"]] = message
                self.arrived.notify_all()
        else:
            self.events.put(message)

    def write(self, event):
        with self.send_lock:
            self.socket.sendall(self.ws.send(event))

    def call(self, method, params, limit=PAGE_SCRIPT_LIMIT):
        from wsproto.events import TextMessage
        if not self.accepted.wait(limit) or self.closed:
            raise DriverError(f"{method}: the browser refused the connection")
        with self.arrived:
            self.next_id += 1
            number = self.next_id
        self.write(TextMessage(data=json.dumps({"id": number, "method": method, "params": params})))
        with self.arrived:
            if not self.arrived.wait_for(lambda: number in self.results or self.closed, limit):
                raise DriverError(f"{method}: no answer within {limit} s")
            if number not in self.results:
                raise DriverError(f"{method}: the browser closed the connection")
            message = self.results.pop(number)
        if message.get("type") == "error":
            raise DriverError(f"{method}: {message.get('error')}: {message.get('message')}")
        return message["result"]

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()
        self.reader.join(SERVER_START_LIMIT)


class Firefox(Browser):
    engine = "firefox"
    LISTENING = re.compile(r"WebDriver BiDi listening on (ws://\S+)")
    # The page's scripts run as functions of the caller's arguments (passed as JSON); their value comes back as JSON.
    SCRIPT = "function (args) { return JSON.stringify((function () {\n%s\n}).apply(this, JSON.parse(args)) ?? null); }"
    ASYNC_SCRIPT = ("function (args) { return new Promise((resolve) => { const all = JSON.parse(args);"
                    " all.push((value) => resolve(JSON.stringify(value ?? null)));"
                    " (function () {\n%s\n}).apply(this, all); }); }")

    def start(self):
        prefs = {
            "media.autoplay.default": 0 if self.sound_allowed else 1,  # 0 allowed, 1 blocked until a person acts
            "media.autoplay.blocking_policy": 0,
            # Keys sent over BiDi do not count as a person's act for full screen: let the page's request through.
            "full-screen-api.allow-trusted-requests-only": False,
            "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore",
            "datareporting.policy.dataSubmissionEnabled": False,
            "toolkit.telemetry.reportingpolicy.firstRun": False,
            "app.update.disabledForTesting": True,
            "browser.aboutwelcome.enabled": False,
        }
        if not self.javascript:
            prefs["javascript.enabled"] = False
        if self.touch:
            prefs["ui.primaryPointerCapabilities"] = 1  # coarse, no hover
        if self.named_host:
            prefs["network.dns.localDomains"] = NAMED_HOST  # resolved to the loopback address
        with open(os.path.join(self.profile, "user.js"), "w") as out:
            for name, value in prefs.items():
                out.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        env = dict(os.environ, HOME=self.profile, MOZ_CRASHREPORTER_DISABLE="1")
        env.update(self.helper(SoundServer, self.profile).env)
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--no-remote", "--profile", self.profile, "--remote-debugging-port", "0",
             f"--window-size={WINDOW[0]},{WINDOW[1]}", "about:blank"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace",
            start_new_session=True)
        address = queue.Queue()
        threading.Thread(target=self.read_output, args=(address,), daemon=True).start()
        try:
            url = address.get(timeout=BROWSER_START_LIMIT)
        except queue.Empty:
            url = None
        if not url:
            raise RuntimeError("Firefox's WebDriver BiDi did not start")
        self.bidi = BiDi(url + "/session")
        self.bidi.call("session.new", {"capabilities": {}})
        self.bidi.call("session.subscribe", {"events": ["log.entryAdded"]})
        self.context = self.bidi.call("browsingContext.getTree", {})["contexts"][0]["context"]
        for script in self.preload:
            self.bidi.call("script.addPreloadScript", {"functionDeclaration": f"() => {{ {script} }}"})

    def read_output(self, address):
        for line in self.process.stderr:
            match = self.LISTENING.search(line)
            if match:
                address.put(match.group(1))
        address.put(None)

    def quit(self):
        bidi = getattr(self, "bidi", None)
        if bidi:
            try:
                bidi.call("browser.close", {}, SERVER_START_LIMIT)
            except DriverError:
                pass
            bidi.close()
        process = getattr(self, "process", None)
        if process:
            try:
                process.wait(SERVER_START_LIMIT)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)  # its own session: the browser and its children
                process.wait()

    def navigate(self, url):
        self.bidi.call("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def call(self, declaration, args, limit=PAGE_SCRIPT_LIMIT):
        result = self.bidi.call("script.callFunction", {
            "functionDeclaration": declaration, "awaitPromise": True,
            "arguments": [{"type": "string", "value": json.dumps(list(args))}],
            "target": {"context": self.context}}, limit + 1)
        if result["type"] == "exception":
            raise DriverError(f"script error: {result['exceptionDetails'].get('text')}")
        return json.loads(result["result"]["value"])

    def js(self, script, *args):
        return self.call(self.SCRIPT % script, args)

    def js_async(self, script, *args):
        """`script` ends by calling `done(value)`."""
        return self.call(self.ASYNC_SCRIPT % ("const done = arguments[arguments.length - 1];\n" + script), args)

    def errors(self):
        """Console messages and script errors of level error so far."""
        while not self.bidi.events.empty():
            event = self.bidi.events.get()
            if event.get("method") == "log.entryAdded":
                self.console.append(event["params"])
        return [entry.get("text") for entry in self.console if entry.get("level") == "error"]

    def element(self, element_id):
        result = self.bidi.call("script.callFunction", {
            "functionDeclaration": "(id) => document.getElementById(id)", "awaitPromise": False,
            "arguments": [{"type": "string", "value": element_id}], "target": {"context": self.context}})
        if result["type"] != "success" or result["result"]["type"] != "node":
            raise DriverError(f"no element {element_id}")
        return {"sharedId": result["result"]["sharedId"]}

    def act(self, source, actions):
        self.bidi.call("input.performActions", {"context": self.context, "actions": [dict(source, actions=actions)]})

    def press(self, key, focused=True):
        """Presses `key` where the page's focus is (the body's, unless an element has it)."""
        value = KEYS.get(key, key)
        self.act({"type": "key", "id": "keyboard"}, [{"type": "keyDown", "value": value},
                                                     {"type": "keyUp", "value": value}])

    def click(self, element_id, button=0):
        origin = {"type": "element", "element": self.element(element_id)}
        self.act({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}},
                 [{"type": "pointerMove", "x": 0, "y": 0, "origin": origin},
                  {"type": "pointerDown", "button": button}, {"type": "pointerUp", "button": button}])

    def processes(self):
        """The browser's own processes."""
        return processes_under(self.process.pid)


# The engines the checks run in, by name, in the order they run.
ENGINES = {browser.engine: browser for browser in (Chromium, Firefox, WebKit)}


def launch(engine, **options):
    """Starts the named engine's browser (see Browser for the options)."""
    return ENGINES[engine](**options)
