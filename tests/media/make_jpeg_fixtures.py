#!/usr/bin/env python3
"""Makes the JPEG pictures the codec tests decode, with ImageMagick.

Each picture is four colour patches (red, green, blue, grey quadrants) so a
test can check known values in the decoded planes. The script checks what the
tests rely on: the JFIF start the payload header parser looks for, and the
start-of-frame kind (baseline or progressive) and component count.

usage: make_jpeg_fixtures.py OUTPUT_FOLDER
"""
import os
import shutil
import subprocess
import sys

JFIF_START = bytes([0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10]) + b"JFIF"
PATCHES = ["rgb(200,40,40)", "rgb(40,180,60)", "rgb(30,60,200)", "rgb(128,128,128)"]

# name, width, height, extra options, expected start-of-frame marker, components
FIXTURES = [
    ("q420.jpg", 96, 64, ["-sampling-factor", "2x2"], 0xC0, 3),
    ("q422.jpg", 96, 64, ["-sampling-factor", "2x1"], 0xC0, 3),
    ("q444.jpg", 96, 64, ["-sampling-factor", "1x1"], 0xC0, 3),
    ("prog.jpg", 96, 64, ["-sampling-factor", "2x2", "-interlace", "JPEG"], 0xC2, 3),
    ("grey.jpg", 96, 64, ["-grayscale", "Rec601Luma"], 0xC0, 1),
    ("odd.jpg", 350, 289, ["-sampling-factor", "2x2"], 0xC0, 3),
]


def tool():
    for name in ("convert", "magick"):
        if shutil.which(name):
            return name
    sys.exit("make_jpeg_fixtures: ImageMagick (convert) is not installed")


def start_of_frame(data):
    """(marker, component count) of the first start-of-frame segment."""
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            sys.exit("make_jpeg_fixtures: segment without a marker")
        marker = data[pos + 1]
        length = (data[pos + 2] << 8) | data[pos + 3]
        if marker in (0xC0, 0xC1, 0xC2):
            return marker, data[pos + 2 + 7]
        pos += 2 + length
    sys.exit("make_jpeg_fixtures: no start of frame")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    convert = tool()
    for name, width, height, options, sof, components in FIXTURES:
        w, h = width // 2, height - height // 2
        top = ["(", "-size", f"{w}x{h}", f"xc:{PATCHES[0]}", "-size", f"{width - w}x{h}",
               f"xc:{PATCHES[1]}", "+append", ")"]
        bottom = ["(", "-size", f"{w}x{height - h}", f"xc:{PATCHES[2]}", "-size",
                  f"{width - w}x{height - h}", f"xc:{PATCHES[3]}", "+append", ")"]
        path = os.path.join(out, name)
        subprocess.run([convert, *top, *bottom, "-append", *options, "-density", "1",
                        "-units", "PixelsPerInch", "-quality", "92", "-strip", path], check=True)
        data = open(path, "rb").read()
        if not data.startswith(JFIF_START):
            sys.exit(f"make_jpeg_fixtures: {name} does not start with the JFIF marker")
        marker, count = start_of_frame(data)
        if marker != sof or count != components:
            sys.exit(f"make_jpeg_fixtures: {name}: got SOF {marker:#x} with {count} components, "
                     f"expected {sof:#x} with {components}")


if __name__ == "__main__":
    main()
