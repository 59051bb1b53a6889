#!/usr/bin/env python3
"""Turns what the test environment's sound sink captured (raw interleaved
PCM in FILE, its format "RATE CHANNELS FORMAT" in FILE.fmt, as
tools/sound_sink.py writes them) into a 16-bit PCM WAV file.

usage: raw_to_wav.py FILE OUTPUT.wav
"""
import array
import struct
import sys
import wave


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    raw, out = sys.argv[1], sys.argv[2]
    with open(raw + ".fmt") as f:
        rate, channels, fmt = f.read().split()[:3]
    rate, channels = int(rate), int(channels)
    with open(raw, "rb") as f:
        data = f.read()
    if fmt == "S16_LE":
        pcm = data[:len(data) // 2 * 2]
    elif fmt == "FLOAT_LE":
        values = struct.unpack("<%df" % (len(data) // 4), data[:len(data) // 4 * 4])
        pcm = array.array("h", (max(-32768, min(32767, int(round(v * 32767)))) for v in values)).tobytes()
    elif fmt == "S32_LE":
        values = struct.unpack("<%di" % (len(data) // 4), data[:len(data) // 4 * 4])
        pcm = array.array("h", (v >> 16 for v in values)).tobytes()
    else:
        sys.exit("sink format %s is not read here" % fmt)
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm)


if __name__ == "__main__":
    main()
