#!/usr/bin/env python3
"""ALSA sound sink of the test environment.

The .asoundrc that tools/wine-run.sh writes pipes the default playback device
into this program as raw interleaved PCM ("sound_sink.py RATE CHANNELS BITS
FORMAT", ALSA's own format name such as FLOAT_LE or S16_LE). It consumes the
stream at real pace, so the program under test sees its play cursors move at
the speed a sound card would move them (ALSA's null device alone takes data as
fast as it is written), and appends it to the file named by TARN_SOUND_FILE.

Beside that file it leaves "<file>.fmt" ("RATE CHANNELS FORMAT") when the
stream opens and "<file>.done" once the stream is closed and everything is
written.
"""
import fcntl
import os
import sys
import time


def main():
    rate, channels, bits = (int(a) for a in sys.argv[1:4])
    fmt = sys.argv[4] if len(sys.argv) > 4 else "S%d_LE" % bits
    bytes_per_second = max(1, rate * channels * bits // 8)
    path = os.environ.get("TARN_SOUND_FILE") or "/tmp/tarn_sound.raw"
    # A pipe holds 64 KiB by default, 170 ms of 48 kHz stereo float: the
    # writer would see that much "played" at once when the stream starts.
    # One page keeps the writer within a few milliseconds of the clock.
    try:
        fcntl.fcntl(0, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)
    except OSError:
        pass
    with open(path + ".fmt", "w") as f:
        f.write("%d %d %s\n" % (rate, channels, fmt))
    total = 0
    start = None
    with open(path, "ab", buffering=0) as out:
        while True:
            chunk = os.read(0, 4096)
            if not chunk:
                break
            if start is None:
                start = time.monotonic()
            out.write(chunk)
            total += len(chunk)
            ahead = total / bytes_per_second - (time.monotonic() - start)
            if ahead > 0:
                time.sleep(ahead)
    open(path + ".done", "w").close()


if __name__ == "__main__":
    main()
