"""What the window manager and the X server tell about windows: the
manager's client list, its stacking order and a window's place from
xwininfo. Shared by the Linux suite and the desktop runs."""

import re


def client_ids(x):
    """The windows the window manager lists as its clients (the taskbar's entries)."""
    return {int(v, 16) for v in re.findall(r"0x[0-9a-f]+", x.xprop_root("_NET_CLIENT_LIST"))}


def stacking(x):
    """The window manager's clients, bottom first."""
    return [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", x.xprop_root("_NET_CLIENT_LIST_STACKING"))]


def geometry(xwininfo):
    values = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        m = re.search(rf"{key}:\s+(-?\d+)", xwininfo)
        values[key] = int(m.group(1)) if m else 0
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])
