"""End-to-end suite of the real marlune on a private Xvfb with openbox: real
input through xdotool, settings bytes read from the file, overlay pixels read
back from the X server and compared with the same tick painted elsewhere on
the same server by marlune_overlay_probe (the program's own overlay code).
A drive letter is mapped to a tmpfs of known size, so readings are exact.
The tests are here; runner.py starts the session and runs them.

    python3 e2e.py BUILD-DIR [--filter TEXT] [--shots DIR]
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from runner import (  # noqa: E402
    DEFAULT_SETTINGS,
    MARGIN,
    NAVY,
    OVERLAY_RIGHT,
    OVERLAY_TOP,
    TMPFS_MIB,
    USED,
    USED_OR_FREE_LIST,
    YELLOW,
    client_ids,
    main,
    mib_file,
    settings,
    settings_text,
    test,
)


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
        # Too wide to fit after the overlay position, it ends at the right edge.
        c.expect((ox, oy) == (c.x.width - max(OVERLAY_RIGHT, ow), OVERLAY_TOP),
                 f"{label}: the overlay is at {ox},{oy}, {ow} wide: not at screen width - 87, 7, nor ending at the edge")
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
def Start_TheFirstReadingShowsAtOnceNotAnIntervalAfterTheStart(c):
    # At 1000 ms a first tick that waited for the interval would show a
    # second after the start at the earliest; without the wait, a start
    # takes a few tens of milliseconds. Read off the X server as fast as it
    # answers; a start slowed down by a busy machine goes again, counted.
    c.write_drives("C: /\n")
    c.write_settings(settings(drive=b"C:", interval=b"1000"))
    screen = xsession.ScreenPixels(c.x.display)
    # From the overlay position to the edge and left of it, for a reading too
    # wide to fit; the root is black.
    corner = (c.x.width - 200, OVERLAY_TOP, 200, 24)
    try:
        for attempt in range(3):
            if attempt:
                c.suite.retry(c.name, f"the first reading showed {seconds:.2f} s after the start")
                m.stop()
            c.require(xsession.wait_until(lambda: not screen.any_but(*corner), 5), "the corner is not black")
            t0 = time.monotonic()
            m = c.start()
            while time.monotonic() - t0 < 5 and not screen.any_but(*corner):
                pass
            seconds = time.monotonic() - t0
            if seconds < 1.0:
                break
        c.expect(seconds < 1.0, f"the first reading showed {seconds:.2f} s after the start, at 1000 ms")
    finally:
        screen.close()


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

    want = settings_text(style=USED)
    for attempt in range(2):
        m.click_list(USED_OR_FREE_LIST)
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
    box = m.open_about()
    c.require(box, "no box opened")
    c.expect("_NET_WM_STATE_ABOVE" not in m.state(), "the settings window stays on top while the box is open")
    mib_file(os.path.join(vol, "fill"), 10)
    text = f"D:` {TMPFS_MIB - 10} mb"
    overlay_matches(c, m, text, len(text), YELLOW, NAVY, label="box-open")
    c.x.xdotool("windowactivate", "--sync", box)
    c.x.xdotool("key", "Return")
    c.expect(xsession.wait_until(lambda: not m.box_open(box), 3), "Enter did not close the box")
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
    r = subprocess.run([c.suite.marlune, "--drives"], env=dict(c.x.env, **c.env), capture_output=True, timeout=10)
    c.expect(r.returncode == 0, f"--drives exit code {r.returncode}")
    c.expect(r.stdout == b"C: /\nD: /media/My Disk\nE: (not mapped)\nF: (not mapped)\nG: (not mapped)\n"
                         b"H: /srv\nI: (not mapped)\n", f"--drives printed {r.stdout!r}")
    r = subprocess.run([c.suite.marlune, "--no-such-option"], env=dict(c.x.env, **c.env), capture_output=True,
                       timeout=10)
    c.expect(r.returncode == 2 and r.stderr and not r.stdout,
             f"an unknown option: exit code {r.returncode}, stderr {r.stderr!r}")
    c.expect(c.settings() is None, "a command-line call wrote the settings file")


# Their tests register as they load.
import instance_test  # noqa: E402,F401
import files_test  # noqa: E402,F401
import environment_test  # noqa: E402,F401
import fonts_test  # noqa: E402,F401
import edge_test  # noqa: E402,F401
import accessibility_test  # noqa: E402,F401

# ---------------------------------------------------------------------------


if __name__ == "__main__":
    sys.exit(main())
