"""End-to-end cases of the settings window's fonts. A window that no one has
seen yet must not have filled the toolkit's font database with its faces,
which costs several megabytes on a desktop with many fonts installed; its
first show loads no image plugin. That case runs with a font set of the
test's own, in which the window's faces and the reading's face are different
files, so that /proc/PID/maps tells which of them the process has opened.
And the window, its open lists, its boxes and a tooltip naming a mount point
in Chinese and Arabic look, on the machine's own fonts, the same with the
faces the program offers the toolkit as with every installed font
(MARLUNE_FONTS=all), at 96 and 192 dpi. Registers with the runner as this
module loads."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from edge_test import at_dpi  # noqa: E402
from files_test import box_pixels, refused_start_box  # noqa: E402
from oddities import choose, close_box, wait_box  # noqa: E402
from runner import Skip, settings, test  # noqa: E402
from saving import list_point  # noqa: E402
from xwindows import geometry  # noqa: E402

SYSTEM_FONTS = "/usr/share/fonts/truetype"
# What each face stands for: the window's sans-serif text, its bold labels,
# its serif colour lists; and the reading's face, which is none of them.
WINDOW_FACES = ["dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", "dejavu/DejaVuSerif.ttf"]
READING_FACES = ["lato/Lato-Regular.ttf", "lato/Lato-Black.ttf"]

FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{fonts}</dir>
  <cachedir>{cache}</cachedir>
  <alias binding="same"><family>Arial Black</family><prefer><family>Lato</family></prefer></alias>
  <alias binding="same"><family>MS Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Microsoft Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>MS Serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
</fontconfig>
"""


def private_fonts(c):
    """Copies of the faces in the case's folder (a link would map as the
    system's file) and a fontconfig file that knows only them."""
    fonts = os.path.join(c.dir, "fonts")
    os.mkdir(fonts)
    for face in WINDOW_FACES + READING_FACES:
        source = os.path.join(SYSTEM_FONTS, face)
        if not os.path.exists(source):
            raise Skip(f"{source} is not installed (fonts-dejavu-core, fonts-lato)")
        shutil.copy(source, fonts)
    conf = os.path.join(c.dir, "fonts.conf")
    with open(conf, "w") as f:
        f.write(FONTS_CONF.format(fonts=fonts, cache=os.path.join(c.dir, "fontcache")))
    c.env["FONTCONFIG_FILE"] = conf
    return fonts


def mapped_fonts(pid, fonts):
    """The private font files the process has mapped."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            lines = f.read().splitlines()
    except OSError:
        return set()
    return {os.path.basename(line.split()[-1]) for line in lines if line.split()[-1].startswith(fonts + "/")}


def mapped_image_plugins(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if "/imageformats/" in line}


@test
def Fonts_TheWindowOpensItsFacesAtItsFirstRestoreNotBefore(c):
    fonts = private_fonts(c)
    window = {os.path.basename(f) for f in WINDOW_FACES}
    c.write_settings(settings(drive=b"C:"))
    m = c.start()
    m.main_window()
    # Running in full: a tick has painted its reading.
    c.require(m.overlay() is not None, "no reading was painted")
    before = mapped_fonts(m.pid, fonts)
    c.expect(not before & window, f"before the first restore the window's faces are open: {sorted(before)}")

    c.require(m.restore(), "the settings window did not show")
    after = [set()]

    def opened():
        after[0] = mapped_fonts(m.pid, fonts)
        return bool(after[0] & window)

    c.expect(xsession.wait_until(opened, 5),
             f"after the first restore the window's faces are not open: {sorted(after[0])}")
    plugins = mapped_image_plugins(m.pid)
    c.expect(not plugins, f"the first show loaded image plugins: {sorted(plugins)}")


# Each list's place in the client area at 96 dpi, in tab order.
LIST_PLACES = [(16, 16, 41, 21), (64, 16, 41, 21), (112, 16, 81, 21), (16, 65, 65, 18), (144, 65, 49, 21),
               (16, 81, 65, 18)]
# A mount point in two scripts the window's own faces lack.
PLACE_NAME = "数据 بيانات"


def settled(c, rect):
    """The rectangle once painted (of more than one colour) and two looks a
    tenth of a second apart agree."""
    shots = [c.x.grab(*rect)]

    def steady():
        shots.append(c.x.grab(*rect))
        return len(shots[-1].colours()) > 1 and shots[-1].differences(shots[-2]) == 0

    xsession.wait_until(steady, 5, step=0.1)
    return shots[-1]


def popup(c, m):
    """The pixels of the program's override-redirect window other than the
    overlay (an open list, a tooltip), once it shows."""
    overlay = m.overlay()[0]
    found = []

    def shown():
        found[:] = [w for w in c.x.xdotool("search", "--onlyvisible", "--pid", m.pid).split()
                    if w != overlay and "Override Redirect State: yes" in c.x.out(["xwininfo", "-id", w])]
        return bool(found)

    c.require(xsession.wait_until(shown, 5), "no list or tooltip showed")
    return settled(c, geometry(c.x.out(["xwininfo", "-id", found[0]])))


def window_scenes(c, place):
    """The shown window, each list opened, the drive list's tooltip and the
    About box, with the drive list on the mount point `place`."""
    c.write_drives(f"C: /\nD: {place}\n")
    c.write_settings(settings(interval=b"1000"))
    m = c.start()
    c.require(m.restore(), "the settings window did not show")
    scenes = {}
    for i, where in enumerate(LIST_PLACES):
        m.click_list(where)  # at the window's size once its fonts are measured
        # The pointer away, so no row of the open list is under it.
        c.x.xdotool("mousemove", 0, c.x.height - 1)
        c.x.xdotool("key", "alt+Down")
        scenes[f"list {i + 1} open"] = popup(c, m)
        c.x.xdotool("key", "Escape")
    c.x.xdotool("mousemove", "--window", m.main_window(), *list_point(LIST_PLACES[0], m.frame()[1][2]))
    scenes["tooltip"] = popup(c, m)
    # From the text colour list, last in tab order, to the About button: no
    # caret blinks in the window.
    c.x.xdotool("mousemove", 0, c.x.height - 1, "key", "Tab")
    time.sleep(0.3)
    scenes["window"] = settled(c, m.frame()[0])
    box = m.open_about()
    c.require(box, "the About button opened no box")
    scenes["About box"] = box_pixels(c, box)
    close_box(c, m.pid, box)
    m.stop()
    return scenes


def box_scenes(c):
    """The box of a start refused its settings file, and that of a choice that could not be saved."""
    os.unlink(c.settings_path)
    scenes = {"error box": refused_start_box(c)}
    m = c.start()
    box = wait_box(c, m.pid)
    c.require(box is not None and close_box(c, m.pid, box), "no start box to close")
    choose(c, m)
    box = wait_box(c, m.pid)
    c.require(box is not None, "a choice that cannot be saved showed no box")
    scenes["save box"] = box_pixels(c, box)
    close_box(c, m.pid, box)
    m.stop()
    os.unlink(c.settings_path)
    return scenes


@test
def Fonts_TheWindowItsListsBoxesAndTooltipsLookTheSameWithOnlyTheFacesTheyUse(c):
    if os.geteuid() != 0:
        raise Skip("a mount point named in Chinese and Arabic needs root")
    place = os.path.join(c.dir, PLACE_NAME)
    os.mkdir(place)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", place], capture_output=True)
    if r.returncode != 0:
        raise Skip(f"no tmpfs here: {r.stderr.decode(errors='replace').strip()}")
    try:
        for dpi in (96, 192):
            at_dpi(c, dpi)
            shown = {}
            for fonts in ("all", "own"):
                c.env["MARLUNE_FONTS"] = fonts
                shown[fonts] = dict(window_scenes(c, place), **box_scenes(c))
            for name, pixels in shown["own"].items():
                diff = pixels.differences(shown["all"][name])
                if diff and c.suite.shots:
                    os.makedirs(c.suite.shots, exist_ok=True)
                    pixels.save_ppm(os.path.join(c.suite.shots, f"{c.name}-{dpi}-{name}-own.ppm"))
                    shown["all"][name].save_ppm(os.path.join(c.suite.shots, f"{c.name}-{dpi}-{name}-all.ppm"))
                c.expect(diff == 0, f"{dpi} dpi, {name}: {diff} pixels differ with only the faces the window uses")
    finally:
        c.x.close()
        subprocess.run(["umount", "-l", place])
