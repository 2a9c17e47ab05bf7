"""Memory of the native Marlune with its settings window never shown, and
again after the window's first restore, beside conky, each alone on a private
X server with openbox, refreshing every 100 ms. Several builds of marlune may
be given, to compare them on the same machine and font set. Figures only;
nothing here passes or fails.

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
