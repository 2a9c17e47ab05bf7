"""The benchmark's figures: the statistics over its sampling windows and the
table it prints of CPU per tick and memory."""

WINDOW = 2.0  # seconds per sample: the median over windows stands up to bursts of other work


def median(values):
    v = sorted(values)
    n = len(v)
    return (v[n // 2] + v[(n - 1) // 2]) / 2 if n else 0.0

def us(ns):
    return ns / 1000.0


def ratio(a, b):
    return a / b if b else float("nan")


def window_ratio(run, a, b):
    """The median over the windows of a's CPU over b's in the same window:
    side by side, a burst of other work on the machine hits both."""
    return median([x / y for x, y in zip(run[a]["windows"], run[b]["windows"]) if y > 0])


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
