"""A screenshot of a GNOME Shell session into a PNG file, through the
shell's own interface. The shell serves screenshots only to its known
screenshot tools, each known by the bus name it holds; this one holds
theirs on the test's private session bus. Needs python3-dbus.

    python3 shell_screenshot.py FILE.png
"""

import sys
import time

import dbus

bus = dbus.SessionBus()
bus.request_name("org.gnome.Screenshot", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
shell = bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
for attempt in range(20):
    try:
        ok, _ = shell.Screenshot(False, False, sys.argv[1], dbus_interface="org.gnome.Shell.Screenshot")
        sys.exit(0 if ok else 1)
    except dbus.exceptions.DBusException as e:
        # The shell learns of the name's new owner a moment after it changes.
        if "not allowed" not in str(e) or attempt == 19:
            print(e, file=sys.stderr)
            sys.exit(1)
        time.sleep(0.1)
