"""End-to-end cases of odd files: a FIFO, a device or a link where the
settings file should be, a FIFO as the drives file, and a full volume. Each
case has its timeouts: a hang fails it, it never holds the suite. They
register with the runner as this module loads, and take its Case (one X
server and one folder each)."""

import os
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runner  # noqa: E402
import saving  # noqa: E402
import xsession  # noqa: E402
from oddities import CHOSEN, START, boxes, choose, close_box, fifo_under_a_save, folder_names, kind, wait_box  # noqa: E402
from runner import settings_text, test  # noqa: E402


@test
def Files_AFifoAsTheSettingsFileNeitherHoldsTheStartNorASave(c):
    c.write_drives("C: /\n")
    os.mkfifo(c.settings_path)
    m = c.start()
    box = wait_box(c, m.pid)
    c.require(box is not None, "no box within 5 s of the start with a FIFO as the settings file: the start hangs")
    c.require(close_box(c, m.pid, box), "the start's box did not close")
    c.require(m.main_window(5) is not None, "no settings window after the start's box")
    c.expect(kind(c.settings_path) == "fifo", f"the FIFO became a {kind(c.settings_path)}")
    c.expect(folder_names(c) == ["Marlune.log", "drives"], f"the start left {folder_names(c)}")
    m.stop()

    # A FIFO put in the file's place while the program runs.
    os.unlink(c.settings_path)
    m = fifo_under_a_save(c)
    box = wait_box(c, m.pid)
    c.require(box is not None, "no box within 5 s of a save onto a FIFO: the save hangs")
    c.expect(close_box(c, m.pid, box), "the save's box did not close")
    c.expect(kind(c.settings_path) == "fifo", f"the save turned the FIFO into a {kind(c.settings_path)}")
    c.expect(folder_names(c) == ["Marlune.log", "drives"], f"the save left {folder_names(c)}")


@test
def Files_ALinkToADeviceIsRefusedAtOnceAndStaysALink(c):
    c.write_drives("C: /\n")
    os.symlink("/dev/zero", c.settings_path)
    t0 = time.monotonic()
    m = c.start()
    box = wait_box(c, m.pid)
    c.require(box is not None, "no box within 5 s of the start with a link to /dev/zero")
    seconds = time.monotonic() - t0
    rss = xsession.memory_kib(m.pid)["rss"]
    c.expect(rss < 200 * 1024, f"{rss // 1024} MB resident after a start on /dev/zero")
    c.require(close_box(c, m.pid, box), "the start's box did not close")
    choose(c, m)
    box = wait_box(c, m.pid)
    c.expect(box is not None, "a choice onto a link to /dev/zero showed no box")
    if box:
        c.expect(close_box(c, m.pid, box), "the save's box did not close")
    c.expect(kind(c.settings_path) == "link" and os.readlink(c.settings_path) == "/dev/zero",
             f"the link became a {kind(c.settings_path)} (box after {seconds:.1f} s)")
    c.expect(folder_names(c) == ["Marlune.log", "drives"], f"the saves left {folder_names(c)}")


def dotfiles(c):
    folder = os.path.join(c.dir, "dotfiles", "marlune")
    os.makedirs(folder)
    return folder


@test
def Files_ASaveWritesTheTargetOfALinkedSettingsFileAndKeepsTheLink(c):
    c.write_drives("C: /\n")
    folder = dotfiles(c)
    target = os.path.join(folder, "Marlune.log")
    with open(target, "wb") as f:
        f.write(settings_text(**START))
    os.chmod(target, 0o640)
    link = os.path.relpath(target, os.path.dirname(c.settings_path))
    os.symlink(link, c.settings_path)
    m = c.start()
    m.main_window()
    choose(c, m)
    c.expect(xsession.wait_until(lambda: saving.read_or_none(target) == settings_text(**CHOSEN), 3),
             f"the target was not written: {saving.read_or_none(target)!r}")
    c.expect(kind(c.settings_path) == "link" and os.readlink(c.settings_path) == link,
             f"the link became a {kind(c.settings_path)}")
    c.expect(stat.S_IMODE(os.stat(target).st_mode) == 0o640, f"the target's mode is {os.stat(target).st_mode:o}")
    c.expect(os.listdir(folder) == ["Marlune.log"], f"the target's folder holds {os.listdir(folder)}")
    c.expect(folder_names(c) == ["Marlune.log", "drives"], f"the link's folder holds {folder_names(c)}")


@test
def Files_ADanglingLinkIsWrittenThroughToItsTargetPath(c):
    c.write_drives("C: /\n")
    folder = dotfiles(c)
    target = os.path.join(folder, "Marlune.log")
    os.symlink(target, c.settings_path)
    m = c.start()
    m.main_window()
    c.require(xsession.wait_until(lambda: saving.read_or_none(target) == runner.DEFAULT_SETTINGS, 3),
              f"the defaults did not reach the link's target: {saving.read_or_none(target)!r}")
    choose(c, m)
    want = settings_text(drive=b"C:", size=b"Mb", style=saving.USED, background=b"background", color=b"Lime",
                         interval=b"500")
    c.expect(xsession.wait_until(lambda: saving.read_or_none(target) == want, 3),
             f"the choice did not reach the link's target: {saving.read_or_none(target)!r}")
    c.expect(kind(c.settings_path) == "link" and os.readlink(c.settings_path) == target,
             f"the link became a {kind(c.settings_path)}")
    c.expect(os.listdir(folder) == ["Marlune.log"], f"the target's folder holds {os.listdir(folder)}")


@test
def Files_ADrivesFileThatIsAFifoIsReportedAndTheListingAnswers(c):
    os.mkfifo(c.drives_path)
    try:
        r = subprocess.run([c.suite.marlune, "--drives"], env=dict(c.x.env, **c.env), capture_output=True,
                           timeout=5)
    except subprocess.TimeoutExpired:
        c.require(False, "marlune --drives still running 5 s after the start with a FIFO as the drives file")
    lines = r.stderr.decode(errors="replace").splitlines()
    c.expect(r.returncode == 0, f"exit code {r.returncode}")
    c.expect(len(lines) == 1 and lines[0].startswith("marlune: cannot read the drives file"),
             f"stderr {r.stderr!r}")
    c.expect(r.stdout.startswith(b"C: /\n") and r.stdout.count(b"\n") == 7, f"stdout {r.stdout!r}")
    c.expect(kind(c.drives_path) == "fifo", f"the drives FIFO became a {kind(c.drives_path)}")


@test
def Files_ADrivesListingInAFolderOthersMayWriteSaysWhyAndWritesNothing(c):
    folder = os.path.dirname(c.drives_path)
    os.chmod(folder, 0o777)
    r = subprocess.run([c.suite.marlune, "--drives"], env=dict(os.environ, **c.env), capture_output=True, timeout=5)
    want = f"marlune: not using {folder}: it is writable by others"
    c.expect(r.returncode == 0, f"exit code {r.returncode}")
    c.expect(r.stderr.decode(errors="replace").splitlines() == [want], f"stderr {r.stderr!r}, not {want!r}")
    c.expect(r.stdout.startswith(b"C: /\n") and r.stdout.count(b"\n") == 7, f"stdout {r.stdout!r}")
    c.expect(os.listdir(folder) == [], f"the listing left {os.listdir(folder)} in the folder")


def fill(folder):
    """Takes every free block and then every free inode of the folder's volume."""
    filler = os.path.join(folder, "filler")
    with open(filler, "wb", buffering=0) as f:
        chunk = b"\0" * 4096
        try:
            while True:
                f.write(chunk)
        except OSError:
            pass
    n = 0
    try:
        while True:
            open(os.path.join(folder, f"inode{n}"), "wb").close()
            n += 1
    except OSError:
        pass
    return filler


@test
def Files_AFullVolumeRefusesASaveThatGrowsTheFileAndKeepsTheOldLines(c):
    if os.geteuid() != 0:
        raise runner.Skip("a volume of its own needs root")
    volume = os.path.join(c.dir, "full")
    os.mkdir(volume)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,nr_inodes=32,mode=0755", "tmpfs", volume],
                       capture_output=True)
    if r.returncode != 0:
        raise runner.Skip(f"no tmpfs here: {r.stderr.decode(errors='replace').strip()}")
    try:
        config = os.path.join(volume, "config")
        folder = os.path.join(config, "marlune")
        os.makedirs(folder)
        path = os.path.join(folder, "Marlune.log")
        with open(os.path.join(folder, "drives"), "w") as f:
            f.write("C: /\n")
        # A first line long enough that the used-space word makes a whole
        # page, which the longer free-space word outgrows.
        first = b"C" * 4062
        old = settings_text(**dict(START, drive=first, style=saving.USED))
        new = settings_text(**dict(START, drive=first))
        c.require(len(old) == 4096 and len(new) == 4098, f"{len(old)} and {len(new)} bytes")
        with open(path, "wb") as f:
            f.write(old)
        filler = fill(volume)
        c.env["XDG_CONFIG_HOME"] = config
        m = c.start()
        m.main_window()
        choose(c, m, "Down")
        box = wait_box(c, m.pid)
        c.expect(box is not None, "a save that needs a block on a full volume showed no box")
        after = saving.read_or_none(path) or b""
        c.expect(after == old, f"the refused save did not keep the old lines: {len(after)} bytes, "
                               f"ending {after[-12:]!r}")
        if box:
            c.require(close_box(c, m.pid, box), "the box did not close")
        # Room for blocks again, still no inode: the save goes in place.
        os.unlink(filler)
        c.x.xdotool("key", "Up")
        c.expect(xsession.wait_until(lambda: saving.read_or_none(path) == old, 3), "Up saved nothing")
        c.x.xdotool("key", "Down")
        c.expect(xsession.wait_until(lambda: saving.read_or_none(path) == new, 3),
                 f"the longer save in place left {len(saving.read_or_none(path) or b'')} bytes, not 4,098")
        c.expect(not boxes(c, m.pid), "a save with room for its blocks showed a box")
        left = [n for n in os.listdir(folder) if n.startswith("Marlune.log.new")]
        c.expect(not left, f"temporary files left on the full volume: {left}")
        m.stop()
    finally:
        c.x.close()
        subprocess.run(["umount", "-l", volume])


def box_pixels(c, wid):
    """The box as the screen shows it, once two looks agree (it has painted)."""
    x, y, w, h = runner.geometry(c.x.out(["xwininfo", "-id", wid]))
    shots = [c.x.grab(x, y, w, h)]
    xsession.wait_until(lambda: bool(shots.append(c.x.grab(x, y, w, h)) or
                                     shots[-1].differences(shots[-2]) == 0), 3, step=0.1)
    return shots[-1]


def refused_start_box(c):
    """The box of a start that gets "File access denied.": a FIFO as the settings file in a folder of our own."""
    c.write_drives("C: /\n")
    os.mkfifo(c.settings_path)
    m = c.start()
    box = wait_box(c, m.pid)
    c.require(box is not None, "no box at a start with a FIFO as the settings file")
    pixels = box_pixels(c, box)
    c.require(close_box(c, m.pid, box), "the FIFO start's box did not close")
    m.stop()
    return pixels


@test
def Files_AFolderOfAnotherAccountIsRefusedAndItsLinkNeverWritten(c):
    if os.geteuid() != 0:
        raise runner.Skip("another account's folder can only be made by root")
    # A shared folder where the other account made marlune/ first, open to
    # all, and planted the settings file as a link to the victim's own file.
    shared = os.path.join(c.dir, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    folder = os.path.join(shared, "marlune")
    os.mkdir(folder)
    os.chmod(folder, 0o777)
    os.chown(folder, 65534, 65534)
    victim = os.path.join(c.dir, ".bashrc")
    with open(victim, "wb") as f:
        f.write(b"alias ls='ls -F'\n")
    link = os.path.join(folder, "Marlune.log")
    os.symlink(victim, link)
    os.lchown(link, 65534, 65534)
    # The box it must show, drawn by the program itself on a start refused
    # for another cause: the same text shows the same pixels.
    expected = refused_start_box(c)
    c.env["XDG_CONFIG_HOME"] = shared

    m = c.start()
    box = wait_box(c, m.pid)
    c.require(box is not None, "no box at the start in another account's folder")
    pixels = box_pixels(c, box)
    c.expect(pixels.differences(expected) == 0,
             f"the start's box is not the \"File access denied.\" box: {pixels.differences(expected)} pixels differ")
    c.require(close_box(c, m.pid, box), "the start's box did not close")
    choose(c, m)
    box = wait_box(c, m.pid)
    c.expect(box is not None, "a choice in another account's folder showed no box")
    if box:
        c.expect(close_box(c, m.pid, box), "the save's box did not close")
    m.stop()
    err = m.proc.stderr.read().decode(errors="replace")
    with open(victim, "rb") as f:
        c.expect(f.read() == b"alias ls='ls -F'\n", "the victim's file was written")
    c.expect(kind(link) == "link" and os.readlink(link) == victim, f"the planted link became a {kind(link)}")
    want = f"marlune: not using {folder}: it belongs to another account"
    c.expect(err.splitlines() == [want], f"stderr {err!r}, not the line {want!r}")
    settings = [n for n in os.listdir(folder) if n.startswith("Marlune.log") and n != "Marlune.log"]
    c.expect(not settings, f"the program left {settings} in the other account's folder")
