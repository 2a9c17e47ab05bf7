"""The native Marlune beside a floor and conky on one private X server with
openbox, all refreshing every 100 ms for the same seconds: CPU per tick of each
process and of the X server, and memory. Figures only; nothing here passes or
fails.

    python3 bench.py MARLUNE --floor PROGRAM [--seconds S] [--soak [TICKS]]

The floor (floor.c: wake on a timer, query the volume, one raise request) is
the least such a tick costs here. Quiet ticks read a tmpfs of the benchmark's
own whose figure never moves; changed ticks read another that is written to
all the time, beside the floor's quiet ticks. Memory is read with the settings
window never shown, and again once it was shown; the memory ratios stand only
on a machine with a usual desktop's set of fonts (what a toolkit's font
database costs grows with it), so they are left out below MIN_FONTS.
"""

import argparse
import os
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from saving import FREE, text  # noqa: E402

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


def settings_bytes(interval_ms):
    return text([b"C:", b"Mb", FREE, b"Black", b"Lime", str(interval_ms).encode()])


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


WINDOW = 2.0  # seconds per sample: the median over windows stands up to bursts of other work
PERIOD = 0.1  # every subject refreshes every 100 ms


def median(values):
    v = sorted(values)
    n = len(v)
    return (v[n // 2] + v[(n - 1) // 2]) / 2 if n else 0.0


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


def us(ns):
    return ns / 1000.0


def ratio(a, b):
    return a / b if b else float("nan")


def window_ratio(run, a, b):
    """The median over the windows of a's CPU over b's in the same window:
    side by side, a burst of other work on the machine hits both."""
    return median([x / y for x, y in zip(run[a]["windows"], run[b]["windows"]) if y > 0])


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


def bench(marlune, seconds, floor):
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
            finally:
                moved, sampled_changed = changed_counter.stop()
                churn.stop()
            alone = {s.name: measure(x, [s], seconds) for s in subjects(quiet, "alone")}
            alone_changed = measure(x, [subjects(changed, "alone-changed")[0]], seconds)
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
        print(f"fonts listed: {fonts}")
    finally:
        for volume in mounted:
            subprocess.run(["umount", "-l", volume])
        xsession.remove_tree(work)


def report(seconds, idle, side_quiet, side_changed, alone):
    print(f"marlune, the floor and conky, 100 ms each, {seconds:g} s per run. CPU of all threads from "
          f"/proc/PID/task/*/schedstat,")
    print(f"per tick: the median over {WINDOW:g}-s windows (lowest-highest) and the mean over the run. Ratios are")
    print("the median over the windows of the two programs' CPU in the same window.")
    print("floor: a C program that wakes on a timerfd, queries the quiet volume and sends one raise request.")

    def tick_line(label, r):
        return (f"  {label:<24} {us(r['median']):7.1f} µs ({us(r['low']):.0f}-{us(r['high']):.0f})"
                f"  mean {us(r['mean']):6.1f}")

    for title, run, note in (("quiet ticks (C: on a tmpfs whose reading does not change), side by side:", side_quiet,
                              ""),
                             ("changed ticks (C: on a tmpfs written every 50 ms), side by side; the floor stays on "
                              "the quiet volume:", side_changed, "")):
        print(title)
        for name in ("marlune", "floor", "conky"):
            print(tick_line(name, run[name]) + f"   /floor {window_ratio(run, name, 'floor'):5.2f}"
                  f"   /conky {window_ratio(run, name, 'conky'):5.2f}")
        print(tick_line("X server, all three", run["X"]))
    print("each alone on the quiet volume (the X server's CPU per tick of that program):")
    for name in ("marlune", "floor", "conky"):
        r = alone[name]
        print(tick_line(name, r[name]) + f"   X server {us(r['X']['median']):6.1f} µs")
    print(f"  {'X server idle':<24} {us(idle['X']['median']):7.1f} µs per 100 ms")
    print("memory at the end of the quiet side-by-side run (KiB):")
    print(f"  {'':<14}{'RSS':>10}{'USS':>10}{'Private_Dirty':>15}")
    for name in ("marlune", "floor", "conky"):
        mem = side_quiet[name]["mem"]
        print(f"  {name:<14}{mem['rss']:>10}{mem['uss']:>10}{mem['dirty']:>15}")
    print("the same once marlune's settings window was shown:")
    for name in ("marlune", "conky"):
        mem = side_quiet[name].get("mem_shown")
        if mem:
            print(f"  {name:<14}{mem['rss']:>10}{mem['uss']:>10}{mem['dirty']:>15}")


def soak(marlune, ticks, every_s):
    """A 1 ms interval until `ticks` ticks, memory printed as it goes."""
    work = xsession.temp_dir("marlune-soak-")
    try:
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "marlune"))
        with open(os.path.join(config, "marlune", "Marlune.log"), "wb") as f:
            f.write(settings_bytes(1))
        with open(os.path.join(config, "marlune", "drives"), "w") as f:
            f.write("C: /\n")
        env = {"XDG_CONFIG_HOME": config, "HOME": work, "LC_ALL": "C.UTF-8"}
        with xsession.XSession() as x:
            p = x.spawn([marlune], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
            perf = None
            path = f"/tmp/marlune-soak-perf-{os.getpid()}.txt"
            if shutil.which("perf"):
                # One statfs per tick (free space, one query): perf counts them each second.
                perf = subprocess.Popen(["perf", "stat", "-x,", "-I", "1000", "-e", "syscalls:sys_enter_statfs",
                                         "-p", str(p.pid), "-o", path],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(0.3)
                if perf.poll() is not None:
                    perf = None
            t0 = time.monotonic()

            def done_ticks():
                if perf is None:
                    return int((time.monotonic() - t0) * 1000), "nominal"
                n = 0
                try:
                    with open(path) as f:
                        for line in f:
                            parts = line.strip().split(",")
                            if len(parts) > 2 and parts[1].isdigit():
                                n += int(parts[1])
                except FileNotFoundError:
                    pass
                return n, "counted"

            print(f"soak: 1 ms interval until {ticks} ticks; memory in KiB")
            print(f"  {'seconds':>8}{'ticks':>10}{'RSS':>10}{'USS':>10}{'Private_Dirty':>15}")
            first = None
            next_print = 0.0
            while True:
                n, how = done_ticks()
                elapsed = time.monotonic() - t0
                if p.poll() is not None:
                    print(f"  marlune ended (exit code {p.returncode}) after {n} ticks")
                    return 1
                if elapsed >= next_print or n >= ticks:
                    mem = xsession.memory_kib(p.pid)
                    first = first or mem
                    print(f"  {elapsed:8.0f}{n:>10}{mem['rss']:>10}{mem['uss']:>10}{mem['dirty']:>15}", flush=True)
                    next_print += every_s
                if n >= ticks:
                    break
                time.sleep(0.25)
            mem = xsession.memory_kib(p.pid)
            print(f"  change from the first line: RSS {mem['rss'] - first['rss']:+d}, USS {mem['uss'] - first['uss']:+d},"
                  f" Private_Dirty {mem['dirty'] - first['dirty']:+d} KiB ({how} ticks,"
                  f" {n / max(time.monotonic() - t0, 1e-9):.0f} per second)")
            if perf:
                perf.send_signal(2)
                perf.wait(10)
            xsession.stop(p)
        return 0
    finally:
        try:
            os.unlink(f"/tmp/marlune-soak-perf-{os.getpid()}.txt")
        except FileNotFoundError:
            pass
        xsession.remove_tree(work)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("marlune")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--soak", nargs="?", type=int, const=100000, default=None, metavar="TICKS")
    ap.add_argument("--every", type=float, default=10, help="soak: seconds between memory lines")
    ap.add_argument("--floor", required=True, help="the floor program built from floor.c")
    a = ap.parse_args()
    if a.soak:
        return soak(a.marlune, a.soak, a.every)
    bench(a.marlune, a.seconds, a.floor)
    return 0


if __name__ == "__main__":
    sys.exit(main())
