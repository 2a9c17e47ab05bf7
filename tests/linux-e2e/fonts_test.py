"""End-to-end case of when the settings window's fonts load: a window that
no one has seen yet must not have filled the toolkit's font database with its
faces, which costs several megabytes on a desktop with many fonts installed.
The program runs with a font set of the test's own, in which the window's
faces and the reading's face are different files, so that /proc/PID/maps
tells which of them the process has opened. Registers with the runner as this
module loads."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from runner import Skip, settings, test  # noqa: E402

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
