"""The icon drawing: every size from the one picture, the .ico's directory and
bitmaps as Windows reads them, and a picture the drawing does not know
refused instead of drawn wrongly.

    python3 icon_test.py DRAW_ICON.py PICTURE.svg
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOL, PICTURE = sys.argv[1], sys.argv[2]


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


def png_rgba(data):
    """Rows of RGBA bytes from a PNG this tool wrote (8-bit RGBA, no filter)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, size = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6)
            size = (w, h)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    w, h = size
    rows = []
    for j in range(h):
        line = raw[j * (4 * w + 1):(j + 1) * (4 * w + 1)]
        assert line[0] == 0
        rows.append(line[1:])
    return size, rows


class IconTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def draw(self, size):
        out = self.path(f"{size}.png")
        r = run("png", PICTURE, str(size), out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            return png_rgba(f.read())

    def test_every_size_is_the_same_picture(self):
        for size in (16, 24, 32, 48, 64, 128, 256):
            (w, h), rows = self.draw(size)
            self.assertEqual((w, h), (size, size))
            px = lambda x, y: tuple(rows[int(y * size / 32)][4 * int(x * size / 32):4 * int(x * size / 32) + 4])
            # Corners clear, the gauge's green, the body's grey and its dark rim.
            self.assertEqual(px(0, 0)[3], 0, size)
            self.assertEqual(px(31.5, 31.5)[3], 0, size)
            self.assertEqual(px(10, 14.5), (0x00, 0xE0, 0x00, 255), size)
            self.assertEqual(px(16, 18.2), (0xB8, 0xB8, 0xB8, 255), size)
            # The rim is one unit wide, whole pixels only where a unit is.
            rim = px(16, 7.2)
            self.assertEqual(rim[:3], (0x1C, 0x1C, 0x1C), size)
            self.assertTrue(rim[3] == 255 if size % 32 == 0 else rim[3] >= 128, (size, rim))

    def test_rounded_corners_fade_and_the_rgba_form_matches_the_png(self):
        _, rows = self.draw(256)
        alphas = {rows[57][4 * i + 3] for i in range(12, 24)}  # the top rim's rounded left end
        self.assertTrue(any(0 < a < 255 for a in alphas), alphas)
        out = self.path("256.rgba")
        self.assertEqual(run("rgba", PICTURE, "256", out).returncode, 0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"".join(rows))

    def test_ico_holds_each_size_as_windows_reads_it(self):
        out = self.path("program.ico")
        sizes = (16, 24, 32, 48, 64, 256)
        r = run("ico", PICTURE, out, *map(str, sizes))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            data = f.read()
        reserved, kind, count = struct.unpack("<HHH", data[:6])
        self.assertEqual((reserved, kind, count), (0, 1, len(sizes)))
        for n, size in enumerate(sizes):
            w, h, colours, _, planes, bits, length, offset = struct.unpack("<BBBBHHII", data[6 + 16 * n:22 + 16 * n])
            self.assertEqual((w, h), (size % 256, size % 256))
            self.assertEqual((colours, planes, bits), (0, 1, 32))
            image = data[offset:offset + length]
            self.assertEqual(len(image), length)
            _, rows = self.draw(size)
            if size == 256:
                self.assertEqual(png_rgba(image), ((256, 256), rows))
                continue
            header, iw, ih, _, ibits = struct.unpack("<IiiHH", image[:16])
            self.assertEqual((header, iw, ih, ibits), (40, size, 2 * size, 32))
            stride_mask = (size + 31) // 32 * 4
            self.assertEqual(length, 40 + 4 * size * size + stride_mask * size)
            colour = image[40:40 + 4 * size * size]
            mask = image[40 + 4 * size * size:]
            for j in range(size):
                bottom_up = size - 1 - j
                for i in range(size):
                    b, g, r_, a = colour[4 * (bottom_up * size + i):4 * (bottom_up * size + i) + 4]
                    self.assertEqual((r_, g, b, a), tuple(rows[j][4 * i:4 * i + 4]), (size, i, j))
                    clear = bool(mask[bottom_up * stride_mask + i // 8] & (0x80 >> (i % 8)))
                    self.assertEqual(clear, a == 0, (size, i, j))

    def test_a_picture_it_cannot_draw_stops_the_build(self):
        cases = {
            "circle": '<circle cx="1" cy="1" r="1" fill="#000000"/>',
            "transform": '<rect width="1" height="1" fill="#000000" transform="rotate(4)"/>',
            "named colour": '<rect width="1" height="1" fill="red"/>',
            "elliptic corner": '<rect width="4" height="4" rx="1" ry="2" fill="#000000"/>',
            "unit": '<rect width="1px" height="1" fill="#000000"/>',
        }
        for label, shape in cases.items():
            bad = self.path("bad.svg")
            with open(bad, "w") as f:
                f.write(f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">{shape}</svg>')
            r = run("png", bad, "32", self.path("bad.png"))
            self.assertNotEqual(r.returncode, 0, label)
            self.assertIn("draw_icon.py", r.stderr, label)
            self.assertFalse(os.path.exists(self.path("bad.png")), label)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
