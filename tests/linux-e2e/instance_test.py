"""End-to-end tests of one running copy per settings file and display, kept
by the X server: a second start shows the running copy's window (and its box,
the start's too) and ends; a stopped copy turns it away within a second; of
many starts at once one runs; a killed copy leaves nothing that stops the next
start, nor anything on the disk; copies with other settings run beside."""

import os
import resource
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
import runner  # noqa: E402
from oddities import boxes, close_box, wait_box  # noqa: E402
from runner import USED, USED_OR_FREE_LIST, Marlune, settings, settings_text, test  # noqa: E402


def second_start(c, env=None):
    """Starts marlune again and waits for its end: (exit code, seconds, stderr)."""
    t0 = time.monotonic()
    p = c.x.spawn([c.suite.marlune], env=env or c.env, cwd=c.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        code = p.wait(10)
    except subprocess.TimeoutExpired:
        code = None
    seconds = time.monotonic() - t0
    if code is None:
        xsession.stop(p)
    return code, seconds, p.stderr.read().decode(errors="replace")


def pick_style(c, m, key, want):
    """Up or Down in the used-or-free list of a shown window, until the file holds `want`."""
    for attempt in range(2):
        m.click_list(USED_OR_FREE_LIST)
        time.sleep(0.2)
        c.x.xdotool("key", key)
        if xsession.wait_until(lambda: c.settings() == want, 3):
            return True
        c.suite.retry(c.name, f"{key} in the used-or-free list saved nothing: {c.settings()!r}")
    return False


def cover_screen(c, ours):
    """Another program's window over the whole screen, in front of `ours`; (process, its window)."""
    cover = c.x.spawn(["xlogo", "-geometry", f"{c.x.width}x{c.x.height}+0+0"], env=c.env,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    top = []

    def covered():
        order = runner.stacking(c.x)
        top[:] = order[-1:]
        return bool(order) and order[-1] not in ours and c.x.xdotool("getactivewindow").strip() == str(order[-1])
    c.require(xsession.wait_until(covered, 5), "the covering window did not come to the front")
    return cover, top[0]


def above(c, *windows):
    """The windows are stacked in this order, bottom first."""
    order = runner.stacking(c.x)
    return all(w in order for w in windows) and [order.index(w) for w in windows] == sorted(order.index(w) for w in windows)


def names(folder):
    try:
        return sorted(os.listdir(folder))
    except FileNotFoundError:
        return []


@test
def Instance_ASecondStartShowsTheRunningCopyAndEndsWithoutTouchingTheSettings(c):
    c.write_settings(settings(drive=b"C:"))
    m = c.start()
    c.require(m.restore(), "the settings window did not show")
    used = settings_text(drive=b"C:", style=USED)
    c.require(pick_style(c, m, "Up", used), f"the first choice was not saved: {c.settings()!r}")
    c.x.xdotool("windowminimize", "--sync", m.main_window())
    c.require(xsession.wait_until(lambda: "Iconic" in m.state() and not m.visible(), 3), "the window did not minimize")
    os.utime(c.settings_path, (1_000_000_000, 1_000_000_000))

    code, seconds, err = second_start(c)
    print(f"  the second start ended with {code} after {seconds * 1000:.0f} ms")
    c.expect(code == 0, f"the second start ended with {code}, not 0 (stderr {err!r})")
    c.expect(seconds < 1.0, f"the second start took {seconds:.2f} s to end")
    c.expect(xsession.wait_until(lambda: m.visible() and "Normal" in m.state(), 3),
             f"the running copy's window was not restored: {m.state()}")
    c.expect(xsession.wait_until(lambda: c.x.xdotool("getactivewindow").strip() == m.main_window(), 3),
             "the running copy's window is not the active one")
    c.expect(c.settings() == used and os.stat(c.settings_path).st_mtime == 1_000_000_000,
             f"the second start wrote the settings file: {c.settings()!r}")
    c.expect(m.proc.poll() is None, "the running copy ended")
    # The running copy still saves every choice.
    free = settings_text(drive=b"C:")
    c.expect(pick_style(c, m, "Down", free), f"a choice after the second start was not saved: {c.settings()!r}")

    # Shown and in front already: a further start keeps it so, and ends too;
    # so does one that spells the display otherwise, since the server decides.
    number = c.x.display.lstrip(":")
    for display in (c.x.display, f"unix:{number}.0", f":0{number}"):
        code, seconds, err = second_start(c, env=dict(c.env, DISPLAY=display))
        c.expect(code == 0 and seconds < 1.0,
                 f"DISPLAY={display}: a start beside a shown window ended with {code} after {seconds:.2f} s: {err!r}")
    c.expect(m.visible() and "Normal" in m.state(), f"the shown window changed state: {m.state()}")
    m.close()
    try:
        closed = m.proc.wait(5)
    except subprocess.TimeoutExpired:
        closed = None
    c.expect(closed == 0, f"closing the window ended the program with {closed}")
    c.expect(c.settings() == free, f"the settings file lost a choice: {c.settings()!r}")


@test
def Instance_AKilledCopyLeavesNothingThatStopsTheNextStartOtherSettingsRunBeside(c):
    c.write_settings(settings(drive=b"C:"))
    cwd = os.path.join(c.dir, "cwd")
    os.mkdir(cwd)
    first = c.start(cwd=cwd)
    first.main_window()
    # Another settings folder on the same display is another copy of its own.
    other_config = os.path.join(c.dir, "other-config")
    os.makedirs(os.path.join(other_config, "marlune"))
    other_env = dict(c.env, XDG_CONFIG_HOME=other_config)
    other = Marlune(c, c.x.spawn([c.suite.marlune], env=other_env, cwd=c.dir,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    other.main_window()
    c.expect(first.proc.poll() is None and other.proc.poll() is None,
             "a copy with another settings folder did not run beside the first")

    first.proc.kill()
    first.proc.wait(5)
    folder = os.path.dirname(c.settings_path)
    c.expect(names(c.runtime) == [] and names(cwd) == [] and names(folder) == ["Marlune.log", "drives"],
             f"the copies left files: runtime {names(c.runtime)}, current folder {names(cwd)}, "
             f"settings folder {names(folder)}")
    t0 = time.monotonic()
    after = c.start(cwd=cwd)
    c.expect(after.main_window() is not None and after.proc.poll() is None,
             "the start after a killed copy did not run")
    print(f"  the start after the kill had its window after {time.monotonic() - t0:.2f} s")
    c.expect(xsession.wait_until(lambda: "Iconic" in after.state(), 3), "the new copy did not start minimized")
    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0, f"the start after the new copy ended with {code} after {seconds:.2f} s")
    c.expect(xsession.wait_until(lambda: after.visible() and "Normal" in after.state(), 3),
             f"the new copy did not take the next start's request: {after.state()}")
    c.expect(other.proc.poll() is None and not other.visible(),
             "the copy with other settings was shown or ended by a start that was not its own")


@test
def Instance_OfManyStartsAtOnceExactlyOneRunsTheRestHandOverToIt(c):
    c.write_settings(settings(drive=b"C:"))
    starts = [c.x.spawn([c.suite.marlune], env=c.env, cwd=c.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
              for _ in range(8)]
    ended = {}

    def all_but_one_ended():
        ended.update({p.pid: p.returncode for p in starts if p.poll() is not None})
        return len(ended) >= len(starts) - 1
    xsession.wait_until(all_but_one_ended, 10)
    running = [p for p in starts if p.poll() is None]
    c.require(len(running) == 1, f"{len(running)} of 8 starts at once still run after 10 s (ended: {ended})")
    m = Marlune(c, running[0])
    c.expect(m.main_window() is not None, "the one that runs has no settings window")
    said = {p.pid: p.stderr.read().decode(errors="replace") for p in starts if p is not running[0]}
    c.expect(all(code == 0 for code in ended.values()),
             f"not every other start handed over and ended with 0: {ended}, stderr {said}")
    c.expect(xsession.wait_until(lambda: m.visible() and "Normal" in m.state(), 3),
             f"the running copy was not shown for the others: {m.state()}")


@test
def Instance_AStoppedCopyTurnsEverySecondStartAwayWithinASecondNamingItsPid(c):
    c.write_settings(settings(drive=b"C:"))
    first = c.start()
    first.main_window()
    os.kill(first.pid, signal.SIGSTOP)
    try:
        times, problems = [], []
        for n in range(4):
            code, seconds, err = second_start(c)
            times.append(seconds)
            if code != 1 or err != f"marlune: a running copy (pid {first.pid}) does not answer\n":
                problems.append(f"start {n + 1}: exit {code} after {seconds:.2f} s, stderr {err!r}")
        print("  the second starts took " + " ".join(f"{t:.2f}" for t in times) + " s")
        c.expect(not problems, "; ".join(problems))
        c.expect(min(times) >= 0.9 and max(times) < 3, f"a second start did not wait about a second: {times}")
    finally:
        os.kill(first.pid, signal.SIGCONT)
    # Woken, the copy runs on, passes over the requests whose askers are
    # gone, and answers the next one.
    time.sleep(0.5)
    c.expect("Iconic" in first.state() and not first.visible(), "the woken copy showed itself for a stale request")
    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0,
             f"a start after the copy woke ended with {code} after {seconds:.2f} s: {err!r}")
    c.expect(xsession.wait_until(lambda: first.visible() and "Normal" in first.state(), 3),
             f"the woken copy was not shown: {first.state()}")


@test
def Instance_ACopyWithEveryDescriptorInUseStillAnswersWithoutSpinning(c):
    c.write_settings(settings(drive=b"C:"))
    first = c.start()
    # Shown and used once before: the controls' first show opens font files.
    c.require(first.restore(), "the settings window did not show")
    used = settings_text(drive=b"C:", style=USED)
    c.require(pick_style(c, first, "Up", used), f"the first choice was not saved: {c.settings()!r}")
    c.x.xdotool("windowminimize", "--sync", first.main_window())
    c.require(xsession.wait_until(lambda: not first.visible(), 3), "the window did not minimize")
    # No descriptor left to open: the limit at the lowest free number.
    in_use = {int(n) for n in os.listdir(f"/proc/{first.pid}/fd")}
    limit = min(set(range(len(in_use) + 1)) - in_use)
    kept = resource.prlimit(first.pid, resource.RLIMIT_NOFILE)
    resource.prlimit(first.pid, resource.RLIMIT_NOFILE, (limit, kept[1]))
    try:
        code, seconds, err = second_start(c)
        c.expect(code == 0 and seconds < 1.0, f"the second start ended with {code} after {seconds:.2f} s: {err!r}")
        cpu = xsession.cpu_ns(first.pid)
        time.sleep(1)
        busy = (xsession.cpu_ns(first.pid) - cpu) / 1e9
        print(f"  the running copy, with {limit} descriptors, used {busy * 100:.0f} % of a core after the request")
        c.expect(busy < 0.3, f"the running copy spins: {busy * 100:.0f} % of a core")
    finally:
        resource.prlimit(first.pid, resource.RLIMIT_NOFILE, kept)
    c.expect(xsession.wait_until(lambda: first.visible() and "Normal" in first.state(), 3),
             f"the running copy was not shown: {first.state()}")


@test
def Instance_NoRuntimeFolderIsNeededNoneIsWritten(c):
    # Unset, and a folder of the user's too long for a socket's address.
    deep = c.runtime
    while len(deep) < 4060:
        deep = os.path.join(deep, "d" * max(1, min(200, 4059 - len(deep))))
    os.makedirs(deep, 0o700)
    c.write_settings(settings(drive=b"C:"))
    for label, runtime in (("unset", None), (f"{len(deep)} characters long", deep)):
        env = dict(c.env)
        env.pop("XDG_RUNTIME_DIR")
        if runtime:
            env["XDG_RUNTIME_DIR"] = runtime
        fallback = f"/tmp/marlune-{os.geteuid()}"  # where earlier versions went without one
        before = os.stat(fallback).st_mtime_ns if os.path.exists(fallback) else None
        first = Marlune(c, c.x.spawn([c.suite.marlune], env=env, cwd=c.dir, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE))
        first.main_window()
        code, seconds, err = second_start(c, env=env)
        c.expect(code == 0 and seconds < 1.0 and "marlune:" not in err,
                 f"XDG_RUNTIME_DIR {label}: the second start ended with {code} after {seconds:.2f} s: {err!r}")
        c.expect(first.proc.poll() is None, f"XDG_RUNTIME_DIR {label}: the running copy ended")
        after = os.stat(fallback).st_mtime_ns if os.path.exists(fallback) else None
        c.expect(after == before and names(deep) == [],
                 f"XDG_RUNTIME_DIR {label}: wrote into {fallback} ({before} -> {after}) or {names(deep)} there")
        first.stop()
        lines = [n for n in first.proc.stderr.read().decode(errors="replace").splitlines() if n.startswith("marlune:")]
        c.expect(not lines, f"XDG_RUNTIME_DIR {label}: the start said {lines}")


@test
def Instance_ASecondStartBringsTheOpenAboutBoxUpAboveTheWindow(c):
    c.write_settings(settings(drive=b"C:"))
    m = c.start()
    c.require(m.restore(), "the settings window did not show")
    main = int(m.main_window())
    box = m.open_about()
    c.require(box, "no box opened")
    cover, top = cover_screen(c, (main, int(box)))

    code, seconds, err = second_start(c)
    c.expect(code == 0, f"the second start ended with {code}, not 0 (stderr {err!r})")
    c.expect(xsession.wait_until(lambda: c.x.xdotool("getactivewindow").strip() == box, 3),
             f"the box is not the active window: {c.x.xdotool('getactivewindow').strip()} (box {box}, main {main})")
    c.expect(xsession.wait_until(lambda: above(c, top, main, int(box)), 3),
             f"not box over window over the other program, bottom first: {runner.stacking(c.x)} "
             f"(box {int(box)}, window {main}, other {top})")
    # The box has the keyboard: Enter closes it, and the window is on top again.
    c.x.xdotool("key", "Return")
    c.expect(xsession.wait_until(lambda: not m.box_open(box), 3), "Enter did not reach the box")
    c.expect(xsession.wait_until(lambda: "_NET_WM_STATE_ABOVE" in m.state(), 3),
             "the settings window is not on top again after the box")
    xsession.stop(cover)


@test
def Instance_ASecondStartDuringTheStartsBoxBringsTheBoxUp(c):
    # "File access denied." at the start: a FIFO in the settings file's place.
    c.write_drives("C: /\n")
    os.mkfifo(c.settings_path)
    m = c.start()
    box = wait_box(c, m.pid)
    c.require(box is not None, "no box at a start with a FIFO as the settings file")
    cover, top = cover_screen(c, (int(box),))

    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0, f"the second start ended with {code} after {seconds:.2f} s: {err!r}")
    c.expect(xsession.wait_until(lambda: c.x.xdotool("getactivewindow").strip() == box, 3),
             f"the start's box is not the active window: {c.x.xdotool('getactivewindow').strip()} (box {box})")
    c.expect(xsession.wait_until(lambda: above(c, top, int(box)), 3),
             f"the start's box is not above the other program: {runner.stacking(c.x)} (box {int(box)}, other {top})")
    c.expect(boxes(c, m.pid) == [box], f"the start shows other windows than its box: {boxes(c, m.pid)}")
    # Closed, the start goes on as usual: minimized, and a later start shows it.
    c.require(close_box(c, m.pid, box), "the start's box did not close")
    c.require(m.main_window(5) is not None, "no settings window after the start's box")
    c.expect(xsession.wait_until(lambda: "Iconic" in m.state(), 3), f"not minimized after the box: {m.state()}")
    code, seconds, err = second_start(c)
    c.expect(code == 0 and xsession.wait_until(lambda: m.visible() and "Normal" in m.state(), 3),
             f"a start after the box ended with {code} and the window is {m.state()}: {err!r}")
    xsession.stop(cover)
