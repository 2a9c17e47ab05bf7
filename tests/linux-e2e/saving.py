"""Real marlune instances making rapid saves, and what the settings file holds
after: what the kill loop and the reader loop share. Standard library only."""

import ctypes
import os
import struct
import subprocess
import time

import xsession

USED = "Занято".encode("cp1251")
FREE = "Свободно".encode("cp1251")
NOBODY_UID, NOBODY_GID = 65534, 65534
NAME = "Marlune.log"

# Not the defaults, so that a start which gave up and wrote them shows as an
# unexpected content.
START = [b"C:", b"Mb", FREE, b"Navy", b"Yellow", b"750"]
# What another user's stale temporary files hold: whole settings, none of
# the contents a save of ours can make.
FOREIGN = [b"C:", b"Gb", USED, b"Red", b"Blue", b"1000"]

# The lists a run steps through: their place in the client area at 96 dpi,
# their line in the file and their entries. Up from the start entry picks
# the first, then Down and Up alternate between the two: each key a choice.
LISTS = {
    "UsedOrFree": ((112, 16, 81, 21), 2, (USED, FREE)),
    "Unit": ((64, 16, 41, 21), 1, (b"Gb", b"Mb")),
}
CLIENT_WIDTH = 210


def text(lines):
    """A settings file's bytes: each line ended with CR LF."""
    return b"".join(l + b"\r\n" for l in lines)


def list_point(place, client_width):
    """Where a click lands in a list's edit field, in client coordinates of a
    window as wide as client_width (the places are those at 96 dpi)."""
    scale = client_width / CLIENT_WIDTH
    return int((place[0] + place[2] // 3) * scale), int((place[1] + place[3] // 2) * scale)


def expected_contents(lists):
    """Every content the saves of the given lists can leave, the start one included."""
    contents = [list(START)]
    for name in lists:
        _, line, entries = LISTS[name]
        contents = [c[:line] + [e] + c[line + 1:] for c in contents for e in entries]
    return {text(c) for c in contents}


def classify(data, expected):
    """What a load would find: missing, empty, torn (fewer than six CR LF
    lines at the top), unexpected (six lines, but no content a save makes),
    tail (an expected content followed by more bytes, which the load ignores)
    or whole."""
    if data is None:
        return "missing"
    if not data:
        return "empty"
    pos = 0
    for _ in range(6):
        end = data.find(b"\r\n", pos)
        if end < 0:
            return "torn"
        pos = end + 2
    if data[:pos] not in expected:
        return "unexpected"
    return "tail" if data[pos:] else "whole"


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def as_user_argv(uid, gid):
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"]


class FileChanges:
    """Counts renames onto a name in a folder and writes to it (inotify): one
    of either a save, since the writes of one save come one after the other
    and the kernel merges them."""

    IN_MODIFY, IN_CLOSE_NOWRITE, IN_MOVED_TO = 0x2, 0x10, 0x80

    def __init__(self, folder, name):
        self.name = name.encode()
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        # The reads' closes are watched only to keep apart the writes of
        # two saves, which the kernel would merge into one event.
        mask = self.IN_MODIFY | self.IN_CLOSE_NOWRITE | self.IN_MOVED_TO
        if self.libc.inotify_add_watch(self.fd, folder.encode(), mask) < 0:
            os.close(self.fd)
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.renames = self.writes = 0

    def poll(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            pos = 0
            while pos + 16 <= len(data):
                _, mask, _, size = struct.unpack_from("iIII", data, pos)
                name = data[pos + 16:pos + 16 + size].rstrip(b"\0")
                pos += 16 + size
                if name != self.name:
                    continue
                if mask & self.IN_MOVED_TO:
                    self.renames += 1
                elif mask & self.IN_MODIFY:
                    self.writes += 1

    def close(self):
        self.poll()
        os.close(self.fd)


class Saver:
    """One marlune on an X session, stepping through one list."""

    def __init__(self, x, marlune, env, cwd, user=None):
        self.x = x
        argv = ([] if user is None else as_user_argv(*user)) + [marlune]
        self.proc = subprocess.Popen(argv, env=dict(x.env, **env), cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.wid = None
        self.keys = None

    def window(self, seconds=10):
        """The settings window once the window manager lists it, or None."""
        def find():
            if self.proc.poll() is not None:
                return True
            clients = self.x.xprop_root("_NET_CLIENT_LIST")
            for wid in self.x.xdotool("search", "--pid", self.proc.pid).split():
                if f"0x{int(wid):x}" in clients:
                    self.wid = wid
                    return True
            return False

        xsession.wait_until(find, seconds)
        return self.wid if self.proc.poll() is None else None

    def focus(self, list_name):
        """Shows the window and puts the keyboard focus into the list."""
        place = LISTS[list_name][0]
        self.x.xdotool("windowactivate", "--sync", self.wid)
        info = self.x.out(["xwininfo", "-id", self.wid])
        width = int(info.split("Width:")[1].split()[0])
        self.x.xdotool("mousemove", "--window", self.wid, *list_point(place, width), "click", "1")

    def key(self, *keys):
        self.x.xdotool("key", *keys)

    def stream(self, count, delay_ms=2, extra=()):
        """Down and Up in turn, count keys, sent while the caller waits."""
        keys = (["Down", "Up"] + list(extra)) * (count // 2)
        self.keys = subprocess.Popen(["xdotool", "key", "--delay", str(delay_ms), *keys], env=self.x.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def box_open(self):
        """A second managed window of ours: a message box."""
        if self.proc.poll() is not None:
            return False
        clients = self.x.xprop_root("_NET_CLIENT_LIST")
        shown = self.x.xdotool("search", "--onlyvisible", "--pid", self.proc.pid).split()
        return any(w != self.wid and f"0x{int(w):x}" in clients for w in shown)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.stop_keys()

    def stop_keys(self):
        if self.keys:
            xsession.stop(self.keys, 1)
            self.keys = None
            # Stopped between a press and its release, xdotool leaves a key
            # held, and the server would repeat it into the next window.
            self.x.xdotool("keyup", "Down", "Up", "Return")

    def ready(self, list_name, path, attempts=3):
        """Focuses the list, and Up picks its first entry: the number of
        attempts it took once the file says so, or None."""
        _, line, entries = LISTS[list_name]

        def saved():
            data = read_or_none(path) or b""
            lines = data.split(b"\r\n")
            return len(lines) > line and lines[line] == entries[0]

        for attempt in range(1, attempts + 1):
            self.focus(list_name)
            self.key("Up")
            if xsession.wait_until(saved, 1.5, step=0.01):
                return attempt
        return None


def wait_gone(proc, seconds):
    try:
        proc.wait(seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def monotonic_ms(t0):
    return int((time.monotonic() - t0) * 1000)
