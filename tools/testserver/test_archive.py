"""The test server's archive over real loopback sockets: map parts, seeks,
reads and the faults the director asks for."""

import os
import socket
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import archive  # noqa: E402
import tarnwire as w  # noqa: E402
from test_testserver import Director, RunningServer, read_message  # noqa: E402

SECOND = archive.UNITS_PER_SECOND
STEP = SECOND // 25


def parse_map_part(payload):
    head = w.decode(w.find(w.VIDEO, w.TO_CLIENT, 17), payload)
    wide = bool(head["format"] & 0x80000000)
    width = 4 if wide else 2
    tail = head["tail"]
    at = 0
    arrays = {}
    for kind, count in (("A", head["entries_a"]), ("B", head["entries_b"]), ("C", head["entries_c"])):
        words = list(struct.unpack_from("<%d%s" % (count, "I" if wide else "H"), tail, at))
        at += count * width
        arrays[kind] = archive.decode_runs(words, wide)
    times = list(struct.unpack_from("<%dq" % head["times"], tail, at))
    at += 8 * head["times"]
    head.update(arrays=arrays, times_list=times, wide=wide, used=at, coded=(head["entries_a"], head["entries_b"]))
    return head


class ArchiveTest(unittest.TestCase):
    def setUp(self):
        self.running = RunningServer()
        self.director = Director(self.running.port)
        self.sock = socket.create_connection(("127.0.0.1", self.running.port), timeout=10)
        self.link = int(self.director("wait-link video 1"))
        self.today = int(self.director("archive-today"))
        # Camera 0: 20 pictures 40 ms apart from 10:00, a 10-s gap before the
        # 11th; camera 2: 10 pictures from 10:00:00.020.
        self.t0 = self.today + 10 * 3600 * SECOND
        self.director("archive-add 0 %d 20 %d key_every=5 gap_at=10 gap=%d" % (self.t0, STEP, 10 * SECOND))
        self.director("archive-add 2 %d 10 %d key_every=4" % (self.t0 + STEP // 2, STEP))
        self.director("archive-stretch 0 B %d %d" % (self.t0, self.t0 + 60 * SECOND))
        self.director("archive-stretch 2 C %d %d" % (self.today + 20 * 3600 * SECOND, self.today + 21 * 3600 * SECOND))
        self.frames = {c: self.frame_list(c) for c in (0, 2)}

    def tearDown(self):
        self.sock.close()
        self.director.close()
        self.running.stop()

    def frame_list(self, camera):
        self.director.file.write(("archive-frames %d\n" % camera).encode())
        self.director.file.flush()
        head = self.director.file.readline().decode().split()
        out = []
        for _ in range(int(head[1])):
            _, index, t, kind, n = self.director.file.readline().decode().split()
            out.append((int(t), int(kind)))
        return out

    def send(self, msg_type, payload):
        self.sock.sendall(w.frame(msg_type, payload))

    def receive(self, count):
        return [read_message(self.sock) for _ in range(count)]

    def nothing_more(self, wait=0.3):
        self.sock.settimeout(wait)
        try:
            data = self.sock.recv(1)
            self.fail("unexpected bytes %r" % data)
        except socket.timeout:
            pass
        finally:
            self.sock.settimeout(10)

    def map_request(self, bins, start, end):
        self.send(16, struct.pack("<Iqq", bins, start, end))

    def seek(self, target, mask, sequence):
        self.send(1001, struct.pack("<qIIII", target, mask, 1, sequence, 0))
        msg_type, payload = read_message(self.sock)
        self.assertEqual(1002, msg_type)
        return struct.unpack("<10I", payload)

    def read(self, count, sequence, flags=0):
        self.send(1003, struct.pack("<III", count, flags, sequence))

    def frames_of(self, messages):
        m = w.find(w.VIDEO, w.TO_CLIENT, 1004)
        out = []
        for msg_type, payload in messages:
            self.assertEqual(1004, msg_type)
            self.assertTrue(w.size_ok(m, payload))
            out.append(w.decode(m, payload))
        return out

    # ---- map ----

    def test_map_of_a_day_in_ten_parts_with_51_entries(self):
        end = self.today + archive.UNITS_PER_DAY - 1
        for bins, wide in ((500 | 0x80000000, True), (500, False)):
            self.map_request(bins, self.today, end)
            parts = [parse_map_part(p) for t, p in self.receive(10)]
            for p, part in enumerate(parts):
                self.assertEqual((self.today, end), (part["request_start"], part["request_end"]))
                self.assertEqual(self.today + (end - self.today) * p // 10, part["part_start"])
                self.assertEqual(self.today + (end - self.today) * (p + 1) // 10, part["part_end"])
                self.assertEqual(wide, part["wide"])
                self.assertEqual(51, part["format"] & 0x7FFFFFFF)
                self.assertEqual(part["used"], part["length"])
                for kind in "ABC":
                    self.assertEqual(51, len(part["arrays"][kind]), kind)
            # Hour 10 lies in part 4; its slice has cameras 0 and 2 (A) and
            # camera 0's stretch (B); hour 20 in part 8 has camera 2's C.
            slice_units = (parts[4]["part_end"] - parts[4]["part_start"]) // 51
            j = (self.t0 - parts[4]["part_start"]) // slice_units
            self.assertEqual(0b101, parts[4]["arrays"]["A"][j])
            self.assertEqual(0b001, parts[4]["arrays"]["B"][j])
            self.assertEqual(0, sum(parts[4]["arrays"]["C"]))
            self.assertTrue(any(v == 0b100 for v in parts[8]["arrays"]["C"]))
            self.assertEqual(0, sum(parts[0]["arrays"]["A"]))
            # Mostly empty arrays are coded with repeats: a few words only.
            self.assertLess(parts[0]["entries_a"], 5)
            # Recording starts: camera 0 twice (the gap), camera 2 once.
            starts = sorted(t for part in parts for t in part["times_list"])
            self.assertEqual(sorted([self.t0, self.frames[0][10][0], self.t0 + STEP // 2]), starts)
        self.assertEqual(2, len([r for r in self.director("records %d" % self.link)[1:] if " 16 " in r]))

    def test_run_code_round_trip_with_repeats_and_literals(self):
        values = [0, 0, 0, 0, 5, 6, 7, 7, 7, 1, 2]
        for wide in (False, True):
            words = archive.encode_runs(values, wide)
            self.assertEqual(values, archive.decode_runs(words, wide))
            top = 0x80000000 if wide else 0x8000
            self.assertIn(top | 4, words)
            self.assertIn(2, words)   # the literal run 5, 6
        self.assertEqual([7, 7, 7, 5, 6], archive.decode_runs([0x8003, 7, 2, 5, 6], False))
        with self.assertRaises(ValueError):
            archive.decode_runs([0x8002], False)
        with self.assertRaises(ValueError):
            archive.decode_runs([3, 1], False)

    def test_map_faults(self):
        end = self.today + archive.UNITS_PER_DAY - 1
        cases = [("map_drop=3", 9, lambda parts: self.assertNotIn(3, [self.part_index(p, end) for p in parts])),
                 ("map_dup=2", 11, lambda parts: self.assertEqual(
                     [0, 1, 2, 2, 3], [self.part_index(p, end) for p in parts][:5])),
                 ("map_echo=1", 10, lambda parts: self.assertEqual(self.today + 1, parts[1]["request_start"])),
                 ("map_count=0", 10, lambda parts: self.assertEqual(52, parts[0]["format"] & 0x7FFFFFFF))]
        for fault, count, check in cases:
            with self.subTest(fault=fault):
                self.director("archive-fault reset")
                self.director("archive-fault " + fault)
                self.map_request(500 | 0x80000000, self.today, end)
                check([parse_map_part(p) for t, p in self.receive(count)])
                self.nothing_more(0.2)

    def part_index(self, part, end):
        return round((part["part_start"] - self.today) * 10 / (end - self.today))

    def test_map_silent_sends_no_part(self):
        self.director("archive-fault map_silent=1")
        self.map_request(500, self.today, self.today + archive.UNITS_PER_DAY - 1)
        self.director("wait-msg %d 16 1" % self.link)
        self.nothing_more(0.2)

    def test_map_delay_holds_the_parts_back(self):
        self.director("archive-fault map_delay_ms=150")
        self.map_request(500, self.today, self.today + archive.UNITS_PER_DAY - 1)
        self.nothing_more(0.08)
        self.assertEqual(17, self.receive(1)[0][0])

    # ---- seek and read ----

    def test_seek_goes_to_the_last_key_frame_and_reads_in_time_order(self):
        f0, f2 = self.frames[0], self.frames[2]
        # Target between picture 6 and 7 of camera 0: its last key frame is
        # picture 5; camera 2's (key every 4) is picture 4 (at or before).
        target = f0[6][0] + 1
        reply = self.seek(target, 0b101, 7)
        first = min(f0[5][0], f2[4][0])
        self.assertEqual([0xA0, 0xB0], list(reply[:2]))
        self.assertEqual(first, reply[2] | (reply[3] << 32))
        self.assertEqual(target, reply[4] | (reply[5] << 32))
        self.assertEqual((1, 0b101, 7), (reply[6], reply[7], reply[8]))
        self.read(20, 9)
        frames = self.frames_of(self.receive(20))
        times = [f["time"] for f in frames]
        self.assertEqual(sorted(times), times)
        self.assertEqual(first, times[0])
        self.assertEqual({0, 2}, {f["camera"] for f in frames})
        self.assertEqual(f2[4][0], min(f["time"] for f in frames if f["camera"] == 2))
        for k, f in enumerate(frames):
            self.assertEqual(9, f["sequence"])
            self.assertEqual(f["time"], f["position"])
            self.assertEqual(10 if k == 19 else 0, f["marker"])
            if k < 19:
                self.assertEqual(frames[k + 1]["time"], f["next_position"])
            self.assertTrue(f["tail"][8:].startswith(w.JFIF_START))
            self.assertEqual(f2[f["value_b"]][1] if f["camera"] == 2 else f0[f["value_b"]][1], f["kind"])
        # The rest comes with the refill: 15 frames of camera 0 and 6 of camera 2 in all.
        self.read(20, 9)
        rest = self.frames_of(self.receive(15 + 6 - 20))
        self.assertEqual(0, rest[-1]["next_position"])
        self.assertEqual(10, rest[-1]["marker"])
        self.read(20, 9)
        self.nothing_more(0.2)

    def test_seek_before_the_first_and_past_the_end(self):
        reply = self.seek(self.t0 - SECOND, 0b001, 1)
        self.assertEqual(self.t0, reply[2] | (reply[3] << 32))
        reply = self.seek(self.frames[0][-1][0] + 1, 0b001, 2)
        self.assertEqual((0, 0, 0), (reply[2], reply[3], reply[7]))
        self.assertEqual((1, 2), (reply[6], reply[8]))
        reply = self.seek(self.t0, 0b010, 3)   # camera 1 has no archive
        self.assertEqual((0, 0), (reply[2], reply[7]))

    def test_seek_faults(self):
        f0 = self.frames[0]
        target = f0[7][0]
        cases = [("seek_end=1", lambda r: self.assertEqual((0, 0), (r[2], r[3])), 0),
                 ("seek_dependent=1", lambda r: self.assertEqual(f0[7][0], r[2] | (r[3] << 32)), 0),
                 ("seek_stale=1", lambda r: self.assertEqual(4 + 1000, r[8]), 1),
                 ("seek_w6zero=1", lambda r: self.assertEqual((0, 4), (r[6], r[8])), 1)]
        for fault, check, extra in cases:
            with self.subTest(fault=fault):
                self.director("archive-fault reset")
                self.director("archive-fault " + fault)
                check(self.seek(target, 1, 4))
                for _ in range(extra):
                    msg_type, payload = read_message(self.sock)
                    reply = struct.unpack("<10I", payload)
                    self.assertEqual((1002, 1, 4), (msg_type, reply[6], reply[8]))
                self.nothing_more(0.1)

    def test_read_faults(self):
        self.seek(self.t0, 1, 0)
        cases = [("read_time0=2", 3, lambda fs: self.assertEqual([self.t0, 0], [f["time"] for f in fs[:2]])),
                 ("read_over=45", 45, lambda fs: self.assertEqual(10, fs[-1]["marker"]))]
        self.director("archive-add 0 %d 60 %d" % (self.t0 + 100 * SECOND, STEP))
        for fault, count, check in cases:
            with self.subTest(fault=fault):
                self.director("archive-fault reset")
                self.director("archive-fault " + fault)
                self.seek(self.t0, 1, 0)
                self.read(3, 1)
                check(self.frames_of(self.receive(count)))
                self.nothing_more(0.1)

    def test_stale_frames_ahead_of_batches_and_the_seek_reply(self):
        self.seek(self.t0, 1, 0)
        self.read(4, 1)
        first = self.frames_of(self.receive(4))
        self.director("archive-fault read_stale=2 seek_old_batch=3")
        self.read(4, 2)
        frames = self.frames_of(self.receive(6))
        self.assertEqual([1, 1, 2, 2, 2, 2], [f["sequence"] for f in frames])
        self.assertEqual(frames[0]["time"], frames[2]["time"])   # copies of the coming ones
        self.assertGreater(frames[2]["time"], first[-1]["time"])
        # Ahead of the next seek reply, three more frames of read 2.
        self.send(1001, struct.pack("<qIIII", self.t0, 1, 1, 5, 0))
        messages = self.receive(4)
        self.assertEqual([1004, 1004, 1004, 1002], [t for t, p in messages])
        self.assertEqual([2, 2, 2], [f["sequence"] for f in self.frames_of(messages[:3])])

    def test_requests_are_recorded_and_others_ignored(self):
        self.send(1000, struct.pack("<II", 1, 0))
        self.send(1003, bytes(11))   # wrong size: no answer
        self.send(1015, struct.pack("<III", 5, 0, 0))
        self.director("wait-msg %d 1015 1" % self.link)
        self.nothing_more(0.2)
        types = [int(r.split()[3]) for r in self.director("records %d" % self.link)[1:]]
        self.assertEqual([1000, 1003, 1015], types)
        self.assertTrue(self.running.server.links[self.link].archive.enabled)


if __name__ == "__main__":
    unittest.main()
