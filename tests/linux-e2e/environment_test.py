"""End-to-end cases of odd environments: configuration folders that are not
there or not absolute, no HOME, no display, the signals of a logout, and a
close while a tick waits on a drive that does not answer.
Each case has its timeouts: a hang fails it, it never holds the suite. They
register with the runner as this module loads, and take its Case (one X
server and one folder each)."""

import os
import pwd
import random
import shutil
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runner  # noqa: E402
import saving  # noqa: E402
import xsession  # noqa: E402
from oddities import CHOSEN, START, boxes, choose, fifo_under_a_save, folder_names, wait_box  # noqa: E402
from runner import settings_text, test  # noqa: E402


def no_display_env(c, display=None, platform=None):
    env = dict(c.x.env, **c.env)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    if display is not None:
        env["DISPLAY"] = display
    if platform is not None:
        env["QT_QPA_PLATFORM"] = platform
    return env


def exit_code_after(m, sig, seconds=5):
    """The exit code once the signal is sent, or None (the program stopped) if it still runs after the seconds."""
    m.proc.send_signal(sig)
    try:
        return m.proc.wait(seconds)
    except subprocess.TimeoutExpired:
        m.stop()
        return None


@test
def Environment_ADeepMissingConfigFolderIsMadeWholeForThisUserAlone(c):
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
def Environment_ARelativeConfigHomeIsIgnoredForTheHomesConfigFolder(c):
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
def Environment_NoHomeMeansThePasswordEntrysHome(c):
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
def Environment_NoDisplayIsOneLineAndExit1TheCommandLineStillAnswers(c):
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
def Environment_TheDisplayOptionIsTheDisplayOfTheWholeStart(c):
    # No DISPLAY: the X toolkits' option alone names it, for the window, the
    # reading and the one-copy check alike.
    env = no_display_env(c, platform="xcb")
    number = c.x.display.lstrip(":")
    m = runner.Marlune(c, c.x.spawn([c.suite.marlune, "-display", c.x.display], env=env, cwd=c.dir,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
    c.require(m.main_window() is not None, "no settings window on the display the option named")
    c.expect(m.overlay() is not None, "no reading on the display the option named")
    # Spelled otherwise, the same display: the second start hands over.
    r = subprocess.run([c.suite.marlune, "--display", f"unix:{number}.0"], env=env, capture_output=True, timeout=10)
    c.expect(r.returncode == 0, f"the second start ended with {r.returncode}: {r.stderr!r}")
    c.expect(xsession.wait_until(lambda: m.visible() and "Normal" in m.state(), 3),
             f"the second start did not bring the running copy up: {m.state()}")
    r = subprocess.run([c.suite.marlune, "-display", ":4242"], env=env, capture_output=True, timeout=10)
    c.expect(r.returncode == 1 and b'the X display ":4242"' in r.stderr,
             f"-display :4242 without a server: {r.returncode}, {r.stderr!r}")


@test
def Environment_TooFewDescriptorsAreOneLineAndExit1NeverAnAbort(c):
    c.write_settings(runner.settings(drive=b"C:"))
    outcomes, problems = [], []
    for limit in (*range(3, 17), 64):
        p = c.x.spawn(["sh", "-c", f'ulimit -n {limit} && exec "$0"', c.suite.marlune], env=c.env, cwd=c.dir,
                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        m = runner.Marlune(c, p)
        windows = []
        xsession.wait_until(lambda: p.poll() is not None or bool(windows.extend(
            w for w in c.x.xdotool("search", "--pid", p.pid).split() if int(w) in runner.client_ids(c.x))), 10)
        if windows:
            code = exit_code_after(m, signal.SIGTERM)
            outcomes.append(f"{limit}: ran")
            if code != 0:
                problems.append(f"ulimit -n {limit}: started, then SIGTERM gave {code} (None: still running)")
            continue
        m.stop()
        err = p.stderr.read().decode(errors="replace")
        outcomes.append(f"{limit}: {p.returncode}")
        # With 3, no descriptor is left even for the dynamic loader to open
        # the toolkit's libraries: it says so itself, before any code of ours.
        said = err.startswith("marlune: cannot start: too few file descriptors (ulimit -n)") or (
            limit == 3 and "error while loading shared libraries" in err)
        if p.returncode != (127 if limit == 3 else 1) or len(err.splitlines()) != 1 or not said:
            problems.append(f"ulimit -n {limit}: exit {p.returncode}, stderr {err!r}")
    print("  " + ", ".join(outcomes))
    c.expect(not problems, "; ".join(problems))
    c.expect(outcomes[-1] == "64: ran", f"no normal start with 64 descriptors: {outcomes[-1]}")


@test
def Environment_TermIntAndHupDuringRapidSavesEndWith0AndLeaveOneWholeFile(c):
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


@test
def Environment_ASignalWhileABoxIsOpenClosesItAndEndsTheProgramWith0(c):
    # A FIFO as the settings file: the start shows a box, and so does a save.
    c.write_drives("C: /\n")
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        name = signal.Signals(sig).name
        os.mkfifo(c.settings_path)
        m = c.start()
        c.require(wait_box(c, m.pid) is not None, f"{name}: no box at the start with a FIFO as the settings file")
        code = exit_code_after(m, sig)
        c.expect(code == 0, f"{name} during the start's box: exit code {code} (None: still running 5 s after)")
        os.unlink(c.settings_path)

    # Later: a box of a save, over a settings window that is up.
    m = fifo_under_a_save(c)
    c.require(wait_box(c, m.pid) is not None, "no box for a save onto a FIFO")
    code = exit_code_after(m, signal.SIGTERM)
    c.expect(code == 0, f"SIGTERM during a save's box: exit code {code} (None: still running 5 s after)")
    c.expect(stat.S_ISFIFO(os.lstat(c.settings_path).st_mode), "the FIFO was replaced")


@test
def Environment_ClosedStandardDescriptorsTheReadingTicksChoicesAreSavedNothingLandsInOurFiles(c):
    vol = c.volume()
    c.write_drives(f"C: /\nD: {vol}\n")
    c.write_settings(runner.settings())  # D: on the tmpfs, every 100 ms
    env = dict(c.x.env, **c.env)
    p = subprocess.Popen(["sh", "-c", 'exec "$0" <&- >&- 2>&-', c.suite.marlune], env=env, cwd=c.dir,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    c.x.procs.append(p)
    m = runner.Marlune(c, p)
    m.main_window()
    c.require(xsession.wait_until(lambda: all(os.path.exists(f"/proc/{p.pid}/fd/{fd}") for fd in (0, 1, 2)), 3),
              "the standard descriptors are not open")
    for fd in (0, 1, 2):
        target = os.readlink(f"/proc/{p.pid}/fd/{fd}")
        c.expect(target == "/dev/null", f"descriptor {fd} is {target}, not /dev/null")
    # The reading follows the volume: it ticks.
    c.require(m.overlay() is not None, "no overlay")
    before = c.x.grab(*m.overlay()[1:])
    runner.mib_file(os.path.join(vol, "fill"), 7)
    c.expect(xsession.wait_until(lambda: c.x.grab(*m.overlay()[1:]).rgb != before.rgb, 3),
             "the reading did not change after the volume did")
    choose(c, m)
    c.expect(xsession.wait_until(lambda: c.settings() == settings_text(style=runner.USED), 3),
             f"the choice was not saved: {c.settings()!r}")
    c.expect(os.listdir(c.runtime) == [], f"the runtime folder holds {os.listdir(c.runtime)}")
    c.expect(folder_names(c) == ["Marlune.log", "drives"], f"the settings folder holds {folder_names(c)}")


class HungDrive:
    """A FUSE mount of a folder of the case (bindfs, in the foreground so that
    its process is ours) that answers until its daemon is stopped, and then
    holds every request, as a network mount does whose server went away."""

    def __init__(self, c):
        if not os.path.exists("/dev/fuse"):
            raise runner.Skip("no /dev/fuse: this machine makes no FUSE mounts")
        c.require(shutil.which("bindfs") is not None, "bindfs is missing (run scripts/setup.sh)")
        self.source, self.mount = os.path.join(c.dir, "hung-source"), os.path.join(c.dir, "hung")
        os.makedirs(self.source, exist_ok=True)
        os.makedirs(self.mount, exist_ok=True)
        self.proc = subprocess.Popen(["bindfs", "-f", self.source, self.mount], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        if not xsession.wait_until(lambda: os.path.ismount(self.mount), 5):
            why = self.proc.stderr.read1().decode(errors="replace").strip() if self.proc.poll() is not None else ""
            self.close()
            c.require(False, f"bindfs did not mount: {why or 'no mount after 5 s'}")

    def hang(self):
        os.kill(self.proc.pid, signal.SIGSTOP)

    def close(self):
        os.kill(self.proc.pid, signal.SIGCONT)
        subprocess.run(["umount", self.mount], capture_output=True)
        if os.path.ismount(self.mount):
            subprocess.run(["umount", "-l", self.mount], capture_output=True)
        xsession.stop(self.proc)


def held_by_fuse(pid):
    """Whether a thread of the process waits for a FUSE daemon's answer."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return False
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/wchan") as f:
                if f.read().strip() == "request_wait_answer":
                    return True
        except OSError:
            pass
    return False


@test
def Environment_CloseAndTermEndWithinASecondWhileATickWaitsOnADriveThatDoesNotAnswer(c):
    # The window stays the user's meanwhile: a choice made while the tick
    # waits is saved, and neither ending loses it.
    for how in ("close", "SIGTERM"):
        drive = HungDrive(c)
        m = None
        try:
            c.write_drives(f"C: /\nD: {drive.mount}\n")
            c.write_settings(runner.settings(**dict(START, drive=b"D:", interval=b"100")))
            m = c.start()
            c.require(m.overlay() is not None, f"{how}: no reading while the drive answered")
            drive.hang()
            c.require(xsession.wait_until(lambda: held_by_fuse(m.pid), 5), f"{how}: no tick waits on the drive")
            choose(c, m)
            chosen = settings_text(**dict(CHOSEN, drive=b"D:", interval=b"100"))
            c.require(xsession.wait_until(lambda: c.settings() == chosen, 3),
                      f"{how}: a choice while the tick waited was not saved: {c.settings()!r}")
            if how == "close":
                c.x.xdotool("windowactivate", "--sync", m.main_window())
            t0 = time.monotonic()
            if how == "close":
                c.x.xdotool("key", "--clearmodifiers", "alt+F4")
            else:
                m.proc.send_signal(signal.SIGTERM)
            try:
                code = m.proc.wait(5)
            except subprocess.TimeoutExpired:
                code = None
            seconds = time.monotonic() - t0
            c.expect(code is not None and seconds <= 1.0,
                     f"{how}: " + (f"ended after {seconds:.2f} s" if code is not None else "still running 5 s after"))
            c.expect(code in (None, 0), f"{how}: exit code {code}")
            c.expect(c.settings() == chosen, f"{how}: the settings file holds {c.settings()!r}")
        finally:
            if m is not None and m.proc.poll() is None:
                m.proc.kill()  # a thread that waits on FUSE still dies of this
                m.proc.wait()
            drive.close()
