"""End-to-end test of a reading too wide for the room after the overlay
position (screen width - 87): at 96, 120 and 192 dpi it ends whole at the
primary screen's right edge, and the next tick's erase covers it there. The
pixels are compared with the same ticks painted by marlune_overlay_probe."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from runner import MARGIN, NAVY, OVERLAY_RIGHT, OVERLAY_TOP, YELLOW, settings, test  # noqa: E402

WIDE_MIB = 123456  # six digits of free megabytes: the widest reading a run shows
PROBE_EDGE = 600 + OVERLAY_RIGHT  # where a probe at x 600 has its right edge


def at_dpi(c, dpi):
    """A fresh X server whose desktop asks for dpi, as a desktop's Xft.dpi does."""
    c.x.close()
    c.x = xsession.XSession(dpi=dpi)
    c.x.out(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", f"Xft.dpi:\t{dpi}\n"],
            check=True)


def probe_at(c, y, previous, text):
    """The expected tick, yellow on navy, with its right edge at PROBE_EDGE."""
    p = c.probe(PROBE_EDGE - OVERLAY_RIGHT, y, previous, YELLOW, NAVY, text)
    return p, c.window_at(p.pid)


def matches(c, probe, width, what):
    """The right-most `width` pixels of the overlay's rows, with a margin
    above, below and to the left, equal those left of the probe's edge."""
    _, _, py, _, ph = probe
    w, h = width + MARGIN, ph + 2 * MARGIN
    diff = c.same_pixels((c.x.width - w, OVERLAY_TOP - MARGIN), (PROBE_EDGE - w, py - MARGIN), w, h, seconds=3.5)
    if diff:
        c.shot(what)
    c.expect(diff == 0, f"{what}: {diff} pixels differ from the probe's tick")
    return diff == 0


@test
def Overlay_WideReadingEndsAtTheRightEdgeAndIsErasedThereAtAnyDpi(c):
    c.volume()  # root, and mounts allowed
    wide_dir = os.path.join(c.dir, "wide")
    os.mkdir(wide_dir)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={WIDE_MIB}m,mode=0755", "tmpfs", wide_dir],
                       capture_output=True)
    c.require(r.returncode == 0, f"no tmpfs of {WIDE_MIB} MiB: {r.stderr!r}")
    try:
        for dpi in (96, 120, 192):
            subprocess.run(["mount", "-o", f"remount,size={WIDE_MIB}m", wide_dir], check=True)
            wide_at_dpi(c, dpi, wide_dir)
    finally:
        subprocess.run(["umount", "-l", wide_dir])


def wide_at_dpi(c, dpi, wide_dir):
    at_dpi(c, dpi)
    c.write_drives(f"C: /\nG: {wide_dir}\n")
    # A slow timer, so the screen after each tick stays long enough to read.
    c.write_settings(settings(drive=b"G:", interval=b"1500"))
    m = c.start()
    wide, short = f"G:` {WIDE_MIB} mb", "G:` 50 mb"
    probes = []
    try:
        c.require(m.overlay() is not None, f"{dpi} dpi: no overlay window")
        # From the second tick on: the zeros of the reading before, and the
        # reading over them.
        steady = probe_at(c, 300, f"={wide}", wide)
        probes.append(steady[0])
        _, _, _, pw, ph = steady[1]
        c.expect(xsession.wait_until(lambda: m.overlay()[3:] == (pw, ph), 4),
                 f"{dpi} dpi: the overlay is {m.overlay()[3:]}, the probe's tick {pw}x{ph}")
        _, ox, oy, ow, oh = m.overlay()
        print(f"  {dpi} dpi: the wide reading's window is at {ox},{oy}, {ow}x{oh}")
        c.expect(ow > OVERLAY_RIGHT, f"{dpi} dpi: {wide!r} and its erase fit in {ow} pixels: nothing to check")
        c.expect(ox + ow == c.x.width and ox >= 0 and oy == OVERLAY_TOP,
                 f"{dpi} dpi: the overlay is at {ox},{oy}, {ow} wide: it does not end at the edge {c.x.width}")
        c.require(matches(c, steady[1], ow, f"{dpi}-dpi-wide"), f"{dpi} dpi: the wide reading is not whole")

        # The volume shrinks: the next tick covers the wide reading with its
        # zeros where it lay and paints the short one; the tick after that
        # shows the short one alone. Nothing of the wide one is left.
        erased = probe_at(c, 300 + 2 * ph, f"={wide}", short)
        alone = probe_at(c, 300 + 4 * ph, f"={short}", short)
        probes += [erased[0], alone[0]]
        subprocess.run(["mount", "-o", "remount,size=50m", wide_dir], check=True)
        c.expect(matches(c, erased[1], ow, f"{dpi}-dpi-erased"),
                 f"{dpi} dpi: the tick after the change does not cover the wide reading")
        c.expect(matches(c, alone[1], ow, f"{dpi}-dpi-short"),
                 f"{dpi} dpi: the tick after that does not show the short reading alone")
    finally:
        for p in probes:
            xsession.stop(p)
        m.stop()
