#!/usr/bin/env python3
"""Turns a square picture of raw RGBA bytes (straight alpha, top row first, as
draw_icon.py rgba writes it) into a C++ header of 0xAARRGGBB pixels, so that a
program can show the picture without decoding an image file:

    pixels_header.py PICTURE.rgba OUT.h Name
"""
import math
import os
import sys


def header(data, name):
    side = math.isqrt(len(data) // 4)
    if side == 0 or side * side * 4 != len(data):
        raise ValueError(f"{len(data)} bytes are not a square of RGBA pixels")
    pixels = [data[k:k + 4] for k in range(0, len(data), 4)]
    lines = [
        "#pragma once",
        f"// Drawn at build time by {os.path.basename(__file__)} from the program's picture.",
        "#include <array>",
        "#include <cstdint>",
        "",
        f"inline constexpr int k{name}Size = {side};",
        f"inline constexpr std::array<std::uint32_t, {side * side}> k{name}Pixels = {{{{",
    ]
    for row in range(side):
        cells = pixels[row * side:(row + 1) * side]
        lines.append("    " + ", ".join(f"0x{a:02X}{r:02X}{g:02X}{b:02X}u" for r, g, b, a in cells) + ",")
    lines += ["}};", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    try:
        with open(argv[1], 'rb') as f:
            text = header(f.read(), argv[3])
        with open(argv[2], 'w') as out:
            out.write(text)
    except (OSError, ValueError) as e:
        sys.exit(f"pixels_header.py: {argv[1]}: {e}")


if __name__ == '__main__':
    main(sys.argv)
