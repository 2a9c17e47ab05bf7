"""End-to-end suite of the real marlune on a private Xvfb with openbox: real
input through xdotool, settings bytes read from the file, overlay pixels read
back from the X server and compared with the same tick painted elsewhere on
the same server by marlune_overlay_probe (the program's own overlay code).
A drive letter is mapped to a tmpfs of known size, so readings are exact.

    python3 e2e.py BUILD-DIR [--filter TEXT] [--shots DIR]

Prints GoogleTest's closing lines. Every repeated action is counted and
reported as a retry, never hidden.
"""

import argparse
import os
import re
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

USED = "Занято".encode("cp1251")
FREE = "Свободно".encode("cp1251")
DEFAULT_SETTINGS = b"C:\r\nMb\r\n" + FREE + b"\r\nbackground\r\nLime\r\n500\r\n"
NAVY, YELLOW = "000080", "ffff00"
TMPFS_MIB = 64
OVERLAY_RIGHT, OVERLAY_TOP = 87, 7
MARGIN = 3  # pixels around a box that must show what lies beneath (the black root)

# Client-area places of the lists at 96 dpi (left, top, width, height).
STYLE1 = (112, 16, 81, 21)
CLIENT_WIDTH = 210


class Skip(Exception):
    pass


class Failed(AssertionError):
    pass


class Suite:
    def __init__(self, build, shots):
        self.build = build
        self.shots = shots
        self.marlune = os.path.join(build, "marlune")
        self.probe = os.path.join(build, "marlune_overlay_probe")
        self.retries = []
        self.work = xsession.temp_dir("marlune-e2e-")
        self.volume = None
        self._mount_tmpfs()

    def _mount_tmpfs(self):
        if os.geteuid() != 0:
            return
        path = os.path.join(self.work, "volume")
        os.mkdir(path)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={TMPFS_MIB}m,mode=0755", "tmpfs", path],
                           capture_output=True)
        if r.returncode == 0:
            self.volume = path

    def close(self):
        if self.volume:
            subprocess.run(["umount", "-l", self.volume])
        xsession.remove_tree(self.work)

    def retry(self, test, what):
        self.retries.append(f"{test}: {what}")
        print(f"[  RETRY   ] {test}: {what}", flush=True)


class Case:
    """What one test has: its own X server, config folder and helpers."""

    def __init__(self, suite, name):
        self.suite, self.name = suite, name
        self.dir = xsession.temp_dir("case-")
        self.config = os.path.join(self.dir, "config")
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(os.path.join(self.config, "marlune"))
        os.mkdir(self.runtime, 0o700)
        self.settings_path = os.path.join(self.config, "marlune", "Marlune.log")
        self.drives_path = os.path.join(self.config, "marlune", "drives")
        self.x = xsession.XSession()
        self.env = {"XDG_CONFIG_HOME": self.config, "XDG_RUNTIME_DIR": self.runtime, "HOME": self.dir,
                    "LC_ALL": "C.UTF-8", "QT_QPA_PLATFORM": "xcb"}
        self.errors = []
        if suite.volume:
            for name in os.listdir(suite.volume):
                os.unlink(os.path.join(suite.volume, name))

    def close(self):
        self.x.close()
        xsession.remove_tree(self.dir)

    # ---- checks ----
    def expect(self, cond, message):
        if not cond:
            self.errors.append(message)
        return cond

    def require(self, cond, message):
        if not cond:
            raise Failed(message)

    def volume(self):
        if not self.suite.volume:
            raise Skip("a tmpfs of known size needs root and a machine that allows mounts")
        return self.suite.volume

    # ---- files ----
    def write_settings(self, lines):
        with open(self.settings_path, "wb") as f:
            f.write(b"".join(l + b"\r\n" for l in lines))

    def settings(self):
        try:
            with open(self.settings_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def write_drives(self, text):
        with open(self.drives_path, "w") as f:
            f.write(text)

    # ---- processes ----
    def start_on_tmpfs(self, lines=None):
        """marlune with D: on the suite's tmpfs and the given settings (the
        usual ones: D:, yellow on navy, 100 ms); returns the tmpfs and the program."""
        vol = self.volume()
        self.write_drives(f"C: /\nD: {vol}\n")
        self.write_settings(lines or settings())
        return vol, self.start()

    def start(self, cwd=None):
        p = self.x.spawn([self.suite.marlune], env=self.env, cwd=cwd or self.dir,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return Marlune(self, p)

    def probe(self, x, y, previous, fg, bg, text):
        """The expected tick painted at (x, y) by the program's own overlay code."""
        p = self.x.spawn([self.suite.probe, str(x), str(y), str(previous), fg, bg, text], env=self.env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = p.stdout.readline()
        self.require(line.strip() == "ready", f"the probe did not start ({line!r})")
        self.require(xsession.wait_until(lambda: self.window_at(p.pid) is not None, 5), "the probe showed nothing")
        # Painted, not just mapped: a comparison that must find a difference
        # would otherwise find it in an empty window.
        _, x, y, w, h = self.window_at(p.pid)
        self.require(xsession.wait_until(lambda: self.x.grab(x, y, w, h).colours() != {b"\0\0\0"}, 5),
                     "the probe's window stayed empty")
        return p

    def window_at(self, pid):
        """The override-redirect window of a process: (id, x, y, w, h), or None."""
        for wid in self.x.xdotool("search", "--onlyvisible", "--pid", pid).split():
            info = self.x.out(["xwininfo", "-id", wid])
            if "Override Redirect State: yes" in info:
                return (wid, *geometry(info))
        return None

    def shot(self, label):
        if self.suite.shots:
            os.makedirs(self.suite.shots, exist_ok=True)
            self.x.grab().save_ppm(os.path.join(self.suite.shots, f"{self.name}-{label}.ppm"))

    # ---- pixels ----
    def same_pixels(self, a, b, w, h, seconds=3.0):
        """Waits until the rectangle at a shows what the one at b shows; the last difference count."""
        diff = [None]

        def check():
            img = self.x.grab()
            diff[0] = img.crop(a[0], a[1], w, h).differences(img.crop(b[0], b[1], w, h))
            return diff[0] == 0

        xsession.wait_until(check, seconds, step=0.05)
        return diff[0]


class Marlune:
    def __init__(self, case, proc):
        self.case, self.proc = case, proc
        self._main = None

    @property
    def pid(self):
        return self.proc.pid

    def main_window(self, seconds=10):
        """The settings window, once the window manager manages it."""
        if self._main:
            return self._main
        x = self.case.x

        def find():
            clients = client_ids(x)
            for wid in x.xdotool("search", "--pid", self.pid).split():
                if int(wid) in clients:
                    self._main = wid
                    return True
            return False

        self.case.require(xsession.wait_until(find, seconds), "the settings window never reached the window manager")
        return self._main

    def overlay(self, seconds=5):
        """The overlay window (id, x, y, w, h), once the first tick has shown it."""
        found = []

        def find():
            found[:] = [self.case.window_at(self.pid)]
            return found[0] is not None

        xsession.wait_until(find, seconds)
        return found[0] if found else None

    def state(self):
        return self.case.x.xprop(self.main_window(), "_NET_WM_STATE", "WM_STATE")

    def visible(self):
        return self.main_window() in self.case.x.xdotool("search", "--onlyvisible", "--pid", self.pid).split()

    def restore(self):
        """As a click on the taskbar entry does: the window manager is asked to activate it."""
        x, wid = self.case.x, self.main_window()
        for attempt in range(3):
            x.xdotool("windowactivate", "--sync", wid)
            if xsession.wait_until(lambda: self.visible() and "Normal" in self.state(), 3):
                return True
            self.case.suite.retry(self.case.name, "the window did not show after activation")
        return False

    def frame(self):
        """The window's outer rectangle (with the manager's frame) and its client rectangle."""
        x, wid = self.case.x, self.main_window()
        cx, cy, cw, ch = geometry(x.out(["xwininfo", "-id", wid]))
        ext = [int(v) for v in re.findall(r"\d+", x.xprop(wid, "_NET_FRAME_EXTENTS").split("=")[-1])]
        left, right, top, bottom = ext if len(ext) == 4 else (0, 0, 0, 0)
        return (cx - left, cy - top, cw + left + right, ch + top + bottom), (cx, cy, cw, ch)

    def click_list(self, place):
        """Clicks into a list's edit field, in client coordinates scaled as the window is."""
        _, (cx, cy, cw, ch) = self.frame()
        scale = cw / CLIENT_WIDTH
        x = int((place[0] + place[2] // 3) * scale)
        y = int((place[1] + place[3] // 2) * scale)
        self.case.x.xdotool("mousemove", "--window", self.main_window(), x, y, "click", "1")

    def close(self):
        """Alt+F4, which openbox turns into a close request."""
        self.case.x.xdotool("windowactivate", "--sync", self.main_window())
        self.case.x.xdotool("key", "--clearmodifiers", "alt+F4")

    def stop(self):
        xsession.stop(self.proc)


def client_ids(x):
    """The windows the window manager lists as its clients (the taskbar's entries)."""
    return {int(v, 16) for v in re.findall(r"0x[0-9a-f]+", x.xprop_root("_NET_CLIENT_LIST"))}


def geometry(xwininfo):
    values = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        m = re.search(rf"{key}:\s+(-?\d+)", xwininfo)
        values[key] = int(m.group(1)) if m else 0
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])


def settings(drive=b"D:", size=b"Mb", style=FREE, background=b"Navy", color=b"Yellow", interval=b"100"):
    return [drive, size, style, background, color, interval]


def mib_file(path, mib):
    with open(path, "wb") as f:
        f.write(b"\0" * (mib << 20))


# ---------------------------------------------------------------------------

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


def overlay_matches(c, m, text, previous, fg, bg, where=(200, 300), label="reading", margin=MARGIN):
    """The program's overlay equals the probe's tick, with a margin of what lies around."""
    c.require(m.overlay() is not None, f"{label}: no overlay window")
    p = c.probe(where[0], where[1], previous, fg, bg, text)
    try:
        _, px, py, pw, ph = c.window_at(p.pid)
        # The first tick erases nothing; later ones erase the previous reading,
        # so the box may take a tick to reach the probe's size.
        ov = m.overlay()
        deadline = time.monotonic() + 3
        while ov[3:] != (pw, ph) and time.monotonic() < deadline:
            time.sleep(0.05)
            ov = m.overlay()
        _, ox, oy, ow, oh = ov
        c.expect((ox, oy) == (c.x.width - OVERLAY_RIGHT, OVERLAY_TOP),
                 f"{label}: the overlay is at {ox},{oy}, not at screen width - 87, 7")
        w = min(pw + 2 * margin, c.x.width - (ox - margin))
        diff = c.same_pixels((ox - margin, oy - margin), (px - margin, py - margin), w, ph + 2 * margin)
        if diff:
            c.shot(label)
        c.expect(diff == 0, f"{label}: {diff} pixels differ from {text!r} painted by the probe "
                            f"(overlay {ow}x{oh}, probe {pw}x{ph})")
        return diff == 0
    finally:
        xsession.stop(p)


@test
def Start_MinimizedWithATaskbarEntryAndTheDefaultsWritten(c):
    m = c.start()
    wid = m.main_window()
    state = m.state()
    c.expect("_NET_WM_STATE_HIDDEN" in state and "Iconic" in state, f"not minimized at start: {state}")
    c.expect(not m.visible(), "the settings window is visible at start")
    c.expect("SKIP_TASKBAR" not in state and int(wid) in client_ids(c.x), "the settings window has no taskbar entry")
    c.expect(xsession.wait_until(lambda: c.settings() == DEFAULT_SETTINGS, 3),
             f"the default settings were not written: {c.settings()!r}")
    with open(c.drives_path) as f:
        drives = f.read()
    c.expect(re.search(r"^C: /$", drives, re.M) is not None, f"the drives file has no C: /: {drives!r}")
    c.expect(wid is not None and m.proc.poll() is None, "the program ended")


@test
def Start_FirstStartSelectsTheDefaultEntries(c):
    # As Marlune.exe does: the lists follow the default file from the first
    # start on, so window, overlay and file agree. C: is the tmpfs here.
    vol = c.volume()
    c.write_drives(f"C: {vol}\n")
    m = c.start()
    text = f"C:` {TMPFS_MIB} mb"
    overlay_matches(c, m, text, len(text), "00ff00", "sys1", label="first-start")
    c.expect(c.settings() == DEFAULT_SETTINGS, f"the default settings were not written: {c.settings()!r}")


@test
def Start_FirstRestoreCentresOnTopLaterRestoresKeepThePlace(c):
    c.write_settings(settings(drive=b"C:"))
    m = c.start()
    m.main_window()
    c.require(m.restore(), "the settings window did not show")
    (fx, fy, fw, fh), (cx, cy, cw, ch) = m.frame()
    area = [int(v) for v in re.findall(r"\d+", c.x.xprop_root("_NET_WORKAREA").split("=")[-1])][:4]
    ax, ay, aw, ah = area if len(area) == 4 else (0, 0, c.x.width, c.x.height)
    want = (ax + max(0, (aw - fw) // 2), ay + max(0, (ah - fh) // 2))
    c.expect((fx, fy) == want, f"first restore at {fx},{fy} ({fw}x{fh} with its frame), centred is {want}")
    c.expect((cw, ch) == (210, 126), f"the client area is {cw}x{ch}, not 210x126 at 96 dpi")
    c.expect("_NET_WM_STATE_ABOVE" in m.state(), f"not on top: {m.state()}")
    hints = c.x.xprop(m.main_window(), "WM_NORMAL_HINTS")
    c.expect("minimum size: 210 by 126" in hints and "maximum size: 210 by 126" in hints,
             f"the size is not fixed: {hints}")

    c.x.xdotool("windowmove", "--sync", m.main_window(), 100, 120)
    _, (mx, my, _, _) = m.frame()
    c.x.xdotool("windowminimize", "--sync", m.main_window())
    c.expect(xsession.wait_until(lambda: "Iconic" in m.state(), 3), "the window did not minimize")
    c.require(m.restore(), "the window did not show again")
    _, (rx, ry, _, _) = m.frame()
    c.expect((rx, ry) == (mx, my), f"the second restore moved the window from {mx},{my} to {rx},{ry}")


@test
def Choice_SavedAtOnceClosingWritesNothingTheNextStartReadsItBack(c):
    vol = c.volume()
    c.write_drives(f"C: /\nD: {vol}\n")
    start = settings()
    c.write_settings(start)
    m = c.start()
    c.require(m.restore(), "the settings window did not show")
    c.expect(overlay_matches(c, m, f"D:` {TMPFS_MIB} mb", len(f"D:` {TMPFS_MIB} mb"), YELLOW, NAVY, label="before"),
             "the saved settings did not show on the overlay")

    want = b"".join(l + b"\r\n" for l in settings(style=USED))
    for attempt in range(2):
        m.click_list(STYLE1)
        time.sleep(0.2)
        c.x.xdotool("key", "Up")
        if xsession.wait_until(lambda: c.settings() == want, 3):
            break
        c.suite.retry(c.name, f"Up in the used-or-free list saved nothing: {c.settings()!r}")
    c.require(c.settings() == want, f"the choice was not saved: {c.settings()!r}")
    # Used space of an empty tmpfs: exactly 0.
    overlay_matches(c, m, "D:. 0 mb", len("D:. 0 mb"), YELLOW, NAVY, label="after-choice")

    os.utime(c.settings_path, (1_000_000_000, 1_000_000_000))
    m.close()
    try:
        code = m.proc.wait(5)
    except subprocess.TimeoutExpired:
        code = None
    c.require(code == 0, f"closing did not end the program with 0 (got {code})")
    c.expect(c.settings() == want and os.stat(c.settings_path).st_mtime == 1_000_000_000,
             "closing wrote the settings file")

    again = c.start()
    again.main_window()
    overlay_matches(c, again, "D:. 0 mb", len("D:. 0 mb"), YELLOW, NAVY, label="next-start")
    c.expect(os.stat(c.settings_path).st_mtime == 1_000_000_000, "the next start rewrote the settings file")


@test
def Overlay_MatchesTheSameTickDrawnElsewhereAndOnlyThat(c):
    _, m = c.start_on_tmpfs()
    text = f"D:` {TMPFS_MIB} mb"
    c.require(overlay_matches(c, m, text, len(text), YELLOW, NAVY), "the reading differs from the probe's")
    # The comparison must see a wrong text, colour, erase or place.
    _, ox, oy, ow, oh = m.overlay()
    w, h = min(ow + 2 * MARGIN, c.x.width - (ox - MARGIN)), oh + 2 * MARGIN
    for label, args, shift in (
            ("text", (len(text), YELLOW, NAVY, f"D:` {TMPFS_MIB + 1} mb"), 0),
            ("text colour", (len(text), "ffff01", NAVY, text), 0),
            ("background", (len(text), YELLOW, "000081", text), 0),
            ("erase run", (len(text) + 1, YELLOW, NAVY, text), 0),
            ("place", (len(text), YELLOW, NAVY, text), 1)):
        p = c.probe(200 + shift, 300, *args)
        try:
            diff = c.same_pixels((ox - MARGIN, oy - MARGIN), (200 - MARGIN, 300 - MARGIN), w, h, seconds=0.3)
            c.expect(diff, f"a probe with a wrong {label} matched the overlay")
        finally:
            xsession.stop(p)


@test
def Overlay_FollowsTheVolumeAndLeavesTheEraseBoxOfALongerReading(c):
    # A slow timer, so the screen after each tick stays long enough to read.
    vol, m = c.start_on_tmpfs(settings(interval=b"1500"))
    long_text, short_text = f"D:` {TMPFS_MIB} mb", f"D:` {TMPFS_MIB - 59} mb"
    c.require(overlay_matches(c, m, long_text, len(long_text), YELLOW, NAVY, label="long"), "no first reading")
    ov = m.overlay()
    mib_file(os.path.join(vol, "fill"), 59)
    # The tick after the change: the erase box of the longer reading, the
    # shorter one over it; the tick after that: the shorter box alone.
    first = c.probe(200, 300, len(long_text), YELLOW, NAVY, short_text)
    second = c.probe(200, 400, len(short_text), YELLOW, NAVY, short_text)
    try:
        _, ox, oy, ow, oh = ov
        _, fx, fy, fw, fh = c.window_at(first.pid)
        _, sx, sy, sw, sh = c.window_at(second.pid)
        h = max(fh, sh) + 2 * MARGIN
        w = max(fw, sw, ow) + 2 * MARGIN
        w = min(w, c.x.width - (ox - MARGIN))
        d1 = c.same_pixels((ox - MARGIN, oy - MARGIN), (fx - MARGIN, fy - MARGIN), w, h, seconds=3.5)
        c.expect(d1 == 0, f"the tick after the change differs from erase run {len(long_text)} + {short_text!r} by {d1} pixels")
        if d1:
            c.shot("first-short")
        d2 = c.same_pixels((ox - MARGIN, oy - MARGIN), (sx - MARGIN, sy - MARGIN), w, h, seconds=3.5)
        c.expect(d2 == 0, f"the next tick differs from erase run {len(short_text)} + {short_text!r} by {d2} pixels")
        if d2:
            c.shot("second-short")
        c.expect(fw > sw, f"the erase box of the longer reading is not wider ({fw} <= {sw})")
    finally:
        xsession.stop(first)
        xsession.stop(second)


@test
def Overlay_StaysAboveTheSettingsWindowAndLetsClicksThrough(c):
    _, m = c.start_on_tmpfs()
    c.require(m.restore(), "the settings window did not show")
    ov = m.overlay()
    c.require(ov is not None, "no overlay")
    owid, ox, oy, ow, oh = ov
    c.expect(int(owid) not in client_ids(c.x), "the overlay is managed, with a taskbar entry")
    c.expect("Override Redirect State: yes" in c.x.out(["xwininfo", "-id", owid]), "the overlay is not override-redirect")
    c.expect("accepts input or input focus: False" in c.x.xprop(owid, "WM_HINTS"), "the overlay takes focus")
    # The settings window under the overlay, raised by activation: the next
    # tick raises the overlay over it again, with its pixels.
    c.x.xdotool("windowmove", "--sync", m.main_window(), c.x.width - 180, 0)
    c.x.xdotool("windowactivate", "--sync", m.main_window())
    text = f"D:` {TMPFS_MIB} mb"
    overlay_matches(c, m, text, len(text), YELLOW, NAVY, label="over-the-window", margin=0)
    _, ox, oy, ow, oh = m.overlay()
    # The pointer over the reading is over the settings window, not the overlay.
    c.x.xdotool("mousemove", ox + ow // 2, oy + oh // 2)
    under = c.x.xdotool("getmouselocation", "--shell")
    m_under = re.search(r"WINDOW=(\d+)", under)
    c.expect(m_under is not None and m_under.group(1) != owid, f"the overlay takes the pointer: {under}")


@test
def Overlay_ComesBackAboveALaterOverrideRedirectWindowAtTheNextTick(c):
    # Menus, tooltips and other overlays map above everything; the tick's
    # raise must reach the server even when the reading has not changed.
    _, m = c.start_on_tmpfs()
    text = f"D:` {TMPFS_MIB} mb"
    c.require(overlay_matches(c, m, text, len(text), YELLOW, NAVY, label="before"), "no steady reading")
    _, ox, oy, ow, oh = m.overlay()
    cover = c.probe(ox, oy, 0, "ff0000", "ffffff", "XXXXXXXXXXXX")
    expected = c.probe(200, 300, len(text), YELLOW, NAVY, text)
    try:
        _, ex, ey, _, _ = c.window_at(expected.pid)
        # Ten ticks at 100 ms.
        diff = c.same_pixels((ox, oy), (ex, ey), ow, oh, seconds=1.0)
        if diff:
            c.shot("covered")
            shown = c.x.grab(ox, oy, ow, oh)
            what = ("the other window is still on top" if b"\xff\x00\x00" in shown.colours()
                    else f"raised but showing {len(shown.colours())} colour(s) instead of the reading")
            c.expect(False, f"a second after another override-redirect window covered it: {what}")
    finally:
        xsession.stop(cover)
        xsession.stop(expected)


@test
def Box_TicksGoOnPaintingWhileTheAboutBoxIsOpen(c):
    vol, m = c.start_on_tmpfs()
    c.require(m.restore(), "the settings window did not show")
    before = set(c.x.xdotool("search", "--onlyvisible", "--pid", m.pid).split())
    _, (cx, cy, cw, ch) = m.frame()
    scale = cw / CLIENT_WIDTH
    box = []

    def opened():
        now = set(c.x.xdotool("search", "--onlyvisible", "--pid", m.pid).split()) - before
        box[:] = [w for w in now if "Override Redirect State: no" in c.x.out(["xwininfo", "-id", w])]
        return bool(box)

    for attempt in range(2):
        c.x.xdotool("mousemove", "--window", m.main_window(), int(100 * scale), int(116 * scale), "click", "1")
        if xsession.wait_until(opened, 3):
            break
        c.suite.retry(c.name, "a click on the About button opened nothing")
    c.require(box, "no box opened")
    c.expect("_NET_WM_STATE_ABOVE" not in m.state(), "the settings window stays on top while the box is open")
    mib_file(os.path.join(vol, "fill"), 10)
    text = f"D:` {TMPFS_MIB - 10} mb"
    overlay_matches(c, m, text, len(text), YELLOW, NAVY, label="box-open")
    c.x.xdotool("windowactivate", "--sync", box[0])
    c.x.xdotool("key", "Return")
    c.expect(xsession.wait_until(lambda: not opened(), 3), "Enter did not close the box")
    c.expect(xsession.wait_until(lambda: "_NET_WM_STATE_ABOVE" in m.state(), 3),
             "the settings window is not on top again after the box")


@test
def Drives_NoSelectionReadsTheVolumeOfTheCurrentDirectory(c):
    vol = c.volume()
    plain = os.path.join(c.dir, "not-mounted")
    os.mkdir(plain)
    # E: names a folder that is no mount point: it is not offered, so the
    # saved "E:" selects nothing and the reading is of drive 0.
    c.write_drives(f"C: /\nE: {plain}\n")
    c.write_settings(settings(drive=b"E:"))
    m = c.start(cwd=vol)
    overlay_matches(c, m, f"` {TMPFS_MIB} mb", len(f"` {TMPFS_MIB} mb"), YELLOW, NAVY)


@test
def CommandLine_DrivesListingAndRefusedOptions(c):
    c.write_drives("C: /\nd: /media/My Disk\n# E: /old\nH: /srv\n")
    r = subprocess.run([c.suite.marlune, "--drives"], env=dict(os.environ, **c.env), capture_output=True, timeout=10)
    c.expect(r.returncode == 0, f"--drives exit code {r.returncode}")
    c.expect(r.stdout == b"C: /\nD: /media/My Disk\nE: (not mapped)\nF: (not mapped)\nG: (not mapped)\n"
                         b"H: /srv\nI: (not mapped)\n", f"--drives printed {r.stdout!r}")
    r = subprocess.run([c.suite.marlune, "--no-such-option"], env=dict(os.environ, **c.env), capture_output=True,
                       timeout=10)
    c.expect(r.returncode == 2 and r.stderr and not r.stdout,
             f"an unknown option: exit code {r.returncode}, stderr {r.stderr!r}")
    c.expect(c.settings() is None, "a command-line call wrote the settings file")


def second_start(c, env=None):
    """Starts marlune again and waits for its end: (exit code, seconds, stderr)."""
    t0 = time.monotonic()
    p = c.x.spawn([c.suite.marlune], env=env or c.env, cwd=c.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        code = p.wait(10)
    except subprocess.TimeoutExpired:
        code = None
    seconds = time.monotonic() - t0
    if code is None:
        xsession.stop(p)
    return code, seconds, p.stderr.read().decode(errors="replace")


def pick_style(c, m, key, want):
    """Up or Down in Style1 of a shown window, until the file holds `want`."""
    for attempt in range(2):
        m.click_list(STYLE1)
        time.sleep(0.2)
        c.x.xdotool("key", key)
        if xsession.wait_until(lambda: c.settings() == want, 3):
            return True
        c.suite.retry(c.name, f"{key} in Style1 saved nothing: {c.settings()!r}")
    return False


@test
def SingleInstance_ASecondStartShowsTheRunningCopyAndEndsWithoutTouchingTheSettings(c):
    c.write_settings(settings(drive=b"C:"))
    m = c.start()
    c.require(m.restore(), "the settings window did not show")
    used = b"".join(l + b"\r\n" for l in settings(drive=b"C:", style=USED))
    c.require(pick_style(c, m, "Up", used), f"the first choice was not saved: {c.settings()!r}")
    c.x.xdotool("windowminimize", "--sync", m.main_window())
    c.require(xsession.wait_until(lambda: "Iconic" in m.state() and not m.visible(), 3), "the window did not minimize")
    os.utime(c.settings_path, (1_000_000_000, 1_000_000_000))

    code, seconds, err = second_start(c)
    print(f"  the second start ended with {code} after {seconds * 1000:.0f} ms")
    c.expect(code == 0, f"the second start ended with {code}, not 0 (stderr {err!r})")
    c.expect(seconds < 1.0, f"the second start took {seconds:.2f} s to end")
    c.expect(xsession.wait_until(lambda: m.visible() and "Normal" in m.state(), 3),
             f"the running copy's window was not restored: {m.state()}")
    c.expect(xsession.wait_until(lambda: c.x.xdotool("getactivewindow").strip() == m.main_window(), 3),
             "the running copy's window is not the active one")
    c.expect(c.settings() == used and os.stat(c.settings_path).st_mtime == 1_000_000_000,
             f"the second start wrote the settings file: {c.settings()!r}")
    c.expect(m.proc.poll() is None, "the running copy ended")
    # The running copy still saves every choice.
    free = b"".join(l + b"\r\n" for l in settings(drive=b"C:"))
    c.expect(pick_style(c, m, "Down", free), f"a choice after the second start was not saved: {c.settings()!r}")

    # Shown and in front already: a further start keeps it so, and ends too.
    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0, f"a start beside a shown window ended with {code} after {seconds:.2f} s")
    c.expect(m.visible() and "Normal" in m.state(), f"the shown window changed state: {m.state()}")
    m.close()
    try:
        closed = m.proc.wait(5)
    except subprocess.TimeoutExpired:
        closed = None
    c.expect(closed == 0, f"closing the window ended the program with {closed}")
    c.expect(c.settings() == free, f"the settings file lost a choice: {c.settings()!r}")


@test
def SingleInstance_AKilledCopyNeverBlocksTheNextStartOtherSettingsFoldersRunBeside(c):
    c.write_settings(settings(drive=b"C:"))
    first = c.start()
    first.main_window()
    # Another settings folder on the same display is another copy of its own.
    other_config = os.path.join(c.dir, "other-config")
    os.makedirs(os.path.join(other_config, "marlune"))
    other_env = dict(c.env, XDG_CONFIG_HOME=other_config)
    other = Marlune(c, c.x.spawn([c.suite.marlune], env=other_env, cwd=c.dir,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    other.main_window()
    c.expect(first.proc.poll() is None and other.proc.poll() is None,
             "a copy with another settings folder did not run beside the first")

    first.proc.kill()
    first.proc.wait(5)
    c.expect(os.path.exists(c.settings_path + ".:" + c.x.display.split(":")[-1] + ".socket"),
             "the killed copy's socket is gone, so this test shows nothing")
    after = c.start()
    c.expect(after.main_window() is not None and after.proc.poll() is None,
             "the start after a killed copy did not run")
    c.expect(xsession.wait_until(lambda: "Iconic" in after.state(), 3), "the new copy did not start minimized")
    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0, f"the start after the new copy ended with {code} after {seconds:.2f} s")
    c.expect(xsession.wait_until(lambda: after.visible() and "Normal" in after.state(), 3),
             f"the new copy did not take the next start's request: {after.state()}")
    c.expect(other.proc.poll() is None and not other.visible(),
             "the copy with other settings was shown or ended by a start that was not its own")


import files_test  # noqa: E402
files_test.register(sys.modules[__name__])

# ---------------------------------------------------------------------------

def name_of(fn):
    return fn.__name__.replace("_", ".", 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--filter", default="")
    ap.add_argument("--shots", default=os.environ.get("E2E_SHOTS"))
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    for exe in ("marlune", "marlune_overlay_probe"):
        if not os.access(os.path.join(build, exe), os.X_OK):
            print(f"linux-e2e: {exe} is missing in {build}", file=sys.stderr)
            return 1
    tests = [t for t in TESTS if a.filter in name_of(t)]
    suite = Suite(build, a.shots)
    passed, failed, skipped = [], [], []
    t_all = time.monotonic()
    print(f"[==========] Running {len(tests)} tests from the Linux end-to-end suite.", flush=True)
    try:
        for fn in tests:
            name = name_of(fn)
            print(f"[ RUN      ] {name}", flush=True)
            t0 = time.monotonic()
            case = None
            outcome = "OK"
            try:
                case = Case(suite, name)
                fn(case)
                if case.errors:
                    outcome = "FAILED"
            except Skip as e:
                outcome = "SKIPPED"
                print(f"  skipped: {e}")
            except Failed as e:
                case.errors.append(str(e))
                outcome = "FAILED"
            except Exception:
                outcome = "FAILED"
                print(traceback.format_exc())
            finally:
                if case:
                    for err in case.errors:
                        print(f"  failure: {err}")
                    case.close()
            ms = int((time.monotonic() - t0) * 1000)
            tag = {"OK": "[       OK ]", "FAILED": "[  FAILED  ]", "SKIPPED": "[  SKIPPED ]"}[outcome]
            print(f"{tag} {name} ({ms} ms)", flush=True)
            {"OK": passed, "FAILED": failed, "SKIPPED": skipped}[outcome].append(name)
    finally:
        suite.close()
    total = int((time.monotonic() - t_all) * 1000)
    print(f"[==========] {len(tests)} tests ran. ({total} ms total)")
    print(f"[  PASSED  ] {len(passed)} tests.")
    if skipped:
        print(f"[  SKIPPED ] {len(skipped)} tests, listed below:")
        for n in skipped:
            print(f"[  SKIPPED ] {n}")
    if failed:
        print(f"[  FAILED  ] {len(failed)} tests, listed below:")
        for n in failed:
            print(f"[  FAILED  ] {n}")
    print(f"linux-e2e retries: {len(suite.retries)}")
    for r in suite.retries:
        print(f"  {r}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
