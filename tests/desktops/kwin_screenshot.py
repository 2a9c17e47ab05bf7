"""A screenshot of a KWin Wayland session as a PPM on standard output,
through KWin's own screenshot interface (the session must be started with
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, as the test's private one is).
Needs python3-dbus.

    python3 kwin_screenshot.py WIDTH HEIGHT > shot.ppm
"""

import os
import sys

import dbus

QIMAGE_RGB32, QIMAGE_ARGB32, QIMAGE_ARGB32_PREMULTIPLIED = 4, 5, 6

width, height = int(sys.argv[1]), int(sys.argv[2])
read_end, write_end = os.pipe()
kwin = dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
result = kwin.CaptureArea(0, 0, dbus.UInt32(width), dbus.UInt32(height), {"native-resolution": True},
                          dbus.types.UnixFd(write_end), dbus_interface="org.kde.KWin.ScreenShot2")
os.close(write_end)
data = b""
with os.fdopen(read_end, "rb") as f:
    while chunk := f.read(1 << 20):
        data += chunk
w, h, stride, fmt = (int(result[k]) for k in ("width", "height", "stride", "format"))
if fmt not in (QIMAGE_RGB32, QIMAGE_ARGB32, QIMAGE_ARGB32_PREMULTIPLIED) or len(data) < stride * h:
    print(f"unexpected image: format {fmt}, {len(data)} bytes for {w}x{h}", file=sys.stderr)
    sys.exit(1)
rows = []
for y in range(h):
    row = data[y * stride:y * stride + w * 4]
    # 0xAARRGGBB words, little-endian: B, G, R, A in memory.
    rgb = bytearray(w * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
    rows.append(bytes(rgb))
sys.stdout.buffer.write(b"P6 %d %d 255\n" % (w, h) + b"".join(rows))
