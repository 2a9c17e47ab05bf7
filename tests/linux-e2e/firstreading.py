"""Start to the first reading pixel of the native Marlune: each run on a fresh
private X server with openbox, the program started on settings of its own at
the given interval (1000 ms by default), and the milliseconds from its start
until the first pixel of the reading is on the screen, read off the X server
as fast as it answers. Figures only; nothing here passes or fails.

    python3 firstreading.py MARLUNE [--runs N] [--interval MS]
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from bench_report import median  # noqa: E402
from saving import FREE, text  # noqa: E402


def first_reading_ms(marlune, work, interval, run):
    """One start: the milliseconds until the reading showed, or None."""
    config = os.path.join(work, f"config-{run}")
    os.makedirs(os.path.join(config, "marlune"))
    with open(os.path.join(config, "marlune", "Marlune.log"), "wb") as f:
        f.write(text([b"C:", b"Mb", FREE, b"Navy", b"Yellow", str(interval).encode()]))
    with open(os.path.join(config, "marlune", "drives"), "w") as f:
        f.write("C: /\n")
    env = {"LC_ALL": "C.UTF-8", "HOME": work, "XDG_CONFIG_HOME": config, "QT_QPA_PLATFORM": "xcb"}
    with xsession.XSession() as x:
        screen = xsession.ScreenPixels(x.display)
        try:
            # Where any reading lies: from the overlay position to the edge,
            # and left of it for one too wide to fit; the root is black.
            area = (x.width - 200, 7, 200, 24)
            if screen.any_but(*area):
                raise RuntimeError("the top right corner is not black before the start")
            t0 = time.monotonic()
            p = x.spawn([marlune], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = t0 + max(10.0, 3 * interval / 1000)
            while time.monotonic() < deadline and p.poll() is None:
                if screen.any_but(*area):
                    return (time.monotonic() - t0) * 1000
            return None
        finally:
            screen.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("marlune")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--interval", type=int, default=1000)
    a = ap.parse_args()
    work = xsession.temp_dir("marlune-first-")
    figures = []
    try:
        for run in range(a.runs):
            ms = first_reading_ms(os.path.abspath(a.marlune), work, a.interval, run)
            print(f"run {run + 1}: " + (f"{ms:.0f} ms" if ms is not None else "no reading"), flush=True)
            if ms is not None:
                figures.append(ms)
    finally:
        xsession.remove_tree(work)
    if not figures:
        print("start to first reading: no run showed a reading")
        return 1
    print(f"start to first reading (Linux, interval {a.interval} ms, {len(figures)} runs): "
          f"min {min(figures):.0f} ms, median {median(figures):.0f} ms, max {max(figures):.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
