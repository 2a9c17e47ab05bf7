"""The accessibility tree of a real marlune as a screen reader reads it over
the AT-SPI bus, as JSON: run under a session bus of its own by the system's
Python (which has pyatspi), with marlune's command and its settings window
restored first.

    dbus-run-session -- /usr/bin/python3 atspi_tree.py MARLUNE
"""

import json
import os
import subprocess
import sys
import time

import pyatspi


def node(a):
    relations = [[r.getRelationType().value_nick, [r.getTarget(i).name for i in range(r.getNTargets())]]
                 for r in a.getRelationSet()]
    return {"role": a.getRoleName(), "name": a.name, "description": a.description, "relations": relations,
            "children": [node(c) for c in a if c is not None]}


def main():
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    m = subprocess.Popen([sys.argv[1]], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tree = None
    try:
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            out = subprocess.run(["xdotool", "search", "--pid", str(m.pid), "--name", "Marlune "],
                                 capture_output=True, text=True).stdout.split()
            for wid in out:
                subprocess.run(["xdotool", "windowactivate", wid], capture_output=True)
            apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.get_process_id() == m.pid]
            if apps:
                tree = node(apps[0])
                # Built at the first restore, described by the first reading.
                if tree["children"] and tree["children"][0]["children"] and tree["children"][0]["description"]:
                    break
            time.sleep(0.3)
    finally:
        m.terminate()
        m.wait(5)
        bus.terminate()
    print(json.dumps(tree))


main()
