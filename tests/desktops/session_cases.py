"""Marlune under a real session manager, xfce4-session on Xvfb: started in
the session, it is saved at logout and back once at the next login, with
its choices, minimized; with the autostart entry on as well, it still comes
back once and minimized, not brought up by a second start."""

import os
import shutil
import subprocess
import tempfile

from sessions import HEIGHT, WIDTH, missing, session_bus, stop, wait_until
import xsession  # noqa: E402 (on the path sessions sets)
from xwindows import geometry  # noqa: E402

# Yellow on navy, 250 ms: no default, so the restored copy shows it read them.
CHOICES = b"C:\r\nMb\r\n\xd1\xe2\xee\xe1\xee\xe4\xed\xee\r\nNavy\r\nYellow\r\n250\r\n"
NAVY = b"\x00\x00\x80"


def processes(x):
    """(pid, name, environment) of every process of this session's home."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = dict(v.decode(errors="replace").split("=", 1) for v in f.read().split(b"\0") if b"=" in v)
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if env.get("HOME") == x.env["HOME"]:
            found.append((pid, name, env))
    return found


def marlunes(x):
    return [pid for pid, name, _ in processes(x) if name == "marlune"]


def session_environment(x):
    """What the session gives the programs it starts: a child's environment."""
    return next((env for _, _, env in processes(x) if "SESSION_MANAGER" in env), None)


def window_states(x, pid):
    """WM_STATE and the overlay's colours of one marlune."""
    states, colours = [], set()
    for wid in x.xdotool("search", "--pid", pid).split():
        info = x.out(["xwininfo", "-id", wid])
        if "Override Redirect State: yes" in info and "IsViewable" in info:
            colours |= x.grab(*geometry(info)).colours()
        elif "window state:" in x.xprop(wid, "WM_STATE"):
            states.append(x.xprop(wid, "WM_STATE").split("window state:")[1].split()[0])
    return states, colours


def login(x, log):
    """xfce4-session, once it has started all it starts (idle, state 1)."""
    s = x.spawn(["xfce4-session"], stdout=log, stderr=subprocess.STDOUT)

    def idle():
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.xfce.SessionManager",
                            "/org/xfce/SessionManager", "org.xfce.Session.Manager.GetState"], env=x.env,
                           capture_output=True, text=True)
        return r.stdout.split()[-1:] == ["1"]
    if not wait_until(idle, 40, 0.25) or session_environment(x) is None:
        raise RuntimeError("xfce4-session did not finish its start")
    return s


def logout(x, s):
    r = subprocess.run(["xfce4-session-logout", "--logout"], env=session_environment(x), capture_output=True,
                       text=True, timeout=20)
    if r.returncode != 0:
        raise RuntimeError(f"xfce4-session-logout: {r.stderr.strip()}")
    s.wait(30)


def login_logout_login(build, autostart):
    """The failures of one round (empty when it came back right)."""
    what = "with autostart on" if autostart else "with autostart off"
    work = tempfile.mkdtemp(prefix="desktop-session-")
    x = xsession.XSession(WIDTH, HEIGHT, wm=False)
    bus = None
    home = os.path.join(work, "home")
    settings = os.path.join(home, ".config", "marlune", "Marlune.log")
    os.makedirs(os.path.dirname(settings))
    with open(settings, "wb") as f:
        f.write(CHOICES)
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    x.env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_RUNTIME_DIR": runtime,
                  "XDG_CACHE_HOME": os.path.join(home, ".cache"), "LC_ALL": "C.UTF-8"})
    log = open(os.path.join(work, "session.log"), "w")
    try:
        bus, x.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(x.env)
        s = login(x, log)
        marlune = os.path.join(build, "marlune")
        env = session_environment(x)
        if autostart:
            subprocess.run([marlune, "--autostart", "on"], env=env, capture_output=True, check=True)
        # As from the session's menu: with the session's SESSION_MANAGER.
        first = subprocess.Popen([marlune], env=env, cwd=home, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        if not wait_until(lambda: window_states(x, str(first.pid))[0], 15):
            return [f"{what}: marlune did not start in the session"]
        logout(x, s)
        if first.poll() is None:
            stop(first)
            return [f"{what}: marlune outlived the logout"]
        s = login(x, log)
        errors = []
        if not wait_until(lambda: marlunes(x), 20):
            return [f"{what}: marlune did not come back at the next login"]
        # Whatever else the login starts has had its time.
        wait_until(lambda: len(marlunes(x)) > 1, 5)
        running = marlunes(x)
        if len(running) != 1:
            errors.append(f"{what}: {len(running)} copies came back")
        pid = running[0]
        wait_until(lambda: NAVY in window_states(x, pid)[1], 5)
        states, colours = window_states(x, pid)
        if states != ["Iconic"]:
            errors.append(f"{what}: the settings window came back {states}, not minimized")
        if NAVY not in colours:
            errors.append(f"{what}: the reading lost its navy background: {sorted(c.hex() for c in colours)}")
        with open(settings, "rb") as f:
            if f.read() != CHOICES:
                errors.append(f"{what}: the settings file changed")
        logout(x, s)
        return errors
    finally:
        # The session's agents and services outlive its X server.
        for pid, _, _ in processes(x):
            os.kill(int(pid), 9)
        x.close()
        if bus:
            stop(bus)
        log.close()
        shutil.rmtree(work, ignore_errors=True)


def run(name, build, shots=None):
    absent = missing("xfce4-session", "xfce4-session-logout", "xfwm4", "dbus-daemon")
    if absent:
        return "not available", f"{', '.join(absent)} missing"
    errors = login_logout_login(build, False) + login_logout_login(build, True)
    return ("failed", "; ".join(errors)) if errors else ("passed", "")
