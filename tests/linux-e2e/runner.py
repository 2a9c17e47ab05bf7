"""The runner of the Linux end-to-end suite (the tests are in e2e.py): the
private X session, one test case with its expectations, screenshots and
retries, the overlay probe, and the loop that runs the registered tests and
prints GoogleTest's closing lines (summary.py). The marlune under test is in
program.py, the window manager's view of windows in xwindows.py. Every
repeated action is counted and reported as a retry, never hidden.
"""

import argparse
import os
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from saving import FREE, LISTS, USED, text  # noqa: E402,F401
from program import Marlune  # noqa: E402,F401
from summary import closing_lines  # noqa: E402
from xwindows import client_ids, geometry, stacking  # noqa: E402,F401

DEFAULT_SETTINGS = text([b"C:", b"Mb", FREE, b"background", b"Lime", b"500"])
NAVY, YELLOW = "000080", "ffff00"
TMPFS_MIB = 64
OVERLAY_RIGHT, OVERLAY_TOP = 87, 7
MARGIN = 3  # pixels around a box that must show what lies beneath (the black root)

# The used-or-free list's client-area place at 96 dpi (left, top, width, height).
USED_OR_FREE_LIST = LISTS["UsedOrFree"][0]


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
        self.bus_seen = False  # a marlune of this run was connected to the session bus (with --session-bus)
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
            f.write(text(lines))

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


def settings(drive=b"D:", size=b"Mb", style=FREE, background=b"Navy", color=b"Yellow", interval=b"100"):
    return [drive, size, style, background, color, interval]


def settings_text(**lines):
    """The file's bytes for settings(**lines)."""
    return text(settings(**lines))


def mib_file(path, mib):
    with open(path, "wb") as f:
        f.write(b"\0" * (mib << 20))


# ---------------------------------------------------------------------------

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


def name_of(fn):
    return fn.__name__.replace("_", ".", 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--filter", default="")
    ap.add_argument("--shots", default=os.environ.get("E2E_SHOTS"))
    ap.add_argument("--session-bus", action="store_true",
                    help="let the programs reach the session bus this runner was started with (dbus-run-session)")
    a = ap.parse_args()
    if a.session_bus:
        xsession.session_bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        if not xsession.session_bus:
            print("linux-e2e: --session-bus without DBUS_SESSION_BUS_ADDRESS (run it under dbus-run-session)",
                  file=sys.stderr)
            return 1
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
    closing_lines(len(tests), "tests", total, passed, skipped, failed)
    if xsession.session_bus and passed and not suite.bus_seen:
        print("[  FAILED  ] no marlune of this run reached the session bus: the run did not cover a desktop's bus")
        failed.append("session bus")
    print(f"linux-e2e retries: {len(suite.retries)}")
    for r in suite.retries:
        print(f"  {r}")
    return 1 if failed else 0
