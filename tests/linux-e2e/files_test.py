"""End-to-end cases of odd files and odd environments: a FIFO, a device or a
link where the settings file should be, configuration folders that are not
there or not absolute, no HOME, no display, and the signals of a logout.
Each case has its timeouts: a hang fails it, it never holds the suite.

The runner (e2e.py) hands itself to register(), which adds these cases to
its list; they take its Case (one X server and one folder each)."""

import os
import pwd
import random
import re
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runner  # noqa: E402
import saving  # noqa: E402
import xsession  # noqa: E402

TESTS = []


def register():
    for fn in TESTS:
        runner.test(fn)


def test(fn):
    TESTS.append(fn)
    return fn


def settings_text(**lines):
    return b"".join(l + b"\r\n" for l in runner.settings(**lines))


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


def folder_names(c):
    """The settings folder's names, without the running copy's lock and socket."""
    return sorted(n for n in os.listdir(os.path.dirname(c.settings_path))
                  if not re.fullmatch(r"Marlune\.log\..+\.(lock|socket)", n))


def kind(path):
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return "missing"
    return ("link" if stat.S_ISLNK(mode) else "fifo" if stat.S_ISFIFO(mode)
            else "file" if stat.S_ISREG(mode) else "other")


def no_display_env(c, display=None, platform=None):
    env = dict(os.environ, **c.env)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    if display is not None:
        env["DISPLAY"] = display
    if platform is not None:
        env["QT_QPA_PLATFORM"] = platform
    return env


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
    c.write_settings(runner.settings(**START))
    m = c.start()
    m.main_window()
    choose(c, m)
    c.require(xsession.wait_until(lambda: c.settings() == settings_text(**CHOSEN), 3),
              f"the first choice was not saved: {c.settings()!r}")
    os.unlink(c.settings_path)
    os.mkfifo(c.settings_path)
    c.x.xdotool("key", "Down")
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
def Files_ADeepMissingConfigFolderIsMadeWholeForThisUserAlone(c):
    config = os.path.join(c.dir, "deep", "a", "b")
    c.env["XDG_CONFIG_HOME"] = config
    m = c.start()
    path = os.path.join(config, "marlune", "Marlune.log")
    c.require(xsession.wait_until(lambda: saving.read_or_none(path) == runner.DEFAULT_SETTINGS, 5),
              f"the defaults were not written at {path}: {saving.read_or_none(path)!r}")
    c.expect(not boxes(c, m.pid), "the start showed a box")
    for part in ("deep", "deep/a", "deep/a/b", "deep/a/b/marlune"):
        mode = stat.S_IMODE(os.stat(os.path.join(c.dir, part)).st_mode)
        c.expect(mode == 0o700, f"{part} was made with mode {mode:o}, not 700")
    c.expect(os.path.exists(os.path.join(config, "marlune", "drives")), "no drives file beside the settings")


@test
def Files_ARelativeConfigHomeIsIgnoredForTheHomesConfigFolder(c):
    cwd = os.path.join(c.dir, "cwd")
    os.mkdir(cwd)
    c.env["XDG_CONFIG_HOME"] = "relative/config"
    m = c.start(cwd=cwd)
    path = os.path.join(c.dir, ".config", "marlune", "Marlune.log")
    c.expect(xsession.wait_until(lambda: saving.read_or_none(path) == runner.DEFAULT_SETTINGS, 5),
             f"the defaults were not written at $HOME/.config: {saving.read_or_none(path)!r}")
    c.expect(os.listdir(cwd) == [], f"the start wrote into the current folder: {os.listdir(cwd)}")
    c.expect(m.proc.poll() is None, "the program ended")


@test
def Files_NoHomeMeansThePasswordEntrysHome(c):
    # The real home of this user is left alone: in a mount namespace of the
    # program's own, a folder of the case is mounted over it.
    if os.geteuid() != 0:
        raise runner.Skip("mounting over the password entry's home needs root")
    home = pwd.getpwuid(os.geteuid()).pw_dir
    fake = os.path.join(c.dir, "passwd-home")
    os.mkdir(fake)
    env = dict(c.x.env, **c.env)
    env.pop("HOME")
    env.pop("XDG_CONFIG_HOME")
    p = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                          'mount --bind "$0" "$1" && exec "$2"', fake, home, c.suite.marlune],
                         env=env, cwd=c.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    c.x.procs.append(p)
    path = os.path.join(fake, ".config", "marlune", "Marlune.log")
    found = xsession.wait_until(lambda: saving.read_or_none(path) == runner.DEFAULT_SETTINGS, 5)
    if not found and p.poll() is not None:
        raise runner.Skip(f"no mount namespace here: {p.stderr.read().decode(errors='replace').strip()}")
    c.expect(found, f"the defaults were not written in the password entry's home ({home}): "
                    f"{saving.read_or_none(path)!r}")
    c.expect(not any(os.path.exists(os.path.join(c.dir, n)) for n in (".config", "marlune", "Marlune.log")),
             f"the start wrote into the current folder: {sorted(os.listdir(c.dir))}")


@test
def Files_NoDisplayIsOneLineAndExit1TheCommandLineStillAnswers(c):
    c.write_drives("C: /\n")
    for label, display, platform in (("no DISPLAY", None, None), ("DISPLAY=:4242, no server", ":4242", "xcb")):
        env = no_display_env(c, display, platform)
        t0 = time.monotonic()
        try:
            r = subprocess.run([c.suite.marlune], env=env, capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            c.expect(False, f"{label}: still running after 10 s")
            continue
        seconds = time.monotonic() - t0
        lines = r.stderr.decode(errors="replace").splitlines()
        c.expect(r.returncode == 1, f"{label}: exit code {r.returncode} after {seconds:.1f} s, stderr {r.stderr!r}")
        c.expect(len(lines) == 1 and lines[0].startswith("marlune: cannot open the X display"),
                 f"{label}: stderr {r.stderr!r}")
        if display:
            c.expect(display in r.stderr.decode(errors="replace"), f"{label}: the line does not name {display}")
        c.expect(c.settings() is None, f"{label}: a start without a display wrote the settings file")
    env = no_display_env(c)
    for args in (["--help"], ["--version"], ["--drives"]):
        r = subprocess.run([c.suite.marlune, *args], env=env, capture_output=True, timeout=10)
        c.expect(r.returncode == 0 and r.stdout and not r.stderr,
                 f"{args[0]} without a display: exit code {r.returncode}, stdout {r.stdout!r}, stderr {r.stderr!r}")
    r = subprocess.run([c.suite.marlune, "--drives"], env=env, capture_output=True, timeout=10)
    c.expect(r.stdout.startswith(b"C: /\n"), f"--drives without a display printed {r.stdout!r}")


@test
def Files_ADrivesFileThatIsAFifoIsReportedAndTheListingAnswers(c):
    os.mkfifo(c.drives_path)
    try:
        r = subprocess.run([c.suite.marlune, "--drives"], env=dict(os.environ, **c.env), capture_output=True,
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
def Files_TermIntAndHupDuringRapidSavesEndWith0AndLeaveOneWholeFile(c):
    c.write_drives("C: /\n")
    expected = {settings_text(**START), settings_text(**CHOSEN)}
    folder = os.path.dirname(c.settings_path)
    rng = random.Random()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(sig).name
        c.write_settings(runner.settings(**START))
        s = saving.Saver(c.x, c.suite.marlune, c.env, c.dir)
        try:
            c.require(s.window() is not None, f"{name}: no settings window")
            c.require(s.ready("UsedOrFree", c.settings_path) is not None, f"{name}: the first choice saved nothing")
            changes = saving.FileChanges(folder, saving.NAME)
            s.stream(400)
            time.sleep(rng.uniform(0.05, 0.3))
            changes.poll()
            s.proc.send_signal(sig)
            gone = saving.wait_gone(s.proc, 5)
            changes.close()
            s.stop_keys()
            c.expect(gone, f"{name}: still running 5 s after the signal")
            c.expect(not gone or s.proc.returncode == 0, f"{name}: exit code {s.proc.returncode}")
            left = [n for n in os.listdir(folder) if n.startswith(saving.NAME + ".new")]
            c.expect(not left, f"{name}: temporary files left: {left}")
            c.expect(c.settings() in expected, f"{name}: the file holds {c.settings()!r}")
            c.expect(changes.renames > 0, f"{name}: no save was seen before the signal")
        finally:
            s.kill()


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
