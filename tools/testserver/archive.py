"""The recording server's archive: per camera, small JPEG pictures with their
times (key and dependent frames; a gap in the times starts a new recording)
and stretches of kinds B and C; and per video link the archive stream that
the client positions and reads.

What the client sends and what the server answers (little-endian):
  16  map request {u32 bins (bit 31: 32-bit entries), i64 from, i64 to}:
      ten 17 parts, part p covering from + (to - from) * p / 10 up to
      from + (to - from) * (p + 1) / 10, each with bins / 10 + 1 entries per
      mask array (entry j: cameras with frames (A) or a stretch (B, C) in the
      j-th slice of the span), run-length coded, and the recording starts in
      the span as times.
  1000 {on, 0}: archive access on or off.
  1001 seek {i64 target, u32 cameras, u32 flags, u32 sequence, u32 0}: each
      camera with pictures goes to its last key frame at or before the
      target (its first one when none is); 1002 {w0 0xA0, w1 0xB0, w2:w3 the
      time of the first frame to be sent, w4:w5 the target, w6 1, w7 the
      repositioned cameras, w8 the sequence, w9 0}; w2:w3 and w7 0 when the
      target lies past the last picture of every asked camera.
  1003 read {u32 count, u32 flags, u32 sequence}: up to count 1004 frames of
      the sought cameras in time order, each {camera, 0x1000 + camera,
      picture index, 0, time, position = time, next position (0 at the end),
      0, sequence, marker (10 on the last of the batch), kind, 0, length, 0}
      and the video payload (8-byte payload header, then the JPEG).

Faults (director "archive-fault key=value ...", "archive-fault reset"):
  map_delay_ms=N   each part N ms after the previous one
  map_drop=P       part P is not sent
  map_silent=1     no part is sent
  map_dup=P        part P is sent twice
  map_echo=P       part P echoes another request (from + 1)
  map_count=P      part P says bins / 10 + 2 entries per part
  seek_delay_ms=N  the seek reply N ms after the seek (the wrong ones below
                   go out at once)
  seek_stale=1     a reply with another sequence goes ahead of the right one
  seek_w6zero=1    a copy of the reply with w6 0 goes ahead of the right one
  seek_end=1       the reply says w2:w3 0
  seek_dependent=1 cameras start at the last frame of any kind at or before
                   the target
  seek_old_batch=N ahead of the seek reply, N frames of the previous read
                   (its sequence, from where it stood)
  read_stale=N     ahead of every batch, N frames with the previous read's
                   sequence
  read_time0=K     the K-th frame sent (counted from the fault's setting, 1 up)
                   has time 0
  read_over=N      every batch has N frames whatever the count asked
"""

import asyncio
import struct
import time

import solid_jpeg
import tarnwire as w

KIND_KEY = 1
KIND_DEPENDENT = 2
CODEC_MJPEG = 2
MARKER_REFILL = 10
UNITS_PER_SECOND = 10000000
UNITS_PER_DAY = 86400 * UNITS_PER_SECOND
FILETIME_EPOCH_SECONDS = 11644473600          # 1601-01-01 to 1970-01-01
RECORDING_GAP = 5 * UNITS_PER_SECOND          # a longer pause starts a new recording
COLOURS = [(200, 40, 40), (40, 160, 60), (40, 60, 190), (170, 170, 50), (130, 60, 160), (50, 150, 160)]


def local_now():
    """Local time now in 100-ns units since 1601 (as the client counts)."""
    now = time.time()
    offset = time.localtime(now).tm_gmtoff
    return int((now + offset + FILETIME_EPOCH_SECONDS) * UNITS_PER_SECOND)


def start_of_today():
    now = local_now()
    return now - now % UNITS_PER_DAY


def div_trunc(a, b):
    """Integer division truncated toward zero, as the client computes."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def encode_runs(values, wide):
    """Run-length code of a mask array: runs of three or more equal values as
    a repeat word and the value, everything else as literal runs."""
    top = 0x80000000 if wide else 0x8000
    limit = top - 1
    mask = 0xFFFFFFFF if wide else 0xFFFF
    words = []
    literal = []

    def flush():
        while literal:
            chunk = literal[:limit]
            del literal[:limit]
            words.append(len(chunk))
            words.extend(chunk)
    i = 0
    while i < len(values):
        j = i
        while j < len(values) and values[j] == values[i]:
            j += 1
        if j - i >= 3:
            flush()
            run = j - i
            while run:
                n = min(run, limit)
                words.extend([top | n, values[i] & mask])
                run -= n
        else:
            literal.extend(v & mask for v in values[i:j])
        i = j
    flush()
    return words


def decode_runs(words, wide):
    """The reverse of encode_runs; raises ValueError for an invalid array."""
    top = 0x80000000 if wide else 0x8000
    out, i = [], 0
    while i < len(words):
        c = words[i]
        i += 1
        if c & top:
            if i >= len(words):
                raise ValueError("repeat word without its value")
            out.extend([words[i]] * (c & (top - 1)))
            i += 1
        else:
            if i + c > len(words):
                raise ValueError("literal run past the end")
            out.extend(words[i:i + c])
            i += c
    return out


class Frame:
    __slots__ = ("camera", "index", "time", "kind", "payload")

    def __init__(self, camera, index, frame_time, kind, payload):
        self.camera = camera
        self.index = index
        self.time = frame_time
        self.kind = kind
        self.payload = payload


class CameraArchive:
    def __init__(self, camera):
        self.camera = camera
        self.frames = []          # in time order
        self.stretches = {"B": [], "C": []}

    def recording_starts(self):
        starts = []
        for k, f in enumerate(self.frames):
            if k == 0 or f.time - self.frames[k - 1].time > RECORDING_GAP:
                starts.append(f.time)
        return starts

    def any_frame_in(self, start, end):
        return any(start <= f.time < end for f in self.frames)

    def stretch_in(self, kind, start, end):
        return any(a < end and b >= start for a, b in self.stretches[kind])


def picture(camera, index, width, height):
    colour = COLOURS[camera % len(COLOURS)]
    shade = (index * 37) % 120
    rgb = tuple(min(255, c + shade) for c in colour)
    jpeg = solid_jpeg.solid_jpeg(width, height, rgb)
    return w.payload_header(width, height, CODEC_MJPEG) + jpeg


class Session:
    """One video link's archive stream."""

    def __init__(self):
        self.enabled = False
        self.stream = []          # frames still to send, in time order
        self.read_sequence = None
        self.lock = asyncio.Lock()


class Archive:
    def __init__(self):
        self.cameras = {}
        self.faults = {}
        self.frames_sent = 0

    # ---- the recordings ----

    def camera(self, index):
        return self.cameras.setdefault(index, CameraArchive(index))

    def add_frames(self, camera, start, count, step, key_every=5, gap_at=None, gap=10 * UNITS_PER_SECOND,
                   width=32, height=32):
        cam = self.camera(camera)
        t = start
        for k in range(count):
            if gap_at is not None and k == gap_at:
                t += gap
            index = len(cam.frames)
            kind = KIND_KEY if index % key_every == 0 else KIND_DEPENDENT
            cam.frames.append(Frame(camera, index, t, kind, picture(camera, index, width, height)))
            t += step
        cam.frames.sort(key=lambda f: f.time)
        for i, f in enumerate(cam.frames):
            f.index = i

    def add_stretch(self, camera, kind, start, end):
        self.camera(camera).stretches[kind].append((start, end))

    def clear(self):
        self.cameras.clear()

    def set_faults(self, values):
        self.faults.update(values)
        self.frames_sent = 0

    def fault(self, key, default=None):
        value = self.faults.get(key)
        return default if value is None else value

    # ---- the map ----

    def map_parts(self, bins_word, start, end):
        """The ten 17 payloads answering a 16 request, before faults."""
        wide = bool(bins_word & 0x80000000)
        bins = bins_word & 0x7FFFFFFF
        per = bins // 10 + 1
        parts = []
        cams = sorted(self.cameras.values(), key=lambda c: c.camera)
        starts = sorted(t for cam in cams for t in cam.recording_starts())
        for p in range(10):
            part_from = start + div_trunc((end - start) * p, 10)
            part_to = start + div_trunc((end - start) * (p + 1), 10)
            arrays = {"A": [], "B": [], "C": []}
            for j in range(per):
                a = part_from + div_trunc((part_to - part_from) * j, per)
                b = part_from + div_trunc((part_to - part_from) * (j + 1), per)
                masks = {"A": 0, "B": 0, "C": 0}
                for cam in cams:
                    bit = 1 << cam.camera
                    if cam.any_frame_in(a, b):
                        masks["A"] |= bit
                    for kind in ("B", "C"):
                        if cam.stretch_in(kind, a, b):
                            masks[kind] |= bit
                for kind in arrays:
                    arrays[kind].append(masks[kind])
            last = p == 9
            times = [t for t in starts if part_from <= t < part_to or (last and t == part_to)]
            parts.append(dict(request_start=start, request_end=end, part_start=part_from, part_end=part_to,
                              wide=wide, per=per, arrays=arrays, times=times))
        return parts

    @staticmethod
    def map_payload(part):
        wide = part["wide"]
        fmt = "<I" if wide else "<H"
        coded = {k: encode_runs(v, wide) for k, v in part["arrays"].items()}
        tail = b"".join(struct.pack(fmt, x) for k in ("A", "B", "C") for x in coded[k])
        tail += b"".join(struct.pack("<q", t) for t in part["times"])
        message = w.find(w.VIDEO, w.TO_CLIENT, 17)
        return w.encode(message, tail=tail, request_start=part["request_start"], request_end=part["request_end"],
                        part_start=part["part_start"], part_end=part["part_end"], entries_a=len(coded["A"]),
                        entries_b=len(coded["B"]), entries_c=len(coded["C"]),
                        format=(0x80000000 if wide else 0) | part["per"], times=len(part["times"]))

    # ---- the stream ----

    def seek(self, target, mask):
        """(stream, first time, repositioned mask) for a seek."""
        dependent = bool(self.fault("seek_dependent", 0))
        stream, repositioned = [], 0
        asked = [c for i, c in sorted(self.cameras.items()) if mask & (1 << i) and c.frames]
        if not asked or all(c.frames[-1].time < target for c in asked):
            return [], 0, 0
        for cam in asked:
            candidates = [f for f in cam.frames if f.time <= target and (dependent or f.kind == KIND_KEY)]
            if candidates:
                first = candidates[-1].index
            else:
                keys = [f for f in cam.frames if f.kind == KIND_KEY]
                first = keys[0].index if keys else 0
            stream.extend(cam.frames[first:])
            repositioned |= 1 << cam.camera
        stream.sort(key=lambda f: (f.time, f.camera))
        return stream, stream[0].time, repositioned

    def frame_payload(self, frame, sequence, next_position, marker):
        self.frames_sent += 1
        frame_time = frame.time
        if self.fault("read_time0", 0) == self.frames_sent:
            frame_time = 0
        message = w.find(w.VIDEO, w.TO_CLIENT, 1004)
        return w.encode(message, tail=frame.payload, camera=frame.camera, value_a=0x1000 + frame.camera,
                        value_b=frame.index, time=frame_time, position=frame.time, next_position=next_position,
                        sequence=sequence, marker=marker, kind=frame.kind)

    def batch(self, session, count, sequence, consume=True):
        """Frames of one read request, taken from the session's stream (or,
        without consume, copies of the next ones)."""
        out = []
        taken = session.stream[:count]
        if consume:
            del session.stream[:count]
        rest = session.stream if consume else session.stream[count:]
        for k, f in enumerate(taken):
            following = taken[k + 1] if k + 1 < len(taken) else (rest[0] if rest else None)
            marker = MARKER_REFILL if k == len(taken) - 1 else 0
            out.append(w.frame(1004, self.frame_payload(f, sequence, following.time if following else 0, marker)))
        return out

    # ---- a video link's requests ----

    async def on_message(self, link, msg_type, payload):
        """Answers an archive request of a video link (others are ignored)."""
        if msg_type not in (16, 1000, 1001, 1003):
            return
        message = w.find(w.VIDEO, w.TO_SERVER, msg_type)
        if message is None or not w.size_ok(message, payload):
            return
        fields = w.decode(message, payload)
        session = link.archive
        if msg_type == 1000:
            session.enabled = fields["on"] == 1
            return
        # Answers go out in request order, each after its own delays.
        if msg_type == 16:
            parts = self.map_parts(fields["bins"], fields["start"], fields["end"])
            job = self._map_job(link, parts)
        elif msg_type == 1001:
            job = self._seek_job(link, session, fields)
        else:
            job = self._read_job(link, session, fields)
        asyncio.ensure_future(self._in_order(session, job))

    async def _in_order(self, session, job):
        async with session.lock:
            try:
                await job
            except (ConnectionError, OSError):   # the link went away
                pass

    async def _map_job(self, link, parts):
        delay = int(self.fault("map_delay_ms", 0)) / 1000.0
        for p, part in enumerate(parts):
            if int(self.fault("map_drop", -1)) == p or self.fault("map_silent", 0):
                continue
            if int(self.fault("map_echo", -1)) == p:
                part = dict(part, request_start=part["request_start"] + 1)
            if int(self.fault("map_count", -1)) == p:
                part = dict(part, per=part["per"] + 1)
            if delay:
                await asyncio.sleep(delay)
            data = w.frame(17, self.map_payload(part))
            await _send(link, data)
            if int(self.fault("map_dup", -1)) == p:
                await _send(link, data)

    async def _seek_job(self, link, session, fields):
        old = int(self.fault("seek_old_batch", 0))
        if old and session.read_sequence is not None:
            for data in self.batch(session, old, session.read_sequence):
                await _send(link, data)
        stream, first, repositioned = self.seek(fields["target"], fields["camera_mask"])
        if self.fault("seek_end", 0):
            first, repositioned = 0, 0
        session.stream = stream
        words = [0xA0, 0xB0, first & 0xFFFFFFFF, (first >> 32) & 0xFFFFFFFF,
                 fields["target"] & 0xFFFFFFFF, (fields["target"] >> 32) & 0xFFFFFFFF, 1, repositioned,
                 fields["sequence"], 0]
        # Replies the client must not take go first; the right one follows
        # after the delay.
        if self.fault("seek_stale", 0):
            stale = list(words)
            stale[8] = (fields["sequence"] + 1000) & 0xFFFFFFFF
            await _send(link, w.frame(1002, struct.pack("<10I", *stale)))
        if self.fault("seek_w6zero", 0):
            early = list(words)
            early[6] = 0
            await _send(link, w.frame(1002, struct.pack("<10I", *early)))
        delay = int(self.fault("seek_delay_ms", 0)) / 1000.0
        if delay:
            await asyncio.sleep(delay)
        await _send(link, w.frame(1002, struct.pack("<10I", *words)))

    async def _read_job(self, link, session, fields):
        stale = int(self.fault("read_stale", 0))
        if stale and session.read_sequence is not None and session.read_sequence != fields["sequence"]:
            for data in self.batch(session, stale, session.read_sequence, consume=False):
                await _send(link, data)
        session.read_sequence = fields["sequence"]
        count = int(self.fault("read_over", 0)) or fields["count"]
        for data in self.batch(session, count, fields["sequence"]):
            await _send(link, data)


async def _send(link, data):
    """Sends on a link that is still open; answers to a closed one are dropped."""
    if link.open:
        await link.send(data)
