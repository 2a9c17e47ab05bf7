"""The real marlune on desktops the team did not write, each on its own X
server or headless Wayland session: the settings window under X11 window
managers with their task bars (x11_cases.py), a logout and login under
xfce4-session (session_cases.py), the reading under Wayland
compositors through XWayland (wayland_cases.py). One line per desktop, then
GoogleTest's closing lines, so that scripts/test.sh counts them.

    python3 desktops.py BUILD-DIR [--quick] [--only NAME,...] [--shots DIR]
"""

import argparse
import os
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wayland_cases  # noqa: E402
import session_cases  # noqa: E402
import x11_cases  # noqa: E402
from sessions import NotAvailable  # noqa: E402
from summary import closing_lines  # noqa: E402 (on the path sessions sets)

# In the order they run; the quick ones take a few seconds each, well under
# a minute together.
DESKTOPS = [
    ("openbox", x11_cases.run, True),
    ("xfce", x11_cases.run, True),
    ("xfce-session", session_cases.run, True),
    ("kwin-x11", x11_cases.run, True),
    ("kwin-x11-uncomposited", x11_cases.run, True),
    ("sway", wayland_cases.run, True),
    ("weston", wayland_cases.run, True),
    ("gnome", wayland_cases.run, False),
    ("kwin-wayland", wayland_cases.run, False),
]
LIMIT_SECONDS = 180  # one desktop that hangs must not hang the run


class Overtime(Exception):
    pass


def on_alarm(signum, frame):
    raise Overtime(f"took over {LIMIT_SECONDS} s")


def run_once(name, run, build, shots):
    signal.alarm(LIMIT_SECONDS)
    try:
        return run(name, build, shots)
    except NotAvailable as e:
        return "not available", str(e)
    except Overtime as e:
        return "failed", str(e)
    except Exception as e:
        traceback.print_exc()
        return "failed", f"{type(e).__name__}: {e}"
    finally:
        signal.alarm(0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--quick", action="store_true", help="only the desktops that take seconds")
    ap.add_argument("--only", default="", help="comma-separated desktop names")
    ap.add_argument("--shots", default=os.environ.get("DESKTOP_SHOTS"))
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    for exe in ("marlune", "marlune_native_window"):
        if not os.access(os.path.join(build, exe), os.X_OK):
            print(f"desktops: {exe} is missing in {build}", file=sys.stderr)
            return 1
    only = [n for n in a.only.split(",") if n]
    unknown = [n for n in only if n not in [d[0] for d in DESKTOPS]]
    if unknown:
        print(f"desktops: no desktop named {', '.join(unknown)}", file=sys.stderr)
        return 2
    chosen = [d for d in DESKTOPS if (not only or d[0] in only) and (not a.quick or d[2])]

    signal.signal(signal.SIGALRM, on_alarm)
    passed, second, failed, skipped = [], [], [], []
    t_all = time.monotonic()
    print(f"[==========] Running {len(chosen)} desktops.", flush=True)
    for name, run, _ in chosen:
        t0 = time.monotonic()
        outcome, detail = run_once(name, run, build, a.shots)
        if outcome == "failed":
            # As the Wine suite does: one more run, counted, with the first
            # failure printed in full.
            print(f"[  RETRY   ] desktop {name}: {detail}", flush=True)
            outcome, detail = run_once(name, run, build, a.shots)
            if outcome == "passed":
                outcome, detail = "passed", "on a second run"
                second.append(name)
        seconds = time.monotonic() - t0
        {"passed": passed, "failed": failed, "not available": skipped}[outcome].append(name)
        print(f"desktop {name}: {outcome}{f' ({detail})' if detail else ''} in {seconds:.1f} s", flush=True)
    total = int((time.monotonic() - t_all) * 1000)
    closing_lines(len(chosen), "desktops", total, passed, skipped, failed, prefix="desktop ")
    print(f"e2e: {len(passed)} passed, {len(second)} passed only on a second run (desktops)")
    print(f"desktops: {len(passed)} passed, {len(failed)} failed, {len(skipped)} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
