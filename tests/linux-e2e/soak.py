"""The soak run of the benchmark: marlune at a 1 ms interval on a private X
server until a number of ticks, its memory printed as it goes; the ticks are
counted by perf where it can attach, else taken from the wall clock."""

import os
import shutil
import subprocess
import time

import xsession
from saving import FREE, text


def settings_bytes(interval_ms):
    return text([b"C:", b"Mb", FREE, b"Black", b"Lime", str(interval_ms).encode()])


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
