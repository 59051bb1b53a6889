#!/usr/bin/env python3
"""Writes the archive time map's axis strip: a 24-bit 153 x 19 bitmap file.

Rows 0..16 darken evenly from RGB(70, 70, 70) to RGB(59, 59, 59); row 17 is a
dark line RGB(40, 40, 40) and row 18 a light line RGB(80, 81, 82).
Usage: make_axis_bitmap.py OUTPUT.bmp
"""
import struct
import sys

WIDTH, HEIGHT = 153, 19


def row_colour(y):
    if y < 17:
        v = 70 - round(11 * y / 16)
        return (v, v, v)
    return (40, 40, 40) if y == 17 else (80, 81, 82)


def main():
    stride = (WIDTH * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(HEIGHT)):  # bottom-up
        r, g, b = row_colour(y)
        line = bytes((b, g, r)) * WIDTH
        pixels += line + bytes(stride - len(line))
    header = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack('<2sIHHI', b'BM', 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(sys.argv[1], 'wb') as out:
        out.write(file_header + header + pixels)


if __name__ == '__main__':
    main()
