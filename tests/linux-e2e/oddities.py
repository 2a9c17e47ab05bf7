"""What the end-to-end cases of odd files and odd environments share: the
settings they start from, and the boxes a refused start or save shows."""

import os
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runner  # noqa: E402
import saving  # noqa: E402
import xsession  # noqa: E402

# C: is mapped on every machine; a slow timer keeps the ticks out of the way.
START = dict(drive=b"C:", interval=b"1000")
CHOSEN = dict(START, style=saving.USED)


def boxes(c, pid):
    """Our managed windows other than the settings window: the message and error boxes."""
    found = []
    clients = runner.client_ids(c.x)
    for wid in c.x.xdotool("search", "--onlyvisible", "--pid", pid).split():
        if int(wid) in clients and "(v" not in c.x.xdotool("getwindowname", wid):
            found.append(wid)
    return found


def wait_box(c, pid, seconds=5):
    found = []
    xsession.wait_until(lambda: bool(found.extend(boxes(c, pid)) or found), seconds)
    return found[0] if found else None


def close_box(c, pid, wid):
    """Enter on the box; True once it is gone, which needs a live event loop."""
    c.x.xdotool("windowactivate", "--sync", wid)
    c.x.xdotool("key", "Return")
    return xsession.wait_until(lambda: wid not in boxes(c, pid), 5)


def choose(c, m, key="Up"):
    """A choice in the used-or-free list: the window shown, the list clicked, one key."""
    c.require(m.restore(), "the settings window did not show")
    m.click_list(runner.USED_OR_FREE_LIST)
    time.sleep(0.2)
    c.x.xdotool("key", key)


def fifo_under_a_save(c):
    """A running program whose first choice was saved, then a save onto a FIFO put in the file's place."""
    c.write_settings(runner.settings(**START))
    m = c.start()
    m.main_window()
    choose(c, m)
    c.require(xsession.wait_until(lambda: c.settings() == runner.settings_text(**CHOSEN), 3),
              f"the first choice was not saved: {c.settings()!r}")
    os.unlink(c.settings_path)
    os.mkfifo(c.settings_path)
    c.x.xdotool("key", "Down")
    return m


def folder_names(c):
    """The settings folder's names."""
    return sorted(os.listdir(os.path.dirname(c.settings_path)))


def kind(path):
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return "missing"
    return ("link" if stat.S_ISLNK(mode) else "fifo" if stat.S_ISFIFO(mode)
            else "file" if stat.S_ISREG(mode) else "other")
