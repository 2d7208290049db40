#!/usr/bin/env python3
"""The real window, timed from the outside: the program's test entry under Xvfb, its start-up
watched on the X screen, and real X input (XTest) timed to the first frame on the screen that
shows the input's effect. WebKitWebDriver only prepares each scene (scans, opens views) and reads
where things are; it never takes part in a timed step.

    window_bench.py --program <halvex_automation> --trivial <one-line page entry> --dir <BENCH_DIR>

The program runs with its own home, settings, data and cache folders under <BENCH_DIR>/profile,
kept from run to run (warm, as a user's are).
"""
import argparse
import os
import socket
import statistics
import subprocess
import struct
import sys
import time
import zlib

import numpy
from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support.ui import Select, WebDriverWait
from selenium.webdriver.webkitgtk.options import Options as WebKitGTKOptions

from x11_screen import Screen, differs

WIDTH, HEIGHT = 1280, 820
ARGS = None


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def environment(pick_folder=None):
    profile = os.path.join(ARGS.dir, "profile")
    env = dict(os.environ)
    env.update({
        "HOME": os.path.join(profile, "home"),
        "XDG_CONFIG_HOME": os.path.join(profile, "config"),
        "XDG_DATA_HOME": os.path.join(profile, "data"),
        "XDG_CACHE_HOME": os.path.join(profile, "cache"),
        "GSETTINGS_BACKEND": "memory",
        "NO_AT_BRIDGE": "1",
        # The test entry paints as the program does (it keeps GL compositing for WebDriver's
        # screenshots otherwise, which the benchmark does not take).
        "HALVEX_TEST_PAINT_AS_SHIPPED": "1",
    })
    os.makedirs(env["HOME"], exist_ok=True)
    if pick_folder is not None:
        env["HALVEX_TEST_PICK_FOLDER"] = pick_folder
    return env


def wait_for_window(screen, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = screen.windows_titled("Halvex")
        if found:
            return found[0]
        time.sleep(0.002)
    raise RuntimeError("no window titled Halvex")


def end_program(screen, window, program):
    screen.request_close(window)
    try:
        program.wait(15)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()


# ---- start-up -------------------------------------------------------------------------------

def launch_and_watch(binary, reference=None, settle=3.0, limit=30.0, after=0.0):
    """Starts the program and records the screen until it shows `reference` (the window's
    pixels), or, without one, until the picture has stayed the same for `settle` seconds after
    `limit`/3; with a reference, it goes on watching for `after` seconds. Returns (ms to the
    window, ms to the reference or None, the last picture, the distinct frames as (ms, pixels))."""
    screen = Screen()
    with open(os.path.join(ARGS.dir, "program.log"), "ab") as out:
        started = time.monotonic()
        program = subprocess.Popen([binary], env=environment(), stdout=out, stderr=subprocess.STDOUT)
    try:
        window = wait_for_window(screen)
        window_ms = (time.monotonic() - started) * 1000.0
        x, y = screen.origin(window)
        last, last_change, painted_ms, frames = None, time.monotonic(), None, []
        while time.monotonic() - started < limit:
            now = time.monotonic()
            frame = screen.grab(x, y, WIDTH, HEIGHT)
            if last is None or differs(frame, last):
                frames.append(((now - started) * 1000.0, frame))
                last, last_change = frame, now
            if reference is not None and painted_ms is None and not differs(frame, reference, pixels=200):
                painted_ms = (now - started) * 1000.0
            if painted_ms is not None and (now - started) * 1000.0 >= painted_ms + after * 1000.0:
                break
            if reference is None and now - last_change > settle and now - started > limit / 3:
                break
        return window_ms, painted_ms, last, frames
    finally:
        end_program(screen, window, program)
        screen.close()


def uniform(frame):
    """Whether a picture is one colour: the window before the page paints anything."""
    pixels = numpy.frombuffer(frame, numpy.uint8).reshape(-1, 4)[:, :3]
    return bool((pixels == pixels[0]).all())


def frames_beside_finished(frames, painted_ms, name, run):
    """The frames shown that were neither the empty window nor the finished picture: a screen
    drawn in steps before, and any change after (a shift when the interface takes over). With
    FRAMES_DIR set, every distinct frame of the run is kept there as a PNG."""
    finished = [pixels for ms, pixels in frames if ms >= painted_ms][0]
    extra = 0
    for ms, pixels in frames:
        if ms < painted_ms and not uniform(pixels) or ms > painted_ms and differs(pixels, finished):
            extra += 1
    folder = os.environ.get("FRAMES_DIR")
    if folder:
        os.makedirs(folder, exist_ok=True)
        for ms, pixels in frames:
            write_png(os.path.join(folder, f"{name}-{run}-{ms:05.0f}ms.png"), pixels, WIDTH, HEIGHT)
    return extra


def write_png(path, pixels, width, height):
    rgb = numpy.frombuffer(pixels, numpy.uint8).reshape(height, width, 4)[:, :, 2::-1]
    rows = b"".join(b"\0" + rgb[y].tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def measure_start(binaries, runs):
    """Start-up of each named program, launched in turn run by run so that the machine's drift
    falls alike on all of them. The first launch of each warms the caches and gives the finished
    picture that later runs wait for. Returns per program the window and paint times, and the
    count of frames beside the finished picture."""
    references = {name: launch_and_watch(binary)[2] for name, binary in binaries.items()}
    times = {name: {"window": [], "paint": [], "extra": 0} for name in binaries}
    for run in range(runs):
        for name, binary in binaries.items():
            window_ms, painted_ms, _, frames = launch_and_watch(binary, references[name], after=1.0)
            if painted_ms is None:
                raise RuntimeError(f"{name}: the finished picture did not come back within the time limit")
            extra = frames_beside_finished(frames, painted_ms, name, run)
            times[name]["window"].append(window_ms)
            times[name]["paint"].append(painted_ms)
            times[name]["extra"] += extra
            log(f"{name}: window {window_ms:.0f} ms, painted {painted_ms:.0f} ms, {extra} frames beside the finished one")
    return times


# ---- scenes driven through WebDriver ------------------------------------------------------------

class ProgramOptions(WebKitGTKOptions):
    """Capabilities without a browserName: the program names itself "Halvex"."""

    @property
    def default_capabilities(self):
        return {}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Scene:
    """WebKitWebDriver with one session on the program, the X screen and the window's place."""

    def __init__(self, pick_folder):
        self.port = free_port()
        self.log = open(os.path.join(ARGS.dir, "driver.log"), "ab")
        self.driver_process = subprocess.Popen(
            ["WebKitWebDriver", "--host=127.0.0.1", f"--port={self.port}"],
            env=environment(pick_folder), stdout=self.log, stderr=subprocess.STDOUT)
        self.screen = Screen()
        self.driver = None
        try:
            deadline = time.monotonic() + 20
            while True:
                with socket.socket() as s:
                    if s.connect_ex(("127.0.0.1", self.port)) == 0:
                        break
                if time.monotonic() > deadline:
                    raise RuntimeError("WebKitWebDriver did not listen")
                time.sleep(0.05)
            RemoteConnection.set_timeout(60)
            options = ProgramOptions()
            options.binary_location = ARGS.program
            self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{self.port}", options=options)
            self.driver.set_script_timeout(60)
            self.window = wait_for_window(self.screen)
            self.x, self.y = self.screen.origin(self.window)
            # The interface's own navigation, not the page's HTML start screen it replaces.
            self.wait_for("return [...document.querySelectorAll('nav')]"
                          ".some(n => Object.keys(n).some(k => k.startsWith('__reactFiber')))")
            self.screen.focus(self.window)
            self.rest_pointer()
        except Exception:
            self.stop()
            raise

    def stop(self):
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:
                pass
        self.driver_process.terminate()
        try:
            self.driver_process.wait(10)
        except subprocess.TimeoutExpired:
            self.driver_process.kill()
        self.screen.close()
        self.log.close()

    def wait_for(self, script, seconds=60):
        try:
            return WebDriverWait(self.driver, seconds, 0.02).until(lambda d: d.execute_script(script))
        except Exception:
            log(f"waited in vain for: {script}\npage text: {self.driver.execute_script('return document.body.innerText')[:2000]}")
            raise

    def rect(self, script, *args):
        """A page rectangle {x, y, w, h} from a script, as a screen rectangle."""
        r = self.driver.execute_script(script, *args)
        return (self.x + int(r["x"]), self.y + int(r["y"]), max(1, int(r["w"])), max(1, int(r["h"])))

    def rest_pointer(self):
        """The pointer where hovering changes nothing: the bottom-right corner of the window."""
        self.screen.move_pointer(self.x + WIDTH - 3, self.y + HEIGHT - 3)

    def point_at(self, rect):
        self.screen.move_pointer(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)

    def timed(self, rect, act, settle=0.4):
        """Runs `act` (which sends one input and returns the time it was sent) and answers the
        milliseconds to the first frame in which `rect` differs from before."""
        time.sleep(settle)
        before = self.screen.grab(*rect)
        sent = act()
        ms = self.screen.first_change(rect, before, sent)
        if ms is None:
            raise RuntimeError("the input changed nothing on the screen")
        return ms

    def click_text(self, text, tag="button"):
        self.driver.find_element(By.XPATH, f"//{tag}[contains(., '{text}')]").click()


XPATH_RECT = """
const el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
const r = el.getBoundingClientRect();
return { x: r.left, y: r.top, w: r.width, h: r.height };
"""

TREE_ROWS = """
return [...document.querySelectorAll('[role=tree] [role=treeitem]')].map((el) => {
  const r = el.getBoundingClientRect();
  return { name: el.querySelector('.selectable').textContent, x: r.left, y: r.top, w: r.width, h: r.height };
}).sort((a, b) => a.y - b.y);
"""


PAGE_TIMES = """
const n = performance.getEntriesByType('navigation')[0];
const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
return { response: n.responseEnd, parsed: n.domInteractive, paint: paint ? paint.startTime : null };
"""


def page_split(runs):
    """The page's own part of start-up, read from the web view's timings in fresh launches: from
    the end of the page's response to the end of parsing it, and to its first paint. The one-line
    page paints a few milliseconds after its response; the rest of ours is the page's own work."""
    parsed, painted = [], []
    for _ in range(runs):
        scene = Scene(None)
        try:
            t = scene.driver.execute_script(PAGE_TIMES)
        finally:
            scene.stop()
        if t["paint"] is None:
            raise RuntimeError("the web view reported no first paint")
        parsed.append(t["parsed"] - t["response"])
        painted.append(t["paint"] - t["response"])
        log(f"page: parsed {parsed[-1]:.0f} ms, first paint {painted[-1]:.0f} ms after its response")
    return statistics.median(parsed), statistics.median(painted)


def tree_scene(runs):
    scene = Scene(os.path.join(ARGS.dir, "data", "tree"))
    d = scene.driver
    keys, expands = [], []
    try:
        scene.click_text("Choose a folder")
        for run in range(runs):
            if run > 0:
                scene.click_text("Rescan")
            scene.wait_for("return [...document.querySelectorAll('[role=treeitem]')].some((e) => e.querySelector('.selectable').textContent === 'big')")
            rows = d.execute_script(TREE_ROWS)
            names = [r["name"] for r in rows]
            if names[-1] != "big" or len(names) != 6:
                raise RuntimeError(f"unexpected tree rows: {names}")
            d.execute_script("document.querySelector('[role=tree]').focus()")
            scene.screen.focus(scene.window)
            # The first key puts the focus on the first row (untimed), the next ones move it.
            scene.screen.key("Down")
            scene.wait_for("return !!document.querySelector('[role=tree] [aria-selected=true]')", 10)
            first, second = rows[0], rows[1]
            pair = (scene.x + int(first["x"]), scene.y + int(first["y"]), int(first["w"]), int(first["h"] + second["h"]))
            for step in range(4):
                keys.append(scene.timed(pair, lambda: scene.screen.key("Down" if step % 2 == 0 else "Up")))
            # To the last row, `big`, then expand it: timed until its children's rows show
            # below the row that says it is loading them.
            for _ in range(5):
                scene.screen.key("Down")
                time.sleep(0.15)
            big = rows[-1]
            below = (scene.x + int(big["x"]), scene.y + int(big["y"] + 2 * big["h"]), int(big["w"]), int(2 * big["h"]))
            expands.append(scene.timed(below, lambda: scene.screen.key("Right")))
            log(f"tree run {run}: keys {[round(k) for k in keys[-4:]]} ms, expand {expands[-1]:.0f} ms")
            shown = d.execute_script(TREE_ROWS)
            if not any(r["name"].startswith("child-") for r in shown):
                raise RuntimeError("the expanded folder shows no children")
    finally:
        scene.stop()
    return statistics.median(keys), statistics.median(expands)


def dupes_scene(runs):
    scene = Scene(os.path.join(ARGS.dir, "data", "dupes"))
    d = scene.driver
    ticks = []
    try:
        d.find_element(By.XPATH, "//nav//button[contains(., 'Duplicates')]").click()
        scene.wait_for("return !!document.querySelector('select')")
        Select(d.find_element(By.CSS_SELECTOR, "select")).select_by_value("0.1")
        scene.click_text("Choose folder")
        scene.wait_for("return document.body.innerText.includes('450 groups')", 120)
        target = scene.rect(XPATH_RECT, "//button[contains(., 'Delete') and contains(., 'selected')]")
        for run in range(runs):
            box = scene.rect(f"""
              const boxes = [...document.querySelectorAll('input[type=checkbox]')].filter((b) => !b.disabled);
              const el = boxes[{run % 6} * 2].closest('label') || boxes[{run % 6} * 2].parentElement;
              const r = el.getBoundingClientRect();
              return {{ x: r.left, y: r.top, w: r.width, h: r.height }};""")
            scene.point_at(box)
            ticks.append(scene.timed(target, scene.screen.click))  # tick
            scene.point_at(box)
            ticks.append(scene.timed(target, scene.screen.click))  # and untick
            scene.rest_pointer()
            log(f"dupes run {run}: tick {ticks[-2]:.0f} ms, untick {ticks[-1]:.0f} ms")
        if "Delete selected" not in d.execute_script("return document.body.innerText"):
            raise RuntimeError("the ticks did not all come off again")
    finally:
        scene.stop()
    return statistics.median(ticks)


def warm(folder):
    """Reads every folder and every entry's metadata once, so that the scan runs on a warm cache
    (the system may have evicted the tree since its last scan)."""
    subprocess.run(["du", "-s", folder], check=True, stdout=subprocess.DEVNULL)


def stop_scene(runs):
    wide = os.path.join(ARGS.dir, "data", "wide")
    scene = Scene(wide)
    d = scene.driver
    stops = []
    # The top of the main area: empty while the progress panel shows, the result's header after.
    header = (scene.x + 260, scene.y + 44, WIDTH - 280, 40)
    try:
        for run in range(runs):
            warm(wide)
            scene.click_text("Rescan" if run > 0 else "Choose a folder")
            started = time.monotonic()
            scene.wait_for("return document.body.innerText.includes('Stop scan')")
            stop = scene.rect(XPATH_RECT, "//button[contains(., 'Stop scan')]")
            scene.point_at(stop)
            time.sleep(max(0.0, started + 0.6 - time.monotonic()))
            try:
                ms = scene.timed(header, scene.screen.click, settle=0)
            except RuntimeError:
                # The result was on the screen before the press: nothing left to change.
                ms = None
            scene.rest_pointer()
            scene.wait_for("return document.body.innerText.includes('Rescan')")
            # A scan that ended before the press was not stopped: that run times nothing.
            if ms is not None and "stopped early" in d.execute_script("return document.body.innerText"):
                stops.append(ms)
                log(f"stop run {run}: {ms:.0f} ms")
            else:
                log(f"stop run {run}: the scan had ended before Stop was pressed; not counted")
            time.sleep(0.5)
    finally:
        scene.stop()
    if not stops:
        raise RuntimeError("every scan ended before Stop was pressed: the data set is too small")
    return statistics.median(stops)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--trivial", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="start,trivial,page,tree,dupes,stop")
    ARGS = parser.parse_args()
    only = set(ARGS.only.split(","))
    result = {}
    binaries = {name: path for name, path in (("start", ARGS.program), ("trivial", ARGS.trivial)) if name in only}
    if binaries:
        times = measure_start(binaries, ARGS.runs)
        if "start" in times:
            result["start_window_ms"] = statistics.median(times["start"]["window"])
            result["start_paint_ms"] = statistics.median(times["start"]["paint"])
            result["start_extra_frames"] = times["start"]["extra"]
        if "trivial" in times:
            result["trivial_paint_ms"] = statistics.median(times["trivial"]["paint"])
        if len(times) == 2:
            result["start_vs_trivial"] = statistics.median(
                a / b for a, b in zip(times["start"]["paint"], times["trivial"]["paint"]))
    if "page" in only:
        result["page_parsed_ms"], result["page_paint_ms"] = page_split(ARGS.runs)
    if "tree" in only:
        result["key_frame_ms"], result["expand3000_paint_ms"] = tree_scene(ARGS.runs)
    if "dupes" in only:
        result["dupes_tick_ms"] = dupes_scene(ARGS.runs)
    if "stop" in only:
        # A stop lands at a different point of the walk each time, and the machine's own page
        # reclaim can make a run partly cold: twice as many runs for a steadier median.
        result["stop_ms"] = stop_scene(2 * ARGS.runs)
    order = ["start_vs_trivial", "start_paint_ms", "trivial_paint_ms", "start_extra_frames", "key_frame_ms", "expand3000_paint_ms", "dupes_tick_ms",
             "stop_ms", "start_window_ms", "page_parsed_ms", "page_paint_ms"]
    shown = {k: f"{result[k]:.2f}" if k == "start_vs_trivial" else f"{result[k]:.0f}" for k in order if k in result}
    print("RESULT " + " ".join(f"{k}={v}" for k, v in shown.items()))


if __name__ == "__main__":
    main()
