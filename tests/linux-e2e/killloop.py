"""Kill loop: the real marlune on a private Xvfb with openbox makes rapid
saves (Down and Up sent to a focused list, each key a choice that saves) and
is killed with SIGKILL at a random moment; then the settings file is read.

    python3 killloop.py BUILD-DIR [--runs N] [--jobs J] [--cases a,b,...] [--seed S]

One line a case: `case: N runs, E empty, T torn, U unexpected`, the goal 0
in every row, then what else was seen. Figures only; nothing is asserted.
A missing file counts as empty (no setting survives in either). Cases that
need another user (setpriv to nobody) are skipped without root.

Cases:
  normal            a folder of the user's own
  readonly-folder   marlune as nobody; the folder root's, mode 555; the file root's, 0666
  foreign-temp      marlune as nobody; the folder root's, mode 1777 (new files may be made,
                    others' not removed); root's stale Marlune.log.new and Marlune.log.new.XXXXXXXX
  foreign-readonly  both: the folder of readonly-folder with root's stale temporary files
  two-instances     two marluns on two X servers, one settings folder, the used-or-free and unit lists
  second-start      a second marlune starts on the folder while the first saves, on
                    another X server (another session of the same user)
  second-start-here the same on the first's own X server, where the second start may hand
                    over to the running copy and end (then the first's saves are measured)
"""

import argparse
import os
import queue
import random
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saving  # noqa: E402
import xsession  # noqa: E402

NOBODY = (saving.NOBODY_UID, saving.NOBODY_GID)
FOREIGN_NAMES = ("Marlune.log.new", "Marlune.log.new.Zq3xK9pL")

CASES = {
    # name: (user, folder mode, file owner (None: the user), file mode, foreign temporaries, lists)
    "normal": (None, 0o700, None, 0o644, False, ("UsedOrFree",)),
    "readonly-folder": (NOBODY, 0o555, (0, 0), 0o666, False, ("UsedOrFree",)),
    "foreign-temp": (NOBODY, 0o1777, NOBODY, 0o644, True, ("UsedOrFree",)),
    "foreign-readonly": (NOBODY, 0o555, (0, 0), 0o666, True, ("UsedOrFree",)),
    "two-instances": (None, 0o700, None, 0o644, False, ("UsedOrFree", "Unit")),
    "second-start": (None, 0o700, None, 0o644, False, ("UsedOrFree",)),
    "second-start-here": (None, 0o700, None, 0o644, False, ("UsedOrFree",)),
}
# The second-start case: while the first instance saves, a second one starts
# (its load reads the file the first is replacing); both are killed once the
# second's first window is up.


class Tally:
    def __init__(self):
        self.runs = 0
        self.kinds = {k: 0 for k in ("missing", "empty", "torn", "unexpected", "tail", "whole")}
        self.changes = 0          # renames onto and writes into the file before the kills
        self.temporaries = 0      # kills that left a temporary file of ours (inside a save)
        self.unchanged = 0        # runs whose file still held the start content
        self.boxes = 0            # runs with a message box open at the kill
        self.not_started = 0      # starts that never saved before the kill (run again)
        self.retries = 0          # focus and first key sent again
        self.second_gone = 0      # two instances: the second ended at start
        self.foreign_touched = 0  # another user's temporary files changed or removed
        self.samples = []         # a few bad files, to show


def prepare(base, setup, tag):
    """A settings folder as the case wants it: (run, folder, path, env, user, foreign files)."""
    user, folder_mode, file_owner, file_mode, foreign, _ = setup
    run = os.path.join(base, tag)
    config = os.path.join(run, "config")
    folder = os.path.join(config, "marlune")
    runtime = os.path.join(run, "runtime")
    os.makedirs(folder)
    os.mkdir(runtime, 0o700)
    os.chmod(run, 0o755)
    os.chmod(config, 0o755)
    path = os.path.join(folder, saving.NAME)
    with open(os.path.join(folder, "drives"), "w") as f:
        f.write("C: /\n")
    with open(path, "wb") as f:
        f.write(saving.text(saving.START))
    foreign_files = {}
    if foreign:
        for name, lines in zip(FOREIGN_NAMES, (saving.FOREIGN, saving.FOREIGN[:5] + [b"250"])):
            p = os.path.join(folder, name)
            with open(p, "wb") as f:
                f.write(saving.text(lines))
            os.chmod(p, 0o644 if name.endswith(".new") else 0o600)
            foreign_files[p] = saving.text(lines)
            os.utime(p, (time.time() + 60, time.time() + 60))  # newer than any save: the first pick if taken
    if user is not None:
        os.chown(runtime, *user)
        os.chown(path, *(file_owner or user))
    os.chmod(path, file_mode)
    os.chmod(folder, folder_mode)
    env = {"XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": runtime, "HOME": run, "LC_ALL": "C.UTF-8",
           "QT_QPA_PLATFORM": "xcb"}
    return run, folder, path, env, user, foreign_files


class Worker:
    def __init__(self, build, base, seconds):
        self.marlune = os.path.join(build, "marlune")
        self.base = base
        self.seconds = seconds
        self.xs = []

    def session(self, i):
        while len(self.xs) <= i:
            self.xs.append(xsession.XSession())
        return self.xs[i]

    def close(self):
        for x in self.xs:
            x.close()

    def run(self, case, index, rng, tally, lock):
        for attempt in range(3):
            result = self.attempt(case, f"{index}-{attempt}", rng)
            if result is not None:
                break
            with lock:
                tally.not_started += 1
        else:
            return
        kind, data, changes, temporaries, box, second_gone, foreign_touched, retries = result
        expected_start = saving.text(saving.START)
        with lock:
            tally.runs += 1
            tally.kinds[kind] += 1
            tally.changes += changes
            tally.temporaries += temporaries
            tally.unchanged += data == expected_start
            tally.boxes += box
            tally.second_gone += second_gone
            tally.foreign_touched += foreign_touched
            tally.retries += retries
            if kind != "whole" and len(tally.samples) < 3:
                tally.samples.append((kind, data))

    def attempt(self, case, tag, rng):
        lists = CASES[case][5]
        run, folder, path, env, user, foreign = prepare(self.base, CASES[case], f"{case}-{tag}")
        savers = []
        changes = saving.FileChanges(folder, saving.NAME)
        try:
            for i, _ in enumerate(lists):
                savers.append(saving.Saver(self.session(i), self.marlune, env, run, user))
            second_gone = False
            retries = 0
            for i, (s, name) in enumerate(zip(savers, lists)):
                if s.window() is None:
                    if i == 0:
                        return None
                    second_gone = True  # one instance at a time: the first goes on alone
                    continue
                took = s.ready(name, path)
                if took is None:
                    return None
                retries += took - 1
            if case.startswith("second-start"):
                return self.second_start(savers[0], env, run, path, changes, rng, case.endswith("here"))
            live = [s for s in savers if s.proc.poll() is None]
            # Return now and then: a box the other instance's lock caused
            # closes, and the keys reach the list again.
            extra = ("Return",) if len(lists) > 1 else ()
            for s in live:
                s.stream(400, extra=extra)
            time.sleep(rng.uniform(0.0, self.seconds))
            box = any(s.box_open() for s in live)
            for s in live:
                s.proc.kill()
            for s in savers:
                s.kill()
            changes.poll()
            data = saving.read_or_none(path)
            names = os.listdir(folder)
            temporaries = any(n.startswith(saving.NAME + ".new.") and
                              os.path.join(folder, n) not in foreign for n in names)
            touched = any(saving.read_or_none(p) != content for p, content in foreign.items())
            kind = saving.classify(data, saving.expected_contents(lists))
            return kind, data, changes.renames + changes.writes, temporaries, box, second_gone, touched, retries
        finally:
            for s in savers:
                s.kill()
            changes.close()
            os.chmod(folder, 0o700)
            xsession.remove_tree(run)

    def second_start(self, first, env, run, path, changes, rng, same_display):
        first.stream(1000)
        time.sleep(rng.uniform(0.0, 0.2))
        second = saving.Saver(first.x if same_display else self.session(1), self.marlune, env, run)
        try:
            wid = second.window(10)
            gone = wid is None and second.proc.poll() is not None
            if gone:
                time.sleep(rng.uniform(0.0, 0.2))  # the first saves on after the hand-over
            # The start's error box, not the settings window, came first.
            box = wid is not None and "(v" not in second.x.xdotool("getwindowname", wid)
            first.proc.kill()
            second.proc.kill()
        finally:
            second.kill()
            first.kill()
        changes.poll()
        data = saving.read_or_none(path)
        kind = saving.classify(data, saving.expected_contents(("UsedOrFree",)))
        temporaries = any(n.startswith(saving.NAME + ".new.") for n in os.listdir(os.path.dirname(path)))
        return kind, data, changes.renames + changes.writes, temporaries, box, gone, False, 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2) // 2)))
    ap.add_argument("--cases", default=",".join(CASES))
    ap.add_argument("--seconds", type=float, default=0.4, help="the kill falls this long at most after the keys start")
    ap.add_argument("--seed", type=int, default=None)
    a = ap.parse_args()
    cases = [c for c in a.cases.split(",") if c]
    for c in cases:
        if c not in CASES:
            print(f"killloop: no case {c!r}; cases: {', '.join(CASES)}", file=sys.stderr)
            return 2
    marlune = os.path.join(os.path.abspath(a.build), "marlune")
    if not os.access(marlune, os.X_OK):
        print(f"killloop: {marlune} is missing", file=sys.stderr)
        return 1
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    skipped = [c for c in cases if CASES[c][0] is not None and os.geteuid() != 0]
    cases = [c for c in cases if c not in skipped]
    base = xsession.temp_dir("marlune-killloop-")
    os.chmod(base, 0o755)
    tallies = {c: Tally() for c in cases}
    work = queue.Queue()
    for i in range(a.runs):
        for c in cases:
            work.put((c, i))
    lock = threading.Lock()
    print(f"kill loop: {a.runs} runs a case, {a.jobs} X servers in parallel, kill within {a.seconds} s "
          f"of the first key, seed {seed}", flush=True)
    t0 = time.monotonic()

    def worker(n):
        rng = random.Random(seed * 100 + n)
        w = Worker(os.path.abspath(a.build), base, a.seconds)
        try:
            while True:
                try:
                    c, i = work.get_nowait()
                except queue.Empty:
                    return
                w.run(c, i, rng, tallies[c], lock)
        finally:
            w.close()

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(a.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    xsession.remove_tree(base)
    for c in cases:
        t = tallies[c]
        k = t.kinds
        print(f"{c}: {t.runs} runs, {k['empty'] + k['missing']} empty, {k['torn']} torn, {k['unexpected']} unexpected")
        extra = [f"{k['missing']} of the empty ones missing" if k["missing"] else None,
                 f"{k['tail']} with bytes after the six lines (ignored by the load)" if k["tail"] else None,
                 f"{t.changes / max(t.runs, 1):.0f} saves a run before the kill (renames into place or writes in place)",
                 f"{t.temporaries} kills inside a save (a temporary file left)",
                 f"{t.unchanged} still the start content",
                 (f"{t.boxes} with the second's start showing an error box" if c == "second-start" else
                  f"{t.boxes} with a message box open") if t.boxes else None,
                 f"{t.not_started} starts that never saved (run again)" if t.not_started else None,
                 f"{t.retries} focus retries" if t.retries else None,
                 f"the second instance ended at start in {t.second_gone} runs, so those measure the first alone"
                 if c == "two-instances" or c.startswith("second-start") else None,
                 f"another user's temporary files changed in {t.foreign_touched} runs" if CASES[c][4] else None]
        print("    " + "; ".join(e for e in extra if e))
        for kind, data in t.samples:
            print(f"    {kind}: {data!r}")
    for c in skipped:
        print(f"{c}: skipped (needs root to run marlune as nobody)")
    print(f"kill loop took {time.monotonic() - t0:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
