"""Reader loop: two real marlune instances save into one settings folder as
fast as keys reach them (each on its own Xvfb with openbox, Down and Up sent
to a focused list), while a third process reads the file as fast as it can.

    python3 readerloop.py BUILD-DIR [--seconds S] [--cases normal,readonly-folder]

One line a case: reads, and how many were empty, torn (fewer than six CR LF
lines), unexpected or missing; the goal is 0 empty. Figures only.

Cases:
  normal            a folder of the user's own: every save a rename into place
  readonly-folder   both as nobody, the folder root's mode 555, the file 0666:
                    every save written over the old lines in place
"""

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import killloop  # noqa: E402
import saving  # noqa: E402
import xsession  # noqa: E402

LISTS = ("UsedOrFree", "Unit")
CASES = {
    "normal": killloop.CASES["two-instances"],
    "readonly-folder": killloop.CASES["readonly-folder"][:5] + (LISTS,),
}


def reader(path, seconds):
    """The third process: reads until the time is up, then prints its counts."""
    expected = saving.expected_contents(LISTS)
    counts = {k: 0 for k in ("missing", "empty", "torn", "unexpected", "tail", "whole")}
    samples = []
    reads = 0
    end = time.monotonic() + seconds
    while True:
        # The clock is read once in 256 reads: reading is what is measured.
        for _ in range(256):
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                data = None
            kind = saving.classify(data, expected)
            counts[kind] += 1
            if kind in ("empty", "torn", "unexpected") and len(samples) < 3:
                samples.append(repr(data))
        reads += 256
        if time.monotonic() >= end:
            break
    print(json.dumps({"reads": reads, "counts": counts, "samples": samples}))


def run_case(build, base, name, seconds):
    setup = CASES[name]
    run, folder, path, env, user, _ = killloop.prepare(base, setup, name)
    marlune = os.path.join(build, "marlune")
    xs = [xsession.XSession() for _ in LISTS]
    savers = []
    changes = saving.FileChanges(folder, saving.NAME)
    boxes = 0
    try:
        for x, lst in zip(xs, LISTS):
            s = saving.Saver(x, marlune, env, run, user)
            savers.append(s)
            if s.window() is None:
                return f"{name}: an instance ended at start (exit code {s.proc.poll()}); nothing measured"
            if s.ready(lst, path) is None:
                return f"{name}: an instance saved nothing; nothing measured"
        t0 = time.monotonic()
        r = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--reader", path, str(seconds)],
                             stdout=subprocess.PIPE, text=True)
        while r.poll() is None:
            for s in savers:
                # A save the other instance's lock refused shows a box, which
                # takes the keys: counted, closed, and the keys go on.
                if s.box_open():
                    boxes += 1
                    s.stop_keys()
                    s.key("Return")
                if s.keys is None or s.keys.poll() is not None:
                    s.stream(400)
            changes.poll()
            time.sleep(0.02)
        took = time.monotonic() - t0
        out = json.loads(r.stdout.read())
        changes.poll()
        k = out["counts"]
        # Beside a reader the writes of one save in place no longer merge
        # into one event: there they count the file's changes, not saves.
        what = "saves" if changes.writes == 0 else "renames into place and writes in place"
        lines = [f"{name}: {out['reads']} reads in {took:.1f} s, {k['empty']} empty, {k['torn']} torn, "
                 f"{k['unexpected']} unexpected, {k['missing']} missing",
                 f"    {changes.renames + changes.writes} {what} by the two instances; "
                 f"{k['tail']} reads with bytes after the six lines (ignored by the load); "
                 f"{boxes} saves refused with a message box"]
        lines += [f"    sample: {s}" for s in out["samples"]]
        return "\n".join(lines)
    finally:
        for s in savers:
            s.kill()
        for x in xs:
            x.close()
        changes.close()
        os.chmod(folder, 0o700)
        xsession.remove_tree(run)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--reader":
        reader(sys.argv[2], float(sys.argv[3]))
        return 0
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--cases", default=",".join(CASES))
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    if not os.access(os.path.join(build, "marlune"), os.X_OK):
        print(f"readerloop: marlune is missing in {build}", file=sys.stderr)
        return 1
    base = xsession.temp_dir("marlune-readerloop-")
    os.chmod(base, 0o755)
    t0 = time.monotonic()
    print(f"reader loop: two saving instances and a reader, {a.seconds:g} s a case", flush=True)
    try:
        for name in a.cases.split(","):
            if name not in CASES:
                print(f"readerloop: no case {name!r}; cases: {', '.join(CASES)}", file=sys.stderr)
                return 2
            if CASES[name][0] is not None and os.geteuid() != 0:
                print(f"{name}: skipped (needs root to run marlune as nobody)")
                continue
            print(run_case(build, base, name, a.seconds), flush=True)
    finally:
        xsession.remove_tree(base)
    print(f"reader loop took {time.monotonic() - t0:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
