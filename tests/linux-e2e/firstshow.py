"""Memory of the native Marlune with its settings window never shown, and
again after the window's first restore, beside conky, each alone on a private
X server with openbox, refreshing every 100 ms. Several builds of marlune may
be given, to compare them on the same machine and font set. Also what the
benchmark prints of starts and first shows (start_figures): the time from a
start to its first drawing on the screen, and from the request to show the
settings window to its last drawing, as firstpixel.c sees them through the X
server's DAMAGE extension. Figures only; nothing here passes or fails.

    python3 firstshow.py MARLUNE [MARLUNE...] [--settle S]
"""

import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from bench import WARM_UP, config_home, conky_rc, median  # noqa: E402


def settled_memory(pid, samples=5, every=0.4):
    """The median of a few readings, so a passing allocation does not count."""
    readings = []
    for _ in range(samples):
        readings.append(xsession.memory_kib(pid))
        time.sleep(every)
    return {key: int(median([r[key] for r in readings])) for key in ("rss", "uss", "dirty")}


def settings_window(x, pid, seconds=10):
    def find():
        clients = {int(v, 16) for v in re.findall(r"0x[0-9a-f]+", x.xprop_root("_NET_CLIENT_LIST"))}
        return [w for w in x.xdotool("search", "--pid", str(pid)).split() if int(w) in clients]

    found = []
    xsession.wait_until(lambda: bool(found.extend(find()) or found), seconds)
    return found[0] if found else None


def measure_marlune(marlune, work, tag, settle):
    env = {"LC_ALL": "C.UTF-8", "HOME": work, "XDG_CONFIG_HOME": config_home(work, "config-" + tag, "/")}
    with xsession.XSession() as x:
        p = x.spawn([marlune], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(WARM_UP)
            if p.poll() is not None:
                raise RuntimeError(f"{marlune} ended at start (exit code {p.returncode})")
            hidden = settled_memory(p.pid)
            wid = settings_window(x, p.pid)
            if wid is None:
                raise RuntimeError("the settings window never reached the window manager")
            x.xdotool("windowactivate", "--sync", wid)
            time.sleep(settle)
            shown = settled_memory(p.pid)
            return hidden, shown
        finally:
            xsession.stop(p)


def measure_conky(work, settle):
    with xsession.XSession() as x:
        p = x.spawn(["conky", "-q", "-c", conky_rc(work, "conky.conf", "/")], env={"HOME": work},
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(WARM_UP + settle)
            return settled_memory(p.pid)
        finally:
            xsession.stop(p)


def first_drawing_ms(x, firstpixel, argv, env):
    """Milliseconds from the start of argv to the first drawing on the screen,
    and the process, still running."""
    watch = subprocess.Popen([firstpixel, "start"], env=x.env, stdout=subprocess.PIPE, text=True)
    if watch.stdout.readline().strip() != "ready":
        raise RuntimeError("firstpixel did not start")
    started = time.monotonic_ns()
    p = x.spawn(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = watch.stdout.readline()
    if watch.wait(35) != 0:
        xsession.stop(p)
        raise RuntimeError(f"{argv[0]} drew nothing within 30 s")
    return (int(out) - started) / 1e6, p


def first_show(x, firstpixel, pid):
    """Milliseconds from the request to show the settings window to its last
    drawing, and the CPU the process spent meanwhile."""
    wid = settings_window(x, pid)
    if wid is None:
        raise RuntimeError("the settings window never reached the window manager")
    cpu = xsession.cpu_ns(pid)
    r = subprocess.run([firstpixel, "show", wid], env=x.env, capture_output=True, text=True, timeout=15)
    if r.returncode != 0:
        raise RuntimeError("the settings window drew nothing after the request to show it")
    asked, painted = (int(v) for v in r.stdout.split())
    return (painted - asked) / 1e6, (xsession.cpu_ns(pid) - cpu) / 1e6


def spread(values):
    return f"{median(values):7.1f} ms ({min(values):.1f}-{max(values):.1f})"


def start_figures(subjects, firstpixel, runs):
    """For each (name, argv, env): its start to the first drawing, and for
    marlune the first show, over `runs` starts each on one private X server.
    Returns the medians by name."""
    starts = {name: [] for name, _, _ in subjects}
    shows, show_cpu = [], []
    with xsession.XSession() as x:
        for _ in range(runs):
            for name, argv, env in subjects:
                ms, p = first_drawing_ms(x, firstpixel, argv, env)
                starts[name].append(ms)
                try:
                    if name == "marlune":
                        time.sleep(WARM_UP)
                        wall, cpu = first_show(x, firstpixel, p.pid)
                        shows.append(wall)
                        show_cpu.append(cpu)
                finally:
                    xsession.stop(p)
    print(f"start to the first drawing on the screen (the reading; the floor's window), {runs} starts each, "
          f"median (min-max):")
    for name in starts:
        print(f"  {name:<24}{spread(starts[name])}")
    print(f"settings window's first show, from the request to its last drawing, {runs} shows:")
    print(f"  {'wall clock':<24}{spread(shows)}")
    print(f"  {'CPU of marlune':<24}{spread(show_cpu)}")
    return {name: median(v) for name, v in starts.items()} | {"show": median(shows)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("marlune", nargs="+")
    ap.add_argument("--settle", type=float, default=2.0, help="seconds after the restore before measuring")
    a = ap.parse_args()
    fonts = subprocess.run(["fc-list"], capture_output=True, text=True).stdout.count("\n")
    print(f"{fonts} fonts installed; KiB, medians of 5 readings")
    print(f"  {'':<51}{'RSS':>8}{'USS':>8}{'Private_Dirty':>15}")
    work = xsession.temp_dir("marlune-firstshow-")
    try:
        conky = measure_conky(work, a.settle) if subprocess.run(["which", "conky"], capture_output=True).returncode == 0 else None
        for i, marlune in enumerate(a.marlune):
            hidden, shown = measure_marlune(os.path.abspath(marlune), work, str(i), a.settle)
            for label, mem in (("never shown", hidden), ("after first restore", shown)):
                print(f"  {marlune[-30:]:<30} {label:<20}{mem['rss']:>8}{mem['uss']:>8}{mem['dirty']:>15}")
            if conky:
                print(f"  ratio private dirty marlune/conky: never shown {hidden['dirty'] / conky['dirty']:.2f}, "
                      f"after first restore {shown['dirty'] / conky['dirty']:.2f}")
        if conky:
            print(f"  {'conky':<51}{conky['rss']:>8}{conky['uss']:>8}{conky['dirty']:>15}")
    finally:
        xsession.remove_tree(work)


if __name__ == "__main__":
    sys.exit(main())
