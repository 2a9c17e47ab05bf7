"""The settings window as a screen reader meets it: the real program's tree
over the accessibility bus (AT-SPI), read with pyatspi as Orca reads it, and
what Orca itself says on the keys."""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runner  # noqa: E402
from runner import settings, test  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with the system's pyatspi


def walk(n, parent=None):
    yield n, parent
    for c in n["children"]:
        yield from walk(c, n)


def screen_reader(c, *keys):
    """What atspi_tree.py reads of marlune: its tree, or Orca's words for the keys."""
    if subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi"], capture_output=True).returncode != 0 or \
            not os.path.exists("/usr/libexec/at-spi-bus-launcher") or not shutil.which("dbus-run-session"):
        raise runner.Skip("pyatspi or the AT-SPI bus is missing (scripts/setup.sh installs them)")
    env = dict(c.x.env, **c.env)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    r = subprocess.run(["dbus-run-session", "--", SYSTEM_PYTHON, os.path.join(HERE, "atspi_tree.py"), c.suite.marlune,
                        *keys], env=env, capture_output=True, text=True, timeout=120)
    result = json.loads(r.stdout or "null")
    c.require(result, f"nothing read over the AT-SPI bus: {r.stderr[-300:]!r}")
    return result


def orca():
    """Orca, installed on first use where this is root with apt-get."""
    if not shutil.which("orca") and os.geteuid() == 0 and shutil.which("apt-get"):
        install = ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "orca"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        if subprocess.run(install, env=env, capture_output=True, timeout=600).returncode != 0:
            subprocess.run(["apt-get", "update", "-qq"], env=env, capture_output=True, timeout=600)
            subprocess.run(install, env=env, capture_output=True, timeout=600)
    if not shutil.which("orca"):
        raise runner.Skip("Orca is missing and could not be installed (it takes root and Debian's packages)")


@test
def Accessibility_EveryListSaysWhatItSetsTheLabelsLabelTheWindowSaysTheReading(c):
    vol = c.volume()
    c.write_drives(f"C: /\nD: {vol}\n")
    c.write_settings(settings())  # D:, free, megabytes: the tmpfs's exact figure
    tree = screen_reader(c)
    window = tree["children"][0]
    c.expect(window["description"] == f"drive D:, {runner.TMPFS_MIB} megabytes free",
             f"the window's description is not the reading in words: {window['description']!r}")
    lists = {n["name"]: (n, p) for n, p in walk(tree) if n["role"] == "combo box"}
    boxes = {"Drive": " Disk's ", "Unit": " Disk's ", "Used or free": " Disk's ", "Background colour": " Style's ",
             "Text colour": " Style's ", "Refresh interval": " Style's "}
    c.expect(sorted(lists) == sorted(boxes), f"the lists are named {sorted(lists)}")
    for name, box in boxes.items():
        if name not in lists:
            continue
        n, parent = lists[name]
        c.expect(n["description"], f"{name}: no description")
        c.expect(parent["name"] == box and parent["role"] == "panel", f"{name} is not inside the group box {box!r}")
    for label, name in (("\u0424\u043e\u043d", "Background colour"), ("\u0426\u0432\u0435\u0442", "Text colour")):
        relations = lists[name][0]["relations"] if name in lists else []
        c.expect(["labelled-by", [label]] in relations, f"{name} is not labelled by {label}: {relations}")
    buttons = [n["name"] for n, _ in walk(tree) if n["role"] == "push button"]
    c.expect(buttons == ["About Marlune"], f"the buttons are named {buttons}")


@test
def Accessibility_OrcaSaysTheNewEntryAloneOnAnArrowKeyAndTheCompletionOnALetter(c):
    orca()
    c.write_settings(settings(drive=b"C:"))  # megabytes
    heard = screen_reader(c, "Tab", "Up", "Down", "g")
    c.require([key for key, _ in heard] == [None, "Tab", "Up", "Down", "g"], f"Orca heard the keys as {heard}")
    # The key's own echo aside, once: no highlight deleted, made or lost.
    for (key, words), expected in zip(heard[2:], (["Gb"], ["Mb"], ["gb"])):
        words = [w for w in words if w.strip() != key]
        c.expect(words == expected, f"on {key} in the unit list Orca says {words}, not {expected}")
