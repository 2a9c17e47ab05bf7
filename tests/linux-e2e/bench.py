"""The native Marlune beside a floor and conky on one private X server with
openbox, all refreshing every 100 ms for the same seconds: CPU per tick of each
process and of the X server, and memory. Figures only; nothing here passes or
fails.

    python3 bench.py MARLUNE --floor PROGRAM --firstpixel PROGRAM [--seconds S] [--starts N] [--soak [TICKS]]

The floor (floor.c: wake on a timer, query the volume, one raise request) is
the least such a tick costs here. Quiet ticks read a tmpfs of the benchmark's
own whose figure never moves; changed ticks read another that is written to
all the time, beside the floor's quiet ticks. Memory is read with the settings
window never shown, and again once it was shown; the memory ratios stand only
on a machine with a usual desktop's set of fonts (what a toolkit's font
database costs grows with it), so they are left out below MIN_FONTS. Then
each program is started a few times alone: its start to the first reading,
and marlune's first show (firstshow.py). The printed table is
bench_report.py's, the soak run soak.py's.
"""

import argparse
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from bench_report import WINDOW, median, ratio, report, window_ratio  # noqa: E402,F401
from soak import settings_bytes, soak  # noqa: E402

WARM_UP = 3.0  # seconds after start before measuring: fonts, first paints
MIN_FONTS = 2000  # fonts fontconfig must list for the memory ratios to mean anything


def fonts_listed():
    """How many fonts fontconfig lists on this machine."""
    try:
        out = subprocess.run(["fc-list", "--format", "%{file}\\n"], capture_output=True, timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired):
        return 0
    return len([line for line in out.splitlines() if line.strip()])


def show_settings_window(x, pid):
    """Restores the program's settings window, as a click on its taskbar entry
    does, and gives it a second to settle; False when it never showed. An
    activation the window manager passes over is asked for again, as the
    suite's own restore does."""
    for _ in range(50):
        # The settings window by its caption, not the overlay's "Marlune overlay".
        ids = x.xdotool("search", "--pid", str(pid), "--name", r"^Marlune +\(v").split()
        for wid in ids:
            for _attempt in range(3):
                x.xdotool("windowactivate", "--sync", wid)
                if xsession.wait_until(lambda: wid in x.xdotool("search", "--onlyvisible", "--pid", str(pid)).split()
                                       and "Normal" in x.xprop(wid, "WM_STATE"), 3):
                    time.sleep(1.0)
                    return True
        time.sleep(0.1)
    return False


CONKY_RC = """conky.config = {
    out_to_x = true,
    out_to_console = false,
    own_window = true,
    own_window_type = 'override',
    update_interval = 0.1,
    alignment = 'top_right',
    gap_x = 100,
    gap_y = 40,
    use_xft = true,
    font = 'DejaVu Sans:bold:size=10',
    default_color = 'lime',
    own_window_colour = 'black',
    background = false,
    double_buffer = false,
    total_run_times = 0,
};
conky.text = [[${fs_free /}]]
"""


class Subject:
    def __init__(self, name, argv, env, period_s):
        self.name, self.argv, self.env, self.period = name, argv, env, period_s
        self.proc = None

    def start(self, x):
        self.proc = x.spawn(self.argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        xsession.stop(self.proc)


PERIOD = 0.1  # every subject refreshes every 100 ms


def measure(x, subjects, seconds, then=None):
    """Starts the subjects, waits, and measures them and the X server over
    `seconds`, in windows of WINDOW seconds. Nothing is attached to any of
    them: ticks are counted from the wall clock and the nominal period, the
    same for every subject, so no one pays for being watched."""
    for s in subjects:
        s.start(x)
    time.sleep(WARM_UP)
    for s in subjects:
        if s.proc.poll() is not None:
            raise RuntimeError(f"{s.name} ended at start (exit code {s.proc.returncode})")
    pids = {s.name: s.proc.pid for s in subjects}
    pids["X"] = x.xvfb.pid

    def sample():
        return time.monotonic(), {name: xsession.cpu_ns(pid) for name, pid in pids.items()}

    samples = [sample()]
    windows = max(1, int(round(seconds / WINDOW)))
    for _ in range(windows):
        time.sleep(seconds / windows)
        samples.append(sample())
    result = {}
    for name in pids:
        # CPU per 100 ms period in each window (for the X server: per tick of
        # whatever runs beside it).
        per_tick = [(b[1][name] - a[1][name]) / ((b[0] - a[0]) / PERIOD) for a, b in zip(samples, samples[1:])]
        elapsed = samples[-1][0] - samples[0][0]
        result[name] = {
            "windows": per_tick,
            "median": median(per_tick),
            "low": min(per_tick),
            "high": max(per_tick),
            "mean": (samples[-1][1][name] - samples[0][1][name]) / (elapsed / PERIOD),
        }
    for s in subjects:
        if s.name in result:
            result[s.name]["mem"] = xsession.memory_kib(s.proc.pid)
    if then:
        then(x, {s.name: s.proc for s in subjects}, result)
    for s in subjects:
        s.stop()
    return result


class ChangeCounter:
    """How often the megabyte figure of a volume changes, sampled every 100 ms
    beside the run."""

    def __init__(self, path):
        self.path, self.changes, self.samples = path, 0, 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        last = None
        while not self._stop.wait(0.1):
            st = os.statvfs(self.path)
            mb = round(st.f_bavail * st.f_frsize / 1048576)
            self.samples += 1
            if last is not None and mb != last:
                self.changes += 1
            last = mb

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.changes, self.samples


class Churn:
    """Keeps the free space of a volume moving: every 50 ms a file on it grows
    by one megabyte, and starts again from nothing at 32. Two ticks 100 ms
    apart therefore never read the same megabyte figure."""

    STEP = 1 << 20

    def __init__(self, volume):
        self.path = os.path.join(volume, "churn")
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        block = b"\x5a" * self.STEP
        size = 0
        with open(self.path, "wb") as f:
            while not self._stop.wait(0.05):
                if size >= 32 * self.STEP:
                    f.truncate(0)
                    f.seek(0)
                    size = 0
                else:
                    f.write(block)
                    f.flush()
                    size += self.STEP

    def stop(self):
        self._stop.set()
        self._thread.join()


def make_volume(path, mounted):
    """A tmpfs of its own (as root), so that only what the benchmark does
    there moves its free space; a plain folder otherwise."""
    os.mkdir(path)
    if os.geteuid() == 0 and subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", path]).returncode == 0:
        mounted.append(path)
        return True
    return False


def config_home(work, name, volume):
    config = os.path.join(work, name)
    os.makedirs(os.path.join(config, "marlune"))
    with open(os.path.join(config, "marlune", "Marlune.log"), "wb") as f:
        f.write(settings_bytes(100))
    with open(os.path.join(config, "marlune", "drives"), "w") as f:
        f.write(f"C: {volume}\n")
    return config


def conky_rc(work, name, volume):
    rc = os.path.join(work, name)
    with open(rc, "w") as f:
        f.write(CONKY_RC.replace("${fs_free /}", "${fs_free " + volume + "}"))
    return rc


def bench(marlune, seconds, floor, firstpixel, starts):
    work = xsession.temp_dir("marlune-bench-")
    mounted = []
    try:
        quiet, changed = os.path.join(work, "quiet"), os.path.join(work, "changed")
        own = make_volume(quiet, mounted) & make_volume(changed, mounted)
        if not own:
            print("bench-linux: not root, so no tmpfs of its own: the quiet volume is a plain folder whose reading "
                  "other work on the machine may change", file=sys.stderr)
        base = {"LC_ALL": "C.UTF-8", "HOME": work}

        def subjects(volume, tag):
            env = dict(base, XDG_CONFIG_HOME=config_home(work, "config-" + tag, volume))
            return [Subject("marlune", [marlune], env, PERIOD),
                    Subject("floor", [floor, quiet, "100"], env, PERIOD),
                    Subject("conky", ["conky", "-q", "-c", conky_rc(work, "conky-" + tag + ".conf", volume)], env,
                            PERIOD)]

        def after_show(x, procs, result):
            # Memory again once the settings window has been shown.
            if show_settings_window(x, procs["marlune"].pid):
                result["marlune"]["mem_shown"] = xsession.memory_kib(procs["marlune"].pid)
            result["conky"]["mem_shown"] = xsession.memory_kib(procs["conky"].pid)

        fonts = fonts_listed()
        quiet_counter = ChangeCounter(quiet)
        with xsession.XSession() as x:
            idle = measure(x, [], seconds)
            side_quiet = measure(x, subjects(quiet, "quiet"), seconds, then=after_show)
            churn = Churn(changed)
            changed_counter = ChangeCounter(changed)
            try:
                side_changed = measure(x, subjects(changed, "changed"), seconds)
                alone_changed = measure(x, [subjects(changed, "alone-changed")[0]], seconds)
            finally:
                moved, sampled_changed = changed_counter.stop()
                churn.stop()
            alone = {s.name: measure(x, [s], seconds) for s in subjects(quiet, "alone")}
        still, sampled_quiet = quiet_counter.stop()
        report(seconds, idle, side_quiet, side_changed, alone)
        # A changed tick with what it costs the X server, against the floor's
        # quiet tick with the same, each alone beside the server.
        with_x = ratio(alone_changed["marlune"]["median"] + alone_changed["X"]["median"],
                       alone["floor"]["floor"]["median"] + alone["floor"]["X"]["median"])
        print(f"changed tick with the X server's CPU, marlune alone / the floor's quiet tick alone: {with_x:.2f}")
        print(f"quiet volume: its megabyte figure changed at {still} of {sampled_quiet} samples (every 100 ms); "
              f"changed volume: at {moved} of {sampled_changed}")
        q = side_quiet
        print(f"ratio quiet tick marlune/floor: {window_ratio(q, 'marlune', 'floor'):.2f}")
        print(f"ratio changed tick marlune/floor-quiet: {window_ratio(side_changed, 'marlune', 'floor'):.2f}")
        print(f"ratio quiet tick marlune/conky: {window_ratio(q, 'marlune', 'conky'):.2f}")
        if fonts >= MIN_FONTS:
            print(f"ratio private dirty marlune/conky: "
                  f"{ratio(q['marlune']['mem']['dirty'], q['conky']['mem']['dirty']):.2f}")
            if "mem_shown" in q["marlune"]:
                print(f"ratio private dirty after first show marlune/conky: "
                      f"{ratio(q['marlune']['mem_shown']['dirty'], q['conky']['mem_shown']['dirty']):.2f}")
            else:
                print("private dirty after first show: the settings window never showed", file=sys.stderr)
        else:
            print(f"no memory ratio: fewer than {MIN_FONTS} fonts listed, far from a usual desktop's set")
        from firstshow import start_figures  # which takes this file's helpers
        firsts = start_figures([(s.name, s.argv, s.env) for s in subjects(quiet, "start")], firstpixel, starts)
        print(f"ratio start to first reading marlune/conky: {ratio(firsts['marlune'], firsts['conky']):.2f}")
        print(f"ratio start to first reading marlune/floor: {ratio(firsts['marlune'], firsts['floor']):.2f}")
        print(f"first show ms: {firsts['show']:.1f}")
        print(f"fonts listed: {fonts}")
    finally:
        for volume in mounted:
            subprocess.run(["umount", "-l", volume])
        xsession.remove_tree(work)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("marlune")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--soak", nargs="?", type=int, const=100000, default=None, metavar="TICKS")
    ap.add_argument("--every", type=float, default=10, help="soak: seconds between memory lines")
    ap.add_argument("--floor", required=True, help="the floor program built from floor.c")
    ap.add_argument("--firstpixel", required=True, help="the watcher built from firstpixel.c")
    ap.add_argument("--starts", type=int, default=7, help="starts of each program for the start and first-show figures")
    a = ap.parse_args()
    if a.soak:
        return soak(a.marlune, a.soak, a.every)
    bench(a.marlune, a.seconds, a.floor, a.firstpixel, a.starts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
