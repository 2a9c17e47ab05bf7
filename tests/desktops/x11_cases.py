"""The settings window under X11 window managers nobody on the team wrote:
real manager and task bar on Xvfb, xprop and pixels read back, an xterm
under the same manager as the yardstick for what a decorated window is."""

import os
import re
import shutil
import subprocess
import tempfile

from sessions import HEIGHT, WIDTH, X11Desktop, contrast, missing, wait_until
from xwindows import client_ids, geometry  # noqa: E402 (on the path sessions sets)

XTERM_TITLE = "yardstick"


def window_of(x, pid):
    """The managed window of a process (listed in _NET_CLIENT_LIST), or None."""
    clients = client_ids(x)
    for wid in x.xdotool("search", "--pid", pid).split():
        if int(wid) in clients:
            return wid
    return None


def frame_of(x, wid):
    """The outer rectangle, with the manager's frame, and the extents (left, right, top, bottom)."""
    cx, cy, cw, ch = geometry(x.out(["xwininfo", "-id", str(wid)]))
    ext = [int(v) for v in re.findall(r"\d+", x.xprop(wid, "_NET_FRAME_EXTENTS").split("=")[-1])]
    left, right, top, bottom = ext if len(ext) == 4 else (0, 0, 0, 0)
    return (cx - left, cy - top, cw + left + right, ch + top + bottom), (left, right, top, bottom)


def title_bar_problem(x, wid, behind):
    """Why the window's title bar is not a drawn one (None when it is): a
    frame with no top, or a strip of one colour, or the colour of what lies
    behind (a frame the manager never painted)."""
    (fx, fy, fw, fh), (_, _, top, _) = frame_of(x, wid)
    if top < 10:
        return f"no title bar: _NET_FRAME_EXTENTS top is {top}"
    strip = x.grab(fx, fy, fw, top)
    counts = {}
    for i in range(0, len(strip.rgb), 3):
        c = strip.rgb[i:i + 3]
        counts[c] = counts.get(c, 0) + 1
    common, n = max(counts.items(), key=lambda kv: kv[1])
    others = strip.width * strip.height - n
    if common == behind:
        return f"the {fw}x{top} title bar shows the colour behind it (#{common.hex()}): never painted"
    # Title text and buttons are a few hundred pixels off the bar's own colour.
    if others < 60:
        return f"the {fw}x{top} title bar is flat: {others} pixels off its colour #{common.hex()}"
    return None


def off_centre(x, wid):
    """How far the window's outer frame is from the centre of the screen
    (None within a pixel)."""
    (fx, fy, fw, fh), (left, right, top, bottom) = frame_of(x, wid)
    want = (max(0, (WIDTH - fw) // 2), max(0, (HEIGHT - fh) // 2))
    if abs(fx - want[0]) <= 1 and abs(fy - want[1]) <= 1:
        return None
    return (f"the first restore put the {fw}x{fh} frame (extents {left},{right},{top},{bottom}) at {fx},{fy}, "
            f"centred is {want[0]},{want[1]}")


def start_marlune(build, x, work):
    config, runtime = os.path.join(work, "config"), os.path.join(work, "runtime")
    os.makedirs(os.path.join(config, "marlune"))
    os.mkdir(runtime, 0o700)
    env = {"XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": runtime, "HOME": work, "LC_ALL": "C.UTF-8",
           "QT_QPA_PLATFORM": "xcb"}
    return x.spawn([os.path.join(build, "marlune")], env=env, cwd=work, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def settings_window(build, desk, shots=None, name="x11"):
    """The checks on one desktop; the failures found (empty when it looks right)."""
    x, errors = desk.x, []
    behind = x.grab(0, 0, 1, 1).rgb[:3]
    term = x.spawn(["xterm", "-T", XTERM_TITLE, "-geometry", "40x6+40+40"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    if not wait_until(lambda: window_of(x, term.pid) is not None, 15):
        return ["the yardstick xterm never reached the window manager"]
    xterm = window_of(x, term.pid)
    wait_until(lambda: "Normal" in x.xprop(xterm, "WM_STATE"), 5)
    wait_until(lambda: title_bar_problem(x, xterm, behind) is None, 5)
    problem = title_bar_problem(x, xterm, behind)
    if problem:
        return [f"this manager decorates nothing here (the xterm too: {problem})"]

    # The task list, not the clock at the bar's right end, which may tick meanwhile.
    px, py, pw, ph = desk.panel()
    pw = pw * 7 // 10
    bar_before = x.grab(px, py, pw, ph)
    work = tempfile.mkdtemp(prefix="desktop-case-")
    try:
        m = start_marlune(build, x, work)
        if not wait_until(lambda: window_of(x, m.pid) is not None, 15):
            return ["the settings window never reached the window manager"]
        wid = window_of(x, m.pid)
        # The manager may list the window a moment before it sets its state.
        wait_until(lambda: "Iconic" in x.xprop(wid, "WM_STATE"), 3)
        state = " ".join(x.xprop(wid, "_NET_WM_STATE", "WM_STATE").split())
        if "Iconic" not in state or "_NET_WM_STATE_HIDDEN" not in state:
            errors.append(f"not minimized at start: {state}")
            if shots:
                os.makedirs(shots, exist_ok=True)
                x.grab().save_ppm(os.path.join(shots, f"{name}-start.ppm"))
        # The default reading, Lime on "BG", as the screen shows it.
        overlay = []
        wait_until(lambda: overlay.extend(w for w in x.xdotool("search", "--onlyvisible", "--pid", m.pid).split()
                                          if "Override Redirect State: yes" in x.out(["xwininfo", "-id", w])) or
                   overlay, 5)
        shot = []

        # Painted, not only mapped, and settled: a compositor fades a new
        # window in, and a shot taken halfway shows neither of its colours.
        def settled():
            if overlay:
                shot.append(x.grab(*geometry(x.out(["xwininfo", "-id", overlay[0]]))))
            return len(shot) > 1 and len(shot[-1].colours()) > 1 and shot[-1].rgb == shot[-2].rgb
        wait_until(settled, 5)
        ratio = contrast(shot[-1]) if shot else 0
        print(f"  {name}: the default reading's contrast is {ratio:.1f}:1", flush=True)
        if ratio < 7:
            errors.append(f"the default reading's contrast is {ratio:.1f}:1, under 7:1")
        if "SKIP_TASKBAR" in state:
            errors.append("the window asks to be left off the task bar")
        # A new button on the task bar: its pixels change.
        if not wait_until(lambda: x.grab(px, py, pw, ph).differences(bar_before) > 0, 5):
            errors.append("the task bar shows no entry for it (its pixels did not change)")

        x.xdotool("windowactivate", "--sync", wid)
        if not wait_until(lambda: "Normal" in x.xprop(wid, "WM_STATE"), 5):
            errors.append("the window did not show when activated")
            return errors
        caption = f"Marlune   (v{version(build)})"
        names = x.xprop(wid, "_NET_WM_NAME", "WM_NAME")
        if names.count(f'"{caption}"') != 2:
            errors.append(f"the title is not {caption!r}: {names.strip()}")
        icon = x.xprop(wid, "_NET_WM_ICON")
        sizes = [int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icon) if w == h]
        if not sizes or max(sizes) < 16:
            errors.append(f"no icon in _NET_WM_ICON: {icon[:80]!r}")
        if "_NET_WM_STATE_ABOVE" not in x.xprop(wid, "_NET_WM_STATE"):
            errors.append("not on top once shown")
        # The first restore centres the outer frame, title bar included, on
        # the screen; the manager may still be settling its frame a moment.
        wait_until(lambda: off_centre(x, wid) is None, 3)
        problem = off_centre(x, wid)
        if problem:
            errors.append(problem)
        (fx, fy, fw, fh), _ = frame_of(x, wid)
        if not (0 <= fx and fx + fw <= WIDTH and 0 <= fy and fy + fh <= HEIGHT):
            errors.append(f"the window is off the screen: {fw}x{fh} at {fx},{fy}")
        # Where the window came to rest, not where it stood before it was
        # centred: the title bar may take a frame or two to be painted there.
        wait_until(lambda: title_bar_problem(x, wid, behind) is None, 5)
        problem = title_bar_problem(x, wid, behind)
        if problem:
            errors.append(problem)
        if errors and shots:
            os.makedirs(shots, exist_ok=True)
            x.grab().save_ppm(os.path.join(shots, f"{name}.ppm"))
        return errors
    finally:
        shutil.rmtree(work, ignore_errors=True)


def version(build):
    out = subprocess.run([os.path.join(build, "marlune"), "--version"], capture_output=True, text=True).stdout
    return out.split()[-1] if out.split() else "?"


# name -> (packages' tools, window manager, task bar, the task bar's window class, environment)
X11_DESKTOPS = {
    "kwin-x11": (["kwin_x11", "tint2", "xterm", "dbus-daemon"], ["kwin_x11"], ["tint2"], "tint2", {}),
    # Without compositing KWin paints the frames itself, by another path.
    "kwin-x11-uncomposited": (["kwin_x11", "tint2", "xterm", "dbus-daemon"], ["kwin_x11"], ["tint2"], "tint2",
                              {"KWIN_COMPOSE": "N"}),
    "xfce": (["xfwm4", "xfce4-panel", "xterm", "dbus-daemon"], ["xfwm4"], ["xfce4-panel"], "xfce4-panel", {}),
    "openbox": (["openbox", "tint2", "xterm", "dbus-daemon"], ["openbox", "--sm-disable"], ["tint2"], "tint2", {}),
}


def run(name, build, shots=None):
    tools, wm, panel, cls, env = X11_DESKTOPS[name]
    absent = missing(*tools)
    if absent:
        return "not available", f"{', '.join(absent)} missing"
    desk = X11Desktop(wm, panel, cls, env)
    try:
        errors = settings_window(build, desk, shots, name)
    finally:
        desk.close()
    return ("failed", "; ".join(errors)) if errors else ("passed", "")
