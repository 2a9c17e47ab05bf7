#!/usr/bin/env python3
"""Kills Marlune.exe under Wine at random moments while it saves, and counts
what the kills left in c:\\Marlune.log. Run through scripts/killloop-wine.sh.

Each case gets a fresh prefix (WINEDEBUG=-all) on a private Xvfb. A run
writes the default settings file, starts the program through
marlune_meter's "choose" mode (which alternates Size1 between Gb and Mb as
fast as the program saves), waits a random moment and kill -9s the program's
own host process. The file is then one of:

  missing     no c:\\Marlune.log
  empty       0 bytes
  torn        its top is not six lines ended by CR LF
  unexpected  six lines, but neither of the two contents a save can write

The load reads only the first six lines; bytes after them (a kill between the
in-place write and the cut) are counted apart as "tail" and are no loss.

Cases: a) a writable C:\\; b) a C:\\ that takes no new file while the file
may be written: the prefix belongs to an unprivileged user (nobody), drive_c
is mode 555 and the file 0644 (Wine maps access checks to Unix modes, and
root passes them all); c) the old fixed temporary name c:\\Marlune.log.new,
as a file made immutable (chattr +i), so that it can be neither removed nor
written.
"""

import argparse
import os
import pwd
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CP1251_FREE = b"\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE"


def settings_text(size):
    lines = [b"C:", size, CP1251_FREE, b"background", b"Lime", b"500"]
    return b"".join(line + b"\r\n" for line in lines)


DEFAULT = settings_text(b"Mb")
EXPECTED = {settings_text(b"Gb"), DEFAULT}


def top_six_lines(data):
    """The bytes up to the sixth CR LF, or None when there are not six."""
    end = 0
    for _ in range(6):
        lf = data.find(b"\n", end)
        if lf < 0 or lf == 0 or data[lf - 1:lf] != b"\r":
            return None
        end = lf + 1
    return data[:end]


def classify(path):
    if not os.path.lexists(path):
        return "missing", False
    with open(path, "rb") as f:
        data = f.read()
    if not data:
        return "empty", False
    top = top_six_lines(data)
    if top is None:
        return "torn", False
    if top not in EXPECTED:
        return "unexpected", False
    return "whole", len(top) != len(data)


class Display:
    def __init__(self, tmp):
        self.proc = None
        for n in range(90, 251):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            log = open(os.path.join(tmp, "xvfb.log"), "w")
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                    stdout=log, stderr=log)
            for _ in range(100):
                if proc.poll() is not None:
                    break
                try:
                    with open(f"/tmp/.X{n}-lock") as lock:
                        if lock.read().strip() == str(proc.pid) and os.path.exists(f"/tmp/.X11-unix/X{n}"):
                            self.proc, self.name = proc, f":{n}"
                            return
                except OSError:
                    pass
                time.sleep(0.1)
            proc.kill()
            proc.wait()
        raise SystemExit("Xvfb did not start")

    def close(self):
        if self.proc:
            self.proc.kill()
            self.proc.wait()


class Case:
    def __init__(self, letter, tmp, display, build, user):
        self.letter = letter
        self.root = os.path.join(tmp, letter)
        self.prefix = os.path.join(self.root, "prefix")
        self.home = os.path.join(self.root, "home")
        self.user = user
        os.makedirs(self.home)
        self.uid, self.gid = (user.pw_uid, user.pw_gid) if user else (0, 0)
        if user:
            os.chown(self.root, self.uid, self.gid)
            os.chown(self.home, self.uid, self.gid)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEARCH="win64",
                        WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=display)
        if user:
            self.env.update(HOME=self.home, USER=user.pw_name, LOGNAME=user.pw_name)
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.settings = os.path.join(self.drive_c, "Marlune.log")
        self.stale = self.settings + ".new"
        self.run(["wineboot", "-i"], check=True)
        self.run(["wineserver", "-w"])
        programs = os.path.join(self.drive_c, "e2e")
        os.makedirs(programs, exist_ok=True)
        for name in ("Marlune.exe", "tests/e2e/marlune_meter.exe"):
            shutil.copy(os.path.join(build, name), programs)
        self.chown_tree(programs)
        # A server that stays between runs, so that each start is quick.
        self.server = subprocess.Popen(self.command(["wineserver", "-f", "-p"]), env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def command(self, argv):
        if not self.user:
            return argv
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups"] + argv

    def run(self, argv, check=False):
        return subprocess.run(self.command(argv), env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, check=check)

    def chown_tree(self, top):
        if not self.user:
            return
        for folder, dirs, files in os.walk(top):
            os.chown(folder, self.uid, self.gid)
            for name in files:
                os.chown(os.path.join(folder, name), self.uid, self.gid)

    def write_settings(self):
        with open(self.settings, "wb") as f:
            f.write(DEFAULT)
        os.chmod(self.settings, 0o644)
        os.chown(self.settings, self.uid, self.gid)

    def own_temporaries(self):
        return [os.path.join(self.drive_c, n) for n in os.listdir(self.drive_c)
                if n.startswith("Marlune.log.new.")]

    def users_own_folders(self):
        """Where the program keeps the settings when C:\\ refuses them."""
        users = os.path.join(self.drive_c, "users")
        found = []
        for name in os.listdir(users):
            folder = os.path.join(users, name, "AppData", "Roaming", "Marlune")
            if os.path.isdir(folder):
                found.append(folder)
        return found

    def marlune_pids(self):
        """Host processes of Marlune.exe that run in this case's prefix."""
        pids = []
        found = subprocess.run(["pgrep", "-f", "Marlune.exe"], stdout=subprocess.PIPE, text=True).stdout.split()
        for pid in found:
            try:
                with open(f"/proc/{pid}/maps") as maps:
                    if self.drive_c + "/e2e/runs/" in maps.read():
                        pids.append(int(pid))
            except OSError:
                pass
        return pids

    def close(self):
        self.run(["wineserver", "-k"])
        self.server.wait()


def one_run(case, max_delay, stats):
    for left in case.own_temporaries():
        os.unlink(left)
    shutil.rmtree(os.path.join(case.drive_c, "e2e", "runs"), ignore_errors=True)
    for folder in case.users_own_folders():
        shutil.rmtree(folder)
    case.write_settings()
    chooser = subprocess.Popen(case.command(["wine", "C:\\e2e\\marlune_meter.exe", "choose"]), env=case.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    deadline = time.monotonic() + 60
    line = ""
    while time.monotonic() < deadline:
        line = chooser.stdout.readline()
        if not line or line.startswith("choosing") or line.startswith("FAIL"):
            break
    if not line.startswith("choosing"):
        chooser.kill()
        chooser.wait()
        stats["no start"] += 1
        return
    pids = []
    while time.monotonic() < deadline and not pids:
        pids = case.marlune_pids()
        if not pids:
            time.sleep(0.02)
    time.sleep(random.uniform(0, max_delay))
    if chooser.poll() is not None:
        stats["stopped"] += 1  # the choices stopped before the kill: a save that failed
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        out, _ = chooser.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        chooser.kill()
        out, _ = chooser.communicate()
    for text in out.splitlines():
        if text.startswith("choices "):
            stats["choices"] += int(text.split()[1])
    # The kill is done once the host process is gone.
    while any(os.path.exists(f"/proc/{pid}") for pid in pids) and time.monotonic() < deadline + 10:
        time.sleep(0.02)
    kind, tail = classify(case.settings)
    stats[kind] += 1
    if kind == "whole":
        with open(case.settings, "rb") as f:
            stats["changed"] += int(f.read() != DEFAULT)
    stats["saved elsewhere"] += int(bool(case.users_own_folders()))
    stats["tail"] += int(tail)
    stats["temporary left"] += int(bool(case.own_temporaries()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=60, help="kills per case (60)")
    parser.add_argument("--cases", default="abc", help="which cases, of a, b, c (all)")
    parser.add_argument("--max-delay", type=float, default=0.5,
                        help="longest wait in seconds between the first choice and the kill (0.5)")
    parser.add_argument("build", nargs="?", default=None, help="build folder (build/win)")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(args.build or os.path.join(root, "build", "win"))
    for name in ("Marlune.exe", "tests/e2e/marlune_meter.exe"):
        if not os.path.isfile(os.path.join(build, name)):
            raise SystemExit(f"missing: {build}/{name} (bash scripts/build-win.sh)")
    for tool in ("wine", "wineserver", "wineboot", "Xvfb", "pgrep"):
        if not shutil.which(tool):
            raise SystemExit(f"missing: {tool}")
    as_root = os.geteuid() == 0
    tmp = tempfile.mkdtemp(prefix="marlune-killloop.")
    os.chmod(tmp, 0o755)  # the unprivileged case's prefix lies inside
    display = Display(tmp)
    labels = {"a": "a) writable C:\\", "b": "b) C:\\ takes no new file", "c": "c) unremovable temporary"}
    try:
        for letter in args.cases:
            if letter not in labels:
                raise SystemExit(f"no case {letter}")
            if letter in "bc" and not as_root:
                print(f"{labels[letter]}: skipped (needs root: setpriv, chattr)")
                continue
            started = time.monotonic()
            case = Case(letter, tmp, display.name, build, pwd.getpwnam("nobody") if letter == "b" else None)
            try:
                if letter == "c":
                    with open(case.stale, "wb") as f:
                        f.write(b"left by someone else\r\n")
                    subprocess.run(["chattr", "+i", case.stale], check=True)
                if letter == "b":
                    case.write_settings()
                    os.chmod(case.drive_c, 0o555)
                stats = {k: 0 for k in ("whole", "missing", "empty", "torn", "unexpected", "tail",
                                        "temporary left", "no start", "stopped", "choices", "changed",
                                        "saved elsewhere")}
                for _ in range(args.runs):
                    one_run(case, args.max_delay, stats)
            finally:
                if letter == "c":
                    subprocess.run(["chattr", "-i", case.stale])
                if letter == "b":
                    os.chmod(case.drive_c, 0o755)
                case.close()
            runs = args.runs - stats["no start"]
            print(f"{labels[letter]}: {runs} runs, {stats['missing']} missing, {stats['empty']} empty, "
                  f"{stats['torn']} torn, {stats['unexpected']} unexpected"
                  f"  ({stats['tail']} with bytes after the six lines, {stats['temporary left']} with a "
                  f"temporary left, {stats['stopped']} saves refused, {stats['no start']} failed starts, "
                  f"{stats['choices'] / max(runs, 1):.0f} choices a run, {stats['changed']} ending on the "
                  f"other entry, {stats['saved elsewhere']} saved to the user's folder instead, "
                  f"{time.monotonic() - started:.0f} s)",
                  flush=True)
    finally:
        display.close()
        if not os.environ.get("KILLLOOP_KEEP"):
            shutil.rmtree(tmp, ignore_errors=True)
        else:
            print(f"kept {tmp}")


if __name__ == "__main__":
    main()
