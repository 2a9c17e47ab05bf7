"""End-to-end tests of one running copy per settings file and display: a
second start shows the running copy's window and ends, a killed copy never
blocks the next start, and copies with other settings folders run beside."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
import runner  # noqa: E402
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


@test
def SingleInstance_ASecondStartShowsTheRunningCopyAndEndsWithoutTouchingTheSettings(c):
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

    # Shown and in front already: a further start keeps it so, and ends too.
    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0, f"a start beside a shown window ended with {code} after {seconds:.2f} s")
    c.expect(m.visible() and "Normal" in m.state(), f"the shown window changed state: {m.state()}")
    m.close()
    try:
        closed = m.proc.wait(5)
    except subprocess.TimeoutExpired:
        closed = None
    c.expect(closed == 0, f"closing the window ended the program with {closed}")
    c.expect(c.settings() == free, f"the settings file lost a choice: {c.settings()!r}")


@test
def SingleInstance_AKilledCopyNeverBlocksTheNextStartOtherSettingsFoldersRunBeside(c):
    c.write_settings(settings(drive=b"C:"))
    first = c.start()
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
    c.expect(any(n.endswith(".socket") for n in os.listdir(os.path.join(c.runtime, "marlune"))),
             "the killed copy's socket is gone, so this test shows nothing")
    after = c.start()
    c.expect(after.main_window() is not None and after.proc.poll() is None,
             "the start after a killed copy did not run")
    c.expect(xsession.wait_until(lambda: "Iconic" in after.state(), 3), "the new copy did not start minimized")
    code, seconds, err = second_start(c)
    c.expect(code == 0 and seconds < 1.0, f"the start after the new copy ended with {code} after {seconds:.2f} s")
    c.expect(xsession.wait_until(lambda: after.visible() and "Normal" in after.state(), 3),
             f"the new copy did not take the next start's request: {after.state()}")
    c.expect(other.proc.poll() is None and not other.visible(),
             "the copy with other settings was shown or ended by a start that was not its own")


@test
def SingleInstance_ASecondStartBringsTheOpenAboutBoxUpAboveTheWindow(c):
    c.write_settings(settings(drive=b"C:"))
    m = c.start()
    c.require(m.restore(), "the settings window did not show")
    main = int(m.main_window())
    box = m.open_about()
    c.require(box, "no box opened")
    # Another program's window over the whole screen, in front.
    cover = c.x.spawn(["xlogo", "-geometry", f"{c.x.width}x{c.x.height}+0+0"], env=c.env,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    top = []

    def covered():
        order = runner.stacking(c.x)
        top[:] = order[-1:]
        return bool(order) and order[-1] not in (main, int(box)) and \
            c.x.xdotool("getactivewindow").strip() == str(order[-1])
    c.require(xsession.wait_until(covered, 5), "the covering window did not come to the front")

    code, seconds, err = second_start(c)
    c.expect(code == 0, f"the second start ended with {code}, not 0 (stderr {err!r})")
    c.expect(xsession.wait_until(lambda: c.x.xdotool("getactivewindow").strip() == box, 3),
             f"the box is not the active window: {c.x.xdotool('getactivewindow').strip()} (box {box}, main {main})")

    def stacked():
        order = runner.stacking(c.x)
        return all(w in order for w in (top[0], main, int(box))) and \
            order.index(top[0]) < order.index(main) < order.index(int(box))
    c.expect(xsession.wait_until(stacked, 3),
             f"not box over window over the other program, bottom first: {runner.stacking(c.x)} "
             f"(box {int(box)}, window {main}, other {top[0]})")
    # The box has the keyboard: Enter closes it, and the window is on top again.
    c.x.xdotool("key", "Return")
    c.expect(xsession.wait_until(lambda: not m.box_open(box), 3), "Enter did not reach the box")
    c.expect(xsession.wait_until(lambda: "_NET_WM_STATE_ABOVE" in m.state(), 3),
             "the settings window is not on top again after the box")
    xsession.stop(cover)
