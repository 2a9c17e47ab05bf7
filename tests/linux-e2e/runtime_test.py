"""End-to-end cases of the running copy's lock and socket: a stopped copy
never holds a second start, one copy per display however $DISPLAY spells
it, the files in the runtime folder only and nothing of theirs left behind,
whatever stands at their places, and no runtime folder in the session."""

import os
import signal
import socket
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from instance_test import second_start  # noqa: E402
import runner  # noqa: E402
import saving  # noqa: E402
from runner import Marlune, settings, test  # noqa: E402


def ours(c):
    """The runtime folder of the case's session."""
    return os.path.join(c.runtime, "marlune")


def runtime_names(c):
    try:
        return sorted(os.listdir(ours(c)))
    except FileNotFoundError:
        return []


def settings_folder(c):
    return sorted(os.listdir(os.path.dirname(c.settings_path)))


def ended(p, seconds=10):
    try:
        return p.wait(seconds)
    except subprocess.TimeoutExpired:
        return None


@test
def Runtime_AStoppedCopyTurnsEverySecondStartAwayWithinASecondNamingItsPid(c):
    c.write_settings(settings(drive=b"C:"))
    first = c.start()
    first.main_window()
    os.kill(first.pid, signal.SIGSTOP)
    try:
        times, problems = [], []
        for n in range(12):
            code, seconds, err = second_start(c)
            times.append(seconds)
            if code != 1 or f"running copy (pid {first.pid}) does not answer" not in err:
                problems.append(f"start {n + 1}: exit {code} after {seconds:.2f} s, stderr {err!r}")
        print("  the 12 second starts took " + " ".join(f"{t:.2f}" for t in times) + " s")
        c.expect(not problems, "; ".join(problems))
        c.expect(max(times) < 5, f"a second start hung: {max(times):.2f} s")
    finally:
        os.kill(first.pid, signal.SIGCONT)
    # Woken, the copy runs on, drops the requests whose askers are gone, and
    # answers the next one.
    time.sleep(0.5)
    c.expect("Iconic" in first.state() and not first.visible(), "the woken copy showed itself for a stale request")
    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0,
             f"a start after the copy woke ended with {code} after {seconds:.2f} s: {err!r}")
    c.expect(xsession.wait_until(lambda: first.visible() and "Normal" in first.state(), 3),
             f"the woken copy was not shown: {first.state()}")


@test
def Runtime_EverySpellingOfTheDisplayMeetsTheOneCopy(c):
    c.write_settings(settings(drive=b"C:"))
    number = c.x.display.lstrip(":")
    first = Marlune(c, c.x.spawn([c.suite.marlune], env=dict(c.env, DISPLAY=f"unix:{number}.0"), cwd=c.dir,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
    first.main_window()
    for spelling in (f":{number}", f":0{number}", f"unix:00{number}", f":{number}.0"):
        code, seconds, err = second_start(c, env=dict(c.env, DISPLAY=spelling))
        print(f"  DISPLAY={spelling}: exit {code} after {seconds * 1000:.0f} ms")
        c.expect(code == 0, f"DISPLAY={spelling}: the start ended with {code}, stderr {err!r}")
        c.expect(first.proc.poll() is None, f"DISPLAY={spelling}: the first copy ended")
    c.expect(xsession.wait_until(lambda: first.visible() and "Normal" in first.state(), 3),
             "the first copy was not shown")
    c.expect(len(runtime_names(c)) == 2, f"the runtime folder holds {runtime_names(c)}")


@test
def Runtime_TheFilesLiveInTheRuntimeFolderAndGoWithACleanExitAStaleOneStopsNothing(c):
    c.write_settings(settings(drive=b"C:"))
    # What an older version left beside the settings: a lock and a socket.
    folder = os.path.dirname(c.settings_path)
    old = c.settings_path + "." + c.x.display
    open(old + ".lock", "w").close()
    s = socket.socket(socket.AF_UNIX)
    s.bind(old + ".socket")
    s.close()
    kept = os.path.join(folder, "Marlune.log.:4242.lock")
    open(kept, "w").close()
    cwd = os.path.join(c.dir, "cwd")
    os.mkdir(cwd)

    m = c.start(cwd=cwd)
    m.main_window()
    names = runtime_names(c)
    c.expect(stat.S_IMODE(os.lstat(ours(c)).st_mode) == 0o700, "the runtime folder is not 0700")
    c.expect([n[-5:] for n in names if n.endswith(".lock")] == [".lock"] and len(names) == 2,
             f"the runtime folder holds {names}")
    c.expect(xsession.wait_until(lambda: not os.path.exists(old + ".lock") and not os.path.exists(old + ".socket"), 3),
             f"an older version's files are still there: {settings_folder(c)}")
    c.expect(os.path.exists(kept), "a name the older version did not make here was removed")
    os.unlink(kept)
    c.expect(settings_folder(c) == ["Marlune.log", "drives"], f"the settings folder holds {settings_folder(c)}")
    c.expect(os.listdir(cwd) == [], f"the current folder holds {os.listdir(cwd)}")
    with open(os.path.join(ours(c), [n for n in names if n.endswith(".lock")][0])) as f:
        c.expect(f.read() == f"{m.pid}\n", "the lock file does not hold the running copy's pid")

    m.close()
    c.expect(ended(m.proc, 5) == 0, "closing the window did not end the program with 0")
    c.expect(runtime_names(c) == [], f"a clean exit left {runtime_names(c)}")

    m = c.start(cwd=cwd)
    m.main_window()
    m.proc.kill()
    m.proc.wait(5)
    stale = runtime_names(c)
    c.expect(any(n.endswith(".socket") for n in stale),
             f"the killed copy left no socket, so this shows nothing: {stale}")
    c.expect(settings_folder(c) == ["Marlune.log", "drives"], f"the kill left {settings_folder(c)} beside the settings")
    after = c.start(cwd=cwd)
    c.expect(after.main_window() is not None and after.proc.poll() is None, "the start after a kill did not run")
    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0, f"the start beside it ended with {code} after {seconds:.2f} s: {err!r}")
    c.expect(os.listdir(cwd) == [], f"the current folder holds {os.listdir(cwd)}")


@test
def Runtime_ALinkAFolderOrAFileAtTheLocksOrSocketsPlaceNeverLetsASecondCopyIn(c):
    c.write_settings(settings(drive=b"C:"))
    m = c.start()
    m.main_window()
    lock = [n for n in runtime_names(c) if n.endswith(".lock")][0]
    sock = [n for n in runtime_names(c) if n.endswith(".socket")][0]
    m.stop()
    target = os.path.join(c.dir, "target")
    for place in (lock, sock):
        for what in ("link", "folder", "file"):
            label = f"a {what} at the {place.rsplit('.', 1)[1]}'s place"
            path = os.path.join(ours(c), place)
            if what == "link":
                os.symlink(target, path)
            elif what == "folder":
                os.mkdir(path)
                open(os.path.join(path, "inside"), "w").close()
            elif place == sock:
                open(path, "w").close()
            else:
                continue  # a file at the lock's place is the lock file
            first = c.start()
            c.expect(first.main_window(5) is not None and first.proc.poll() is None, f"{label}: no start")
            code, seconds, err = second_start(c)
            c.expect(code == 0 and seconds < 1.0,
                     f"{label}: the second start ended with {code} after {seconds:.2f} s: {err!r}")
            c.expect(xsession.wait_until(lambda: first.visible() and "Normal" in first.state(), 3),
                     f"{label}: the first copy was not shown")
            c.expect(not os.path.lexists(target), f"{label}: the link was followed")
            first.stop()
            for n in runtime_names(c):
                p = os.path.join(ours(c), n)
                if os.path.isdir(p) and not os.path.islink(p):
                    for inner in os.listdir(p):
                        os.unlink(os.path.join(p, inner))
                    os.rmdir(p)
                else:
                    os.unlink(p)


@test
def Runtime_WithoutXdgRuntimeDirAFolderOfTheUsersOwnUnderTmpSaidInOneLine(c):
    c.write_settings(settings(drive=b"C:"))
    env = dict(c.env)
    del env["XDG_RUNTIME_DIR"]
    cwd = os.path.join(c.dir, "cwd")
    os.mkdir(cwd)
    p = c.x.spawn([c.suite.marlune], env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = Marlune(c, p)
    m.main_window()
    fallback = f"/tmp/marlune-{os.geteuid()}"
    st = os.lstat(fallback)
    c.expect(stat.S_ISDIR(st.st_mode) and st.st_uid == os.geteuid() and stat.S_IMODE(st.st_mode) == 0o700,
             f"{fallback} is not a 0700 folder of this user's")
    code, seconds, err = second_start(c, env=env)
    c.expect(code == 0 and seconds < 1.0, f"the second start ended with {code} after {seconds:.2f} s")
    said = [n for n in err.splitlines() if n.startswith("marlune:")]
    c.expect(said == [f"marlune: XDG_RUNTIME_DIR is not set: the lock and socket are in {fallback}"],
             f"the second start said {err!r}")
    c.expect(os.listdir(cwd) == [] and settings_folder(c) == ["Marlune.log", "drives"],
             f"files beside the settings or in the current folder: {settings_folder(c)}, {os.listdir(cwd)}")
    m.close()
    c.expect(ended(p, 5) == 0, "closing the window did not end the program with 0")
    # The toolkit may say a line of its own about the variable.
    lines = [n for n in p.stderr.read().decode(errors="replace").splitlines() if n.startswith("marlune:")]
    c.expect(len(lines) == 1 and fallback in lines[0], f"the start said {lines}")


@test
def Runtime_ASessionFolderOfAnotherAccountIsNeverWrittenIn(c):
    # As sudo may leave it: another account's XDG_RUNTIME_DIR (root's, here)
    # for a copy run as nobody.
    if os.geteuid() != 0:
        raise runner.Skip("running as another account needs root")
    uid, gid = saving.NOBODY_UID, saving.NOBODY_GID
    os.chmod(c.dir, 0o755)
    home = os.path.join(c.dir, "nobody-home")
    os.makedirs(os.path.join(home, "config", "marlune"))
    for folder in (home, os.path.join(home, "config"), os.path.join(home, "config", "marlune")):
        os.chown(folder, uid, gid)
        os.chmod(folder, 0o700)
    env = dict(c.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"))
    argv = saving.as_user_argv(uid, gid) + [c.suite.marlune]
    first = Marlune(c, c.x.spawn(argv, env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
    first.main_window()
    c.expect(os.listdir(c.runtime) == [], f"root's runtime folder got {os.listdir(c.runtime)}")
    fallback = f"/tmp/marlune-{uid}"
    st = os.lstat(fallback)
    c.expect(stat.S_ISDIR(st.st_mode) and st.st_uid == uid and stat.S_IMODE(st.st_mode) == 0o700,
             f"{fallback} is not a 0700 folder of nobody's")
    t0 = time.monotonic()
    second = c.x.spawn(argv, env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    code = ended(second)
    c.expect(code == 0, f"nobody's second start ended with {code} after {time.monotonic() - t0:.2f} s: "
                        f"{second.stderr.read()!r}")
    c.expect(xsession.wait_until(lambda: first.visible(), 3), "nobody's first copy was not shown")
    first.stop()
    lines = [n for n in first.proc.stderr.read().decode(errors="replace").splitlines() if n.startswith("marlune:")]
    c.expect(len(lines) == 1 and "belongs to another account" in lines[0] and fallback in lines[0],
             f"the start said {lines}")
