"""Desktops to run marlune on: an X11 window manager with its task bar on a
private Xvfb, or a headless Wayland compositor with XWayland run as an
unprivileged user (sway refuses root, and nothing here needs it). Standard
library only; the pixel and process helpers are the Linux suite's own."""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux-e2e"))
import xsession  # noqa: E402
from xsession import Image, stop, wait_until  # noqa: E402,F401
from xwindows import geometry  # noqa: E402

WIDTH, HEIGHT = 1024, 768


class NotAvailable(Exception):
    """This desktop cannot run here; the text says why."""


def contrast(image):
    """The contrast ratio, as WCAG counts it, of the two commonest colours of a
    screenshot of the reading: its box and its text."""
    counts = {}
    for i in range(0, len(image.rgb), 3):
        counts[image.rgb[i:i + 3]] = counts.get(image.rgb[i:i + 3], 0) + 1
    if len(counts) < 2:
        return 1.0

    def luminance(c):
        lin = [v / 255 / 12.92 if v <= 10 else ((v / 255 + 0.055) / 1.055) ** 2.4 for v in c]
        return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]
    a, b = sorted(counts, key=counts.get)[-2:]
    hi, lo = sorted((luminance(a), luminance(b)), reverse=True)
    return (hi + 0.05) / (lo + 0.05)


def missing(*tools):
    return [t for t in tools if shutil.which(t) is None]


def session_bus(env):
    """A private session bus (panels and KWin look for one); the process and its address."""
    p = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = p.stdout.readline().strip()
    if not address:
        stop(p)
        raise NotAvailable("dbus-daemon did not start")
    return p, address


class X11Desktop:
    """Xvfb, a session bus, a window manager and a task bar, each ended on close()."""

    def __init__(self, wm, panel, panel_class, env=None):
        self.panel_class = panel_class
        self.dir = tempfile.mkdtemp(prefix="desktop-x11-")
        self.x = xsession.XSession(WIDTH, HEIGHT, wm=False)
        self.bus = None
        try:
            home = os.path.join(self.dir, "home")
            os.makedirs(os.path.join(home, ".config"))
            # A first login: no settings of the window manager or the panel.
            self.x.env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                               "XDG_CACHE_HOME": os.path.join(home, ".cache"), "LC_ALL": "C.UTF-8"})
            self.x.env.update(env or {})
            self.bus, address = session_bus(self.x.env)
            self.x.env["DBUS_SESSION_BUS_ADDRESS"] = address
            self.x.spawn(wm, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait_until(lambda: "window id" in self.x.xprop_root("_NET_SUPPORTING_WM_CHECK"), 30):
                raise RuntimeError(f"{wm[0]} did not start")
            self.x.spawn(panel, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait_until(lambda: self.panel() is not None, 30):
                raise RuntimeError(f"{panel[0]} did not show")
        except BaseException:
            self.close()
            raise

    def panel(self):
        """The task bar's rectangle (x, y, w, h): its widest visible window."""
        best = None
        for wid in self.x.xdotool("search", "--onlyvisible", "--class", self.panel_class).split():
            g = geometry(self.x.out(["xwininfo", "-id", wid]))
            if g[2] >= WIDTH // 2 and (best is None or g[2] * g[3] > best[2] * best[3]):
                best = g
        return best

    def close(self):
        self.x.close()
        if self.bus:
            stop(self.bus)
        # Services the bus started (xfconfd) save their settings as it goes.
        for _ in range(10):
            shutil.rmtree(self.dir, ignore_errors=True)
            if not os.path.exists(self.dir):
                break
            time.sleep(0.2)


# ---- Wayland ----

class User:
    """Whom the compositor and its clients run as: nobody when we are root."""

    def __init__(self):
        if os.geteuid() != 0:
            self.uid, self.gid, self.prefix = os.geteuid(), os.getegid(), []
            return
        if shutil.which("setpriv") is None:
            raise NotAvailable("setpriv is missing (a compositor will not run as root)")
        try:
            entry = pwd.getpwnam("nobody")
        except KeyError:
            raise NotAvailable("there is no user nobody to run the compositor as")
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        self.prefix = ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--"]


class WaylandDesktop:
    """A headless compositor with XWayland in a folder of its own; marlune's
    copy, its settings and the runtime folder live there too."""

    def __init__(self, name, build):
        self.name = name
        self.user = User()
        self.procs = []
        self.dir = tempfile.mkdtemp(prefix=f"desktop-{name}-")
        os.chmod(self.dir, 0o755)
        self.home = self._own_dir("home")
        self.runtime = self._own_dir("runtime")
        os.makedirs(os.path.join(self.home, ".config", "marlune"))
        # A copy the unprivileged user may run, wherever the build folder lives.
        self.marlune = os.path.join(self.dir, "marlune")
        shutil.copy(os.path.join(build, "marlune"), self.marlune)
        os.chmod(self.marlune, 0o755)
        self.native = os.path.join(self.dir, "marlune_native_window")
        shutil.copy(os.path.join(build, "marlune_native_window"), self.native)
        os.chmod(self.native, 0o755)
        self._chown_tree(self.home)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "XDG_RUNTIME_DIR": self.runtime, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"), "LC_ALL": "C.UTF-8", "SHELL": "/bin/sh"}
        self.wayland = None  # the socket's name once the compositor listens
        self.display = None  # XWayland's display once it runs
        self.volume = None
        # Every session has its bus; without one Qt would start a bus of its
        # own that outlives the test.
        address = f"unix:path={os.path.join(self.runtime, 'bus')}"
        self.spawn(["dbus-daemon", "--session", "--nofork", f"--address={address}"], log="bus.log")
        if not wait_until(lambda: os.path.exists(os.path.join(self.runtime, "bus")), 10):
            self.close()
            raise NotAvailable("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _own_dir(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path, 0o700)
        os.chown(path, self.user.uid, self.user.gid)
        return path

    def _chown_tree(self, top):
        for root, dirs, files in os.walk(top):
            for n in dirs + files:
                os.chown(os.path.join(root, n), self.user.uid, self.user.gid)
        os.chown(top, self.user.uid, self.user.gid)

    def write(self, name, text):
        path = os.path.join(self.home, name)
        with open(path, "w") as f:
            f.write(text)
        os.chown(path, self.user.uid, self.user.gid)
        return path

    def client_env(self, extra=None):
        env = dict(self.env)
        if self.wayland:
            env["WAYLAND_DISPLAY"] = self.wayland
        if self.display:
            env["DISPLAY"] = self.display
        env.update(extra or {})
        return env

    def spawn(self, argv, extra=None, log=None):
        out = open(os.path.join(self.dir, log), "w") if log else subprocess.DEVNULL
        p = subprocess.Popen(self.user.prefix + argv, env=self.client_env(extra), cwd=self.home,
                             stdout=out, stderr=subprocess.STDOUT if log else subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def run(self, argv, extra=None, timeout=20, binary=False):
        r = subprocess.run(self.user.prefix + argv, env=self.client_env(extra), cwd=self.home,
                           capture_output=True, timeout=timeout, text=not binary)
        return r

    def log(self, name):
        try:
            with open(os.path.join(self.dir, name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def wait_socket(self, seconds=30):
        def found():
            names = sorted(n for n in os.listdir(self.runtime) if re.fullmatch(r"wayland-\d+", n))
            if names:
                self.wayland = names[0]
            return bool(names)
        return wait_until(found, seconds, 0.1)

    def find_xwayland(self, seconds=30):
        """XWayland's display: the X socket its process was told to listen on."""
        def found():
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        argv = f.read().split(b"\0")
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        environ = f.read()
                except OSError:
                    continue
                if not argv or not argv[0].endswith(b"Xwayland"):
                    continue
                if f"XDG_RUNTIME_DIR={self.runtime}".encode() not in environ.split(b"\0"):
                    continue
                for a in argv[1:]:
                    if re.fullmatch(rb":\d+", a):
                        self.display = a.decode()
                        return True
            return False
        return wait_until(found, seconds, 0.2)

    # ---- X side, through XWayland ----
    def xout(self, argv):
        r = self.run(argv)
        return r.stdout

    def x_grab_window(self, wid):
        r = self.run(["import", "-silent", "-window", str(wid), "-depth", "8", "ppm:-"], binary=True)
        return Image.from_ppm(r.stdout) if r.returncode == 0 and r.stdout else None

    def overlay_of(self, pid):
        """marlune's override-redirect window on XWayland: (id, x, y, w, h), or None."""
        for wid in self.xout(["xdotool", "search", "--onlyvisible", "--pid", str(pid)]).split():
            info = self.xout(["xwininfo", "-id", wid])
            if "Override Redirect State: yes" in info:
                return (wid, *geometry(info))
        return None

    def still_volume(self):
        """A mount point whose free space does not change: a small tmpfs of
        our own as root, else /dev (a devtmpfs nobody writes to)."""
        if self.volume is None:
            self.volume = "/dev"
            if os.geteuid() == 0:
                path = os.path.join(self.dir, "volume")
                os.mkdir(path)
                if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m,mode=0755", "tmpfs", path],
                                  capture_output=True).returncode == 0:
                    self.volume = path
        return self.volume

    def close(self):
        for p in reversed(self.procs):
            stop(p)
        if self.volume and self.volume != "/dev":
            subprocess.run(["umount", "-l", self.volume], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


def image_file(path):
    """Any image file ImageMagick reads, as pixels."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=20).stdout
    return Image.from_ppm(data) if data else None
