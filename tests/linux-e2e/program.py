"""The marlune under test as the suite drives it: its settings window as the
window manager sees it, its overlay, clicks on its lists and its About
button, and whether it reached the session bus. Repeated actions are counted
as retries through the suite."""

import re
import subprocess

import xsession
from saving import CLIENT_WIDTH, list_point
from xwindows import client_ids, geometry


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
        self.note_bus()
        return self._main

    def note_bus(self):
        """Whether this marlune holds a connection to the run's session bus, as the bus itself tells."""
        if not xsession.session_bus or self.case.suite.bus_seen:
            return
        self.case.suite.bus_seen = self.pid in bus_client_pids(self.case.x.env)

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
        self.case.x.xdotool("mousemove", "--window", self.main_window(), *list_point(place, cw), "click", "1")

    def open_about(self):
        """Clicks the About button of the shown window; the box's window id, or None."""
        c = self.case
        before = set(c.x.xdotool("search", "--onlyvisible", "--pid", self.pid).split())
        _, (cx, cy, cw, ch) = self.frame()
        scale = cw / CLIENT_WIDTH
        box = []

        def opened():
            now = set(c.x.xdotool("search", "--onlyvisible", "--pid", self.pid).split()) - before
            box[:] = [w for w in now if "Override Redirect State: no" in c.x.out(["xwininfo", "-id", w])]
            return bool(box)

        for attempt in range(2):
            c.x.xdotool("mousemove", "--window", self.main_window(), int(100 * scale), int(116 * scale), "click", "1")
            if xsession.wait_until(opened, 3):
                return box[0]
            c.suite.retry(c.name, "a click on the About button opened nothing")
        return None

    def box_open(self, box):
        return box in self.case.x.xdotool("search", "--onlyvisible", "--pid", self.pid).split()

    def close(self):
        """Alt+F4, which openbox turns into a close request."""
        self.case.x.xdotool("windowactivate", "--sync", self.main_window())
        self.note_bus()
        self.case.x.xdotool("key", "--clearmodifiers", "alt+F4")

    def stop(self):
        xsession.stop(self.proc)


def bus_client_pids(env):
    """The processes connected to the session bus of env."""
    def ask(method, *args):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            f"org.freedesktop.DBus.{method}", *args], env=env, capture_output=True, text=True, timeout=10)
        return r.stdout if r.returncode == 0 else ""
    pids = set()
    for name in re.findall(r'string "(:[0-9.]+)"', ask("ListNames")):
        m = re.search(r"uint32 (\d+)", ask("GetConnectionUnixProcessID", f"string:{name}"))
        if m:
            pids.add(int(m.group(1)))
    return pids
