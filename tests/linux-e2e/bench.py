"""The native Marlune beside conky on one private X server with openbox, both
refreshing every 100 ms for the same seconds: CPU per tick of each process and
of the X server, and memory. Figures only; nothing here passes or fails.

    python3 bench.py MARLUNE [--seconds S] [--soak [TICKS]]
"""

import argparse
import os
import shutil
import subprocess
import sys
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


def measure(x, subjects, seconds, count_ticks):
    """Starts the subjects, waits, and measures them and the X server over `seconds`."""
    for s in subjects:
        s.start(x)
    time.sleep(WARM_UP)
    for s in subjects:
        if s.proc.poll() is not None:
            raise RuntimeError(f"{s.name} ended at start (exit code {s.proc.returncode})")
    counters = {s.name: Counter(s.proc.pid, "syscalls:sys_enter_statfs") for s in subjects if count_ticks(s)}
    t0 = time.monotonic()
    before = {s.name: (xsession.cpu_ns(s.proc.pid), xsession.stat_cpu_ns(s.proc.pid)) for s in subjects}
    x0 = xsession.cpu_ns(x.xvfb.pid), xsession.stat_cpu_ns(x.xvfb.pid)
    time.sleep(seconds)
    after = {s.name: (xsession.cpu_ns(s.proc.pid), xsession.stat_cpu_ns(s.proc.pid)) for s in subjects}
    x1 = xsession.cpu_ns(x.xvfb.pid), xsession.stat_cpu_ns(x.xvfb.pid)
    elapsed = time.monotonic() - t0
    result = {}
    for s in subjects:
        counted = counters[s.name].stop() if s.name in counters else None
        nominal = elapsed / s.period
        result[s.name] = {
            "cpu": after[s.name][0] - before[s.name][0],
            "stat_cpu": after[s.name][1] - before[s.name][1],
            "nominal": nominal,
            "counted": counted,
            "ticks": counted if counted else nominal,
            "mem": xsession.memory_kib(s.proc.pid),
        }
    for s in subjects:
        s.stop()
    xcpu = x1[0] - x0[0], x1[1] - x0[1]
    return result, xcpu, elapsed


def us(ns):
    return ns / 1000.0


def ratio(a, b):
    return f"{a / b:.2f}" if b else "n/a"


def bench(marlune, seconds):
    work = xsession.temp_dir("marlune-bench-")
    try:
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "marlune"))
        with open(os.path.join(config, "marlune", "Marlune.log"), "wb") as f:
            f.write(settings_bytes(100))
        with open(os.path.join(config, "marlune", "drives"), "w") as f:
            f.write("C: /\n")
        rc = os.path.join(work, "conky.conf")
        with open(rc, "w") as f:
            f.write(CONKY_RC)
        env = {"XDG_CONFIG_HOME": config, "HOME": work, "LC_ALL": "C.UTF-8"}
        m = Subject("marlune", [marlune], env, 0.1)
        c = Subject("conky", ["conky", "-q", "-c", rc], env, 0.1)
        is_marlune = lambda s: s.name == "marlune"
        with xsession.XSession() as x:
            idle, xidle, t_idle = measure(x, [], seconds, is_marlune)
            alone_m, x_m, _ = measure(x, [m], seconds, is_marlune)
            alone_c, x_c, _ = measure(x, [c], seconds, is_marlune)
            both, x_both, _ = measure(x, [m, c], seconds, is_marlune)
        report(seconds, xidle[0] / t_idle, alone_m, x_m, alone_c, x_c, both)
    finally:
        xsession.remove_tree(work)


def report(seconds, x_idle_ns_per_s, alone_m, x_m, alone_c, x_c, both):
    bm, bc = both["marlune"], both["conky"]
    am, ac = alone_m["marlune"], alone_c["conky"]
    print(f"Marlune and conky, 100 ms each, {seconds} s per run, CPU from /proc/PID/task/*/schedstat "
          f"(stat utime+stime in brackets, {1000 // os.sysconf('SC_CLK_TCK')} ms resolution)")
    def tick_line(label, r):
        counted = f", {r['counted']} counted by statfs calls" if r["counted"] else ""
        return (f"  {label:<34} {us(r['cpu'] / r['ticks']):8.1f} µs/tick  [{us(r['stat_cpu'] / r['ticks']):8.1f}]"
                f"  ({r['nominal']:.0f} nominal ticks{counted})")
    print("side by side:")
    print(tick_line("marlune CPU per tick", bm))
    print(tick_line("conky CPU per update", bc))
    print(f"  ratio marlune/conky                {ratio(bm['cpu'] / bm['ticks'], bc['cpu'] / bc['ticks'])}"
          f"   (goal: at most 0.20)")
    print("each alone:")
    print(tick_line("marlune CPU per tick", am))
    print(tick_line("conky CPU per update", ac))
    x_idle_tick = x_idle_ns_per_s * 0.1
    xm = x_m[0] / am["ticks"]
    xc = x_c[0] / ac["ticks"]
    print(f"  {'X server CPU per marlune tick':<34} {us(xm):8.1f} µs/tick  [{us(x_m[1] / am['ticks']):8.1f}]")
    print(f"  {'X server CPU per conky update':<34} {us(xc):8.1f} µs/tick  [{us(x_c[1] / ac['ticks']):8.1f}]")
    print(f"  {'X server idle, per 100 ms':<34} {us(x_idle_tick):8.1f} µs")
    print(f"  ratio marlune/conky (X server)     {ratio(xm, xc)}")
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
    a = ap.parse_args()
    if a.soak:
        return soak(a.marlune, a.soak, a.every)
    bench(a.marlune, a.seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
