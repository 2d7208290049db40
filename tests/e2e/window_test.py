#!/usr/bin/env python3
"""End-to-end tests of the real program: the test entry (automation allowed) driven by
WebKitWebDriver under Xvfb, and the shipped program for the start-up failures.

Every run gets its own profile, settings and data folders through the environment
(HOME, XDG_CONFIG_HOME, XDG_DATA_HOME); the real home is never touched.
    window_test.py --automation <halvex_automation> --program <halvex> --shots <folder>
"""
import argparse
import contextlib
import http.server
import json
import math
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from unittest import mock

from selenium import webdriver

import x11_window
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options as WebKitGTKOptions

ARGS = None
HERE = os.path.dirname(os.path.abspath(__file__))


class ProgramOptions(WebKitGTKOptions):
    """Capabilities without a browserName: the program names itself "Halvex"."""

    @property
    def default_capabilities(self):
        return {}


class Sandbox:
    """Fresh profile, settings and data folders, and the environment pointing at them."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="halvex-e2e-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        os.makedirs(self.home)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
            "HALVEX_E2E_SANDBOX": self.root,
            # WebKit and GTK are not built with the sanitizers: their leaks and a false
            # vptr report inside JavaScriptCore are not ours.
            "ASAN_OPTIONS": "detect_leaks=0",
            "UBSAN_OPTIONS": "print_stacktrace=1:suppressions=" + os.path.join(HERE, "ubsan.supp"),
        })

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def write_file(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"h" * size)


def write_scanned_folder(root):
    """Three files in two folders and an empty one; returns the bytes a scan counts."""
    files = [os.path.join(root, "a", "x.bin"), os.path.join(root, "a", "b", "y.bin"), os.path.join(root, "z.txt")]
    for path, size in zip(files, [5000, 1, 10]):
        write_file(path, size)
    os.makedirs(os.path.join(root, "c"), exist_ok=True)
    return sum(allocated_bytes(path) for path in files)


def allocated_bytes(path):
    """What the file system allocated to the file, whatever its block size."""
    return os.lstat(path).st_blocks * 512


def shown_size(size):
    """A size as the page shows it on Linux: powers of 1000, one decimal below 100."""
    value, unit = size, 0
    while value >= 1000 and unit < 5:
        value /= 1000
        unit += 1
    places = 0 if unit == 0 or value >= 100 else 1
    factor = 10 ** places
    return f"{math.floor(value * factor + 0.5) / factor:.{places}f} {['B', 'KB', 'MB', 'GB', 'TB', 'PB'][unit]}"


# True once the interface has drawn its navigation (the page's own HTML has none of React's marks).
INTERFACE_DRAWN = ("return [...document.querySelectorAll('nav')]"
                   ".some(n => Object.keys(n).some(k => k.startsWith('__reactFiber')))")


def listening_port(pid):
    """The TCP port the process listens on, read from its own sockets; None while it has none."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            link = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if link.startswith("socket:["):
            inodes.add(link[len("socket:["):-1])
    with open(f"/proc/{pid}/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            if state == "0A" and inode in inodes:  # 0A: listening
                return int(local.rsplit(":", 1)[1], 16)
    return None


def start_driver(env, log, seconds=20):
    """Starts WebKitWebDriver on a port the system picks as it binds, and reads that port back
    from the driver's own socket: no port is chosen first that another program could take."""
    process = subprocess.Popen(["WebKitWebDriver", "--host=127.0.0.1", "--port=0"],
                               env=env, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.time() + seconds
    while time.time() < deadline and process.poll() is None:
        port = listening_port(process.pid)
        if port is not None:
            return process, port
        time.sleep(0.1)
    process.kill()
    process.wait()
    raise RuntimeError(f"WebKitWebDriver did not listen (exit status {process.returncode})")


def pids_of_sandbox(sandbox):
    """Processes of the program under test, found by the sandbox marker in their environment."""
    found = []
    marker = ("HALVEX_E2E_SANDBOX=" + sandbox.root).encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
            with open(f"/proc/{pid}/comm", "rb") as f:
                comm = f.read().strip()
        except OSError:
            continue
        if marker in env and comm.startswith(b"halvex"):
            found.append(int(pid))
    return found


# A page from elsewhere that tries to scan a folder and delete the file in it through the
# shell's message handler, without the bridge (which is ours alone), and reports in its title.
FOREIGN_PAGE = """<!doctype html><title>foreign</title><script>
const call = (cmd, args) => window.webkit.messageHandlers.halvex.postMessage({ cmd, args: JSON.stringify(args) });
(async () => {
  const said = [];
  for (const [cmd, args] of [["start_scan", { root: %(root)s, onProgress: "__CHANNEL__:1" }],
                             ["delete_file", { id: 0, name: "keep.txt", confirm: "keep.txt" }]]) {
    try { await call(cmd, args); said.push(cmd + " ran"); } catch (e) { said.push(cmd + " refused: " + e); }
  }
  document.title = "foreign: " + said.join("; ");
})();
</script>"""


class ForeignSite:
    """An http://127.0.0.1 server with the foreign page; it notes every path asked for."""

    def __init__(self, page):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                body = page.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/page.html"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def install_fake_browser(sandbox):
    """Makes a script that notes the URIs it is given the desktop's web browser in the sandbox."""
    noted = sandbox.path("browser-opened.txt")
    script = sandbox.path("fake-browser")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{noted}"\n')
    os.chmod(script, 0o755)
    apps = os.path.join(sandbox.data, "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "halvex-e2e-browser.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Browser\nExec={script} %u\n")
    os.makedirs(sandbox.config, exist_ok=True)
    with open(os.path.join(sandbox.config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=halvex-e2e-browser.desktop\n"
                "x-scheme-handler/https=halvex-e2e-browser.desktop\n")
    sandbox.env["BROWSER"] = script
    return noted


class Session:
    """WebKitWebDriver plus one session on the test entry of the program."""

    def __init__(self, sandbox):
        self.log = open(sandbox.path("driver.log"), "ab")
        try:
            self.driver_process, self.port = start_driver(sandbox.env, self.log)
        except Exception:
            self.log.close()
            raise
        try:
            RemoteConnection.set_timeout(60)  # a wrong launch would hang the new session
            options = ProgramOptions()
            options.binary_location = ARGS.automation
            self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{self.port}", options=options)
            self.driver.set_script_timeout(60)
        except Exception:
            self.stop()
            raise

    def stop(self):
        driver = getattr(self, "driver", None)
        if driver is not None:
            try:
                driver.quit()
            except Exception:
                pass
        self.driver_process.terminate()
        try:
            self.driver_process.wait(10)
        except subprocess.TimeoutExpired:
            self.driver_process.kill()
        self.log.close()


class SessionPerClass(unittest.TestCase):
    """One sandbox and one session of the test entry for a whole class; `prepare` fills the
    sandbox and its environment first. The tests share the session, never each other's state:
    each one makes the state it starts from, so that any one of them runs alone (select it with
    `-k`) and in any order."""

    @classmethod
    def prepare(cls, sandbox):
        pass

    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()
        cls.prepare(cls.sandbox)
        cls.session = Session(cls.sandbox)
        cls.driver = cls.session.driver

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()
        cls.sandbox.remove()


# Calls the bridge from the page and hands back {"ok": answer} or {"err": rejection}.
INVOKE = """
const [cmd, args, done] = arguments;
window.__HALVEX__.invoke(cmd, args).then(
  // WebDriver does not keep key order: the answer's keys travel as a list beside it.
  (ok) => done(ok !== null && typeof ok === 'object' ? { ok, keys: Object.keys(ok) } : { ok }),
  (err) => done({ err, type: typeof err }));
"""

# Starts a command with a progress channel made through the bridge and collects every
# delivery until both the answer and the end notice have arrived.
INVOKE_WITH_CHANNEL = """
const [cmd, args, key, done] = arguments;
const bridge = window.__HALVEX__;
const deliveries = [];
let answer = null;
let ended = false;
const id = bridge.transformCallback((d) => {
  deliveries.push('message' in d ? { ...d, keys: Object.keys(d.message) } : d);
  if ('end' in d) { ended = true; bridge.unregisterCallback(id); finish(); }
}, false);
function finish() { if (ended && answer) done({ ...answer, deliveries, id, stillRegistered: bridge.callbacks.has(id) }); }
bridge.invoke(cmd, { ...args, [key]: '__CHANNEL__:' + id })
  .then((ok) => { answer = { ok }; finish(); }, (err) => { answer = { err }; finish(); });
"""


# `drawnText(path)`, shared with the browser test: the text a path element draws, as laid out.
with open(os.path.join(HERE, "..", "..", "ui", "e2e", "checks", "drawn-text.js"), encoding="utf-8") as f:
    DRAWN_TEXT = f.read()

def page_script(name):
    """A plain script of the browser test's checks, run in the real window too."""
    with open(os.path.join(HERE, "..", "..", "ui", "e2e", "checks", name), encoding="utf-8") as f:
        return f.read()


# Where focus is at each change while a delete confirmation is busy (window.halvexBusyFocus).
BUSY_FOCUS = page_script("busy-focus.js") + "noteFocusWhileBusy();"
# The controls a notice lies over.
COVERED_CONTROLS = page_script("covered-controls.js") + "return coveredControls();"
# The focus ring's contrast from two pictures of the window (arguments: focused, plain, box, done).
RING_CONTRAST = page_script("ring-contrast.js") + "ringContrast(...arguments);"
# Holds (true) or lets go (false) the notices' own timers, by a page that says it is hidden, so
# that a notice stays until the test dismisses it.
HOLD_NOTICES = """
if (arguments[0]) Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
else delete document.hidden;
document.dispatchEvent(new Event('visibilitychange'));
"""
# The notices shown now, by their text.
NOTICES = ("return [...document.querySelectorAll('[data-slot=toast]:not([data-exiting=true])')]"
           ".map((n) => n.textContent.trim())")

# Per group of copies on the page, the text each copy's path draws.
DRAWN_COPIES = DRAWN_TEXT + """
return [...document.querySelectorAll('ul')]
  .map((card) => [...card.querySelectorAll(':scope > li [data-path]')].map(drawnText))
  .filter((texts) => texts.length > 0);
"""

# The focused element: its path, its text and whether it draws that text whole inside the window.
DRAWN_FOCUS = DRAWN_TEXT + """
const el = document.activeElement;
const box = el.getBoundingClientRect();
return { path: el.dataset ? el.dataset.path || null : null, text: el.textContent,
         whole: drawnText(el) === el.textContent,
         inWindow: box.top >= 0 && box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth };
"""


class WindowTest(SessionPerClass):
    """The window, its bridge and its page, on one session of the test entry; the tests that end
    the program (a restart, closing the window) have a sandbox and a session of their own."""

    @classmethod
    def prepare(cls, sandbox):
        cls.scan_root = sandbox.path("scanme")
        cls.scanned_bytes = write_scanned_folder(cls.scan_root)
        sandbox.env["HALVEX_TEST_PICK_FOLDER"] = cls.scan_root
        cls.browser_opened = install_fake_browser(sandbox)

    @classmethod
    def tearDownClass(cls):
        cls.session.log.flush()
        with open(cls.sandbox.path("driver.log"), errors="replace") as f:
            reports = sanitizer_reports(f.read())
        super().tearDownClass()
        if reports:
            raise AssertionError(f"the sanitizers reported while the window ran: {reports}")

    def invoke(self, cmd, args=None):
        return self.driver.execute_async_script(INVOKE, cmd, {} if args is None else args)

    def shot(self, name):
        os.makedirs(ARGS.shots, exist_ok=True)
        path = os.path.join(ARGS.shots, name)
        self.assertTrue(self.driver.save_screenshot(path), path)
        print(f"screenshot: {path}", file=sys.stderr)

    def driver_log(self):
        self.session.log.flush()
        with open(self.sandbox.path("driver.log"), errors="replace") as f:
            return f.read()

    def driver_log_tail(self):
        return self.driver_log()[-4000:]

    def wait_for(self, script, seconds=30):
        return WebDriverWait(self.driver, seconds, 0.1).until(lambda d: d.execute_script(script))

    def wait_for_interface(self):
        """The page's HTML start screen comes first; the interface replaces it, and an element
        found before that is gone. React marks the elements it draws."""
        self.wait_for(INTERFACE_DRAWN)

    def test_1_window_shows_the_interface(self):
        self.wait_for_interface()
        self.wait_for("return document.readyState === 'complete'")
        self.assertEqual(self.driver.title, "Halvex")
        self.assertEqual(self.driver.current_url, "halvex://localhost/")
        size = self.driver.execute_script("return [window.innerWidth, window.innerHeight]")
        self.assertEqual(size, [1280, 820])
        nav = self.driver.find_element(By.CSS_SELECTOR, "nav")
        self.assertIn("Halvex", nav.text)
        self.shot("1-window.png")

    def test_1b_window_keeps_its_minimum_size(self):
        try:
            self.driver.set_window_rect(width=600, height=400)
            inner = self.wait_for("return window.innerWidth < 1280 && [window.innerWidth, window.innerHeight]", 10)
            self.assertEqual(inner, [960, 620])
        finally:
            self.driver.set_window_rect(width=1280, height=820)
            self.wait_for("return window.innerWidth === 1280", 10)

    def test_2_bridge_object_in_the_page(self):
        shape = self.driver.execute_script("""
            const b = window.__HALVEX__;
            const calls = [];
            const once = b.transformCallback((p) => calls.push(['once', p]), true);
            const many = b.transformCallback((p) => calls.push(['many', p]), false);
            b.runCallback(once, 1); b.runCallback(once, 2);
            b.runCallback(many, 3); b.runCallback(many, 4);
            b.unregisterCallback(many);
            b.runCallback(many, 5);
            const viaEvents = b.transformCallback(() => {});
            window.__HALVEX_EVENT_PLUGIN_INTERNALS__.unregisterListener('any', viaEvents);
            return {
              types: [typeof b.invoke, typeof b.transformCallback, typeof b.unregisterCallback,
                      typeof b.runCallback, b.callbacks instanceof Map],
              ids: [once, many].map((id) => Number.isInteger(id) && id >= 0 && id <= 0xffffffff),
              calls, onceGone: !b.callbacks.has(once), manyGone: !b.callbacks.has(many),
              eventsGone: !b.callbacks.has(viaEvents), metadata: b.metadata };
        """)
        self.assertEqual(shape["types"], ["function"] * 4 + [True])
        self.assertEqual(shape["ids"], [True, True])
        self.assertEqual(shape["calls"], [["once", 1], ["many", 3], ["many", 4]])
        self.assertTrue(shape["onceGone"] and shape["manyGone"] and shape["eventsGone"])
        self.assertEqual(shape["metadata"], {"currentWindow": {"label": "main"},
                                             "currentWebview": {"windowLabel": "main", "label": "main"}})

    def test_3_app_info_answers_through_the_bridge(self):
        answer = self.invoke("app_info")
        self.assertIn("ok", answer, answer)
        info = answer["ok"]
        self.assertEqual(answer["keys"], ["version", "platform", "homeDir", "rulesVersion", "material", "historyFile"])
        self.assertEqual(info["version"], "0.1.0")
        self.assertEqual(info["platform"], "linux")
        self.assertEqual(info["homeDir"], self.sandbox.home)
        self.assertEqual(info["material"], "none")
        self.assertIsInstance(info["rulesVersion"], int)

    def test_4_page_permissions_and_rejections(self):
        self.assertEqual(self.invoke("plugin:window|set_theme", {"label": "main", "value": "dark"}), {"ok": None})
        self.assertEqual(self.invoke("plugin:window|set_theme", {"label": "main", "value": None}), {"ok": None})
        wrong = self.invoke("plugin:window|set_theme", {"label": "other", "value": None})
        self.assertEqual(wrong.get("err"), 'window not found: "other"', wrong)
        for refused in ["plugin:window|set_size", "plugin:window|maximize", "plugin:dialog|message", "plugin:log|log"]:
            answer = self.invoke(refused, {"message": "x"})
            self.assertEqual(answer.get("type"), "string", answer)
            self.assertIn("not allowed", answer["err"])
        self.assertEqual(self.invoke("no_such_command"), {"err": "Command no_such_command not found", "type": "string"})
        # The dialog plugin's confirm goes to the refused command: it rejects, nothing opens.
        confirm = self.driver.execute_async_script(
            "const done = arguments[0]; window.alert('x');"
            "window.confirm('sure?').then((v) => done({ ok: v }), (e) => done({ err: String(e) }));")
        self.assertIn("not allowed", confirm.get("err", ""), confirm)

    def test_4b_drag_regions_send_the_window_commands(self):
        sent = self.driver.execute_script("""
            const sent = [];
            const note = (e) => sent.push(JSON.parse(e.detail).cmd);  // the bridge's call to the shell
            document.addEventListener('halvex-call', note);
            const region = document.querySelector('[data-halvex-drag-region]');
            const inner = [...region.querySelectorAll('*')].find((e) => !e.hasAttribute('data-halvex-drag-region'));
            const press = (el, detail, button = 0) =>
              el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button, detail }));
            press(region, 1);
            press(region, 2);
            press(region, 1, 2);  // right button: nothing
            if (inner) press(inner, 1);  // inside the region, not on it: nothing
            document.removeEventListener('halvex-call', note);
            return { sent, hadInner: !!inner };
        """)
        self.assertEqual(sent["sent"], ["plugin:window|start_dragging", "plugin:window|internal_toggle_maximize"])

    def wait_for_refusal(self, uri):
        """The program notes each address it refused to show; waiting for it orders the checks after it."""
        line = f"[halvex_lib::shell][WARN] refused to leave the program's page for {uri}\n"
        self.assertTrue(wait_until(lambda: line in self.driver_log(), 30), f"no refusal of {uri}")

    def read_browser_opened(self):
        try:
            with open(self.browser_opened) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def test_4c_foreign_pages_cannot_call_commands(self):
        folder = self.sandbox.path("foreign")
        keep = os.path.join(folder, "keep.txt")
        write_file(keep, 100)
        page = FOREIGN_PAGE % {"root": json.dumps(folder)}
        with open(self.sandbox.path("foreign.html"), "w") as f:
            f.write(page)
        file_url = "file://" + self.sandbox.path("foreign.html")
        scans_before = self.invoke("list_scans")["ok"]
        site = ForeignSite(page)
        try:
            # Addresses the web view is given from outside, as a dropped file or link gives them.
            # Refused, the load never ends: the driver's wait for it is cut short, and the
            # program's note of the refusal tells that it was decided.
            self.driver.set_page_load_timeout(3)
            try:
                for url in [file_url + "?via=get", site.url + "?via=get"]:
                    try:
                        self.driver.get(url)
                    except WebDriverException:
                        pass
                    self.wait_for_refusal(url)
            finally:
                self.driver.set_page_load_timeout(300)
            # The page's own way out: an address set by a script.
            self.driver.execute_script("location.href = arguments[0]", site.url + "?via=assign")
            self.wait_for_refusal(site.url + "?via=assign")
            # A web link the user clicks, in place or for a new window, opens in the desktop's
            # browser, not in the window.
            add_link = ("const a = document.createElement('a'); a.id = 'e2e-link'; a.href = arguments[0];"
                        "a.target = arguments[1]; a.textContent = 'link';"
                        "a.style = 'position:fixed;left:300px;top:300px;z-index:99'; document.body.append(a);")
            opened = []
            for target in ["_self", "_blank"]:
                url = f"{site.url}?via=click{target}"
                self.driver.execute_script(add_link, url, target)
                self.driver.find_element(By.ID, "e2e-link").click()
                self.driver.execute_script("document.querySelector('#e2e-link').remove()")
                opened.append(url + "\n")
                self.assertTrue(wait_until(lambda: self.read_browser_opened() == "".join(opened), 30),
                                f"the browser was not asked for {url}: {self.read_browser_opened()!r}")
            # A frame of another origin inside our page (the only kind the page's policy lets in:
            # a sandboxed one) has no way to the shell at all.
            self.driver.execute_script(
                "document.body.insertAdjacentHTML('beforeend', '<iframe id=\"e2e-frame\" sandbox=\"allow-scripts\"></iframe>')")
            self.driver.switch_to.frame(self.driver.find_element(By.ID, "e2e-frame"))
            try:
                inside = self.driver.execute_async_script("""
                    const [root, done] = arguments;
                    const facts = { origin: String(self.origin), bridge: typeof window.__HALVEX__ };
                    try {
                      window.webkit.messageHandlers.halvex.postMessage({ cmd: 'start_scan', args: JSON.stringify({ root, onProgress: '__CHANNEL__:1' }) })
                        .then((ok) => done({ ...facts, ran: String(ok).slice(0, 80) }), (err) => done({ ...facts, refused: String(err) }));
                    } catch (e) {
                      done({ ...facts, unreachable: e.name });
                    }""", folder)
            finally:
                self.driver.switch_to.default_content()
                self.driver.execute_script("document.querySelector('#e2e-frame').remove()")
            self.assertEqual(inside, {"origin": "null", "bridge": "undefined", "unreachable": "TypeError"})
        finally:
            site.stop()
        self.assertEqual(self.driver.current_url, "halvex://localhost/")
        self.assertEqual(len(self.driver.window_handles), 1)
        self.assertEqual(self.driver.title, "Halvex")
        self.assertEqual(site.requests, [])
        self.assertTrue(os.path.exists(keep))
        self.assertEqual(self.invoke("list_scans")["ok"], scans_before)

    def test_5_scan_sends_ordered_progress_and_the_summary(self):
        answer = self.driver.execute_async_script(INVOKE_WITH_CHANNEL, "start_scan", {"root": self.scan_root},
                                                  "onProgress")
        self.assertIn("ok", answer, answer)
        summary = answer["ok"]
        self.assertEqual(summary["totalFiles"], 3)
        self.assertEqual(summary["totalBytes"], self.scanned_bytes)
        self.assertEqual(summary["root"]["path"], os.path.realpath(self.scan_root))
        self.assertFalse(summary["cancelled"])
        deliveries = answer["deliveries"]
        messages, end = deliveries[:-1], deliveries[-1]
        self.assertGreaterEqual(len(messages), 1)
        self.assertEqual([d["index"] for d in messages], list(range(len(messages))))
        self.assertEqual(end, {"index": len(messages), "end": True})
        self.assertEqual(messages[-1]["keys"], ["files", "dirs", "bytes", "current"])
        self.assertEqual(messages[-1]["message"]["files"], 3)
        self.assertFalse(answer["stillRegistered"])

    def test_6_scan_from_the_interface_shows_its_summary(self):
        self.driver.refresh()  # the bridge scan above is not in the page's store
        self.wait_for_interface()
        # The test entry's picker answers the prepared folder (HALVEX_TEST_PICK_FOLDER).
        self.driver.find_element(By.XPATH, "//button[contains(., 'Choose a folder')]").click()
        try:
            self.wait_for("return document.body.innerText.includes('3 files')")
        finally:
            self.shot("6-scan-summary.png")
        text = self.driver.execute_script("return document.body.innerText").replace("\u00a0", " ")
        self.assertIn(f"TOTAL\n{shown_size(self.scanned_bytes)}\n3 files\n4 folders", text)
        self.assertIn(os.path.realpath(self.scan_root), text)

    def test_7_history_and_page_storage_survive_a_restart(self):
        sandbox = Sandbox()
        root = sandbox.path("scanme")
        write_scanned_folder(root)
        session = Session(sandbox)
        try:
            invoke = lambda cmd, args=None: session.driver.execute_async_script(INVOKE, cmd, args or {})
            WebDriverWait(session.driver, 30, 0.1).until(lambda d: d.execute_script("return !!window.__HALVEX__"))
            self.assertIn("ok", invoke("start_scan", {"root": root, "onProgress": "__CHANNEL__:7"}))
            before = invoke("list_scans")["ok"]
            self.assertEqual([r["root"] for r in before], [os.path.realpath(root)])
            session.driver.execute_script("localStorage.setItem('halvex-e2e', 'kept')")
            session.stop()
            self.assertTrue(wait_until(lambda: not pids_of_sandbox(sandbox)), "the program did not end")
            # From now on saving a scan fails, which the command layer only logs.
            with sqlite3.connect(sandbox.path("config", "com.halvex.app", "halvex.db")) as db:
                db.execute("CREATE TRIGGER e2e_no_save BEFORE INSERT ON scans BEGIN SELECT RAISE(ABORT, 'no saving here'); END")
            session = Session(sandbox)
            WebDriverWait(session.driver, 30, 0.1).until(lambda d: d.execute_script("return !!window.__HALVEX__"))
            after = invoke("list_scans")["ok"]
            self.assertEqual([r["id"] for r in after], [r["id"] for r in before])
            # The web view's storage (where the interface keeps its theme) lives in the data folder.
            self.assertEqual(session.driver.execute_script("return localStorage.getItem('halvex-e2e')"), "kept")

            self.assertIn("ok", invoke("start_scan", {"root": root, "onProgress": "__CHANNEL__:7"}))
            self.assertEqual(len(invoke("list_scans")["ok"]), len(before))
            warning = re.compile(r"^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[halvex_lib::commands\]\[WARN\] "
                                 r"could not save scan history: database error: no saving here$", re.M)
            with open(sandbox.path("data", "com.halvex.app", "logs", "Halvex.log")) as f:
                self.assertRegex(f.read(), warning)
            session.log.flush()
            with open(sandbox.path("driver.log"), errors="replace") as f:
                self.assertRegex(f.read(), warning)  # the program's standard output
        finally:
            session.stop()
            sandbox.remove()

    def test_8_closing_the_window_ends_the_program(self):
        sandbox = Sandbox()
        write_scanned_folder(sandbox.path("scanme"))
        session = Session(sandbox)
        try:
            driver = session.driver
            WebDriverWait(driver, 30, 0.1).until(lambda d: d.execute_script("return !!window.__HALVEX__"))
            # Some work first, so that the program has something to end.
            self.assertIn("ok", driver.execute_async_script(
                INVOKE, "start_scan", {"root": sandbox.path("scanme"), "onProgress": "__CHANNEL__:8"}))
            pids = pids_of_sandbox(sandbox)
            self.assertEqual(len(pids), 1, pids)
            try:
                driver.execute_script("window.__HALVEX__.invoke('plugin:window|close', { label: 'main' })")
            except WebDriverException:
                pass  # the window may be gone before the script's answer
            self.assertTrue(wait_until(lambda: not pids_of_sandbox(sandbox)), "the program still runs")
            session.log.flush()
            with open(sandbox.path("driver.log"), errors="replace") as f:
                self.assertEqual(sanitizer_reports(f.read()), [])
        finally:
            session.stop()
            sandbox.remove()

    def test_7b_copies_apart_only_in_an_early_folder_are_told_apart(self):
        """Two backups of one photo that part only in an early folder: at the smallest and the
        default window, in both themes, each row draws what tells it from the other, and the
        keyboard reaches the whole path."""
        below = os.path.join("Photos", "Summer holidays", "2019 - trip to the cabins with grandma 2019",
                             "Day 3 - the lake", "IMG_7001.jpg")
        home = os.path.realpath(self.sandbox.home)
        self.check_copies_told_apart(
            "7b", [os.path.join(home, "Backups", f"Backup from the old laptop {x}", below) for x in "AB"])

    def test_7c_copies_whose_names_part_near_their_end_are_told_apart(self):
        """Two scans in one folder whose long names part only near their end: each row draws
        what differs and the extension, at both sizes and in both themes."""
        name = "Scan of the family photo album from the summer holiday at the lake house, page 0001 (copy {}).jpg"
        folder = os.path.join(os.path.realpath(self.sandbox.home), "Backups", "Scans")
        copies = [os.path.join(folder, name.format(x)) for x in "AB"]
        drawn = self.check_copies_told_apart("7c", copies)
        for texts in drawn:
            self.assertTrue(texts[0].endswith("(copy A).jpg") and texts[1].endswith("(copy B).jpg"), texts)

    def check_copies_told_apart(self, test, copies):
        """Searches the home folder holding `copies` (of one content) at each size and theme:
        both rows draw different texts, and Tab from the second copy's checkbox reaches its
        whole path. Returns what the rows drew, per size and theme."""
        for path in copies:
            write_file(path, 1_100_000)
        drawn_all = []
        try:
            for theme in ["light", "dark"]:
                self.driver.execute_script("localStorage.setItem('heroui-theme', arguments[0])", theme)
                for width, height in [(960, 620), (1280, 820)]:
                    self.set_inner_size(width, height)
                    self.driver.refresh()  # leaving the view drops its result: a fresh search each time
                    self.wait_for_interface()
                    self.wait_for(f"return document.documentElement.classList.contains('{theme}')")
                    self.driver.find_element(By.XPATH, "//nav//button[normalize-space(.)='Duplicates']").click()
                    self.wait_for("return [...document.querySelectorAll('button')]"
                                  ".some((b) => b.textContent === 'Scan home folder' && !b.disabled)")
                    self.driver.find_element(By.XPATH, "//button[normalize-space(.)='Scan home folder']").click()
                    self.wait_for("return document.body.innerText.includes('1 group ·')")
                    at = f"{width}x{height}-{theme}"
                    drawn = self.driver.execute_script(DRAWN_COPIES)
                    self.shot(f"{test}-copies-{at}.png")
                    self.assertEqual(len(drawn), 1, drawn)
                    self.assertEqual(len(set(drawn[0])), 2, f"both copies draw the same path at {at}: {drawn}")
                    drawn_all.append(drawn[0])

                    # Real key presses: from the second copy's checkbox, Tab reaches its path.
                    box = self.driver.find_element(By.CSS_SELECTOR, f'input[aria-label="Delete {copies[1]}"]')
                    self.driver.execute_script("arguments[0].focus()", box)
                    ActionChains(self.driver).send_keys(Keys.TAB).perform()
                    focus = self.driver.execute_script(DRAWN_FOCUS)
                    self.shot(f"{test}-copy-path-focused-{at}.png")
                    self.assertEqual(focus["path"], copies[1], focus)
                    self.assertTrue(copies[1].endswith("/" + focus["text"]), focus)
                    self.assertTrue(focus["whole"] and focus["inWindow"], f"the whole path is not drawn at {at}: {focus}")
        finally:
            self.driver.execute_script("localStorage.setItem('heroui-theme', 'system')")
            self.set_inner_size(1280, 820)
            shutil.rmtree(os.path.join(self.sandbox.home, "Backups"), ignore_errors=True)
        return drawn_all

    def set_inner_size(self, width, height):
        set_inner_size(self.driver, width, height)


SET_THEME = ("document.documentElement.classList.remove('light', 'dark');"
             "document.documentElement.classList.add(arguments[0]);"
             "document.documentElement.dataset.theme = arguments[0];"
             "document.documentElement.style.colorScheme = arguments[0];")

# Calls back once the page has drawn its latest change and no animation or colour transition runs.
# Two frames first: a transition starts only when the page next works out its styles, so looking at
# once could find none yet and measure colours halfway between two themes.
WHEN_STILL = """
const done = arguments[arguments.length - 1];
const moving = () => document.getAnimations().some((a) => a.playState === 'running');
const look = (frames) => requestAnimationFrame(() => (frames > 0 || moving() ? look(frames - 1) : done()));
look(2);
"""


def wait_still(driver):
    driver.execute_async_script(WHEN_STILL)


def use_theme(driver, theme):
    """The page in the given theme, drawn and still."""
    driver.execute_script(SET_THEME, theme)
    wait_still(driver)


def set_inner_size(driver, width, height):
    """Sizes the window so the page gets `width` × `height` (960 × 620 is the least it allows)."""
    if width == 960:
        driver.set_window_rect(width=600, height=400)
    else:
        driver.set_window_rect(width=width, height=height)
    WebDriverWait(driver, 10, 0.1).until(
        lambda d: d.execute_script(f"return window.innerWidth === {width} && window.innerHeight === {height}"))


def sanitizer_reports(log):
    """The reports of AddressSanitizer, LeakSanitizer and UBSan in a log."""
    return [line for line in log.splitlines()
            if any(report in line for report in ["ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"])]


def wait_until(condition, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


class DriverPortTest(unittest.TestCase):
    """The driver's port is never one that another program can take before the driver binds it."""

    def test_a_port_another_program_holds_is_never_used(self):
        # Another program listens on a port, and any probe for a free port answers that one, as
        # when the program takes it between the probe and the driver's start.
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        contacts = []

        def answer():
            while True:
                try:
                    conn, _ = taken.accept()
                except OSError:
                    return
                contacts.append(conn.getpeername())
                conn.close()

        threading.Thread(target=answer, daemon=True).start()
        sandbox = Sandbox()
        try:
            with mock.patch(f"{__name__}.free_port", lambda: taken.getsockname()[1], create=True):
                session = Session(sandbox)
            try:
                WebDriverWait(session.driver, 30, 0.1).until(lambda d: d.execute_script(INTERFACE_DRAWN))
                self.assertEqual(session.driver.title, "Halvex")
            finally:
                session.stop()
            self.assertNotEqual(session.port, taken.getsockname()[1])
            self.assertEqual(contacts, [])
        finally:
            taken.close()
            sandbox.remove()


# The focused folder row of the tree: its place in the row list, counted from 0, and its name.
FOCUSED_ROW = """
const row = document.querySelector('[role=treeitem][aria-selected=true]');
if (!row) return null;
const top = /translateY\\(([\\d.]+)px\\)/.exec(row.parentElement.style.transform);
return { index: Math.round(parseFloat(top[1]) / 36), name: row.querySelector('[title^="/"]').textContent };
"""

# What has the keyboard focus: its role or tag, and its accessible name or text.
ACTIVE = """
const el = document.activeElement;
return { role: el.getAttribute('role') || el.tagName.toLowerCase(),
         name: el.getAttribute('aria-label') || el.textContent.trim() };
"""

# Notes in window.halvexFocusFell every moment from now on that keyboard focus rests on the page
# itself, with the dialogs open then. It is checked as soon as each change of the page, and each
# focus that left without going anywhere, is over: before anything is drawn or a key can come.
FOCUS_FELL = """
window.halvexFocusFellStop?.();
const fell = (window.halvexFocusFell = []);
const check = () => {
  const el = document.activeElement;
  if (el && el !== document.body) return;
  fell.push([...document.querySelectorAll('[role=dialog], [role=alertdialog]')]
    .filter((d) => d.dataset.slot !== 'toast').map((d) => d.getAttribute('role')).join(' ') || 'no dialog');
};
const left = (event) => { if (event.relatedTarget === null) queueMicrotask(check); };
const observer = new MutationObserver(check);
observer.observe(document.body, { subtree: true, childList: true, attributes: true });
document.addEventListener('focusout', left, true);
window.halvexFocusFellStop = () => { observer.disconnect(); document.removeEventListener('focusout', left, true); };
"""


class WindowSteps:
    """Real key presses in the window and what they reach, for the classes that drive the
    interface; each test starts from a page of its own (`fresh_page`, `open_scan`)."""

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def wait_for(self, condition, what, seconds=30):
        try:
            return WebDriverWait(self.driver, seconds, 0.1).until(lambda d: condition())
        except TimeoutException:
            self.fail(f"{what}; focus is on {self.active()}")

    def active(self):
        return self.driver.execute_script(ACTIVE)

    def notices(self):
        return self.driver.execute_script(NOTICES)

    def focused_row(self):
        return self.driver.execute_script(FOCUSED_ROW)

    def focus(self, element):
        self.driver.execute_script("arguments[0].focus()", element)

    def press(self, element):
        """Enter on the control, as the keyboard presses it."""
        self.focus(element)
        self.keys(Keys.ENTER)

    def in_window(self, element):
        return self.driver.execute_script(IN_WINDOW, element)

    def fresh_page(self):
        """The interface loaded anew at the default size: no scan, no search, no dialog."""
        set_inner_size(self.driver, 1280, 820)
        self.driver.refresh()
        WebDriverWait(self.driver, 30, 0.1).until(lambda d: d.execute_script(INTERFACE_DRAWN))

    def open_scan(self):
        """A fresh page with a new scan of the picked folder as it is now; returns the tree."""
        self.fresh_page()
        self.driver.find_element(By.XPATH, "//button[contains(., 'Choose a folder')]").click()
        self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, "[role=treeitem]"), "no folder rows", 60)
        return self.driver.find_element(By.CSS_SELECTOR, "[role=tree]")

    def shot_both_themes(self, name, sizes=((1280, 820), (960, 620))):
        """Shots of the view as it stands, in both themes, at the given sizes."""
        os.makedirs(ARGS.shots, exist_ok=True)
        original = self.driver.execute_script("return document.documentElement.dataset.theme")
        try:
            for width, height in sizes:
                set_inner_size(self.driver, width, height)
                for theme in ["light", "dark"]:
                    use_theme(self.driver, theme)
                    path = os.path.join(ARGS.shots, f"{name}-{width}-{theme}.png")
                    self.assertTrue(self.driver.save_screenshot(path), path)
        finally:
            use_theme(self.driver, original)
            set_inner_size(self.driver, 1280, 820)


class KeyboardTest(WindowSteps, SessionPerClass):
    """Focus and keys in the real window, with real key presses and clicks: where focus goes
    after each delete, Escape on every confirmation, and the tree's paging keys. Each test writes
    the files it deletes and scans them anew."""

    @classmethod
    def prepare(cls, sandbox):
        root = cls.root = sandbox.path("keys")
        for i in range(30):
            write_file(os.path.join(root, f"f{i:02}", "x"), 100)
        # Two copies of one file, for the duplicate search (1 MB and more by default).
        write_file(os.path.join(root, "copies", "one.bin"), 1_100_000)
        write_file(os.path.join(root, "copies", "two.bin"), 1_100_000)
        # A Flatpak app of the user's own, never removed here: its confirmation is only cancelled.
        os.makedirs(os.path.join(sandbox.data, "flatpak", "app", "org.example.Notes", "current", "active"))
        sandbox.env["HALVEX_TEST_PICK_FOLDER"] = root

    def write_docs(self):
        """A Warning folder of three files, largest first."""
        for name, size in [("a.txt", 30000), ("b.txt", 20000), ("c.txt", 10000)]:
            write_file(os.path.join(self.root, "docs", name), size)

    def write_safe_folder(self):
        write_file(os.path.join(self.root, "node_modules", "pkg.js"), 100)

    def wait_for_focus(self, role, name):
        self.wait_for(lambda: self.active() == {"role": role, "name": name}, f"focus never reached {role} {name!r}")

    def dialogs(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('[role=dialog], [role=alertdialog]')]"
            ".filter((d) => d.dataset.slot !== 'toast').map((d) => d.getAttribute('role'))")

    def wait_for_dialogs(self, roles):
        self.wait_for(lambda: self.dialogs() == roles, f"open dialogs are {self.dialogs()}, not {roles}")

    def press_in_tree(self, *keys):
        self.tree.send_keys(*keys)

    def wait_for_row(self, index, after):
        """Keys reach the page a little after the driver has sent them: waits for their effect."""
        self.wait_for(lambda: (self.focused_row() or {}).get("index") == index,
                      f"the focused row is {self.focused_row()}, not row {index}, after {after!r}", 10)

    def focus_row(self, name):
        self.press_in_tree(*[Keys.ARROW_UP] * 40)
        self.wait_for_row(0, "Arrow Up")
        for index in range(1, 40):
            if self.focused_row()["name"] == name:
                return
            self.press_in_tree(Keys.ARROW_DOWN)
            self.wait_for_row(index, "Arrow Down")
        self.fail(f"no row {name}")

    def test_1_paging_keys_move_the_focused_row(self):
        self.tree = self.open_scan()
        self.press_in_tree(Keys.HOME)
        self.wait_for_row(0, Keys.HOME)
        rows = self.driver.execute_script(
            "return Math.round(document.querySelector('[role=tree]').firstElementChild.offsetHeight / 36)")
        page = self.driver.execute_script("return Math.floor(document.querySelector('[role=tree]').clientHeight / 36)")
        self.assertGreater(rows, page + 1)
        steps = [(Keys.END, rows - 1), (Keys.ARROW_UP, rows - 2), (Keys.HOME, 0), (Keys.PAGE_DOWN, page),
                 (Keys.ARROW_DOWN, page + 1), (Keys.PAGE_UP, 1), (Keys.PAGE_UP, 0)]
        for key, index in steps:
            self.press_in_tree(key)
            self.wait_for_row(index, key)
        self.assertEqual(self.active()["role"], "tree")

    def test_2_file_deletes_leave_focus_on_the_next_file(self):
        self.write_docs()
        self.tree = self.open_scan()
        self.focus_row("docs")
        self.press_in_tree(Keys.ENTER)
        self.wait_for_dialogs(["dialog"])
        self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, "[aria-label='Delete a.txt']"), "no files")
        # By mouse.
        self.driver.find_element(By.CSS_SELECTOR, "[aria-label='Delete a.txt']").click()
        self.wait_for_dialogs(["dialog", "alertdialog"])
        self.driver.find_element(By.XPATH, "//*[@role='alertdialog']//button[.='Delete permanently']").click()
        self.wait_for_dialogs(["dialog"])
        self.wait_for_focus("button", "Delete b.txt")
        # By keys; Escape first does what Cancel does, and focus stays on the row. From the
        # confirmation, focus goes straight to the files, never to the page.
        self.keys(Keys.ENTER)
        self.wait_for_dialogs(["dialog", "alertdialog"])
        self.wait_for_focus("button", "Cancel")
        self.driver.execute_script(FOCUS_FELL)
        self.keys(Keys.ESCAPE)
        self.wait_for_dialogs(["dialog"])
        self.wait_for_focus("button", "Delete b.txt")
        self.assertFocusNeverFell("Escape")
        self.assertTrue(os.path.exists(os.path.join(self.root, "docs", "b.txt")))
        self.keys(Keys.ENTER)
        self.wait_for_focus("button", "Cancel")
        self.driver.execute_script(FOCUS_FELL)
        self.keys(Keys.TAB, Keys.ENTER)
        self.wait_for_dialogs(["dialog"])
        self.wait_for_focus("button", "Delete c.txt")
        self.assertFocusNeverFell("the delete by keys")
        self.shot_both_themes("keys-files-after-delete")
        # The last file: nothing is left to delete, and "Done" takes the focus.
        self.keys(Keys.ENTER)
        self.wait_for_focus("button", "Cancel")
        self.driver.execute_script(FOCUS_FELL)
        self.keys(Keys.TAB, Keys.ENTER)
        self.wait_for_dialogs(["dialog"])
        self.wait_for_focus("button", "Done")
        self.assertFocusNeverFell("the last file's delete")
        self.assertEqual(os.listdir(os.path.join(self.root, "docs")), [])
        # The dialog still has its keys: Escape closes it, back to the tree, whose keys work.
        self.keys(Keys.ESCAPE)
        self.wait_for_dialogs([])
        self.wait_for_focus("tree", "Folders")
        self.keys(Keys.END)
        self.wait_for(lambda: (self.focused_row() or {}).get("name") == "docs", "End did not reach docs, now the smallest")

    def assertFocusNeverFell(self, after):
        fell = self.driver.execute_script("window.halvexFocusFellStop(); return window.halvexFocusFell")
        self.assertEqual(fell, [], f"after {after}, focus rested on the page with these dialogs open")

    def test_3_safe_delete_keeps_focus_in_its_dialog_and_leaves_it_on_the_tree(self):
        """At the smallest window: while the delete runs focus sits on Stop; then on the tree,
        and the notice of what was freed lies over no control, until Escape dismisses it."""
        self.write_safe_folder()
        self.tree = self.open_scan()
        set_inner_size(self.driver, 960, 620)
        self.driver.execute_script(HOLD_NOTICES, True)
        try:
            self.focus_row("node_modules")
            deleted_at = self.focused_row()["index"]
            self.press_in_tree(Keys.SPACE)
            delete = self.driver.find_element(By.XPATH, "//button[contains(., 'Delete selected')]")
            delete.click()
            self.wait_for_dialogs(["alertdialog"])
            self.wait_for_focus("button", "Cancel")
            self.keys(Keys.ESCAPE)
            self.wait_for_dialogs([])
            self.assertTrue(os.path.exists(os.path.join(self.root, "node_modules")))
            delete.click()
            self.wait_for_focus("button", "Cancel")
            self.driver.execute_script(BUSY_FOCUS)
            self.keys(Keys.TAB, Keys.ENTER)
            self.wait_for_dialogs([])
            self.wait_for(lambda: not os.path.exists(os.path.join(self.root, "node_modules")), "node_modules stayed")
            busy = self.driver.execute_script("return window.halvexBusyFocus")
            self.assertTrue(busy and busy[-1] == "button Stop" and "body" not in busy,
                            f"focus while the delete ran: {busy}")
            self.wait_for_focus("tree", "Folders")

            self.wait_for(lambda: self.notices(), "no notice of the delete")
            self.assertRegex(self.notices()[0], r"^Freed ")
            covered = self.driver.execute_script(COVERED_CONTROLS)
            self.shot_both_themes("keys-notice-after-delete", sizes=[(960, 620)])
            self.assertEqual(covered, [], "controls under the notice")
            self.keys(Keys.ESCAPE)
            self.wait_for(lambda: not self.notices(), "Escape did not dismiss the notice", 10)
        finally:
            self.driver.execute_script(HOLD_NOTICES, False)
            set_inner_size(self.driver, 1280, 820)
        self.wait_for_focus("tree", "Folders")
        # The focused folder is gone: the row that took its place is the focused one, and the
        # keys go on from there.
        self.wait_for_row(deleted_at, "the delete")
        self.keys(Keys.ARROW_DOWN)
        self.wait_for_row(deleted_at + 1, Keys.ARROW_DOWN)

    def search_copies(self):
        """Duplicates, on a fresh page, with the search of the picked folder done."""
        self.fresh_page()
        self.driver.find_element(By.XPATH, "//nav//button[contains(., 'Duplicates')]").click()
        self.driver.find_element(By.XPATH, "//button[contains(., 'Choose folder')]").click()
        self.wait_for(lambda: self.driver.find_elements(By.XPATH, "//button[contains(., 'Keep oldest')]"),
                      "no duplicates listed", 60)

    def test_4_escape_cancels_the_duplicate_delete(self):
        self.search_copies()
        self.driver.find_element(By.XPATH, "//button[contains(., 'Keep oldest')]").click()
        self.driver.find_element(By.XPATH, "//button[contains(., '1 selected')]").click()
        self.wait_for_dialogs(["alertdialog"])
        self.wait_for_focus("button", "Cancel")
        self.keys(Keys.ESCAPE)
        self.wait_for_dialogs([])
        self.assertEqual(sorted(os.listdir(os.path.join(self.root, "copies"))), ["one.bin", "two.bin"])

    def test_4b_focus_rings_stand_out_in_both_themes(self):
        """The searched folder's path, the Min size field and the buttons after it, reached by
        Tab: each ring stands out at least 3:1 against the window without it."""
        self.search_copies()
        original = self.driver.execute_script("return document.documentElement.dataset.theme")
        ActionChains(self.driver).move_by_offset(0, 0).perform()
        try:
            for theme in ["light", "dark"]:
                use_theme(self.driver, theme)
                settings = self.driver.find_element(By.XPATH, "//nav//button[contains(., 'Settings')]")
                self.driver.execute_script("arguments[0].focus()", settings)
                reached = []
                while "Choose folder…" not in reached and len(reached) < 6:
                    before = self.active()
                    self.keys(Keys.TAB)
                    self.wait_for(lambda: self.active() != before, "Tab moved nowhere")
                    focused = self.active()
                    reached.append(focused["role"] if focused["role"] == "select" else focused["name"])
                    contrast = self.focus_ring_contrast()
                    self.assertGreaterEqual(contrast, 3, f"the focus ring of {focused} in the {theme} theme")
                self.assertIn("select", reached)
        finally:
            use_theme(self.driver, original)

    def focus_ring_contrast(self):
        """The focused element's ring against the same window without focus (ring-contrast.js)."""
        element = self.driver.switch_to.active_element
        box = self.driver.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            "return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };", element)
        wait_still(self.driver)
        focused = self.driver.get_screenshot_as_base64()
        self.driver.execute_script("arguments[0].blur()", element)
        wait_still(self.driver)
        plain = self.driver.get_screenshot_as_base64()
        self.driver.execute_script("arguments[0].focus()", element)
        return self.driver.execute_async_script(RING_CONTRAST, focused, plain, box)

    def test_5_escape_cancels_the_uninstall(self):
        self.fresh_page()
        self.driver.find_element(By.XPATH, "//nav//button[contains(., 'Uninstaller')]").click()
        app = self.wait_for(lambda: self.driver.find_elements(By.XPATH, "//button[contains(., 'org.example.Notes')]"),
                            "the app is not listed", 60)
        app[0].click()
        self.driver.find_element(By.XPATH, "//button[contains(., 'Uninstall…') or contains(., 'Remove…')]").click()
        self.wait_for_dialogs(["alertdialog"])
        self.wait_for_focus("button", "Cancel")
        self.keys(Keys.ESCAPE)
        self.wait_for_dialogs([])
        self.assertTrue(os.path.isdir(os.path.join(self.sandbox.data, "flatpak", "app", "org.example.Notes")))


class ShippedProgramTest(unittest.TestCase):
    """The program itself: its window opens, and closing it ends the process with status 0."""

    def test_closing_the_last_window_exits_with_status_0(self):
        sandbox = Sandbox()
        display = x11_window.Display()
        program = subprocess.Popen([ARGS.program, "--ignored-argument"], env=sandbox.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertTrue(wait_until(lambda: display.windows_titled("Halvex"), 30), "no window titled Halvex")
            # The page is served and talks to the back end: the set-up made the database.
            self.assertTrue(os.path.exists(sandbox.path("config", "com.halvex.app", "halvex.db")))
            for window in display.windows_titled("Halvex"):
                display.request_close(window)
            out, err = program.communicate(timeout=30)
            self.assertEqual(program.returncode, 0, err.decode(errors="replace")[-3000:])
            self.assertEqual(out, b"")  # start-up logs nothing
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            display.close()
            sandbox.remove()


class RevealFailureTest(SessionPerClass):
    """A folder that no file manager could show, with the real back end: a session bus with no
    file manager on it, an xdg-open that starts and then fails, and a desktop whose application
    for folders, started over D-Bus, cannot be started. The window says so where the user asked,
    with the folder's path, until dismissed from the keyboard."""

    @classmethod
    def prepare(cls, sandbox):
        cls.root = sandbox.path("shown")
        write_file(os.path.join(cls.root, "photos", "a.jpg"), 5000)
        bin_dir = sandbox.path("bin")
        os.makedirs(bin_dir)
        # What xdg-open does on a desktop it does not know and with no opener for folders: it
        # starts, and fails only then. Halvex does not go through it.
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\necho 'xdg-open: no method available for opening' \"$1\" >&2\nexit 3\n")
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        # A session bus of the test's own that can start no service: no file manager is on it,
        # nor can the application for folders be started on it.
        config = sandbox.path("bus.conf")
        address = "unix:path=" + sandbox.path("bus")
        with open(config, "w") as f:
            f.write(f"<busconfig><type>session</type><listen>{address}</listen><auth>EXTERNAL</auth>"
                    "<policy context='default'><allow send_destination='*'/><allow receive_sender='*'/>"
                    "<allow own='*'/></policy></busconfig>\n")
        bus = subprocess.run(["dbus-daemon", "--fork", "--print-pid=1", f"--config-file={config}"],
                             check=True, capture_output=True, text=True)
        cls.bus_pid = int(bus.stdout.split()[0])
        # The application the desktop opens folders with, chosen in the user's mimeapps.list
        # (which comes before any other the system has), started over D-Bus as its name says.
        apps = os.path.join(sandbox.data, "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "org.example.Files.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Files\nExec=/bin/true %U\nDBusActivatable=true\n"
                    "MimeType=inode/directory;\n")
        os.makedirs(sandbox.config, exist_ok=True)
        with open(os.path.join(sandbox.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ninode/directory=org.example.Files.desktop\n")
        sandbox.env["PATH"] = bin_dir + os.pathsep + sandbox.env.get("PATH", "")
        sandbox.env["DBUS_SESSION_BUS_ADDRESS"] = address
        sandbox.env.pop("XDG_CURRENT_DESKTOP", None)
        sandbox.env["HALVEX_TEST_PICK_FOLDER"] = cls.root

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        os.kill(cls.bus_pid, signal.SIGTERM)

    def wait_for(self, condition, what, seconds=30):
        try:
            return WebDriverWait(self.driver, seconds, 0.1).until(lambda d: condition())
        except TimeoutException:
            self.fail(what)

    def test_a_reveal_that_failed_is_said_with_the_folder_path(self):
        driver = self.driver
        WebDriverWait(driver, 30, 0.1).until(lambda d: d.execute_script(INTERFACE_DRAWN))
        driver.find_element(By.XPATH, "//button[contains(., 'Choose a folder')]").click()
        menu = self.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "[aria-label='Actions for photos']"),
                             "the folder's row never showed", 60)[0]
        menu.send_keys(Keys.ENTER)
        item = self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[@role='menuitem'][contains(., 'Show in')]"),
                             "the row menu did not open")[0]
        item.click()
        said = "The folder could not be shown in a file manager"
        alert = self.wait_for(
            lambda: driver.find_elements(By.XPATH, f"//*[@role='alert'][contains(., '{said}')]"),
            "nothing was said about the folder no file manager could show")[0]
        text = alert.text
        folder = os.path.realpath(os.path.join(self.root, "photos"))
        self.assertIn(folder, text)
        failed = "Files, the application set to open folders, could not open it: "
        self.assertIn(failed, text)
        self.assertLess(text.index(said), text.index(failed))
        os.makedirs(ARGS.shots, exist_ok=True)
        driver.save_screenshot(os.path.join(ARGS.shots, "reveal-failed.png"))
        # Dismissed from the keyboard, focus goes to the folder rows, not the page.
        alert.find_element(By.XPATH, ".//button[contains(., 'Dismiss')]").send_keys(Keys.ENTER)
        self.wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, "[role=alert]"), "the line stayed")
        self.wait_for(lambda: driver.execute_script(ACTIVE) == {"role": "tree", "name": "Folders"},
                      f"focus is on {driver.execute_script(ACTIVE)}, not the folder tree", 10)


# Notes where keyboard focus is after every change of the page from now on, in
# window.halvexFocusTrail: "body" when it has fallen to the page, else the focused element's role
# or tag and its name. It is noted as a key press would find it, once the task that made the
# change is over (focus moved on within that task never reaches a key).
FOCUS_TRAIL = """
const trail = (window.halvexFocusTrail = []);
const note = () => {
  const el = document.activeElement;
  const seen = !el || el === document.body ? 'body'
    : `${el.getAttribute('role') || el.tagName.toLowerCase()} ${(el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 30)}`;
  if (trail.at(-1) !== seen) trail.push(seen);
};
document.addEventListener('focusin', note, true);
document.addEventListener('focusout', () => setTimeout(note, 0), true);
new MutationObserver(() => setTimeout(note, 0)).observe(document.body, { subtree: true, childList: true, attributes: true });
"""

# Whether the element (or, for a widget naming its active item, that item) lies wholly in the window.
IN_WINDOW = """
const el = arguments[0];
const box = el.getBoundingClientRect();
return box.top >= -0.5 && box.left >= -0.5 && box.bottom <= innerHeight + 0.5 && box.right <= innerWidth + 0.5;
"""


class PlaceKeptTest(WindowSteps, SessionPerClass):
    """Notices and lasting lines never take the user's place, and focus never falls to the page,
    with real key presses in the real window."""

    @classmethod
    def prepare(cls, sandbox):
        cls.root = sandbox.path("place")
        for name, size in [("a.txt", 30000), ("b.txt", 20000), ("c.txt", 10000)]:
            write_file(os.path.join(cls.root, "docs", name), size)
        for i in range(12):
            write_file(os.path.join(cls.root, f"f{i:02}", "x"), 1000 + i)
        sandbox.env["HALVEX_TEST_PICK_FOLDER"] = cls.root

    def write_copies(self):
        """Two groups of two copies, for the duplicate search."""
        for group, size in [("one", 1_100_000), ("two", 1_200_000)]:
            for copy in ["a", "b"]:
                write_file(os.path.join(self.root, "copies", f"{group}-{copy}.bin"), size)

    def write_safe_folders(self):
        for i in range(3):
            write_file(os.path.join(self.root, f"cache{i}", "node_modules", "m.js"), 100 + i)

    def trail(self):
        return self.driver.execute_script("return window.halvexFocusTrail")

    def test_1_the_same_notice_shows_once_and_closing_notices_keeps_focus(self):
        driver = self.driver
        self.write_copies()
        self.fresh_page()
        try:
            driver.execute_script(HOLD_NOTICES, True)
            set_inner_size(driver, 960, 620)
            self.notice_steps()
        finally:
            driver.execute_script(HOLD_NOTICES, False)
            set_inner_size(driver, 1280, 820)

    def notice_steps(self):
        driver = self.driver
        self.press(driver.find_element(By.XPATH, "//nav//button[contains(., 'Duplicates')]"))
        self.press(driver.find_element(By.XPATH, "//button[contains(., 'Choose folder')]"))
        self.wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, "input[type=checkbox]")) >= 4, "no copies listed", 60)
        boxes = driver.find_elements(By.CSS_SELECTOR, "input[type=checkbox]")
        self.focus(boxes[0])
        self.keys(Keys.SPACE)
        self.focus(boxes[1])
        for _ in range(3):
            self.keys(Keys.SPACE)
        self.wait_for(lambda: self.notices(), "no notice of the refused tick")
        self.assertEqual(self.notices(), ["At least one copy must be kept."])
        self.assertTrue(self.in_window(driver.switch_to.active_element), "the refused copy's box went out of view")
        # One notice, closed by Enter on its close button: back to the copy's box.
        close = driver.find_element(By.CSS_SELECTOR, "[data-slot=toast] [data-slot=toast-close]")
        self.focus(close)
        driver.execute_script(FOCUS_TRAIL)
        self.keys(Keys.ENTER)
        self.wait_for(lambda: not self.notices(), "Enter did not close the notice", 10)
        self.wait_for(lambda: self.active()["name"].startswith("Delete "), "focus did not go back to the copy", 10)
        self.assertNotIn("body", self.trail())

        # Two notices: Enter closes one and focus stays in the other; Escape closes it.
        self.keys(Keys.SPACE)
        self.focus(boxes[2])
        self.keys(Keys.SPACE)
        self.press(driver.find_element(By.XPATH, "//button[contains(., 'Delete 2 selected')]"))
        confirm = self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[@role='alertdialog']//button[.='Delete permanently']"),
                                "no confirmation")[0]
        self.press(confirm)
        self.wait_for(lambda: len(self.notices()) == 2, f"notices are {self.notices()}", 60)
        # From a control of the view (the copies are gone), to the notices.
        self.focus(driver.find_element(By.XPATH, "//button[contains(., 'Choose folder')]"))
        self.focus(driver.find_element(By.CSS_SELECTOR, "[data-slot=toast] [data-slot=toast-close]"))
        driver.execute_script(FOCUS_TRAIL)
        self.keys(Keys.ENTER)
        self.wait_for(lambda: len(self.notices()) == 1, "Enter did not close one notice", 10)
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: not self.notices(), "Escape did not close the notice", 10)
        self.wait_for(lambda: self.active()["name"] == "Choose folder…", "focus did not go back to the view", 10)
        self.assertNotIn("body", self.trail())

    def test_2_an_unsaved_scan_keeps_the_header_the_tree_and_the_details_in_view(self):
        driver = self.driver
        self.fresh_page()
        history = sqlite3.connect(self.sandbox.path("config", "com.halvex.app", "halvex.db"), timeout=30)
        try:
            history.execute("BEGIN EXCLUSIVE")  # the scan cannot be saved while this is held
            self.press(driver.find_element(By.XPATH, "//nav//button[contains(., 'Disk Usage')]"))
            self.press(driver.find_element(By.XPATH, "//button[contains(., 'Choose a folder')]"))
            self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[@role='status'][contains(., 'This scan was not saved')]"),
                          "the unsaved scan's line never showed", 90)
        finally:
            history.rollback()
            history.close()
        tree = self.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "[role=tree]"), "no tree")[0]
        self.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "[role=treeitem]"), "no rows")
        # The details of the summary, opened by the keyboard at the smallest window in the dark theme.
        use_theme(driver, "dark")
        set_inner_size(driver, 960, 620)
        details = self.wait_for(lambda: driver.find_elements(By.XPATH, "//button[contains(., 'Details')]"), "no Details")[0]
        # From the top of the view, where the summary lies lowest.
        driver.execute_script("for (let el = arguments[0].parentElement; el; el = el.parentElement) el.scrollTop = 0;"
                              "arguments[0].focus({ preventScroll: true })", details)
        self.keys(Keys.ENTER)
        layer = self.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "[role=dialog][aria-label='Scan details']"),
                              "the details did not open")[0]
        wait_still(driver)
        os.makedirs(ARGS.shots, exist_ok=True)
        driver.save_screenshot(os.path.join(ARGS.shots, "place-details-960-dark.png"))
        popover = driver.execute_script("return arguments[0].closest('.popover') || arguments[0]", layer)
        self.assertTrue(self.in_window(popover), "the details run off the window")
        last = layer.find_elements(By.CSS_SELECTOR, "li")[-1]
        driver.execute_script("arguments[0].scrollIntoView({ block: 'nearest' })", last)
        self.assertTrue(self.in_window(last), "the last largest folder cannot be scrolled to")
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: driver.execute_script("return !document.querySelector(\"[aria-label='Scan details']\")"),
                      "the details stayed")
        use_theme(driver, "light")
        # The tree takes focus: the header stays in view.
        self.focus(tree)
        self.keys(Keys.ARROW_DOWN)
        self.assertTrue(self.in_window(driver.find_element(By.XPATH, "//button[contains(., 'Rescan')]")),
                        "the header went out of view")
        set_inner_size(driver, 1280, 820)
        self.shot_both_themes("place-unsaved")
        # The line folds, focus staying on its button, and opens again.
        fold = driver.find_element(By.XPATH, "//button[.='Show less']")
        self.focus(fold)
        self.keys(Keys.ENTER)
        self.wait_for(lambda: self.active() == {"role": "button", "name": "Show why"}, "focus left the folded line's button")
        self.shot_both_themes("place-unsaved-folded")

    def test_3_closing_a_folders_files_lands_on_its_row(self):
        driver = self.driver
        tree = self.open_scan()
        self.focus(tree)
        tree.send_keys(Keys.HOME)
        self.wait_for(lambda: (driver.execute_script(FOCUSED_ROW) or {}).get("index") == 0, "no row focused")
        # The files of the third row, from its menu, while the first is the tree's focused row.
        menu = driver.find_elements(By.CSS_SELECTOR, "[role=treeitem] [aria-label^='Actions for ']")[2]
        self.focus(menu)
        self.keys(Keys.ENTER)
        item = self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[@role='menuitem'][contains(., 'Show files')]"),
                             "the row menu did not open")[0]
        self.focus(item)
        self.keys(Keys.ENTER)
        self.wait_for(lambda: driver.find_elements(By.XPATH, "//button[.='Done']"), "the files did not show")
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: self.active() == {"role": "tree", "name": "Folders"}, "focus did not come back to the tree")
        self.keys(Keys.ARROW_DOWN)
        self.wait_for(lambda: (driver.execute_script(FOCUSED_ROW) or {}).get("index") == 3,
                      f"Down went to {driver.execute_script(FOCUSED_ROW)}, not the row after the files' folder", 10)

    def test_4_a_safe_delete_lands_on_the_row_that_took_the_deleted_ones_place(self):
        driver = self.driver
        self.write_safe_folders()
        tree = self.open_scan()
        self.focus(tree)
        tree.send_keys(Keys.HOME)
        row = None
        for _ in range(30):
            row = driver.execute_script(FOCUSED_ROW) or {}
            if row.get("name") == "node_modules":
                break
            tree.send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(row.get("name"), "node_modules")
        tree.send_keys(Keys.SPACE)
        self.press(driver.find_element(By.XPATH, "//button[contains(., 'Delete selected')]"))
        self.wait_for(lambda: self.active() == {"role": "button", "name": "Cancel"}, "the confirmation did not take focus")
        self.keys(Keys.TAB, Keys.ENTER)
        self.wait_for(lambda: self.active() == {"role": "tree", "name": "Folders"}, "focus did not come back to the tree", 60)
        self.keys(Keys.ESCAPE)  # the notice of what was freed
        self.wait_for(lambda: (driver.execute_script(FOCUSED_ROW) or {}).get("index") == row["index"],
                      f"the focused row is {driver.execute_script(FOCUSED_ROW)}, not the one in the deleted folder's place", 10)
        self.keys(Keys.ARROW_DOWN)
        self.wait_for(lambda: (driver.execute_script(FOCUSED_ROW) or {}).get("index") == row["index"] + 1,
                      "Down did not go on from there", 10)


# Notes, in window.halvexFocusWhileSearching, what has focus at each change of the page while a
# duplicate search shows its progress: "body" for the page, else the focused control's name.
FOCUS_WHILE_SEARCHING = """
const seen = (window.halvexFocusWhileSearching = []);
new MutationObserver(() => {
  if (!document.querySelector("[role=progressbar][aria-label='Finding duplicates']")) return;
  const el = document.activeElement;
  const name = !el || el === document.body ? 'body' : (el.getAttribute('aria-label') || el.textContent).trim();
  if (seen.at(-1) !== name) seen.push(name);
}).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
"""


class FocusKeptTest(WindowSteps, SessionPerClass):
    """Where focus goes after a line is dismissed, a delete's report is closed and a duplicate
    search starts, and what Escape does over a dialog and in a search: with real key presses, in
    the real window, at the smallest size."""

    @classmethod
    def prepare(cls, sandbox):
        cls.root = sandbox.path("focus")
        for i in range(16):
            write_file(os.path.join(cls.root, f"f{i:02}", "x"), 10_000 + 4096 * i)  # one size each
        os.makedirs(os.path.join(sandbox.data, "flatpak", "app", "org.example.Notes", "current", "active"))
        sandbox.env["HALVEX_TEST_PICK_FOLDER"] = cls.root

    def setUp(self):
        self.addCleanup(set_inner_size, self.driver, 1280, 820)

    def rows(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('[role=treeitem]')].map((r) => r.querySelector('[title^=\"/\"]').textContent)")

    def assert_on_row(self, name):
        """The tree has focus, its focused row is `name`, wholly in the window, and Up goes on from it."""
        self.wait_for(lambda: self.active() == {"role": "tree", "name": "Folders"}, "focus did not come back to the tree", 10)
        self.wait_for(lambda: (self.focused_row() or {}).get("name") == name,
                      f"the focused row is {self.focused_row()}, not {name}", 10)
        row = self.driver.find_element(By.CSS_SELECTOR, "[role=treeitem][aria-selected=true]")
        self.wait_for(lambda: self.in_window(row), f"the row of {name} is out of view", 10)
        index = self.focused_row()["index"]
        self.keys(Keys.ARROW_UP)
        self.wait_for(lambda: (self.focused_row() or {}).get("index") == index - 1, "Up did not go on from the row", 10)

    def go_to_row(self, tree, name):
        self.focus(tree)
        self.keys(Keys.HOME)
        for index in range(40):
            self.wait_for(lambda: (self.focused_row() or {}).get("index") == index, f"the keys did not reach row {index}", 10)
            if self.focused_row()["name"] == name:
                return
            self.keys(Keys.ARROW_DOWN)
        self.fail(f"no row {name}")

    def test_a_refused_marks_line_dismissed_with_the_keyboard_lands_on_its_row(self):
        driver = self.driver
        tree = self.open_scan()
        set_inner_size(driver, 960, 620)
        # The smallest folder, at the foot of the list: the line above the rows pushes it out.
        self.focus(tree)
        self.keys(Keys.END)
        self.wait_for(lambda: (self.focused_row() or {}).get("name") == "f00", "End did not reach the smallest folder", 10)
        self.keys(Keys.HOME)
        self.wait_for(lambda: (self.focused_row() or {}).get("index") == 0, "Home did not reach the first row", 10)
        menu = driver.find_element(By.CSS_SELECTOR, "[aria-label='Actions for f01']")
        history = sqlite3.connect(self.sandbox.path("config", "com.halvex.app", "halvex.db"), timeout=30)
        try:
            history.execute("BEGIN EXCLUSIVE")  # the mark cannot be written while this is held
            self.press(menu)
            item = self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[@role='menuitem'][contains(., 'Mark as Critical')]"),
                                 "the row menu did not open")[0]
            self.focus(item)
            self.keys(Keys.ENTER)
            line = self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[@role='alert'][contains(., 'was not marked Critical')]"),
                                 "the refused mark was not said", 60)[0]
        finally:
            history.rollback()
            history.close()
        self.shot_both_themes("focus-refused-mark", sizes=[(960, 620)])
        set_inner_size(driver, 960, 620)
        self.focus(line.find_element(By.XPATH, ".//button[contains(., 'Dismiss')]"))
        driver.execute_script(FOCUS_TRAIL)
        self.keys(Keys.ENTER)
        self.wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, "[role=alert]"), "the line stayed", 10)
        self.assert_on_row("f01")
        self.assertNotIn("body", self.trail())
        self.shot_both_themes("focus-after-dismiss", sizes=[(960, 620), (1280, 820)])

    def test_closing_a_deletes_report_with_escape_lands_on_a_row_and_leaves_the_notices(self):
        """A folder replaced since the scan is kept: its report opens over the notice of the
        delete. Escape closes the report, the top layer, not the notice; the tree then has an
        active row, in view."""
        driver = self.driver
        safe = os.path.join(self.root, "f15", "node_modules")
        write_file(os.path.join(safe, "m.js"), 100)
        tree = self.open_scan()
        set_inner_size(driver, 960, 620)
        driver.execute_script(HOLD_NOTICES, True)
        # Another folder in its place: not the one the scan saw, so the delete keeps it.
        os.rename(safe, safe + "-old")
        write_file(os.path.join(safe, "m.js"), 100)
        self.go_to_row(tree, "f15")
        self.keys(Keys.ARROW_RIGHT)
        self.wait_for(lambda: "node_modules" in self.rows(), "f15 did not open")
        self.keys(Keys.ARROW_RIGHT)
        self.wait_for(lambda: (self.focused_row() or {}).get("name") == "node_modules", "no node_modules row", 10)
        self.keys(Keys.SPACE)
        self.press(driver.find_element(By.XPATH, "//button[contains(., 'Delete selected')]"))
        self.wait_for(lambda: self.active() == {"role": "button", "name": "Cancel"}, "the confirmation did not take focus")
        self.keys(Keys.TAB, Keys.ENTER)
        self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[@role='alertdialog']//button[.='OK']"), "no report", 60)
        self.wait_for(lambda: self.notices(), "no notice of the delete")
        self.shot_both_themes("focus-report-over-notice", sizes=[(960, 620)])
        set_inner_size(driver, 960, 620)
        self.wait_for(lambda: self.active() == {"role": "button", "name": "OK"}, "the report did not take focus")
        driver.execute_script(FOCUS_TRAIL)
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: not driver.find_elements(By.XPATH, "//*[@role='alertdialog']//button[.='OK']"),
                      "Escape did not close the report", 10)
        self.assertRegex(" ".join(self.notices()), r"^Freed .*1 item kept", "Escape closed the notice beneath the report")
        self.assert_on_row("node_modules")
        self.assertNotIn("body", self.trail())
        self.assertTrue(os.path.isdir(safe))
        self.shot_both_themes("focus-after-report")

    def test_a_duplicate_search_started_with_enter_keeps_focus_off_the_page(self):
        driver = self.driver
        for name in ["one", "two"]:
            write_file(os.path.join(self.root, "copies", f"{name}.bin"), 1_100_000)
        self.fresh_page()
        set_inner_size(driver, 960, 620)
        self.press(driver.find_element(By.XPATH, "//nav//button[contains(., 'Duplicates')]"))
        choose = driver.find_element(By.XPATH, "//button[contains(., 'Choose folder')]")
        self.focus(choose)
        driver.execute_script(FOCUS_TRAIL)
        driver.execute_script(FOCUS_WHILE_SEARCHING)
        self.keys(Keys.ENTER)
        self.wait_for(lambda: driver.find_elements(By.XPATH, "//button[contains(., 'Keep oldest')]"), "no duplicates listed", 60)
        self.wait_for(lambda: self.active() == {"role": "button", "name": "Choose folder…"}, "focus did not come back to the button")
        self.assertNotIn("body", self.trail(), f"focus fell to the page as the search started: {self.trail()}")
        # The pressed button is disabled while the search runs (WebKit soon drops focus from it
        # to the page): focus is on Stop from the first change that shows the search.
        self.assertEqual(driver.execute_script("return window.halvexFocusWhileSearching"), ["Stop"])
        self.shot_both_themes("focus-dupes-after-search")

    def test_escape_empties_the_uninstallers_search(self):
        driver = self.driver
        self.fresh_page()
        self.press(driver.find_element(By.XPATH, "//nav//button[contains(., 'Uninstaller')]"))
        self.wait_for(lambda: driver.find_elements(By.XPATH, "//button[contains(., 'org.example.Notes')]"), "the app is not listed", 60)
        search = driver.find_element(By.CSS_SELECTOR, "input[placeholder='Search apps']")
        self.focus(search)
        self.keys("zzz")
        self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[.='No apps found.']"), "the search did not filter")
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: search.get_attribute("value") == "", "Escape did not empty the search", 10)
        self.wait_for(lambda: driver.find_elements(By.XPATH, "//button[contains(., 'org.example.Notes')]"), "the app did not come back")
        self.assertEqual(self.active(), {"role": "input", "name": "Search apps"})
        self.shot_both_themes("focus-uninstaller-search-emptied")

    def trail(self):
        return self.driver.execute_script("return window.halvexFocusTrail")


# The WCAG contrast of the text inside an element, from a screenshot of the window (a PNG as
# base64, one image pixel per page pixel): its background is the colour most of its box holds,
# its text the pixel that differs from that the most. Anti-aliasing only lowers the figure.
TEXT_CONTRAST = """
const [png, el, done] = arguments;
const image = new Image();
image.onload = () => {
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const box = el.getBoundingClientRect();
  const data = context.getImageData(Math.floor(box.left), Math.floor(box.top),
                                    Math.max(1, Math.ceil(box.width)), Math.max(1, Math.ceil(box.height))).data;
  const lum = (rgb) => {
    const [r, g, b] = rgb.map((c) => {
      const v = c / 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const pixel = (at) => [data[at], data[at + 1], data[at + 2]];
  const counts = new Map();
  for (let at = 0; at < data.length; at += 4) {
    const key = pixel(at).join(',');
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  const common = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
  const background = lum(common.split(',').map(Number));
  let best = 1;
  for (let at = 0; at < data.length; at += 4) {
    const l = lum(pixel(at));
    best = Math.max(best, (Math.max(l, background) + 0.05) / (Math.min(l, background) + 0.05));
  }
  done(best);
};
image.onerror = () => done(0);
image.src = 'data:image/png;base64,' + png;
"""

# The text of the row whose name is arguments[0], and for each word in arguments[1] whether an
# element of the row draws it whole: laid out, not cut by its box, and inside the window.
ROW_WORDS = """
const [name, words] = arguments;
const row = [...document.querySelectorAll('[role=treeitem]')]
  .find((r) => (r.querySelector('[title^="/"]') || {}).textContent === name);
if (!row) return null;
const shown = {};
for (const word of words) {
  const el = [...row.querySelectorAll('*')].find((e) => e.childElementCount === 0 && e.textContent.trim() === word);
  if (!el) { shown[word] = false; continue; }
  const box = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  shown[word] = box.width > 0 && style.visibility === 'visible' && style.display !== 'none'
    && el.scrollWidth <= el.clientWidth + 1 && box.left >= 0 && box.right <= innerWidth;
}
return { text: row.textContent, shown };
"""


class NotCountedTest(SessionPerClass):
    """What a scan did not count is said as not counted, never as 0, in the real window: a folder
    the scan could not read says so in its row at every window size, the folder holding it shows
    its figures as "at least", and a file next to it asks for its name typed before it is
    deleted. Run as root, the program runs without the capabilities that read any folder."""

    @classmethod
    def prepare(cls, sandbox):
        cls.root = sandbox.path("notcounted")
        write_file(os.path.join(cls.root, "proj", "README"), 3000)
        write_file(os.path.join(cls.root, "proj", "src", "main.c"), 40000)
        write_file(os.path.join(cls.root, "proj", "locked", "secret"), 5000)
        write_file(os.path.join(cls.root, "docs", "notes.txt"), 2000)
        cls.locked = os.path.join(cls.root, "proj", "locked")
        os.chmod(cls.locked, 0)
        if os.geteuid() == 0:
            # The driver, and the program it starts, lose the capabilities that pass a folder's
            # permissions: the locked folder cannot be read, as for any other user.
            bin_dir = sandbox.path("driver-bin")
            os.makedirs(bin_dir)
            driver = shutil.which("WebKitWebDriver")
            with open(os.path.join(bin_dir, "WebKitWebDriver"), "w") as f:
                f.write("#!/bin/sh\nexec setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search "
                        f"{driver} \"$@\"\n")
            os.chmod(os.path.join(bin_dir, "WebKitWebDriver"), 0o755)
            sandbox.env["PATH"] = bin_dir + os.pathsep + sandbox.env.get("PATH", "")
        sandbox.env["HALVEX_TEST_PICK_FOLDER"] = cls.root

    @classmethod
    def tearDownClass(cls):
        os.chmod(cls.locked, 0o755)
        super().tearDownClass()

    def wait_for(self, condition, what, seconds=30):
        try:
            return WebDriverWait(self.driver, seconds, 0.1).until(lambda d: condition())
        except TimeoutException:
            self.fail(what)

    def row(self, name, words=()):
        return self.driver.execute_script(ROW_WORDS, name, list(words))

    def contrast(self, element):
        return self.driver.execute_async_script(TEXT_CONTRAST, self.driver.get_screenshot_as_base64(), element)

    def test_1_a_folder_not_read_says_so_at_every_size_and_its_parent_is_at_least(self):
        driver = self.driver
        WebDriverWait(driver, 30, 0.1).until(lambda d: d.execute_script(INTERFACE_DRAWN))
        driver.find_element(By.XPATH, "//button[contains(., 'Choose a folder')]").click()
        self.wait_for(lambda: self.row("proj"), "the folder's rows never showed", 60)
        tree = driver.find_element(By.CSS_SELECTOR, "[role=tree]")
        driver.execute_script("arguments[0].focus()", tree)
        tree.send_keys(Keys.HOME)
        self.wait_for(lambda: (driver.execute_script(FOCUSED_ROW) or {}).get("name") == "proj", "proj is not the first row")
        tree.send_keys(Keys.ARROW_RIGHT)
        self.wait_for(lambda: self.row("locked"), "proj did not open")
        os.makedirs(ARGS.shots, exist_ok=True)
        for width, height in [(960, 620), (1280, 820)]:
            set_inner_size(driver, width, height)
            locked = self.row("locked", ["Not readable", "not counted"])
            self.assertEqual(locked["shown"], {"Not readable": True, "not counted": True}, f"{width}: {locked}")
            for said_as_known in ["0 B", "Warning", "Safe", "Critical"]:
                self.assertNotIn(said_as_known, locked["text"], f"{width}: {locked['text']}")
            proj = self.row("proj", ["at least"])
            self.assertTrue(proj["shown"]["at least"], f"{width}: {proj}")
            docs = self.row("docs")
            self.assertNotIn("at least", docs["text"])
            for theme in ["light", "dark"]:
                use_theme(self.driver, theme)
                self.assertTrue(driver.save_screenshot(os.path.join(ARGS.shots, f"not-counted-{width}-{theme}.png")))
                words = driver.execute_script(
                    "return [...document.querySelectorAll('[role=treeitem] *')].filter((e) => e.childElementCount === 0"
                    " && ['Not readable', 'not counted', 'at least'].includes(e.textContent.trim()))")
                self.assertEqual(len(words), 4)  # two "at least", for proj's size and files
                for word in words:
                    ratio = self.contrast(word)
                    self.assertGreaterEqual(ratio, 4.5, f"{word.text!r} at {width} in {theme}: {ratio:.2f}")
        use_theme(self.driver, "light")

    def test_2_a_file_next_to_a_folder_not_read_asks_for_its_name(self):
        driver = self.driver
        menu = driver.find_element(By.CSS_SELECTOR, "[aria-label='Actions for proj']")
        menu.send_keys(Keys.ENTER)
        self.wait_for(lambda: driver.find_elements(By.XPATH, "//*[@role='menuitem'][contains(., 'Show files')]"),
                      "the row menu did not open")[0].click()
        self.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "button[aria-label='Delete README']"),
                      "the files did not show")[0].click()
        dialog = self.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "[role=alertdialog]"), "no confirmation")[0]
        self.wait_for(lambda: dialog.text, "the confirmation drew no text")
        self.assertIn("This file is next to what the scan did not count", dialog.text)
        self.assertIn("A folder inside this one was not counted", dialog.text)
        set_inner_size(driver, 960, 620)
        self.assertTrue(driver.save_screenshot(os.path.join(ARGS.shots, "not-counted-file-delete-960.png")))
        set_inner_size(driver, 1280, 820)
        dialog.find_element(By.CSS_SELECTOR, "input").send_keys("README")
        dialog.find_element(By.XPATH, ".//button[contains(., 'I understand, delete this file')]").click()
        self.wait_for(lambda: not os.path.exists(os.path.join(self.root, "proj", "README")), "README was not deleted", 30)
        self.assertTrue(os.path.exists(os.path.join(self.root, "proj", "src", "main.c")))


# Text of the top dialog below WCAG AA, as axe-core's colour-contrast rule measures it in this
# window: "text: ratio" for each, and every text axe could not decide.
AXE_PATH = os.path.join(HERE, "..", "..", "ui", "node_modules", "axe-core", "axe.min.js")
DIALOG_CONTRAST = """
const done = arguments[arguments.length - 1];
const dialogs = [...document.querySelectorAll('[role=alertdialog], [role=dialog]')]
  .filter((d) => d.dataset.slot !== 'toast');
const context = dialogs.length ? dialogs[dialogs.length - 1] : document.body;
axe.run(context, { runOnly: ['color-contrast'] }).then(
  (r) => done([...r.violations, ...r.incomplete].flatMap((v) => v.nodes)
    .map((n) => `${n.target}: ${(n.any[0] || {}).message || ''}`)),
  (e) => done([String(e)]));
"""


# Shows the page in the theme named (arguments[0]) as the theme switch does.

class DeleteReportTest(WindowSteps, SessionPerClass):
    """A delete's report in the real window: what it kept on purpose (a folder changed since the
    scan, and the Safe folder holding it) is said as kept, with why, never as a failure or a
    protected location; it fits the smallest window, its text meets AA in both themes, and OK
    gives focus back to the view. A comparison of two saved scans names the size a saved scan
    keeps a folder from."""

    @classmethod
    def prepare(cls, sandbox):
        cls.root = sandbox.path("report")
        os.makedirs(cls.root)
        sandbox.env["HALVEX_TEST_PICK_FOLDER"] = cls.root

    def contrast_failures(self):
        if not self.driver.execute_script("return 'axe' in window"):
            with open(AXE_PATH, encoding="utf-8") as f:
                self.driver.execute_script(f.read())
        return self.driver.execute_async_script(DIALOG_CONTRAST)

    def test_what_a_delete_kept_on_purpose_is_said_as_kept(self):
        driver = self.driver
        modules = os.path.join(self.root, "node_modules")
        shutil.rmtree(modules, ignore_errors=True)
        write_file(os.path.join(modules, "pkg", "index.js"), 5000)
        write_file(os.path.join(modules, "other", "x.js"), 3000)
        tree = self.open_scan()
        # Since the scan, node_modules/pkg was moved out and another folder took its name.
        moved = os.path.join(self.root, "pkg-moved")
        shutil.rmtree(moved, ignore_errors=True)
        os.rename(os.path.join(modules, "pkg"), moved)
        write_file(os.path.join(modules, "pkg", "index.js"), 10)
        self.focus(tree)
        tree.send_keys(Keys.HOME)
        for _ in range(5):
            if (self.focused_row() or {}).get("name") == "node_modules":
                break
            tree.send_keys(Keys.ARROW_DOWN)
        self.assertEqual((self.focused_row() or {}).get("name"), "node_modules")
        tree.send_keys(Keys.SPACE)
        self.press(driver.find_element(By.XPATH, "//button[contains(., 'Delete selected')]"))
        self.wait_for(lambda: self.active() == {"role": "button", "name": "Cancel"}, "no confirmation")
        self.keys(Keys.TAB, Keys.ENTER)
        report = self.wait_for(
            lambda: driver.find_elements(By.XPATH, "//*[@role='alertdialog'][.//button[.='OK']]"), "no report", 60)[0]
        wait_still(driver)
        heading = report.find_element(By.CSS_SELECTOR, "h1, h2, h3, h4, [role=heading]")
        self.assertEqual(driver.execute_script("return arguments[0].textContent", heading), "2 items kept")
        text = driver.execute_script("return arguments[0].innerText", report)
        for said in ["Nothing failed", "Kept on purpose", "Changed since the scan", "Rescan, then choose it again.",
                     "Kept because something inside them was left"]:
            self.assertIn(said, text)
        for unsaid in ["could not be deleted", "Protected location", "Nothing was forced"]:
            self.assertNotIn(unsaid, text)
        for width, height in [(960, 620), (1280, 820)]:
            set_inner_size(driver, width, height)
            ok = report.find_element(By.XPATH, ".//button[.='OK']")
            self.assertTrue(self.in_window(ok), f"OK is out of the window at {width}")
            for theme in ["light", "dark"]:
                use_theme(driver, theme)
                self.assertEqual(self.contrast_failures(), [], f"{theme} at {width}")
        self.shot_both_themes("report-kept")
        self.press(report.find_element(By.XPATH, ".//button[.='OK']"))
        self.wait_for(lambda: not driver.find_elements(By.XPATH, "//*[@role='alertdialog'][.//button[.='OK']]"),
                      "the report stayed")
        self.wait_for(lambda: self.active() == {"role": "tree", "name": "Folders"},
                      "focus did not go back to the folder tree", 10)
        self.assertTrue(os.path.exists(os.path.join(modules, "pkg", "index.js")))
        self.assertFalse(os.path.exists(os.path.join(modules, "other")))

    def test_a_comparison_names_the_size_a_saved_scan_keeps_a_folder_from(self):
        driver = self.driver
        docs = os.path.join(self.root, "docs")
        write_file(os.path.join(docs, "big.bin"), 2 * 1024 * 1024)
        write_file(os.path.join(self.root, "stays", "a.txt"), 100)  # a row after docs is gone
        self.open_scan()
        shutil.rmtree(docs)
        self.open_scan()
        self.press(driver.find_element(By.XPATH, "//nav//button[contains(., 'Scan History')]"))
        scans = self.wait_for(lambda: (lambda found: found if len(found) >= 2 else None)(
            driver.find_elements(By.CSS_SELECTOR, "[role=button][aria-pressed]")), "not two saved scans", 30)
        scans[0].click()  # the two newest, this test's own
        scans[1].click()
        changes = self.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "[aria-label='Changed folders']"),
                                "no comparison")[0]
        gone = changes.find_element(By.XPATH, ".//li[.//*[@title='docs']]")
        self.assertIn("under 1 MiB now, or gone", driver.execute_script("return arguments[0].innerText", gone))
        self.shot_both_themes("report-history")


CUT_TEXTS = """
return [...arguments[0].querySelectorAll('span, p')]
  .filter((el) => el.scrollWidth > el.clientWidth + 1 && el.textContent.trim() !== '')
  .map((el) => el.textContent.trim());
"""

SHOWN_WHOLE = """
const el = arguments[0];
const box = el.getBoundingClientRect();
const inside = (c) => box.top >= c.top - 0.5 && box.bottom <= c.bottom + 0.5 && box.left >= c.left - 0.5 && box.right <= c.right + 0.5;
for (let up = el.parentElement; up; up = up.parentElement) {
  if (getComputedStyle(up).overflowY !== 'visible' && !inside(up.getBoundingClientRect())) return false;
}
return inside({ top: 0, left: 0, bottom: innerHeight, right: innerWidth });
"""


class At960(SessionPerClass):
    """The smallest window, 960 x 620, in the dark theme, as WebKit lays it out: a folder to scan
    with nine large folders and a Safe one, and a Flatpak app whose uninstaller fails."""

    @classmethod
    def prepare(cls, sandbox):
        cls.root = sandbox.path("fit")
        # Nine folders of distinct sizes: the summary's largest folders fill their list.
        for i in range(9):
            write_file(os.path.join(cls.root, f"big{i}", "data.bin"), 900_000 - i * 80_000)
        write_file(os.path.join(cls.root, "node_modules", "m.js"), 50_000)  # Safe, and the smallest: the last row
        # A Flatpak app of the user's own with leftover data, whose uninstaller fails.
        os.makedirs(os.path.join(sandbox.data, "flatpak", "app", "org.example.Notes", "current", "active"))
        write_file(os.path.join(sandbox.home, ".var", "app", "org.example.Notes", "config", "notes.json"), 4000)
        bin_dir = sandbox.path("bin")
        os.makedirs(bin_dir)
        with open(os.path.join(bin_dir, "flatpak"), "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(bin_dir, "flatpak"), 0o755)
        sandbox.env["PATH"] = bin_dir + os.pathsep + sandbox.env.get("PATH", "")
        sandbox.env["HALVEX_TEST_PICK_FOLDER"] = cls.root

    def setUp(self):
        WebDriverWait(self.driver, 30, 0.1).until(lambda d: d.execute_script(INTERFACE_DRAWN))
        use_theme(self.driver, "dark")
        set_inner_size(self.driver, 960, 620)

    def tearDown(self):
        self.driver.execute_script(HOLD_NOTICES, False)
        use_theme(self.driver, "light")

    def wait_for(self, condition, what, seconds=30):
        try:
            return WebDriverWait(self.driver, seconds, 0.1).until(lambda d: condition())
        except TimeoutException:
            self.shot(f"failed-{self._testMethodName}")
            self.fail(what)

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def press(self, xpath):
        """Enter on the control, as the keyboard presses it."""
        element = self.wait_for(lambda: self.driver.find_elements(By.XPATH, xpath), f"no {xpath}")[0]
        self.driver.execute_script("arguments[0].focus()", element)
        self.keys(Keys.ENTER)

    def shown_whole(self, element):
        return self.driver.execute_script(SHOWN_WHOLE, element)

    def shot(self, name):
        os.makedirs(ARGS.shots, exist_ok=True)
        self.driver.save_screenshot(os.path.join(ARGS.shots, f"{name}-960-dark.png"))

    def shots_at_both_sizes(self, name):
        """Pictures of the view as it stands at 960 x 620 and 1280 x 820 in both themes, for a
        person to look at; the class's size and theme are set again after."""
        os.makedirs(ARGS.shots, exist_ok=True)
        for width, height in [(960, 620), (1280, 820)]:
            set_inner_size(self.driver, width, height)
            for theme in ["light", "dark"]:
                use_theme(self.driver, theme)
                self.driver.save_screenshot(os.path.join(ARGS.shots, f"{name}-{width}-{theme}.png"))
        set_inner_size(self.driver, 960, 620)

    @contextlib.contextmanager
    def history_moved_away(self):
        """The history file moved away while the block runs: each history command fails, saying so
        (a scan too)."""
        path = self.sandbox.path("config", "com.halvex.app", "halvex.db")
        os.rename(path, path + ".away")
        try:
            yield
        finally:
            os.rename(path + ".away", path)

    def close_result(self):
        close = self.driver.find_elements(By.XPATH, "//main//button[.='Close']")
        if close:
            self.driver.execute_script("arguments[0].focus()", close[0])
            self.keys(Keys.ENTER)

    def scan(self):
        self.press("//nav//button[contains(., 'Disk Usage')]")
        self.close_result()
        self.press("//button[contains(., 'Choose a folder')]")
        self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, "[role=treeitem]"), "no rows", 90)
        wait_still(self.driver)


class UnsavedLineAt960Test(At960):
    """A scan that could not be saved, its line open above the summary strip, as the session's
    first scan: another connection holds the history's lock while it is saved."""

    def scan_unsaved(self):
        history = sqlite3.connect(self.sandbox.path("config", "com.halvex.app", "halvex.db"), timeout=30)
        try:
            history.execute("BEGIN EXCLUSIVE")
            self.press("//nav//button[contains(., 'Disk Usage')]")
            self.press("//button[contains(., 'Choose a folder')]")
            line = self.wait_for(lambda: self.driver.find_elements(By.XPATH, "//*[@role='status'][contains(., 'This scan was not saved')]"),
                                 "the unsaved scan's line never showed", 90)[0]
        finally:
            history.rollback()
            history.close()
        self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, "[role=treeitem]"), "no rows")
        wait_still(self.driver)
        return line

    def test_the_line_the_strip_and_the_details_show_whole(self):
        line = self.scan_unsaved()
        self.shot("fit-unsaved")
        column = self.driver.execute_script("return arguments[0].parentElement", line)
        top = self.driver.execute_script("return [arguments[0].getBoundingClientRect().top, arguments[1].getBoundingClientRect().top,"
                                         " arguments[1].scrollTop]", line, column)
        self.assertGreaterEqual(top[0], top[1] - 0.5, f"the line's first words are under the header: {top}")
        strip = self.driver.find_element(By.XPATH, "//button[contains(., 'Details')]/ancestor::section[1]")
        self.assertEqual(self.driver.execute_script(CUT_TEXTS, strip), [], "the summary strip cuts its texts")
        self.shots_at_both_sizes("walk-unsaved")

        # The details, opened by the keyboard, stay inside the window and scroll.
        details = self.driver.find_element(By.XPATH, "//button[contains(., 'Details')]")
        self.driver.execute_script("arguments[0].focus()", details)
        self.keys(Keys.ENTER)
        layer = self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, "[role=dialog][aria-label='Scan details']"),
                              "the details did not open")[0]
        wait_still(self.driver)
        self.shot("fit-details")
        popover = self.driver.execute_script("return arguments[0].closest('.popover') || arguments[0]", layer)
        box = self.driver.execute_script("const b = arguments[0].getBoundingClientRect(); return [b.top, b.bottom, innerHeight]", popover)
        self.assertTrue(self.shown_whole(popover), f"the details run off the window: {box}")
        folders = layer.find_elements(By.CSS_SELECTOR, "li")
        self.assertGreaterEqual(len(folders), 7)
        # The keyboard reaches the last folder, and it shows whole.
        self.driver.execute_script("arguments[0].focus()", folders[-1].find_element(By.CSS_SELECTOR, "button"))
        self.wait_for(lambda: self.shown_whole(folders[-1]), "the last largest folder cannot be brought into view")
        self.driver.execute_script("arguments[0].focus()", layer)  # Escape there closes the layer, not a tooltip
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: self.driver.execute_script("return !document.querySelector(\"[aria-label='Scan details']\")"),
                      "the details stayed")


class LayoutAt960Test(At960):
    """Each test makes its own state on the class's session."""

    def test_a_notice_takes_no_more_than_the_window_and_ends_with_its_scan(self):
        self.driver.execute_script(HOLD_NOTICES, True)
        self.scan()
        tree = self.driver.find_element(By.CSS_SELECTOR, "[role=tree]")
        self.driver.execute_script("arguments[0].focus()", tree)
        self.keys(Keys.END)
        self.wait_for(lambda: (self.driver.execute_script(FOCUSED_ROW) or {}).get("name") == "node_modules",
                      f"End went to {self.driver.execute_script(FOCUSED_ROW)}")
        self.keys(Keys.SPACE)
        self.press("//button[contains(., 'Delete selected')]")
        self.wait_for(lambda: self.driver.execute_script(ACTIVE) == {"role": "button", "name": "Cancel"}, "no confirmation")
        self.keys(Keys.TAB, Keys.ENTER)
        self.wait_for(lambda: self.driver.execute_script(NOTICES), "no notice of the delete", 60)
        wait_still(self.driver)
        self.shot("fit-notice")
        size = self.driver.execute_script("return [document.documentElement.scrollHeight, document.body.scrollHeight, innerHeight]")
        self.assertLessEqual(max(size[:2]), size[2], f"the page is taller than the window: {size}")
        self.shots_at_both_sizes("walk-notice")
        # Scanning the folder again ends the old scan's notice; the next delete dialog stands alone.
        self.press("//button[contains(., 'Rescan')]")
        self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, "[role=treeitem]"), "the rescan showed no rows", 90)
        self.wait_for(lambda: not self.driver.execute_script(NOTICES), f"the old scan's notice stayed: {self.driver.execute_script(NOTICES)}")

    def test_historys_refused_delete_shows_whole_in_its_list(self):
        # Saved scans enough to fill the list, then the delete of the lowest refused: the history
        # file is moved away meanwhile.
        for _ in range(6):
            self.scan()
        self.press("//nav//button[contains(., 'Scan History')]")
        rows = self.wait_for(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "[role=button][aria-pressed]")) >= 6 and
                             self.driver.find_elements(By.CSS_SELECTOR, "[role=button][aria-pressed]"), "the saved scans are not listed")
        with self.history_moved_away():
            last = rows[-1].find_element(By.CSS_SELECTOR, "button[aria-label='Delete this history entry']")
            self.driver.execute_script("arguments[0].focus()", last)
            self.keys(Keys.ENTER)
            alert = self.wait_for(lambda: self.driver.find_elements(By.XPATH, "//*[@role='alert'][contains(., 'This saved scan was not deleted')]"),
                                  "the refused delete was not said", 90)[0]
        wait_still(self.driver)
        self.shot("fit-history-refused")
        self.assertTrue(self.shown_whole(alert), "the refused delete is cut by its list")
        self.shots_at_both_sizes("walk-history-refused")
        dismiss = alert.find_element(By.XPATH, ".//button[.='Dismiss']")
        self.driver.execute_script("arguments[0].focus()", dismiss)
        self.keys(Keys.ENTER)
        self.wait_for(lambda: not self.driver.find_elements(By.CSS_SELECTOR, "[role=alert]"), "the line stayed")

    def test_the_uninstallers_failure_leaves_the_removal_list_its_rows(self):
        self.press("//nav//button[contains(., 'Uninstaller')]")
        self.press("//button[contains(., 'org.example.Notes')]")
        leftover = self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, "input[aria-label^='Remove '][aria-label$='org.example.Notes']"),
                                 "the app's leftover is not listed")[0]
        self.driver.execute_script("arguments[0].focus()", leftover)
        self.keys(Keys.SPACE)
        self.press("//button[contains(., 'Uninstall…') or contains(., 'Remove…')]")
        self.wait_for(lambda: self.driver.execute_script(ACTIVE) == {"role": "button", "name": "Cancel"}, "no confirmation")
        self.keys(Keys.TAB, Keys.ENTER)
        alert = self.wait_for(lambda: self.driver.find_elements(By.XPATH, "//*[@role='alert'][contains(., 'was not removed')]"),
                              "the failed removal was not said", 60)[0]
        self.wait_for(lambda: not self.driver.find_elements(By.CSS_SELECTOR, "[role=alertdialog]"), "the confirmation stayed")
        wait_still(self.driver)
        self.shot("fit-uninstaller-failed")
        heading = self.driver.find_element(By.XPATH, "//div[.='Leftover data']")
        row = self.driver.execute_script("return arguments[0].nextElementSibling", heading)
        for what, element in [("the heading", heading), ("the leftover's row", row)]:
            self.driver.execute_script("arguments[0].scrollIntoView({ block: 'nearest' })", element)
            self.assertTrue(self.shown_whole(element), f"{what} of the removal list is cut beside the failure")
        self.assertTrue(self.shown_whole(alert), "the failure is cut")
        self.shots_at_both_sizes("walk-uninstaller-failed")


class StartupFailureTest(unittest.TestCase):
    """The shipped program: start-up failures end it with status 101 and one message."""

    def setUp(self):
        self.sandbox = Sandbox()

    def tearDown(self):
        self.sandbox.remove()

    def run_program(self, *args):
        done = subprocess.run([ARGS.program, *args], env=self.sandbox.env, capture_output=True, timeout=60)
        return done.returncode, done.stderr.decode(errors="replace")

    def test_database_that_is_not_a_database(self):
        write_file(self.sandbox.path("config", "com.halvex.app", "halvex.db"), 0)
        with open(self.sandbox.path("config", "com.halvex.app", "halvex.db"), "w") as f:
            f.write("this is a text file, not a database\n" * 200)
        # Arguments are never read: these change nothing.
        code, err = self.run_program("--help", "--version")
        self.assertEqual(code, 101, err)
        self.assertTrue(err.startswith("Failed to setup app: error encountered during setup hook: database error: "),
                        err)
        self.assertIn("file is not a database", err)
        self.assertFalse(os.path.exists(self.sandbox.path("data", "com.halvex.app", "webview")),
                         "the window was created before the database opened")

    def test_data_folder_that_cannot_be_created(self):
        write_file(self.sandbox.path("config"), 1)  # a file where the settings folder should be
        code, err = self.run_program()
        self.assertEqual(code, 101, err)
        self.assertEqual(err.strip(), "Failed to setup app: error encountered during setup hook: "
                                      "Not a directory (os error 20)")

    def test_log_folder_that_cannot_be_created(self):
        write_file(self.sandbox.path("data"), 1)
        code, err = self.run_program()
        self.assertEqual(code, 101, err)
        self.assertTrue(err.startswith("error while running Halvex: "), err)
        self.assertFalse(os.path.exists(self.sandbox.path("config", "com.halvex.app")), "set-up ran")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--automation", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--shots", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
