#!/usr/bin/env python3
"""Reads the AVI files that the Wine tests wrote with ffprobe and ffmpeg, an
independent reader, and compares them with the expectations written beside
them (<name>.expect.json):

  streams   ffprobe stream fields per stream, in file order
  packets   per stream index: [pts, size (-1 any), key, md5 ("" any)] of
            every non-empty packet, in order
  pcm       the first sound stream decoded to 16-bit samples equals this file
  pictures  the video decodes without an error message; luma PSNR against
            the source pictures (<name>.yuv) outside the caption rectangle is
            at least min_db; with white_caption, every picture has bright
            pixels inside it

Usage: avi_check.py <folder> [name ...]
"""
import glob
import json
import math
import os
import subprocess
import sys

failures = []


def fail(name, text):
    failures.append(f"{name}: {text}")


def ffprobe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_packets", "-show_data_hash", "MD5",
                          "-of", "json", path], capture_output=True, check=True)
    return json.loads(out.stdout)


def check_streams(name, want, probe):
    streams = probe.get("streams", [])
    if len(streams) != len(want):
        fail(name, f"got {len(streams)} streams, expected {len(want)}")
        return
    for i, fields in enumerate(want):
        for key, value in fields.items():
            got = str(streams[i].get(key))
            if got != value:
                fail(name, f"stream {i} {key}: got {got}, expected {value}")


def check_packets(name, want, probe):
    codecs = {s["index"]: s.get("codec_name") for s in probe.get("streams", [])}
    for index_text, expected in want.items():
        index = int(index_text)
        got = [p for p in probe.get("packets", []) if p["stream_index"] == index and int(p["size"]) > 0]
        if index >= len(codecs) or codecs[index] == "pcm_s16le":
            continue   # sound is compared sample for sample
        if len(got) != len(expected):
            fail(name, f"stream {index}: got {len(got)} packets, expected {len(expected)}")
            continue
        for n, (packet, (pts, size, key, md5)) in enumerate(zip(got, expected)):
            where = f"stream {index} packet {n}"
            if int(packet.get("pts", -1)) != pts:
                fail(name, f"{where} pts: got {packet.get('pts')}, expected {pts}")
            if size >= 0 and int(packet["size"]) != size:
                fail(name, f"{where} size: got {packet['size']}, expected {size}")
            # libavformat marks every packet of an intra-only codec (Motion
            # JPEG) as a key frame whatever the index says.
            if codecs[index] != "mjpeg" and ("K" in packet["flags"]) != key:
                fail(name, f"{where} key: got {packet['flags']}, expected {key}")
            if md5 and packet.get("data_hash") != "MD5:" + md5:
                fail(name, f"{where} bytes: got {packet.get('data_hash')}, expected MD5:{md5}")


def check_pcm(name, folder, pcm_name, path):
    want = open(os.path.join(folder, pcm_name), "rb").read()
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-acodec",
                          "pcm_s16le", "-"], capture_output=True)
    if out.returncode != 0:
        fail(name, f"ffmpeg could not decode the sound: {out.stderr.decode(errors='replace')}")
        return
    got = out.stdout
    if got == want:
        return
    if len(got) != len(want):
        fail(name, f"sound: got {len(got) // 2} samples, expected {len(want) // 2}")
    first = next((i for i in range(min(len(got), len(want)) // 2) if got[2 * i:2 * i + 2] != want[2 * i:2 * i + 2]),
                 None)
    if first is not None:
        fail(name, f"sound differs first at sample {first}")


def check_pictures(name, folder, spec, yuv_name, path):
    w, h, frames = spec["width"], spec["height"], spec["frames"]
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt",
                          "yuv420p", "-"], capture_output=True)
    errors = out.stderr.decode(errors="replace").strip()
    if out.returncode != 0 or errors:
        fail(name, f"video decode: rc {out.returncode}, messages: {errors[:500]}")
        return
    size = w * h * 3 // 2
    got = out.stdout
    source = open(os.path.join(folder, yuv_name), "rb").read()
    if len(got) != size * frames:
        fail(name, f"decoded {len(got) / size:.2f} pictures of {w} x {h}, expected {frames}")
        return
    left, top, right, bottom = spec["caption"]
    worst = 99.0
    for f in range(frames):
        a = got[f * size:f * size + w * h]
        b = source[f * size:f * size + w * h]
        total, count, bright = 0, 0, 0
        for y in range(h):
            row = y * w
            inside_rows = top <= y < bottom
            for x in range(w):
                if inside_rows and left <= x < right:
                    if a[row + x] >= 200:
                        bright += 1
                    continue
                d = a[row + x] - b[row + x]
                total += d * d
                count += 1
        psnr = 99.0 if total == 0 else 10 * math.log10(255 * 255 * count / total)
        worst = min(worst, psnr)
        if spec["white_caption"] and bright < 50:
            fail(name, f"picture {f}: {bright} bright caption pixels, expected at least 50")
    if worst < spec["min_db"]:
        fail(name, f"luma PSNR outside the caption {worst:.2f} dB, expected at least {spec['min_db']}")
    print(f"{name}: worst luma PSNR {worst:.2f} dB over {frames} pictures")


def main():
    folder = sys.argv[1]
    names = sys.argv[2:]
    files = sorted(glob.glob(os.path.join(folder, "*.expect.json")))
    if names:
        files = [f for f in files if os.path.basename(f)[:-len(".expect.json")] in names]
    if not files:
        print(f"no expectations in {folder}")
        return 1
    for expect_path in files:
        spec = json.load(open(expect_path))
        name = os.path.basename(expect_path)[:-len(".expect.json")]
        path = os.path.join(folder, spec["file"])
        try:
            probe = ffprobe(path)
        except subprocess.CalledProcessError as e:
            fail(name, f"ffprobe failed: {e.stderr.decode(errors='replace')}")
            continue
        check_streams(name, spec.get("streams", []), probe)
        check_packets(name, spec.get("packets", {}), probe)
        if "pcm" in spec:
            check_pcm(name, folder, spec["pcm"], path)
        if "pictures" in spec:
            check_pictures(name, folder, spec["pictures"], spec["yuv"], path)
    for f in failures:
        print("FAIL", f)
    print(f"{len(files)} files checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
