"""The server's message layouts against byte strings written from the protocol's tables."""

import hashlib
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tarnwire as w  # noqa: E402


class FramingTest(unittest.TestCase):
    def test_frame_is_little_endian_type_then_length(self):
        self.assertEqual(bytes.fromhex("0e000000" "03000000" "616263"), w.frame(14, b"abc"))
        self.assertEqual(bytes.fromhex("d0070000" "00000000"), w.frame(2000))

    def test_header_can_carry_refused_values(self):
        self.assertEqual(bytes.fromhex("01000000" "ffffffff"), w.frame_header(1, -1))
        self.assertEqual(bytes.fromhex("d1070000" "81841e00"), w.frame_header(2001, 2000001))

    def test_reader_joins_bytes_fed_one_at_a_time(self):
        stream = w.frame(5, b"\x01\x02") + w.frame(0) + w.frame(7, b"x" * 300)
        reader = w.FrameReader()
        got = []
        for i in range(len(stream)):
            got += reader.feed(stream[i:i + 1])
        self.assertEqual([(5, b"\x01\x02"), (0, b""), (7, b"x" * 300)], got)
        self.assertEqual(0, reader.pending())

    def test_reader_refuses_bad_headers(self):
        cases = [(0, -1), (0, 2000001), (-1, 0), (2001, 0)]
        for msg_type, length in cases:
            with self.subTest(type=msg_type, length=length):
                with self.assertRaises(w.BadHeader):
                    w.FrameReader().feed(w.frame_header(msg_type, length))
        self.assertEqual([(2000, b"")], w.FrameReader().feed(w.frame_header(2000, 0)))
        self.assertEqual([], w.FrameReader().feed(w.frame_header(0, 2000000)), "waits for the payload")


class LayoutTest(unittest.TestCase):
    def test_every_entry_has_fields_inside_its_size(self):
        for m in w.CATALOGUE:
            for offset, name, kind in m.fields:
                width = struct.calcsize(w._SCALARS[kind]) if isinstance(kind, str) else (
                    2 * kind[1] if kind[0] == "utf16" else kind[1])
                with self.subTest(message=m.name, link=m.link, field=name):
                    self.assertLessEqual(offset + width, m.size)

    def test_sizes_from_the_tables(self):
        sizes = {
            (w.CONTROL, w.TO_SERVER): {20: 60, 44: 224, 34: 4, 22: 2, 24: 52, 36: 4, 39: 12, 41: 12, 48: 20, 60: 16},
            (w.CONTROL, w.TO_CLIENT): {21: 66, 45: 124, 10: 8, 25: 1, 33: 85, 37: 12, 43: 28, 61: 88, 62: 80},
            (w.VIDEO, w.TO_SERVER): {3: 61, 31: 224, 10: 1, 5: 2, 11: 4, 13: 4, 15: 1, 16: 20, 25: 16, 40: 16,
                                     41: 16, 42: 16, 43: 20, 44: 44, 45: 16, 1000: 8, 1001: 24, 1015: 12,
                                     1003: 12},
            (w.VIDEO, w.TO_CLIENT): {4: 66, 32: 124, 14: 21, 6: 35, 7: 8, 8: 31, 9: 31, 30: 36, 33: 36, 17: 56,
                                     1002: 40, 1004: 64},
            (w.EVENT, w.TO_CLIENT): {1: 396},
            (w.EVENT, w.TO_SERVER): {2: 4},
        }
        for (link, direction), table in sizes.items():
            for msg_type, size in table.items():
                with self.subTest(link=link, direction=direction, type=msg_type):
                    m = w.find(link, direction, msg_type)
                    self.assertIsNotNone(m)
                    self.assertEqual(size, m.size)

    def test_login_reply_bytes(self):
        payload = w.login_reply(w.VIDEO, result=0, protocol_version=21, login_value=0x11223344,
                                live_mask=0x0F, archive_mask=0x03, input_mask=0xF0, output_mask=0x0C,
                                audio_mask=0x0005, server_name="Depot")
        expected = (bytes(4) + bytes.fromhex("44332211" "0f000000" "03000000" "f0000000" "0c000000"
                                             "15000000" "00000000" "05000000")
                    + b"Depot" + bytes(25))
        self.assertEqual(expected, payload)

    def test_challenge_text_sits_in_the_first_94_bytes_and_value_at_104(self):
        payload = w.login_challenge(w.CONTROL, "ab", 0x01020304)
        self.assertEqual(124, len(payload))
        self.assertEqual(b"a\0b\0" + bytes(90), payload[:94])
        self.assertEqual(bytes.fromhex("04030201"), payload[104:108])
        long_text = w.login_challenge(w.CONTROL, "x" * 60)
        self.assertEqual(b"x\0" * 47, long_text[:94])
        self.assertEqual(bytes(30), long_text[94:])

    def test_server_event_offsets(self):
        payload = w.server_event(addressee="me", text_a="A", text_b="B", text_c="C", text_d="D",
                                 value_a=7, value_b=0x01000000)
        self.assertEqual(396, len(payload))
        self.assertEqual(b"B\0", payload[128:130])
        self.assertEqual(b"C\0", payload[160:162])
        self.assertEqual(b"me\0", payload[192:195])
        self.assertEqual(b"D\0", payload[224:226])
        self.assertEqual(b"A\0", payload[352:354])
        self.assertEqual(bytes.fromhex("07000000" "00000001" "00000000"), payload[384:396])

    def test_video_frame_length_follows_tail(self):
        m = w.find(w.VIDEO, w.TO_CLIENT, 14)
        payload = w.encode(m, tail=b"\xAA\xBB", camera=3, flags=0x0011)
        self.assertEqual(bytes(14) + bytes.fromhex("03" "1100" "02000000" "aabb"), payload)
        self.assertTrue(w.size_ok(m, payload))
        self.assertFalse(w.size_ok(m, payload + b"\0"))
        lying = w.encode(m, tail=b"\xAA", length=0xFFFFFFFF)
        self.assertFalse(w.size_ok(m, lying))

    def test_decode_reads_what_encode_wrote(self):
        m = w.find(w.CONTROL, w.TO_SERVER, 24)
        payload = w.encode(m, camera=2, command=17, d0=1.5, d5=-2.0)
        values = w.decode(m, payload)
        self.assertEqual((2, 17, 1.5, 0.0, -2.0), (values["camera"], values["command"], values["d0"],
                                                    values["d1"], values["d5"]))
        self.assertEqual(struct.pack("<d", 1.5), payload[4:12])


class LoginAnswerTest(unittest.TestCase):
    def test_challenge_answer_hashes_utf16_of_inner_hex_and_text(self):
        inner = "d41d8cd98f00b204e9800998ecf8427e"   # MD5 of the empty password (RFC 1321)
        text = "nonce"
        wide = b"".join(bytes([ord(c), 0]) for c in inner + text)
        self.assertEqual(hashlib.md5(wide).hexdigest(), w.challenge_answer("", text))

    def test_challenge_longer_than_47_units_is_cut(self):
        self.assertEqual(w.challenge_answer("pw", "y" * 47), w.challenge_answer("pw", "y" * 60))
        self.assertNotEqual(w.challenge_answer("pw", "y" * 46), w.challenge_answer("pw", "y" * 47))


class PayloadHeaderTest(unittest.TestCase):
    def test_size_code_vectors(self):
        cases = [((640, 480, 1), "47011e28"), ((352, 288, 5), "2d051216"), ((360, 240, 1), "cc811e2d"),
                 ((2048, 1080, 2), "c5024380")]
        for args, expected in cases:
            with self.subTest(size=args):
                self.assertEqual(bytes.fromhex(expected), w.encode_frame_size(*args))

    def test_flags_byte_is_the_top_of_the_second_word(self):
        self.assertEqual(bytes.fromhex("47011e28" "000000a5"), w.payload_header(640, 480, 1, 0xA5))


class SoundPacketTest(unittest.TestCase):
    def test_head_fields_and_parts_in_order(self):
        packet = w.sound_packet([(3, 16000, 320, 15, b"\xaa" * 40), (0, 8000, 160, 16, b"")])
        self.assertEqual(272 + 44 + 4, len(packet))
        self.assertEqual((0x9, 2), struct.unpack_from("<IH", packet, 8))
        self.assertEqual((8000, 16000), struct.unpack_from("<H", packet, 14) + struct.unpack_from("<H", packet, 20))
        self.assertEqual((160, 320), struct.unpack_from("<H", packet, 78) + struct.unpack_from("<H", packet, 84))
        self.assertEqual((44, 4), struct.unpack_from("<HH", packet, 142))
        self.assertEqual((3, 0), struct.unpack_from("<HH", packet, 206))
        self.assertEqual(bytes([0, 0, 15, 0]) + b"\xaa" * 40 + bytes([0, 0, 16, 0]), packet[272:])

    def test_malformed_heads_on_request(self):
        packet = w.sound_packet([(1, 16000, 320, 15, b"x" * 40)], count=33, sizes={0: 9999})
        self.assertEqual((33, 9999), struct.unpack_from("<H", packet, 12) + struct.unpack_from("<H", packet, 142))

    def test_audio_data_counts_the_packet(self):
        self.assertEqual(bytes.fromhex("03000000" + "00" * 8 + "010203"), w.audio_data(b"\x01\x02\x03"))


if __name__ == "__main__":
    unittest.main()
