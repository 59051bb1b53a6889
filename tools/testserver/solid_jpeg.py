"""Small baseline JFIF pictures of one solid colour, made without any image
library: every 8x8 block of the three components (4:4:4) carries only its DC
coefficient, so the entropy-coded data is a DC difference and an end-of-block
code per block. Enough for a decoder to show a picture whose colour tells
which frame it was.
"""

import struct

# The standard luminance DC table (categories 0..11).
_DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
_DC_VALUES = list(range(12))
# An AC table with the end-of-block symbol alone (one code of one bit).
_AC_BITS = [1] + [0] * 15
_AC_VALUES = [0x00]
_QUANT_DC = 8          # DC of a solid block = 8 * (sample - 128); / 8 = sample - 128


def _codes(bits, values):
    """Huffman codes {symbol: (code, length)} from the counts per length."""
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class _BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)   # byte stuffing
                self.acc = 0
                self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)   # pad with one-bits
        return bytes(self.out)


def _segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


def _ycbcr(r, g, b):
    y = 0.299 * r + 0.587 * g + 0.114 * b
    cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
    cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b
    return [max(0, min(255, int(round(v)))) for v in (y, cb, cr)]


def solid_jpeg(width, height, rgb):
    """A JFIF picture of width x height pixels in one colour (r, g, b)."""
    dc_codes = _codes(_DC_BITS, _DC_VALUES)
    ac_codes = _codes(_AC_BITS, _AC_VALUES)
    samples = _ycbcr(*rgb)
    out = bytearray(b"\xff\xd8")
    out += _segment(0xE0, b"JFIF\0" + struct.pack(">BBBHHBB", 1, 1, 0, 1, 1, 0, 0))
    out += _segment(0xDB, bytes([0]) + bytes([_QUANT_DC] + [16] * 63))
    out += _segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) +
                    bytes([1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]))
    out += _segment(0xC4, bytes([0x00] + _DC_BITS + _DC_VALUES))
    out += _segment(0xC4, bytes([0x10] + _AC_BITS + _AC_VALUES))
    out += _segment(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    bits = _BitWriter()
    predictions = [0, 0, 0]
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    for _ in range(blocks):
        for c in range(3):
            dc = samples[c] - 128
            diff = dc - predictions[c]
            predictions[c] = dc
            category = abs(diff).bit_length()
            code, length = dc_codes[category]
            bits.put(code, length)
            if category:
                bits.put(diff if diff >= 0 else diff + (1 << category) - 1, category)
            code, length = ac_codes[0x00]
            bits.put(code, length)
    out += bits.flush()
    out += b"\xff\xd9"
    return bytes(out)
