"""A real marlune as a screen reader meets it over the AT-SPI bus, as JSON:
its accessibility tree read with pyatspi, or, given keys, what Orca says on
its start and after each of them (the utterances of Orca's debug log, which
records all it speaks, with or without a speech server). Run under a session
bus of its own by the system's Python (which has pyatspi), with marlune's
settings window restored first.

    dbus-run-session -- /usr/bin/python3 atspi_tree.py MARLUNE
    dbus-run-session -- /usr/bin/python3 atspi_tree.py MARLUNE KEY...
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

import pyatspi


def node(a):
    relations = [[r.getRelationType().value_nick, [r.getTarget(i).name for i in range(r.getNTargets())]]
                 for r in a.getRelationSet()]
    return {"role": a.getRoleName(), "name": a.name, "description": a.description, "relations": relations,
            "children": [node(c) for c in a if c is not None]}


def tree(m):
    deadline = time.monotonic() + 15
    found = None
    while time.monotonic() < deadline:
        for wid in subprocess.run(["xdotool", "search", "--pid", str(m.pid), "--name", "Marlune "],
                                  capture_output=True, text=True).stdout.split():
            subprocess.run(["xdotool", "windowactivate", wid], capture_output=True)
        apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.get_process_id() == m.pid]
        if apps:
            found = node(apps[0])
            # Built at the first restore, described by the first reading.
            if found["children"] and found["children"][0]["children"] and found["children"][0]["description"]:
                break
        time.sleep(0.3)
    return found


# Orca starts only where no other Orca of the account runs, though each of
# ours has an X server and an accessibility bus of its own: its launcher
# without that check.
ORCA = ("import runpy, shutil, sys; main = runpy.run_path(shutil.which('orca'))['main']; "
        "main.__globals__['otherOrcas'] = list; sys.exit(main())")


def said(log):
    """What Orca says on its start and after each key press it sees, as
    [key, [utterance...]] pairs in order (the start's key is null)."""
    heard = [[None, []]]
    for line in log.splitlines():
        if m := re.search(r"^vvvvv PROCESS ATSPI_KEY_PRESSED_EVENT: '(.*?)'", line):
            heard.append([m.group(1), []])
        elif m := re.search(r"SPEECH OUTPUT: '(.*?)' ?\[?\{", line):
            heard[-1][1].append(m.group(1))
    return heard


class OrcaLog:
    """Orca's debug log as it is written: to a terminal, which it writes line
    by line (to a file it writes in blocks)."""

    def __init__(self):
        self.text, master, self.terminal = "", *os.openpty()
        tty.setraw(self.terminal)
        self.reader = threading.Thread(target=self._read, args=(master,), daemon=True)
        self.reader.start()

    def _read(self, master):
        with os.fdopen(master, "rb", buffering=0) as f:
            try:
                while chunk := f.read(65536):
                    self.text += chunk.decode(errors="replace")
            except OSError:  # the terminal is closed
                pass

    def wait(self, ready, seconds):
        deadline = time.monotonic() + seconds
        while not ready(said(self.text)) and time.monotonic() < deadline:
            time.sleep(0.1)


def speech(keys):
    """Orca's words for each key, given a second each."""
    log = OrcaLog()
    prefs = tempfile.mkdtemp(prefix="orca-")
    # No speech server is started: the log has every utterance all the same.
    orca = subprocess.Popen([sys.executable, "-c", ORCA, "--user-prefs", prefs, "--debug-file",
                             os.ttyname(log.terminal)], env=dict(os.environ, SPEECHD_CMD="/bin/false"),
                            stdout=subprocess.DEVNULL)
    try:
        # Ready once it has read out the list that has the focus.
        log.wait(lambda heard: any(s.endswith("combo box.") for s in heard[0][1]), 30)
        for key in keys:
            n = len(said(log.text))
            subprocess.run(["xdotool", "key", key], check=True)
            log.wait(lambda heard: len(heard) > n, 5)
            time.sleep(1)  # for what it says on the key
        text = log.text  # without its goodbye
    finally:
        orca.terminate()
        orca.wait(10)
        os.close(log.terminal)  # the reader's end
        log.reader.join(5)
        shutil.rmtree(prefs)
    return said(text)


def main():
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    m = subprocess.Popen([sys.argv[1]], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        result = tree(m)
        if len(sys.argv) > 2 and result:
            result = speech(sys.argv[2:])
    finally:
        m.terminate()
        m.wait(5)
        bus.terminate()
    print(json.dumps(result))


main()
