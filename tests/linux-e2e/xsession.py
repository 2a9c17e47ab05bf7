"""A private X server with a window manager, and what the Linux end-to-end
suite and the benchmark read of processes and pixels. Standard library only."""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time


OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><animateIconify>no</animateIconify></theme>
  <focus><focusNew>yes</focusNew></focus>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
"""


# What the programs under test see of the environment they were started in:
# what the tools themselves need, nothing a desktop session sets (its theme,
# style, scale, input method, locale, session type or bus), so that a run
# inside a user's desktop sees what a run on a bare machine sees.
KEPT_VARIABLES = ("PATH", "HOME", "USER", "LOGNAME", "TMPDIR", "TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                  "LSAN_OPTIONS", "LLVM_SYMBOLIZER_PATH")

# The session bus the programs reach: none by default (libdbus would otherwise
# start one through dbus-launch where dbus-x11 is installed), or the private
# one the runner was started with (--session-bus).
session_bus = None


def pinned_environment(display):
    env = {k: v for k, v in os.environ.items() if k in KEPT_VARIABLES}
    env.update(DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8", DBUS_SESSION_BUS_ADDRESS=session_bus or "disabled:")
    return env


class XSession:
    """Xvfb on a free display with openbox running, both ended on close()."""

    def __init__(self, width=1280, height=800, dpi=96, wm=True):
        self.width, self.height = width, height
        self.procs = []
        r, w = os.pipe()
        # -br: a black root, so pixels around a box are known; -noreset keeps
        # the server when its last client goes.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24", "-dpi", str(dpi),
             "-nolisten", "tcp", "-br", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([r], [], [], 0.2)
            if ready:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
        os.close(r)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = pinned_environment(self.display)
        self.wm = None
        self.rc_dir = None
        if wm:
            # Our own settings: no minimize animation, so a restored window is
            # at its place at once; Alt+F4 closes as on every desktop.
            self.rc_dir = tempfile.mkdtemp(prefix="openbox-")
            rc = os.path.join(self.rc_dir, "rc.xml")
            with open(rc, "w") as f:
                f.write(OPENBOX_RC)
            self.wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait_until(lambda: "window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK"), 15):
                self.close()
                raise RuntimeError("openbox did not start")

    def close(self):
        for p in reversed(self.procs):
            stop(p)
        if getattr(self, "wm", None):
            stop(self.wm)
        stop(self.xvfb)
        if getattr(self, "rc_dir", None):
            shutil.rmtree(self.rc_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def spawn(self, argv, env=None, **kw):
        e = dict(self.env)
        if env:
            e.update(env)
        p = subprocess.Popen(argv, env=e, **kw)
        self.procs.append(p)
        return p

    def out(self, argv, check=False, timeout=10):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and r.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def xprop_root(self, prop):
        return self.out(["xprop", "-root", prop])

    def xprop(self, wid, *props):
        return self.out(["xprop", "-id", str(wid), *props])

    def xdotool(self, *args):
        return self.out(["xdotool", *map(str, args)])

    def grab(self, x=0, y=0, w=None, h=None):
        """A rectangle of the screen as it is now (the whole screen by default).

        ImageMagick's import, not xwd: xwd -root returns black where a window
        with a colormap of its own (Qt gives the overlay one) overlaps a
        managed window, though the screen shows it right."""
        data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                              timeout=20).stdout
        return Image.from_ppm(data, x, y, w, h)


class _ScreenIterator(ctypes.Structure):
    _fields_ = [("data", ctypes.POINTER(ctypes.c_uint32)), ("rem", ctypes.c_int), ("index", ctypes.c_int)]


class ScreenPixels:
    """The X server's own pixels of a rectangle of the screen, through libxcb: one
    round trip a look, where a screenshot tool takes tens of milliseconds."""

    def __init__(self, display):
        self.xcb = ctypes.CDLL(ctypes.util.find_library("xcb") or "libxcb.so.1")
        self.libc = ctypes.CDLL(None)
        self.xcb.xcb_connect.restype = ctypes.c_void_p
        self.xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        self.xcb.xcb_get_setup.restype = ctypes.c_void_p
        self.xcb.xcb_get_setup.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_setup_roots_iterator.restype = _ScreenIterator
        self.xcb.xcb_setup_roots_iterator.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_get_image.restype = ctypes.c_uint
        self.xcb.xcb_get_image.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_int16,
                                           ctypes.c_int16, ctypes.c_uint16, ctypes.c_uint16, ctypes.c_uint32]
        self.xcb.xcb_get_image_reply.restype = ctypes.c_void_p
        self.xcb.xcb_get_image_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p]
        self.xcb.xcb_get_image_data.restype = ctypes.POINTER(ctypes.c_uint8)
        self.xcb.xcb_get_image_data.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_get_image_data_length.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
        self.libc.free.argtypes = [ctypes.c_void_p]
        self.c = self.xcb.xcb_connect(display.encode(), None)
        self.root = self.xcb.xcb_setup_roots_iterator(self.xcb.xcb_get_setup(self.c)).data[0]

    def close(self):
        self.xcb.xcb_disconnect(self.c)

    def any_but(self, x, y, w, h, colour=0):
        """Whether a pixel of the rectangle (32-bit, 0x00RRGGBB) is not of the colour."""
        reply = self.xcb.xcb_get_image_reply(self.c, self.xcb.xcb_get_image(self.c, 2, self.root, x, y, w, h,
                                                                            0xFFFFFFFF), None)
        if not reply:
            raise RuntimeError("the X server did not answer")
        try:
            data = ctypes.string_at(self.xcb.xcb_get_image_data(reply), self.xcb.xcb_get_image_data_length(reply))
        finally:
            self.libc.free(reply)
        return any(int.from_bytes(data[i:i + 3], "little") != colour for i in range(0, len(data), 4))


def wait_until(cond, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while True:
        if cond():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(step)


def stop(p, seconds=5):
    """Ends a process we started, by its own id."""
    if p is None or p.poll() is not None:
        return
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(seconds)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


class Image:
    """24-bit pixels, row by row, as (r, g, b) bytes."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data, x=0, y=0, w=None, h=None):
        # P6, width, height, maxval, each followed by one blank; no comments from import.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise RuntimeError(f"unexpected screen image: {fields!r}")
        width, height = int(fields[1]), int(fields[2])
        w = width - x if w is None else w
        h = height - y if h is None else h
        x, y = max(x, 0), max(y, 0)
        w, h = max(min(w, width - x), 0), max(min(h, height - y), 0)
        rows = [data[pos + ((y + r) * width + x) * 3:pos + ((y + r) * width + x + w) * 3] for r in range(h)]
        return Image(w, h, b"".join(rows))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, w, h):
        x2, y2 = min(x + w, self.width), min(y + h, self.height)
        x, y = max(x, 0), max(y, 0)
        rows = [self.rgb[(r * self.width + x) * 3:(r * self.width + x2) * 3] for r in range(y, y2)]
        return Image(x2 - x, y2 - y, b"".join(rows))

    def differences(self, other):
        """Pixels that differ (count), or the whole area when the sizes differ."""
        if (self.width, self.height) != (other.width, other.height):
            return max(self.width * self.height, other.width * other.height, 1)
        a, b = self.rgb, other.rgb
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])

    def colours(self):
        return {self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)}

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.width, self.height))
            f.write(self.rgb)


# ---- processes ----

def cpu_ns(pid):
    """CPU time of all the process's threads, in nanoseconds (schedstat)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def stat_cpu_ns(pid):
    """utime + stime of /proc/PID/stat, in nanoseconds (clock-tick resolution)."""
    with open(f"/proc/{pid}/stat") as f:
        rest = f.read().rsplit(")", 1)[1].split()
    hz = os.sysconf("SC_CLK_TCK")
    return (int(rest[11]) + int(rest[12])) * 1_000_000_000 // hz


def memory_kib(pid):
    """Rss, USS (private clean + dirty) and Private_Dirty from smaps_rollup, in KiB."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":"):
                values[parts[0][:-1]] = int(parts[1])
    return {"rss": values.get("Rss", 0),
            "uss": values.get("Private_Clean", 0) + values.get("Private_Dirty", 0),
            "dirty": values.get("Private_Dirty", 0)}


def temp_dir(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def remove_tree(path):
    shutil.rmtree(path, ignore_errors=True)
