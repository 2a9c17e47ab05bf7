"""The reading on headless Wayland compositors, through XWayland as users
get it (no variable set for marlune): at the top right and above a native
Wayland window that is normal, maximized or full screen. The expected
pixels are the overlay window's own, read from XWayland; the screen is the
compositor's, read with its own screenshot route."""

import glob
import os
import re
import time

from sessions import HEIGHT, WIDTH, Image, NotAvailable, WaylandDesktop, image_file, missing, stop, wait_until

OVERLAY_RIGHT, OVERLAY_TOP = 87, 7  # where the reading's box starts, from the top right corner
MARGIN = 3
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


def expected_box(reading, around):
    """The reading's pixels inside a margin of the colour that should lie around it."""
    w, h = reading.width + 2 * MARGIN, reading.height + 2 * MARGIN
    rows = []
    for y in range(h):
        if MARGIN <= y < h - MARGIN:
            r = reading.rgb[(y - MARGIN) * reading.width * 3:(y - MARGIN + 1) * reading.width * 3]
            rows.append(around * MARGIN + r + around * MARGIN)
        else:
            rows.append(around * w)
    return Image(w, h, b"".join(rows))


def reading_shows(desk, shoot, pid, around, label, seconds=5):
    """None when the screen shows the overlay's own pixels at its place with
    the native window around it; what differs otherwise."""
    result = [f"{label}: no screenshot"]

    def check():
        overlay = desk.overlay_of(pid)
        if overlay is None:
            result[0] = f"{label}: the reading's window is gone"
            return False
        wid, ox, oy, ow, oh = overlay
        reading = desk.x_grab_window(wid)
        screen = shoot()
        if reading is None or screen is None:
            return False
        want = expected_box(reading, around)
        got = screen.crop(ox - MARGIN, oy - MARGIN, want.width, want.height)
        inside = screen.crop(ox, oy, ow, oh).differences(reading)
        diff = got.differences(want)
        result[0] = None if diff == 0 else (f"{label}: {diff} pixels differ from the reading in its "
                                            f"{MARGIN}-pixel margin ({inside} inside the reading)")
        return diff == 0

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
            raise RuntimeError(f"sway did not start: {desk.log('sway.log')[-300:]}")
        if not desk.find_xwayland():
            raise RuntimeError("sway started no XWayland")
        sock = [n for n in os.listdir(desk.runtime) if n.startswith("sway-ipc")]
        desk.env["SWAYSOCK"] = os.path.join(desk.runtime, sock[0]) if sock else ""

        def shoot():
            r = desk.run(["grim", "-t", "ppm", "-"], binary=True)
            return Image.from_ppm(r.stdout) if r.returncode == 0 and r.stdout else None

        return run_reading_cases(desk, shoot, [
            # A lone tile fills the screen: sway's normal window, and its maximized one.
            ("normal", [], True),
            ("maximized", ["--maximized"], True),
            ("full screen", ["--fullscreen"], True),
        ])
    finally:
        desk.close()


def run_reading_cases(desk, shoot, states):
    """marlune, then a native window in each state in turn: (label, its
    options, True when the reading must show above it, False when this
    compositor is known to keep it under); the failures."""
    errors = []
    m = start_marlune(desk)
    if find_overlay(desk, m, errors) is None:
        return errors
    for label, options, above in states:
        native = native_window(desk, *options) if options is not None else None
        time.sleep(0.3)
        problem = reading_shows(desk, shoot, m.pid, MAGENTA, label)
        if above and problem:
            errors.append(problem)
        if not above and not problem:
            errors.append(f"{label}: the reading now shows above it (it lay under it before)")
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
        raise RuntimeError(f"weston did not start: {desk.log('weston.log')[-300:]}")
    # weston listens on the X socket itself and starts XWayland on the first client.
    if not wait_until(lambda: re.search(r"xserver listening on display (:\d+)", desk.log("weston.log")), 15):
        desk.close()
        raise RuntimeError("weston offers no XWayland")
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
            ("maximized", ["--maximized"], True),
            # weston puts full-screen surfaces above every other layer.
            ("full screen", ["--fullscreen"], False),
        ])
    finally:
        desk.close()
    # Its own panel at the top, where the reading goes: the panel is above it.
    desk, shoot = weston_session(build, "top")
    try:
        errors += run_reading_cases(desk, shoot, [("weston's top panel", None, False)])
    finally:
        desk.close()
    return errors


COMPOSITORS = {"sway": sway, "weston": weston}


def run(name, build, shots=None):
    try:
        errors = COMPOSITORS[name](build)
    except NotAvailable as e:
        return "not available", str(e)
    return ("failed", "; ".join(errors)) if errors else ("passed", "")
