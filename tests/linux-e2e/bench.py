"""The native Marlune beside conky on one private X server with openbox, both
refreshing every 100 ms for the same seconds: CPU per tick of each process and
of the X server, and memory. Figures only; nothing here passes or fails.

    python3 bench.py MARLUNE [--seconds S] [--quiet] [--floor PROGRAM] [--soak [TICKS]]

With --floor, a minimal C program (floor.c: wake, query the volume, one raise
request) is measured alone too, as the least such a tick costs here.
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

FREE = "Свободно".encode("cp1251")
WARM_UP = 3.0  # seconds after start before measuring: fonts, first paints


def settings_bytes(interval_ms):
    lines = [b"C:", b"Mb", FREE, b"Black", b"Lime", str(interval_ms).encode()]
    return b"".join(l + b"\r\n" for l in lines)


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


class Counter:
    """Counts one syscall of a process with perf, where perf may trace."""

    def __init__(self, pid, event):
        self.proc = None
        self.path = None
        if shutil.which("perf") is None:
            return
        self.path = f"/tmp/marlune-bench-perf-{os.getpid()}-{pid}.txt"
        self.proc = subprocess.Popen(["perf", "stat", "-x,", "-e", event, "-p", str(pid), "-o", self.path],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        if self.proc.poll() is not None:
            self.proc = None

    def stop(self):
        if self.proc is None:
            return None
        self.proc.send_signal(2)
        self.proc.wait(10)
        try:
            with open(self.path) as f:
                for line in f:
                    parts = line.strip().split(",")
                    if len(parts) > 2 and parts[0].isdigit():
                        return int(parts[0])
        finally:
            os.unlink(self.path)
        return None


class Subject:
    def __init__(self, name, argv, env, period_s):
        self.name, self.argv, self.env, self.period = name, argv, env, period_s
        self.proc = None

    def start(self, x):
        self.proc = x.spawn(self.argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        xsession.stop(self.proc)


WINDOW = 2.0  # seconds per sample: the median over windows stands up to bursts of other work


def median(values):
    v = sorted(values)
    n = len(v)
    return (v[n // 2] + v[(n - 1) // 2]) / 2 if n else 0.0


def measure(x, subjects, seconds, count_ticks):
    """Starts the subjects, waits, and measures them and the X server over `seconds`,
    in windows of WINDOW seconds."""
    for s in subjects:
        s.start(x)
    time.sleep(WARM_UP)
    for s in subjects:
        if s.proc.poll() is not None:
            raise RuntimeError(f"{s.name} ended at start (exit code {s.proc.returncode})")
    counters = {s.name: Counter(s.proc.pid, "syscalls:sys_enter_statfs") for s in subjects if count_ticks(s)}

    def sample():
        now = time.monotonic()
        cpu = {s.name: (xsession.cpu_ns(s.proc.pid), xsession.stat_cpu_ns(s.proc.pid)) for s in subjects}
        cpu["X"] = (xsession.cpu_ns(x.xvfb.pid), xsession.stat_cpu_ns(x.xvfb.pid))
        return now, cpu

    samples = [sample()]
    windows = max(1, int(round(seconds / WINDOW)))
    for _ in range(windows):
        time.sleep(seconds / windows)
        samples.append(sample())
    (t0, first), (t1, last) = samples[0], samples[-1]
    elapsed = t1 - t0
    result = {}
    for s in subjects:
        counted = counters[s.name].stop() if s.name in counters else None
        nominal = elapsed / s.period
        scale = counted / nominal if counted else 1.0  # the timer's real rate
        per_tick = [(b[1][s.name][0] - a[1][s.name][0]) / ((b[0] - a[0]) / s.period * scale)
                    for a, b in zip(samples, samples[1:])]
        x_per_tick = [(b[1]["X"][0] - a[1]["X"][0]) / ((b[0] - a[0]) / s.period * scale)
                      for a, b in zip(samples, samples[1:])]
        result[s.name] = {
            "cpu": last[s.name][0] - first[s.name][0],
            "stat_cpu": last[s.name][1] - first[s.name][1],
            "nominal": nominal,
            "counted": counted,
            "ticks": counted if counted else nominal,
            "median": median(per_tick),
            "low": min(per_tick),
            "high": max(per_tick),
            "x_median": median(x_per_tick),
            "mem": xsession.memory_kib(s.proc.pid),
        }
    for s in subjects:
        s.stop()
    xcpu = last["X"][0] - first["X"][0], last["X"][1] - first["X"][1]
    return result, xcpu, elapsed


def us(ns):
    return ns / 1000.0


def ratio(a, b):
    return f"{a / b:.2f}" if b else "n/a"


class ChangeCounter:
    """How often the megabyte figure of a volume changes, sampled every 100 ms
    beside the run: a changed reading costs a new glyph layout and a repaint."""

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


def bench(marlune, seconds, quiet, floor=None):
    work = xsession.temp_dir("marlune-bench-")
    volume = None
    try:
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "marlune"))
        with open(os.path.join(config, "marlune", "Marlune.log"), "wb") as f:
            f.write(settings_bytes(100))
        watched = "/"
        if quiet:
            # A volume of its own whose reading never changes: the cost of a
            # tick that only has to confirm what the screen shows.
            volume = os.path.join(work, "volume")
            os.mkdir(volume)
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", volume]).returncode != 0:
                raise SystemExit("bench-linux: --quiet needs root to mount a tmpfs")
            watched = volume
        with open(os.path.join(config, "marlune", "drives"), "w") as f:
            f.write(f"C: {watched}\n")
        rc = os.path.join(work, "conky.conf")
        with open(rc, "w") as f:
            f.write(CONKY_RC)
        env = {"XDG_CONFIG_HOME": config, "HOME": work, "LC_ALL": "C.UTF-8"}
        m = Subject("marlune", [marlune], env, 0.1)
        c = Subject("conky", ["conky", "-q", "-c", rc], env, 0.1)
        is_marlune = lambda s: s.name == "marlune"
        changes = ChangeCounter(watched)
        with xsession.XSession() as x:
            idle, xidle, t_idle = measure(x, [], seconds, is_marlune)
            alone_m, x_m, _ = measure(x, [m], seconds, is_marlune)
            alone_c, x_c, _ = measure(x, [c], seconds, is_marlune)
            both, x_both, _ = measure(x, [m, c], seconds, is_marlune)
            alone_f = None
            if floor:
                f = Subject("floor", [floor, watched, "100"], env, 0.1)
                alone_f, _, _ = measure(x, [f], seconds, lambda s: False)
        changed, sampled = changes.stop()
        report(seconds, xidle[0] / t_idle, alone_m, x_m, alone_c, x_c, both)
        if alone_f:
            fl, ac = alone_f["floor"], alone_c["conky"]
            print(f"floor: a C program that wakes every 100 ms, queries {watched} and sends one raise request:")
            print(f"  {'floor CPU per tick, alone':<30} {us(fl['median']):7.1f} µs ({us(fl['low']):.0f}-{us(fl['high']):.0f})"
                  f"  mean {us(fl['cpu'] / fl['ticks']):6.1f}")
            print(f"  ratio floor/conky              {ratio(fl['median'], ac['median'])} of the medians"
                  f"   (marlune alone: {ratio(alone_m['marlune']['median'], ac['median'])})")
        print(f"marlune's C: is {watched}; its megabyte figure changed at {changed} of {sampled} samples "
              f"(every 100 ms over the whole benchmark)")
    finally:
        if volume:
            subprocess.run(["umount", "-l", volume])
        xsession.remove_tree(work)


def report(seconds, x_idle_ns_per_s, alone_m, x_m, alone_c, x_c, both):
    bm, bc = both["marlune"], both["conky"]
    am, ac = alone_m["marlune"], alone_c["conky"]
    print(f"Marlune and conky, 100 ms each, {seconds:g} s per run. CPU of all threads from /proc/PID/task/*/schedstat:")
    print(f"the median over {WINDOW:g}-s windows (lowest-highest), then the mean over the run and, in brackets,")
    print(f"the mean from /proc/PID/stat utime+stime ({1000 // os.sysconf('SC_CLK_TCK')} ms resolution).")

    def tick_line(label, r):
        counted = f", {r['counted']} counted by statfs calls" if r["counted"] else ""
        return (f"  {label:<30} {us(r['median']):7.1f} µs ({us(r['low']):.0f}-{us(r['high']):.0f})"
                f"  mean {us(r['cpu'] / r['ticks']):6.1f}  [{us(r['stat_cpu'] / r['ticks']):6.1f}]"
                f"  ({r['nominal']:.0f} nominal ticks{counted})")

    print("side by side:")
    print(tick_line("marlune CPU per tick", bm))
    print(tick_line("conky CPU per update", bc))
    print(f"  ratio marlune/conky            {ratio(bm['median'], bc['median'])} of the medians,"
          f" {ratio(bm['cpu'] / bm['ticks'], bc['cpu'] / bc['ticks'])} of the means   (goal: at most 0.20)")
    print("each alone:")
    print(tick_line("marlune CPU per tick", am))
    print(tick_line("conky CPU per update", ac))
    print(f"  {'X server per marlune tick':<30} {us(am['x_median']):7.1f} µs"
          f"  mean {us(x_m[0] / am['ticks']):6.1f}  [{us(x_m[1] / am['ticks']):6.1f}]")
    print(f"  {'X server per conky update':<30} {us(ac['x_median']):7.1f} µs"
          f"  mean {us(x_c[0] / ac['ticks']):6.1f}  [{us(x_c[1] / ac['ticks']):6.1f}]")
    print(f"  {'X server idle, per 100 ms':<30} {us(x_idle_ns_per_s * 0.1):7.1f} µs")
    print(f"  ratio marlune/conky (X server) {ratio(am['x_median'], ac['x_median'])} of the medians,"
          f" {ratio(x_m[0] / am['ticks'], x_c[0] / ac['ticks'])} of the means")
    print("memory at the end of the side-by-side run (KiB):")
    print(f"  {'':<14}{'RSS':>10}{'USS':>10}{'Private_Dirty':>15}")
    for name, r in (("marlune", bm), ("conky", bc)):
        mem = r["mem"]
        print(f"  {name:<14}{mem['rss']:>10}{mem['uss']:>10}{mem['dirty']:>15}")
    mm, mc = bm["mem"], bc["mem"]
    print(f"  {'ratio':<14}{ratio(mm['rss'], mc['rss']):>10}{ratio(mm['uss'], mc['uss']):>10}"
          f"{ratio(mm['dirty'], mc['dirty']):>15}   (goal: Private_Dirty ratio at most 1.00)")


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
    ap.add_argument("--quiet", action="store_true", help="marlune's C: on a tmpfs of its own (root)")
    ap.add_argument("--floor", help="the floor program built from floor.c, measured alone too")
    a = ap.parse_args()
    if a.soak:
        return soak(a.marlune, a.soak, a.every)
    bench(a.marlune, a.seconds, a.quiet, a.floor)
    return 0


if __name__ == "__main__":
    sys.exit(main())
