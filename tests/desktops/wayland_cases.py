"""The reading on headless Wayland compositors, through XWayland as users
get it (no variable set for marlune): at the top right and above a native
Wayland window that is normal, maximized or full screen. The expected
pixels are the overlay window's own, read from XWayland; the screen is the
compositor's, read with its own screenshot route."""

import glob
import json
import os
import re
import shutil
import subprocess
import time

from sessions import HEIGHT, WIDTH, Image, NotAvailable, WaylandDesktop, contrast, image_file, missing, stop, wait_until
from runner import MARGIN, OVERLAY_RIGHT, OVERLAY_TOP  # noqa: E402 (on the path sessions sets)

MAGENTA = b"\xff\x00\xff"


def native_window(desk, *options):
    """A native Wayland client of one known colour, once it has painted;
    without the decoration Qt would draw itself, so it is flat to its edges."""
    log = f"native{len(desk.procs)}.log"
    p = desk.spawn([desk.native, *options], extra={"QT_QPA_PLATFORM": "wayland",
                                                    "QT_WAYLAND_DISABLE_WINDOWDECORATION": "1"}, log=log)
    if not wait_until(lambda: "shown" in desk.log(log), 15, 0.1):
        raise RuntimeError(f"the native window did not show: {desk.log(log)[-300:]}")
    return p


# What a state must show at the reading's place.
ABOVE = "above"  # the reading, with the native window all around it
OVER_BAR = "over the bar"  # the reading, with a top bar (the compositor's, or the window's title) around it
UNDER = "under"  # not the reading: something of the compositor lies on it


def shade_of(pixel, colour):
    """The colour itself, or darkened a little by a shadow the compositor
    casts around the reading (mutter gives X11 popups one)."""
    ratios = {p / c for p, c in zip(pixel, colour) if c}
    return all(p == 0 for p, c in zip(pixel, colour) if c == 0) and len(ratios) <= 1 and min(ratios) >= 0.8


def look(desk, shoot, pid):
    """(pixels of the reading that differ, margin pixels not of the native
    window's colour, margin pixels): the screen against the reading's own
    window, read a moment apart; None without a screenshot."""
    overlay = desk.overlay_of(pid)
    if overlay is None:
        return None
    wid, ox, oy, ow, oh = overlay
    reading = desk.x_grab_window(wid)
    screen = shoot()
    if reading is None or screen is None:
        return None
    inside = screen.crop(ox, oy, ow, oh).differences(reading)
    box = screen.crop(ox - MARGIN, oy - MARGIN, ow + 2 * MARGIN, oh + 2 * MARGIN)
    margin = off = 0
    for y in range(box.height):
        for x in range(box.width):
            if MARGIN <= x < box.width - MARGIN and MARGIN <= y < box.height - MARGIN:
                continue
            margin += 1
            off += not shade_of(box.pixel(x, y), MAGENTA)
    return inside, off, margin


def judge(desk, shoot, pid, label, expect, seconds=5):
    """None when the screen shows what the state expects; what it shows otherwise."""
    result = [f"{label}: no screenshot"]

    def check():
        seen = look(desk, shoot, pid)
        if seen is None:
            return False
        inside, off, margin = seen
        if expect == ABOVE:
            ok = inside == 0 and off == 0
        elif expect == OVER_BAR:
            ok = inside == 0 and off > margin // 2
        else:
            ok = inside > 0
        result[0] = None if ok else (f"{label}: the reading should be {expect}, but {inside} of its pixels differ "
                                     f"and {off} of {margin} around it are not the native window's")
        return ok

    wait_until(check, seconds, 0.2)
    return result[0]


def start_marlune(desk):
    # A drive whose reading holds still, so that the screen and the window
    # read a moment apart show the same text.
    desk.write(os.path.join(".config", "marlune", "drives"), f"C: {desk.still_volume()}\n")
    # Only what a user's session has: no QT_QPA_PLATFORM, marlune picks xcb itself.
    return desk.spawn([desk.marlune], log="marlune.log")


def find_overlay(desk, m, errors):
    found = []
    if not wait_until(lambda: bool(found.append(desk.overlay_of(m.pid)) or found[-1]), 15, 0.2):
        errors.append(f"no reading on XWayland ({desk.log('marlune.log').strip()[:200]})")
        return None
    overlay = found[-1]
    _, ox, oy, _, _ = overlay
    if (ox, oy) != (WIDTH - OVERLAY_RIGHT, OVERLAY_TOP):
        errors.append(f"the reading is at {ox},{oy}, not at the top right ({WIDTH - OVERLAY_RIGHT},{OVERLAY_TOP})")
    return overlay


# ---- sway ----

SWAY_CONFIG = f"""xwayland force
output HEADLESS-1 mode {WIDTH}x{HEIGHT} position 0 0
default_border none
default_floating_border normal
focus_follows_mouse no
bar {{
    position top
    status_command while date +%H:%M:%S; do sleep 1; done
}}
"""


def sway(build):
    absent = missing("sway", "grim", "Xwayland", "xdotool", "xwininfo", "import")
    if absent:
        raise NotAvailable(f"{', '.join(absent)} missing")
    desk = WaylandDesktop("sway", build)
    try:
        config = desk.write("sway.conf", SWAY_CONFIG)
        desk.spawn(["sway", "-c", config], extra={"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                                                 "WLR_RENDERER": "pixman"}, log="sway.log")
        if not desk.wait_socket():
            raise NotAvailable(f"sway did not start: {desk.log('sway.log')[-300:]}")
        if not desk.find_xwayland():
            raise NotAvailable("sway started no XWayland")
        sock = [n for n in os.listdir(desk.runtime) if n.startswith("sway-ipc")]
        desk.env["SWAYSOCK"] = os.path.join(desk.runtime, sock[0]) if sock else ""

        def shoot():
            r = desk.run(["grim", "-t", "ppm", "-"], binary=True)
            return Image.from_ppm(r.stdout) if r.returncode == 0 and r.stdout else None

        errors = run_reading_cases(desk, shoot, [
            # A lone tile fills the screen below the bar: sway's normal
            # window, and its maximized one.
            ("normal", [], OVER_BAR),
            ("maximized", ["--maximized"], OVER_BAR),
            ("full screen", ["--fullscreen"], ABOVE),
        ])
        return errors + sway_settings_window(desk)
    finally:
        desk.close()


def sway_settings_window(desk):
    """What sway does with the settings window: it shows at start (sway has
    no minimize), and a second start marks it urgent while another window
    has the focus (sway's default answer to an activation request)."""
    errors = []

    def window():
        def find(node):
            if node.get("shell") == "xwayland" and node.get("name", "").startswith("Marlune"):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = find(child)
                if found:
                    return found
            return None
        out = desk.run(["swaymsg", "-t", "get_tree"]).stdout
        return find(json.loads(out)) if out else None

    w = window()
    if not (w and w.get("visible")):
        errors.append(f"sway: the settings window is not shown at start: {w and w.get('visible')}")
    native_window(desk)
    if not wait_until(lambda: not (window() or {}).get("focused", True), 5):
        errors.append("sway: the native window did not take the focus")
    second = desk.spawn([desk.marlune], log="second.log")
    if second.wait(15) != 0:
        errors.append(f"sway: the second start ended with {second.returncode}: {desk.log('second.log')[-200:]}")
    if not wait_until(lambda: (window() or {}).get("urgent"), 5):
        errors.append(f"sway: a second start did not mark the settings window urgent: {window()}")
    return errors


def run_reading_cases(desk, shoot, states):
    """marlune, then a native window in each state in turn: (label, its
    options or None for no window, what the reading must be); the failures."""
    errors = []
    m = start_marlune(desk)
    overlay = find_overlay(desk, m, errors)
    if overlay is None:
        return errors
    # The default reading, Lime on "BG", as the compositor shows it; not
    # where a panel of the compositor's own covers it (weston's at the top):
    # what shows there is the panel.
    if not any(options is None and expect == UNDER for _, options, expect in states):
        screen = shoot()
        ratio = contrast(screen.crop(*overlay[1:])) if screen else 0
        print(f"  {desk.name}: the default reading's contrast is {ratio:.1f}:1", flush=True)
        if ratio < 7:
            errors.append(f"the default reading's contrast is {ratio:.1f}:1, under 7:1")
    for label, options, expect in states:
        native = native_window(desk, *options) if options is not None else None
        time.sleep(0.3)
        problem = judge(desk, shoot, m.pid, label, expect)
        if problem:
            errors.append(problem)
        if native:
            stop(native)
    if m.poll() is not None:
        errors.append(f"marlune ended: {desk.log('marlune.log')[-200:]}")
    return errors


# ---- weston ----

def weston_session(build, panel):
    absent = missing("weston", "weston-screenshooter", "Xwayland", "xdotool", "xwininfo", "import", "convert")
    if absent:
        raise NotAvailable(f"{', '.join(absent)} missing")
    desk = WaylandDesktop("weston", build)
    ini = desk.write("weston.ini", f"[core]\nxwayland=true\nidle-time=0\n[shell]\npanel-position={panel}\n")
    # --debug offers the screenshot interface; pixman draws into memory
    # (the headless default draws nothing).
    desk.spawn(["weston", "--backend=headless-backend.so", f"--width={WIDTH}", f"--height={HEIGHT}", "--use-pixman",
                "--debug", f"--config={ini}", "--socket=wayland-1"], log="weston.log")
    if not desk.wait_socket():
        desk.close()
        raise NotAvailable(f"weston did not start: {desk.log('weston.log')[-300:]}")
    # weston listens on the X socket itself and starts XWayland on the first client.
    if not wait_until(lambda: re.search(r"xserver listening on display (:\d+)", desk.log("weston.log")), 15):
        desk.close()
        raise NotAvailable("weston offers no XWayland")
    desk.display = re.search(r"xserver listening on display (:\d+)", desk.log("weston.log")).group(1)

    def shoot():
        for old in glob.glob(os.path.join(desk.home, "wayland-screenshot-*.png")):
            os.unlink(old)
        if desk.run(["weston-screenshooter"]).returncode != 0:
            return None
        shots = glob.glob(os.path.join(desk.home, "wayland-screenshot-*.png"))
        return image_file(shots[0]) if shots else None

    return desk, shoot


def weston(build):
    # A panel at the bottom: the top right is free for the reading.
    desk, shoot = weston_session(build, "bottom")
    try:
        errors = run_reading_cases(desk, shoot, [
            ("maximized", ["--maximized"], ABOVE),
            # weston puts full-screen surfaces above every other layer.
            ("full screen", ["--fullscreen"], UNDER),
        ])
    finally:
        desk.close()
    # Its own panel at the top, where the reading goes: the panel is above it.
    desk, shoot = weston_session(build, "top")
    try:
        errors += run_reading_cases(desk, shoot, [("weston's top panel", None, UNDER)])
    finally:
        desk.close()
    return errors


# ---- GNOME Shell ----

SYSTEM_PYTHON = "/usr/bin/python3"  # python3-dbus belongs to the system's Python


def gnome(build):
    absent = missing("gnome-shell", "dbus-daemon", "Xwayland", "xdotool", "xwininfo", "import", "convert")
    if absent:
        raise NotAvailable(f"{', '.join(absent)} missing")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import dbus"], capture_output=True).returncode != 0:
        raise NotAvailable("python3-dbus missing (the screenshot goes through the shell's bus interface)")
    desk = WaylandDesktop("gnome", build)
    try:
        # A private system bus beside the session's: the shell needs one, and
        # nothing of the machine's own may see the test.
        system = os.path.join(desk.runtime, "system_bus")
        desk.spawn(["dbus-daemon", "--session", "--nofork", f"--address=unix:path={system}"], log="system_bus.log")
        if not wait_until(lambda: os.path.exists(system), 10):
            raise NotAvailable("dbus-daemon did not start")
        desk.env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={system}"
        desk.spawn(["gnome-shell", "--headless", "--virtual-monitor", f"{WIDTH}x{HEIGHT}", "--wayland",
                    "--wayland-display=wayland-1"], extra={"XDG_SESSION_TYPE": "wayland"}, log="shell.log")
        if not desk.wait_socket(60):
            raise NotAvailable(f"gnome-shell did not start: {desk.log('shell.log')[-300:]}")
        display = r"Using public X11 display (:\d+)"
        if not wait_until(lambda: re.search(display, desk.log("shell.log")), 30):
            raise NotAvailable("gnome-shell offers no XWayland")
        desk.display = re.search(display, desk.log("shell.log")).group(1)
        # mutter admits X clients by a cookie it writes into the runtime folder.
        cookies = glob.glob(os.path.join(desk.runtime, ".mutter-Xwaylandauth*"))
        if cookies:
            desk.env["XAUTHORITY"] = cookies[0]
        if not wait_until(lambda: "GNOME Shell started" in desk.log("shell.log"), 60):
            raise NotAvailable(f"gnome-shell did not finish starting: {desk.log('shell.log')[-300:]}")
        # A session starts in the overview, where no window is at its place.
        left = desk.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                         "--method", "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive",
                         "<false>"])
        if left.returncode != 0:
            raise RuntimeError(f"the overview did not close: {left.stderr.strip()}")
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shell_screenshot.py")
        shot = os.path.join(desk.home, "shot.png")

        def shoot():
            if desk.run([SYSTEM_PYTHON, helper, shot]).returncode != 0:
                return None
            return image_file(shot)

        return run_reading_cases(desk, shoot, [
            # Below the top bar, which the reading lies on.
            ("maximized", ["--maximized"], OVER_BAR),
            ("full screen", ["--fullscreen"], ABOVE),
        ])
    finally:
        desk.close()


# ---- KWin ----

def kwin_wayland(build):
    absent = missing("kwin_wayland", "Xwayland", "xdotool", "xwininfo", "import")
    if absent:
        raise NotAvailable(f"{', '.join(absent)} missing")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import dbus"], capture_output=True).returncode != 0:
        raise NotAvailable("python3-dbus missing (the screenshot goes through KWin's bus interface)")
    desk = WaylandDesktop("kwin", build)
    try:
        # The packaged binary carries a file capability that an unprivileged
        # start without it may not take; a plain copy runs the same.
        kwin = os.path.join(desk.dir, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        os.chmod(kwin, 0o755)
        desk.spawn([kwin, "--virtual", "--width", str(WIDTH), "--height", str(HEIGHT), "--xwayland", "--socket",
                    "wayland-1", "--no-lockscreen"],
                   extra={"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1", "XDG_SESSION_TYPE": "wayland",
                          "QT_QPA_PLATFORM": "offscreen"}, log="kwin.log")
        if not desk.wait_socket(60):
            raise NotAvailable(f"kwin_wayland did not start: {desk.log('kwin.log')[-300:]}")
        if not desk.find_xwayland(30):
            raise NotAvailable(f"kwin_wayland started no XWayland: {desk.log('kwin.log')[-300:]}")
        cookies = glob.glob(os.path.join(desk.runtime, "xauth_*"))
        if cookies:
            desk.env["XAUTHORITY"] = cookies[0]
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kwin_screenshot.py")

        def shoot():
            r = desk.run([SYSTEM_PYTHON, helper, str(WIDTH), str(HEIGHT)], binary=True)
            return Image.from_ppm(r.stdout) if r.returncode == 0 and r.stdout else None

        return run_reading_cases(desk, shoot, [
            # KWin draws its own title bar on the window; the reading lies on it.
            ("maximized", ["--maximized"], OVER_BAR),
            ("full screen", ["--fullscreen"], ABOVE),
        ])
    finally:
        desk.close()


COMPOSITORS = {"sway": sway, "weston": weston, "gnome": gnome, "kwin-wayland": kwin_wayland}


def run(name, build, shots=None):
    try:
        errors = COMPOSITORS[name](build)
    except NotAvailable as e:
        return "not available", str(e)
    return ("failed", "; ".join(errors)) if errors else ("passed", "")
