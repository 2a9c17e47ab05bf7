#!/usr/bin/env python3
"""Draws the program's icon at any size from its one source picture, an SVG
made only of rectangles (rounded or not) with solid fills, with Python's
standard library alone:

    draw_icon.py png  PICTURE.svg SIZE OUT.png
    draw_icon.py ico  PICTURE.svg OUT.ico SIZE [SIZE...]
    draw_icon.py rgba PICTURE.svg SIZE OUT      raw RGBA, straight alpha, top row first

An .ico keeps 256 px as an embedded PNG and smaller sizes as 32-bit bitmaps
with a transparency mask, as Windows expects. Anything in the picture that
this drawing does not know stops the build rather than being left out.
"""
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SVG = '{http://www.w3.org/2000/svg}'
SAMPLES = 8  # per pixel side where a rounded corner crosses the pixel


class PictureError(Exception):
    pass


def number(element, name, default=None):
    text = element.get(name)
    if text is None:
        if default is None:
            raise PictureError(f"<{local(element)}> has no {name}")
        return default
    try:
        return float(text)
    except ValueError:
        raise PictureError(f"<{local(element)}> {name}={text!r} is not a plain number") from None


def local(element):
    return element.tag.replace(SVG, '')


def colour(text):
    if not (isinstance(text, str) and len(text) == 7 and text[0] == '#'):
        raise PictureError(f"fill {text!r} is not #rrggbb")
    return tuple(int(text[i:i + 2], 16) / 255 for i in (1, 3, 5))


def read_picture(path):
    """The view box side and the rectangles, bottom first: (x, y, w, h, r, rgb, opacity)."""
    root = ET.parse(path).getroot()
    if root.tag != SVG + 'svg':
        raise PictureError("the root is not an SVG element")
    box = [float(v) for v in root.get('viewBox', '').split()]
    if len(box) != 4 or box[0] != 0 or box[1] != 0 or box[2] != box[3] or box[2] <= 0:
        raise PictureError("the view box must be square and start at 0 0")
    shapes = []
    for element in root:
        if local(element) != 'rect':
            raise PictureError(f"<{local(element)}> is not drawn here; only <rect>")
        known = {'x', 'y', 'width', 'height', 'rx', 'ry', 'fill', 'fill-opacity'}
        if set(element.keys()) - known:
            raise PictureError(f"<rect> attributes {sorted(set(element.keys()) - known)} are not drawn here")
        rx = number(element, 'rx', 0.0)
        if number(element, 'ry', rx) != rx:
            raise PictureError("<rect> corners must be round (rx equal to ry)")
        w, h = number(element, 'width'), number(element, 'height')
        shapes.append((number(element, 'x', 0.0), number(element, 'y', 0.0), w, h, min(rx, w / 2, h / 2),
                       colour(element.get('fill')), number(element, 'fill-opacity', 1.0)))
    return box[2], shapes


def overlap(a0, a1, b0, b1):
    return max(0.0, min(a1, b1) - max(a0, b0))


def coverage(i, j, x0, y0, x1, y1, r):
    """How much of pixel (i, j) the rectangle covers, 0 to 1."""
    # Away from the corner squares the covered part is itself a rectangle.
    near_x = i < x0 + r and i + 1 > x0 or i < x1 and i + 1 > x1 - r
    near_y = j < y0 + r and j + 1 > y0 or j < y1 and j + 1 > y1 - r
    if r <= 0 or not (near_x and near_y):
        return overlap(i, i + 1, x0, x1) * overlap(j, j + 1, y0, y1)
    inside = 0
    for sy in range(SAMPLES):
        py = j + (sy + 0.5) / SAMPLES
        if not y0 <= py <= y1:
            continue
        cy = min(max(py, y0 + r), y1 - r)
        for sx in range(SAMPLES):
            px = i + (sx + 0.5) / SAMPLES
            if x0 <= px <= x1:
                cx = min(max(px, x0 + r), x1 - r)
                if (px - cx) ** 2 + (py - cy) ** 2 <= r * r:
                    inside += 1
    return inside / (SAMPLES * SAMPLES)


def draw(picture, size):
    """Rows of (r, g, b, a) bytes, top first, straight alpha."""
    side, shapes = picture
    scale = size / side
    pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    for (x, y, w, h, r, rgb, opacity) in shapes:
        x0, y0, x1, y1, rr = x * scale, y * scale, (x + w) * scale, (y + h) * scale, r * scale
        for j in range(max(0, int(y0)), min(size, int(y1) + 1)):
            for i in range(max(0, int(x0)), min(size, int(x1) + 1)):
                a = coverage(i, j, x0, y0, x1, y1, rr) * opacity
                if a <= 0:
                    continue
                p = pixels[j * size + i]
                out = a + p[3] * (1 - a)
                for k in range(3):
                    p[k] = (rgb[k] * a + p[k] * p[3] * (1 - a)) / out
                p[3] = out
    rows = []
    for j in range(size):
        row = bytearray()
        for p in pixels[j * size:(j + 1) * size]:
            row += bytes(round(min(max(v, 0.0), 1.0) * 255) for v in p)
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(rows):
    size = len(rows)
    raw = b''.join(b'\0' + row for row in rows)  # no filter
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def bitmap_bytes(rows):
    """A 32-bit icon bitmap: BGRA rows bottom-up, then the AND mask (1 = transparent)."""
    size = len(rows)
    colour_rows, mask_rows = bytearray(), bytearray()
    for row in reversed(rows):
        bits = bytearray((size + 31) // 32 * 4)
        for i in range(size):
            r, g, b, a = row[4 * i:4 * i + 4]
            colour_rows += bytes((b, g, r, a))
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask_rows += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(colour_rows) + len(mask_rows),
                         0, 0, 0, 0)
    return header + bytes(colour_rows) + bytes(mask_rows)


def ico_bytes(picture, sizes):
    images = [(size, png_bytes(draw(picture, size)) if size >= 256 else bitmap_bytes(draw(picture, size)))
              for size in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = 0 if size >= 256 else size
        out += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, data in images)


def size_argument(text):
    size = int(text)
    if not 1 <= size <= 256:
        raise PictureError(f"size {size} is outside 1 to 256")
    return size


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == 'png':
            data = png_bytes(draw(read_picture(argv[2]), size_argument(argv[3])))
            out = argv[4]
        elif len(argv) == 5 and argv[1] == 'rgba':
            data = b''.join(draw(read_picture(argv[2]), size_argument(argv[3])))
            out = argv[4]
        elif len(argv) >= 5 and argv[1] == 'ico':
            data = ico_bytes(read_picture(argv[2]), sorted({size_argument(s) for s in argv[4:]}))
            out = argv[3]
        else:
            sys.exit(__doc__)
    except (PictureError, ET.ParseError, OSError, ValueError) as e:
        sys.exit(f"draw_icon.py: {argv[2] if len(argv) > 2 else ''}: {e}")
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv)
