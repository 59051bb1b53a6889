#!/usr/bin/env python3
"""Writes the library's cell tile bitmap (resource 101 of tarn_sdk.dll): a
16 x 16 BMP of 8 bits per pixel with a 256-entry palette, every entry and so
every pixel the colour 0x3C3C3C (red, green and blue 60).

usage: make_tile_bitmap.py OUTPUT
"""
import struct
import sys

WIDTH = HEIGHT = 16
GREY = 0x3C


def tile():
    palette = bytes([GREY, GREY, GREY, 0]) * 256          # RGBQUAD: blue, green, red, reserved
    pixels = bytes(WIDTH * HEIGHT)                        # index 0; rows are 16 bytes, already 4-aligned
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + palette + pixels


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(tile())


if __name__ == "__main__":
    main()
