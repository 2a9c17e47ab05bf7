#!/usr/bin/env python3
"""Turns a 32 x 32 text picture (the format make_icon.py reads) into a PNG
with an alpha channel, for the Linux window and desktop icons."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_icon import PALETTE, SIZE, read_picture  # noqa: E402


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for ch in row:
            if ch == '.':
                raw += b'\0\0\0\0'
            else:
                raw += bytes(PALETTE[int(ch, 16)]) + b'\xff'
    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_png.py picture.txt out.png")
    with open(sys.argv[2], 'wb') as out:
        out.write(png_bytes(read_picture(sys.argv[1])))


if __name__ == '__main__':
    main()
