#!/usr/bin/env python3
"""Feeds the test recording server for the demo: scripts it through its
director port so that a client logging in (any user and password) sees a
server with named cameras streaming Motion JPEG pictures on the video
connection, and status messages on the control connection.

The pictures are made once at start with ImageMagick (a coloured field per
camera with a bar that moves from frame to frame); without ImageMagick the
cameras are announced but send no pictures.

With --sound FILE (40-byte G.722.1 frames at 16000 bit/s, as
tools/sound_fixture makes them) every audio channel of a camera gets the
frames in turn at real pace, five frames (100 ms) a packet.

usage: demo_feed.py DIRECTOR_PORT [--seconds S] [--cameras N] [--fps F] [--sound FILE]
"""
import argparse
import shutil
import socket
import struct
import subprocess
import sys
import os
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tarnwire as w  # noqa: E402

CODEC_MJPEG = 2
# Frame flags of message 14: bit 4 says a video payload follows, bit 0 marks
# an independent (key) frame.
FRAME_FLAG_HAS_FRAME = 0x10
FRAME_FLAG_KEY = 0x01
COLOURS = ["rgb(170,40,40)", "rgb(40,150,60)", "rgb(40,60,180)", "rgb(150,150,60)",
           "rgb(120,60,150)", "rgb(60,140,150)", "rgb(160,100,40)", "rgb(100,100,100)"]
WIDTH, HEIGHT = 320, 240
FRAMES_PER_CAMERA = 6


class Director:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.file = self.sock.makefile("rwb")
        self.reported = set()

    def __call__(self, *words):
        self.file.write((" ".join(str(x) for x in words) + "\n").encode("ascii"))
        self.file.flush()
        first = self.file.readline().decode("ascii").strip()
        # A closed link is the client leaving or re-connecting: the loop
        # moves to the next one.
        quiet = words[0] in ("wait-link", "wait-msg") or first.endswith("is closed")
        if first.startswith("err") and not quiet and first not in self.reported:
            self.reported.add(first)
            print("demo feed: %s: %s" % (words[0], first), file=sys.stderr, flush=True)
        if first.startswith("ok ") and words[0] in ("links", "records"):
            for _ in range(int(first.split()[1])):
                self.file.readline()
        return first


def make_pictures(cameras):
    convert = shutil.which("convert") or shutil.which("magick")
    if not convert:
        print("demo feed: ImageMagick not found, cameras send no pictures", flush=True)
        return None
    pictures = []
    for camera in range(cameras):
        frames = []
        for n in range(FRAMES_PER_CAMERA):
            x = n * (WIDTH - 40) // (FRAMES_PER_CAMERA - 1)
            jpeg = subprocess.run(
                [convert, "-size", "%dx%d" % (WIDTH, HEIGHT), "xc:" + COLOURS[camera % len(COLOURS)],
                 "-fill", "white", "-draw", "rectangle %d,40 %d,200" % (x, x + 40),
                 "-sampling-factor", "2x2", "-quality", "80", "-density", "1", "jpeg:-"],
                check=True, capture_output=True).stdout
            if not jpeg.startswith(w.JFIF_START):
                print("demo feed: ImageMagick gave no JFIF picture", flush=True)
                return None
            frames.append(jpeg)
        pictures.append(frames)
    return pictures


def video_frame(camera, jpeg):
    payload = w.payload_header(WIDTH, HEIGHT, CODEC_MJPEG) + jpeg
    head = bytes(14) + struct.pack("<BHI", camera, FRAME_FLAG_HAS_FRAME | FRAME_FLAG_KEY, len(payload))
    return head + payload


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("director_port", type=int)
    parser.add_argument("--seconds", type=float, default=12)
    parser.add_argument("--cameras", type=int, default=4)
    parser.add_argument("--fps", type=float, default=10)
    parser.add_argument("--sound", default=None)
    parser.add_argument("--ready", default=None, help="file written once the logins are set")
    args = parser.parse_args()
    cameras = max(1, min(args.cameras, 8))
    d = Director(args.director_port)
    mask = (1 << cameras) - 1
    for kind in ("video", "control"):
        d("login", kind, "plain", "name=Tarn%20demo%20server", "live=0x%x" % mask, "audio=0x%x" % mask)
    pictures = make_pictures(cameras)
    sound_frames = 0
    if args.sound:
        try:
            sound_frames = os.path.getsize(args.sound) // 40
        except OSError:
            print("demo feed: no sound file %s" % args.sound, flush=True)
    sound_at = 0
    next_sound = 0.0
    if args.ready:
        with open(args.ready, "w") as f:
            f.write("ready\n")

    end = time.monotonic() + args.seconds
    nth_video = nth_control = 0
    video = control = None
    frame = 0
    next_status = 0.0
    period = 1.0 / max(args.fps, 0.5)
    while time.monotonic() < end:
        if video is None:
            answer = d("wait-link", "video", nth_video + 1, 200)
            if answer.startswith("ok"):
                nth_video += 1
                video = answer.split()[1]
                # Names count once the client is logged in and has sent its
                # start-up commands (video enable among them).
                d("wait-msg", video, 11, 1, 5000)
                for camera in range(cameras):
                    d("send-msg", video, "MsgCameraInfo", "camera=%d" % camera, "flags=0",
                      "name=Camera%%20%d" % (camera + 1))
            continue
        if control is None:
            answer = d("wait-link", "control", nth_control + 1, 0)
            if answer.startswith("ok"):
                nth_control += 1
                control = answer.split()[1]
        now = time.monotonic()
        if control is not None and now >= next_status:
            d("send-msg", control, "MsgStatusMasks", "camera_a=0x%x" % mask, "audio_a=0x%x" % mask)
            next_status = now + 1.0
        if control is not None and sound_frames >= 5:
            # Five frames of 20 ms a packet, one part per channel, at real pace.
            while next_sound <= now:
                parts = []
                for channel in range(cameras):
                    first = (sound_at + 5 * channel) % (sound_frames - 4)
                    parts.append("%d:%d-%d" % (channel, first, first + 4))
                d("send-sound", control, os.path.abspath(args.sound), *parts)
                sound_at = (sound_at + 5) % (sound_frames - 4)
                next_sound = max(next_sound + 0.1, now - 0.3)
        if pictures:
            for camera in range(cameras):
                d("send", video, 14, video_frame(camera, pictures[camera][frame % FRAMES_PER_CAMERA]).hex())
            frame += 1
        # A link that closed (the client re-connects) is replaced by the next one.
        links = d("summary", video)
        if "open=0" in links or links.startswith("err"):
            video = None
            control = None
        time.sleep(period)
    print("demo feed: %d pictures per camera sent" % frame, flush=True)


if __name__ == "__main__":
    main()
