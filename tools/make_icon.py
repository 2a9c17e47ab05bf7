#!/usr/bin/env python3
"""Turns a 32 x 32 text picture into a 16-colour .ico with a transparency mask.

Each character is one pixel: 0-9 and a-f pick a colour of the standard
16-colour palette, '.' is transparent.
"""
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
SIZE = 32


def read_picture(path):
    rows = [line.rstrip('\n') for line in open(path, encoding='ascii')]
    rows = [r for r in rows if r]
    if len(rows) != SIZE or any(len(r) != SIZE for r in rows):
        sys.exit(f"{path}: the picture must be {SIZE} lines of {SIZE} characters")
    for r in rows:
        for ch in r:
            if ch != '.' and ch not in '0123456789abcdef':
                sys.exit(f"{path}: unknown pixel {ch!r}")
    return rows


def icon_bytes(rows):
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps run bottom-up
        nibbles = [0 if ch == '.' else int(ch, 16) for ch in row]
        for i in range(0, SIZE, 2):
            xor.append((nibbles[i] << 4) | nibbles[i + 1])
        bits = 0
        for i, ch in enumerate(row):
            if ch == '.':
                bits |= 1 << (SIZE - 1 - i)
        mask += struct.pack('>I', bits)  # 32 pixels: exactly one aligned row
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py picture.txt out.ico")
    with open(sys.argv[2], 'wb') as out:
        out.write(icon_bytes(read_picture(sys.argv[1])))


if __name__ == '__main__':
    main()
