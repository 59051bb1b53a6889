"""The test server over real loopback sockets, driven through its director port."""

import asyncio
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import tarnwire as w  # noqa: E402
import testserver  # noqa: E402


class RunningServer:
    """The server on its own event loop in a thread."""

    def __init__(self, **options):
        self.server = testserver.Server(**options)
        self.ready = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        if not self.ready.wait(10):
            raise RuntimeError("server did not start")
        self.port = self.server.video_port

    def _run(self):
        async def main():
            await self.server.start(0)
            self.ready.set()
            await self.server.serve()
        asyncio.run(main())

    def stop(self):
        self.server.stopping.set() if self.server.stopping else None
        self.thread.join(10)


class Director:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port + 2), timeout=15)
        self.file = self.sock.makefile("rwb")

    def __call__(self, line):
        self.file.write((line + "\n").encode("ascii"))
        self.file.flush()
        reply = self.file.readline().decode("ascii").rstrip("\n")
        if not reply.startswith("ok"):
            raise AssertionError("%s -> %s" % (line, reply))
        head = reply[3:]
        if line.split()[0] in ("records", "links"):
            return [head] + [self.file.readline().decode("ascii").rstrip("\n") for _ in range(int(head))]
        return head

    def raw(self, line):
        self.file.write((line + "\n").encode("ascii"))
        self.file.flush()
        return self.file.readline().decode("ascii").rstrip("\n")

    def close(self):
        self.file.close()
        self.sock.close()


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return data


def read_message(sock):
    msg_type, length = struct.unpack("<ii", read_exactly(sock, 8))
    return msg_type, read_exactly(sock, length)


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.running = RunningServer()
        self.director = Director(self.running.port)
        self.clients = []
        self.accepted = {}

    def tearDown(self):
        for c in self.clients:
            c.close()
        self.director.close()
        self.running.stop()

    def connect(self, kind):
        port = self.running.port + (1 if kind == "control" else 0)
        sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.clients.append(sock)
        self.accepted[kind] = self.accepted.get(kind, 0) + 1
        link = int(self.director("wait-link %s %d" % (kind, self.accepted[kind])))
        return sock, link

    def test_records_every_message_in_order_with_times(self):
        sock, link = self.connect("video")
        sent = [w.frame(10, b"\0"), w.frame(11, struct.pack("<I", 1)), w.frame(1003, bytes(12))]
        sock.sendall(b"".join(sent))
        self.director("wait-msg %d * 3" % link)
        lines = self.director("records %d" % link)
        self.assertEqual("3", lines[0])
        fields = [line.split() for line in lines[1:]]
        self.assertEqual(["10", "11", "1003"], [f[3] for f in fields])
        self.assertEqual(["1", "4", "12"], [f[4] for f in fields])
        self.assertEqual("%08x" % w.crc32(struct.pack("<I", 1)), fields[1][5])
        self.assertEqual("01000000", fields[1][6])
        times = [float(f[2]) for f in fields]
        self.assertEqual(sorted(times), times)
        summary = self.director("summary %d" % link)
        self.assertIn("count=3 bytes=17 crc=%08x open=1" % w.crc32(b"".join(sent)), summary)

    def test_plain_login_asks_for_credentials_then_accepts(self):
        self.director("login video plain user=op password=secret pv=21 live=0x5 audio=0x3 name=Yard%20East")
        sock, link = self.connect("video")
        sock.sendall(w.frame(3, bytes(61)))
        msg_type, payload = read_message(sock)
        reply = w.decode(w.find(w.VIDEO, w.TO_CLIENT, 4), payload)
        self.assertEqual((4, 1), (msg_type, reply["result"]), "the first reply asks for the credentials")
        request = w.encode(w.find(w.VIDEO, w.TO_SERVER, 3), user="op", password="secret")
        sock.sendall(w.frame(3, request))
        msg_type, payload = read_message(sock)
        reply = w.decode(w.find(w.VIDEO, w.TO_CLIENT, 4), payload)
        self.assertEqual((4, 0, 21, 5, 3, "Yard East"), (msg_type, reply["result"], reply["protocol_version"],
                                                         reply["live_mask"], reply["audio_mask"],
                                                         reply["server_name"]))

    def test_plain_login_refuses_a_wrong_password(self):
        self.director("login video plain user=op password=secret")
        sock, _ = self.connect("video")
        sock.sendall(w.frame(3, bytes(61)))
        read_message(sock)
        sock.sendall(w.frame(3, w.encode(w.find(w.VIDEO, w.TO_SERVER, 3), user="op", password="guess")))
        _, payload = read_message(sock)
        self.assertEqual(1, w.decode(w.find(w.VIDEO, w.TO_CLIENT, 4), payload)["result"])

    def test_challenge_login_checks_the_md5_answer(self):
        self.director("login control challenge user=op password=pw challenge=abc123 challenge_value=77 pv=30")
        for answer_password, expected in (("pw", 0), ("other", 1)):
            with self.subTest(password=answer_password):
                sock, _ = self.connect("control")
                sock.sendall(w.frame(20, bytes(60)))
                msg_type, payload = read_message(sock)
                challenge = w.decode(w.find(w.CONTROL, w.TO_CLIENT, 45), payload)
                self.assertEqual((45, "abc123", 77), (msg_type, challenge["text"], challenge["value"]))
                response = w.encode(w.find(w.CONTROL, w.TO_SERVER, 44), user="op",
                                    response=w.challenge_answer(answer_password, challenge["text"]),
                                    five=5, thirty_four=34)
                sock.sendall(w.frame(44, response))
                msg_type, payload = read_message(sock)
                self.assertEqual((21, expected), (msg_type, w.decode(w.find(w.CONTROL, w.TO_CLIENT, 21),
                                                                     payload)["result"]))

    def test_refuse_answers_the_first_request(self):
        self.director("login control refuse result=4")
        sock, _ = self.connect("control")
        sock.sendall(w.frame(20, bytes(60)))
        _, payload = read_message(sock)
        self.assertEqual(4, w.decode(w.find(w.CONTROL, w.TO_CLIENT, 21), payload)["result"])

    def test_split_and_lying_headers_arrive_byte_exact(self):
        sock, link = self.connect("video")
        message = w.frame(7, bytes.fromhex("0102030405060708"))
        self.director("split %d 1 1 %s" % (link, message.hex()))
        self.assertEqual(message, read_exactly(sock, len(message)))
        self.director("send-header %d 14 -1 aabb" % link)
        self.assertEqual(bytes.fromhex("0e000000ffffffffaabb"), read_exactly(sock, 10))
        self.director("repeat %d 3 9 00" % link)
        self.assertEqual(w.frame(9, b"\0") * 3, read_exactly(sock, 27))
        self.director("send-fill %d 1 300 250" % link)
        msg_type, payload = read_message(sock)
        self.assertEqual((1, 300, bytes([250, 251, 252, 253, 254, 255, 0, 1])), (msg_type, len(payload), payload[:8]))

    def test_close_and_reset(self):
        sock, link = self.connect("video")
        self.director("send %d 5 0102" % link)
        self.director("close %d" % link)
        self.assertEqual(w.frame(5, b"\1\2"), read_exactly(sock, 10))
        self.assertEqual(b"", sock.recv(10), "a graceful close ends the stream")
        self.assertEqual("server", self.director("wait-closed %d" % link))
        sock2, link2 = self.connect("video")
        self.director("reset %d" % link2)
        with self.assertRaises(ConnectionError):
            sock2.recv(10)
            sock2.recv(10)

    def test_peer_close_and_bad_header_are_seen(self):
        sock, link = self.connect("control")
        sock.close()
        self.assertEqual("peer", self.director("wait-closed %d" % link))
        sock2, link2 = self.connect("control")
        sock2.sendall(w.frame_header(5, -1))
        self.assertEqual("error", self.director("wait-closed %d" % link2))

    def test_stopped_reading_backs_the_client_up(self):
        sock, link = self.connect("video")
        self.director("read %d off" % link)
        sock.setblocking(False)
        stream = w.frame(1, bytes(60000)) * 2000
        written = 0
        try:
            while written < len(stream):
                written += sock.send(stream[written:written + 65536])
        except BlockingIOError:
            pass
        self.assertLess(written, len(stream), "the client's sends should back up")
        sock.setblocking(True)
        self.director("read %d on" % link)
        sock.sendall(stream[written:])
        self.director("wait-msg %d 1 2000 20000" % link)

    def test_event_connection_to_the_client(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.clients.append(listener)
        link = int(self.director("event-connect %d" % listener.getsockname()[1]))
        conn, _ = listener.accept()
        self.clients.append(conn)
        self.director("event-send %d addressee=desk text_a=Door%%201 value_a=9" % link)
        msg_type, payload = read_message(conn)
        event = w.decode(w.find(w.EVENT, w.TO_CLIENT, 1), payload)
        self.assertEqual((1, "desk", "Door 1", 9), (msg_type, event["addressee"], event["text_a"], event["value_a"]))
        self.director("event-send %d size=395" % link)
        self.assertEqual(395, len(read_message(conn)[1]))
        conn.sendall(w.frame(2, bytes(4)))
        self.director("wait-msg %d 2 1" % link)

    def test_event_burst_opens_links_at_once(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        self.clients.append(listener)
        ids = self.director("event-burst %d 12" % listener.getsockname()[1]).split()
        self.assertEqual(12, len(set(ids)))
        for _ in ids:
            conn, _ = listener.accept()
            self.clients.append(conn)
        self.director("event-send %s addressee=desk" % ids[-1])

    def test_flood_fuzz_and_pictures_reach_the_client(self):
        sock, link = self.connect("control")
        seen = []
        reader = threading.Thread(target=lambda: seen.extend(read_message(sock) for _ in range(4)))
        reader.start()
        sent = int(self.director("flood 0.2 %d:43:%s %d:10:-" % (link, "ff" * 28, link)))
        reader.join()
        self.assertGreater(sent, 2)
        seen += [read_message(sock) for _ in range(sent - 4)]
        self.assertEqual([43, 10] * (sent // 2), [t for t, _ in seen])
        self.assertEqual(bytes([0xFF] * 28), seen[0][1])
        self.assertEqual("25", self.director("fuzz %d 7 25" % link))
        for _ in range(25):
            read_message(sock)
        video, vlink = self.connect("video")
        with tempfile.NamedTemporaryFile(suffix=".jpg", delete=False) as f:
            f.write(w.JFIF_START + bytes(20))
        try:
            self.director("send-picture %d 3 704 576 %s" % (vlink, f.name))
            msg_type, payload = read_message(video)
            self.assertEqual(14, msg_type)
            self.assertEqual((3, 0x11), struct.unpack_from("<BH", payload, 14))
            self.assertEqual(payload[21:], w.payload_header(704, 576, 2) + w.JFIF_START + bytes(20))
        finally:
            os.unlink(f.name)

    def test_errors_are_answered_not_fatal(self):
        self.assertTrue(self.director.raw("send 99 1 -").startswith("err "))
        self.assertTrue(self.director.raw("frobnicate").startswith("err "))
        self.assertTrue(self.director.raw("wait-link video 1 50").startswith("err timed out"))
        self.assertEqual("pong", self.director("ping"))

    def test_login_nth_holds_over_the_kind_scenario(self):
        self.director("login video plain pv=23")
        self.director("login-nth video 2+ refuse result=3")
        results = []
        for _ in range(3):
            sock, _ = self.connect("video")
            sock.sendall(w.frame(3, bytes(61)))
            _, payload = read_message(sock)
            results.append(w.decode(w.find(w.VIDEO, w.TO_CLIENT, 4), payload)["result"])
        self.assertEqual([1, 3, 3], results, "the first link asks for credentials, the later ones are refused")
        self.director("login-reset")
        sock, link = self.connect("video")
        sock.sendall(w.frame(3, bytes(61)))
        self.director("wait-msg %d 3 1" % link)
        sock.settimeout(0.3)
        self.assertRaises(socket.timeout, sock.recv, 1)

    def test_send_msg_by_name_with_fields_tail_and_size(self):
        sock, link = self.connect("video")
        self.director("send-msg %d MsgCameraInfo camera=3 flags=0x9 name=Gate%%201" % link)
        msg_type, payload = read_message(sock)
        self.assertEqual((6, 35), (msg_type, len(payload)))
        self.assertEqual((3, 9, "Gate 1"), tuple(w.decode(w.find(w.VIDEO, w.TO_CLIENT, 6), payload)[k]
                                                 for k in ("camera", "flags", "name")))
        self.director("send-msg %d MsgVideoFrame camera=40 flags=0x10 tail=0a0b0c" % link)
        msg_type, payload = read_message(sock)
        self.assertEqual((14, 24, 40, 3), (msg_type, len(payload), payload[14], struct.unpack_from("<I", payload, 17)[0]))
        self.director("send-msg %d 4 result=0 size=65" % link)
        msg_type, payload = read_message(sock)
        self.assertEqual((4, 65), (msg_type, len(payload)))
        self.assertTrue(self.director.raw("send-msg %d MsgNothing" % link).startswith("err "))
        self.assertTrue(self.director.raw("send-msg %d MsgCameraInfo colour=1" % link).startswith("err "))

    def test_decode_reads_recorded_messages_with_the_catalogue(self):
        sock, link = self.connect("video")
        request = w.encode(w.find(w.VIDEO, w.TO_SERVER, 3), user="a b", password="pw", flags=0x80)
        sock.sendall(w.frame(3, request) + w.frame(3, bytes(60)) + w.frame(999, b"x"))
        self.director("wait-msg %d * 3" % link)
        self.assertEqual("type=3 length=61 user=a%20b password=pw flags=128", self.director("decode %d 0" % link))
        self.assertEqual("type=3 length=60 unknown", self.director("decode %d 1" % link))
        self.assertEqual("type=999 length=1 unknown", self.director("decode %d 2" % link))

    def test_chatter_repeats_until_off(self):
        sock, link = self.connect("control")
        self.director("chatter %d 50 43 %s" % (link, "00" * 28))
        for _ in range(3):
            self.assertEqual((43, bytes(28)), read_message(sock))
        self.director("chatter %d off" % link)
        time.sleep(0.2)
        sock.settimeout(0.3)
        try:
            while True:
                sock.recv(4096)   # what was on the way before "off"
        except socket.timeout:
            pass

    def test_wait_stream_finds_a_camera_link(self):
        self.connect("video")
        sock, link = self.connect("video")
        sock.sendall(w.frame(11, struct.pack("<I", 1)) + w.frame(40, struct.pack("<IIII", 5, 1, 0, 0)))
        self.assertEqual(str(link), self.director("wait-stream 5 1"))
        self.assertTrue(self.director.raw("wait-stream 6 1 50").startswith("err timed out"))
        self.assertTrue(self.director.raw("wait-stream 5 1 50 %d" % link).startswith("err timed out"))

    def test_challenge_spill_fills_the_unread_bytes(self):
        text = "".join(chr(ord("a") + i % 26) for i in range(60))
        self.director("login control challenge password=pw challenge=%s challenge_spill=1" % text)
        sock, _ = self.connect("control")
        sock.sendall(w.frame(20, bytes(60)))
        _, payload = read_message(sock)
        self.assertEqual(text[:52].encode("utf-16-le"), payload[:104])
        response = w.encode(w.find(w.CONTROL, w.TO_SERVER, 44), user="",
                            response=w.challenge_answer("pw", text[:47]), five=5, thirty_four=34)
        sock.sendall(w.frame(44, response))
        _, payload = read_message(sock)
        self.assertEqual(0, w.decode(w.find(w.CONTROL, w.TO_CLIENT, 21), payload)["result"])


class LifetimeTest(unittest.TestCase):
    def run_server(self, *extra):
        port_file = tempfile.NamedTemporaryFile(delete=False)
        port_file.close()
        os.unlink(port_file.name)
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "testserver.py"), "--port", "0",
                                 "--port-file", port_file.name] + list(extra))
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file.name) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(port_file.name) as f:
            port = int(f.read())
        os.unlink(port_file.name)
        return proc, port

    def test_ends_when_the_last_director_leaves(self):
        proc, port = self.run_server("--linger", "0.3")
        director = Director(port)
        self.assertEqual("pong", director("ping"))
        self.assertEqual("%d %d" % (port, port + 1), director("ports"))
        for p in (port, port + 1, port + 2):
            with self.subTest(port=p):
                with socket.create_connection(("127.0.0.1", p), timeout=5):
                    pass
        director.close()
        self.assertEqual(0, proc.wait(10))

    def test_ends_after_its_lifetime_and_on_quit(self):
        proc, _ = self.run_server("--lifetime", "0.5")
        self.assertEqual(0, proc.wait(10))
        proc, port = self.run_server()
        director = Director(port)
        director("quit")
        self.assertEqual(0, proc.wait(10))

    def test_listens_on_loopback_only(self):
        running = RunningServer()
        try:
            bound = [sock.getsockname() for srv in running.server._servers for sock in srv.sockets]
            self.assertEqual([("127.0.0.1", running.port + i) for i in range(3)], bound)
        finally:
            running.stop()

if __name__ == "__main__":
    unittest.main()
