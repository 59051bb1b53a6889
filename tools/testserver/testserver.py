#!/usr/bin/env python3
"""A recording-server simulator for the client library's tests.

It listens on 127.0.0.1 only: the video port P, the control port P + 1 and the
director port P + 2, through which a test scripts it. Every connection the
client opens is a link with a number (1, 2, ... in accepting order) and a kind
("video" on P, "control" on P + 1, "event" for connections the server opens to
the client's event port). Every message a link receives is recorded with the
milliseconds since the server started, so tests can assert on what the client
really sent.

The server ends by itself: when no director has been connected for --linger
seconds after the last one left, or after --lifetime seconds, or on "quit".

Director protocol: one command a line, words separated by blanks, bytes as hex
("-" for none). Every command answers one line, "ok ..." or "err <text>";
"links" and "records" follow their "ok <n>" line with n lines.

  ping                                  ok pong
  ports                                 ok <video> <control>
  wait-link <kind> <nth> [ms]           ok <link>: the nth link of that kind ever accepted
  links                                 ok <n>; then "link <id> <kind> open|closed <records>"
  wait-msg <link> <type|*> <count> [ms] ok <index>: the index of the count-th such record
  wait-closed <link> [ms]               ok <peer|server|error>: the link has closed
  send <link> <type> <hex>              one framed message
  send-fill <link> <type> <length> <seed>  a message whose byte i is (seed + i) & 0xFF
  send-header <link> <type> <length> [hex] a header with any length field, then the bytes
  repeat <link> <count> <type> <hex>    count copies of one message in a single write
  raw <link> <hex>                      bytes as they are
  split <link> <chunk> <ms> <hex>       bytes in pieces of chunk bytes, ms apart
  close <link>                          graceful close after what was written
  reset <link>                          abortive close (RST)
  read <link> on|off                    stop or resume reading (the client's sends back up)
  records <link> [start] [max] [hexmax] ok <n>; then "msg <index> <ms> <type> <length> <crc32> <hex>"
  summary <link>                        ok count=<n> bytes=<payload bytes> crc=<crc32 of all bytes> open=<0|1>
  clear <link>                          forgets the link's records
  login <kind> <mode> [key=value ...]   the login answers of links of that kind (see LoginScenario)
  login-nth <kind> <n>[+] <mode> [k=v]  the same for the nth link of that kind only (n+: the nth and later);
                                        it holds over "login" for those links
  login-reset                           every link kind back to no login answers (mode off)
  send-msg <link> <name|type> [k=v ...] a message from the catalogue for the link's kind, fields by name
                                        (numbers, texts, hex for byte runs); tail=<hex> adds the tail,
                                        size=<n> pads or cuts the payload to n bytes (a wrong size)
  decode <link> <index>                 ok type=<t> length=<n> <field>=<value> ...: a recorded message read
                                        with the catalogue (texts URL-escaped; "unknown" when not listed)
  chatter <link> <ms> <type> [hex]      sends that message every ms milliseconds until "chatter <link> off"
  wait-stream <camera> <nth> [ms] [after]  ok <link>: the nth video link (numbered above `after`, default
                                        0) whose first MsgCameraActive names that camera (a per-camera
                                        stream connection)
  send-sound <link> <fixture> <part> ... [count=<n>] [size<k>=<n>]
                                        a MsgAudioData whose parts are frames of the fixture file (40-byte
                                        G.722.1 frames): part = channel:first[-last][:samples[:rate[:codec]]]
                                        (defaults: 320 samples a frame, 16000 Hz, codec 15; first "-" for an
                                        empty part); count= and size<k>= put other values in the head
  flood <seconds> <link>:<type>:<hex> ...  ok <n>: each link's messages in turn, as fast as the link takes
                                        them, for that long; the messages sent in all
  send-picture <link> <camera|all> <width> <height> <fixture> [count]
                                        live key frames (Motion JPEG) of a picture file for one camera or 0..31
  fuzz <link> <seed> <count> [fixture]  ok <n>: random messages of the link's kind (random sizes and bytes;
                                        frames carry mutated copies of the picture file); the messages sent
  event-connect <port>                  ok <link>: connects to the client's event port
  event-burst <port> <count>            ok <link> ...: count event links to that port, opened at once
  event-send <link> [key=value ...]     a MsgServerEvent (addressee, text_a..text_d, value_a, value_b;
                                        type= and size= make it wrong)
  archive-today                         ok <t>: the start of today, local time, in 100-ns units since 1601
  archive-add <camera> <start> <count> <step> [key_every=5] [gap_at=<k>] [gap=<units>] [width=32] [height=32]
                                        count pictures from start, step units apart (a further gap before
                                        the k-th); every key_every-th picture of the camera is a key frame
  archive-stretch <camera> <B|C> <from> <to>  a stretch of kind B or C
  archive-frames <camera>               ok <n>; then "frame <index> <time> <kind> <bytes>" per picture
  archive-clear                         forgets every camera's archive
  archive-fault reset | <key>=<value>...  faults of the archive answers (see archive.py)
  quit                                  ok, then the server ends

Values in key=value are URL-escaped (%20 for a blank).
"""

import argparse
import asyncio
import os
import random
import socket
import struct
import sys
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tarnwire as w  # noqa: E402
import archive  # noqa: E402

DEFAULT_WAIT_MS = 10000
DIRECTOR_LINE_LIMIT = 64 * 1024 * 1024


class CommandError(Exception):
    pass


class Record:
    __slots__ = ("index", "time_ms", "type", "payload")

    def __init__(self, index, time_ms, msg_type, payload):
        self.index = index
        self.time_ms = time_ms
        self.type = msg_type
        self.payload = payload


class LoginScenario:
    """How a link answers the client's login.

    mode off: silence. plain: the empty request gets a reply with first_result
    (default 1: any result but 2, 3, 4 asks for the credentials); the request
    with the credentials gets result (default 0) when user and password match
    (when given), else 1. challenge: the empty request gets a challenge (text,
    challenge_value); the response gets result when user and the MD5 answer
    match, else 1 (challenge_spill=1 puts units 47..51 of a longer text into
    bytes 94..103, which the client must not read; the answer covers 47 units).
    refuse: the empty request gets result (default 1).
    Reply fields: pv, value, live, archive, inputs, outputs, audio, name.
    """

    def __init__(self, mode="off", **options):
        if mode not in ("off", "plain", "challenge", "refuse"):
            raise CommandError("unknown login mode %s" % mode)
        self.mode = mode
        self.options = options

    def _int(self, key, default):
        value = self.options.get(key)
        return default if value is None else int(value, 0)

    def reply(self, kind, result):
        o = self.options
        return w.frame(w.LOGIN_NUMBERS[kind]["reply"], w.login_reply(
            kind, result=result, protocol_version=self._int("pv", 25), login_value=self._int("value", 0),
            live_mask=self._int("live", 0), archive_mask=self._int("archive", 0),
            input_mask=self._int("inputs", 0), output_mask=self._int("outputs", 0),
            audio_mask=self._int("audio", 0), server_name=o.get("name", "")))

    def on_message(self, link, msg_type, payload):
        """Bytes to send back for a received message (b"" for none)."""
        if self.mode == "off" or link.kind not in w.LOGIN_NUMBERS:
            return b""
        numbers = w.LOGIN_NUMBERS[link.kind]
        request = w.find(link.kind, w.TO_SERVER, numbers["request"])
        state = link.login_state
        if msg_type == numbers["request"] and len(payload) == request.size:
            empty = not any(payload)
            if self.mode == "refuse":
                return self.reply(link.kind, self._int("result", 1))
            if self.mode == "challenge" and empty:
                state["challenged"] = True
                text = self.options.get("challenge", "challenge")
                return w.frame(numbers["challenge"], w.login_challenge(
                    link.kind, text, self._int("challenge_value", 0), spill=bool(self._int("challenge_spill", 0))))
            if self.mode == "plain":
                if empty and not state.get("asked"):
                    state["asked"] = True
                    return self.reply(link.kind, self._int("first_result", 1))
                fields = w.decode(request, payload)
                ok = self._matches(fields["user"], fields["password"])
                return self.reply(link.kind, self._int("result", 0) if ok else 1)
        if msg_type == numbers["response"] and self.mode == "challenge" and len(payload) == 224:
            fields = w.decode(w.find(link.kind, w.TO_SERVER, numbers["response"]), payload)
            text = self.options.get("challenge", "challenge")
            user = self.options.get("user")
            expected = w.challenge_answer(self.options.get("password", ""), text)
            ok = fields["response"] == expected and (user is None or fields["user"] == user[:47])
            return self.reply(link.kind, self._int("result", 0) if ok else 1)
        return b""

    def _matches(self, user, password):
        want_user = self.options.get("user")
        want_password = self.options.get("password")
        if want_user is not None and user != want_user[:w.MAX_NAME_CHARS]:
            return False
        if want_password is not None and password != want_password[:w.MAX_NAME_CHARS]:
            return False
        return True


class Link:
    def __init__(self, server, link_id, kind, reader, writer, nth=1):
        self.server = server
        self.id = link_id
        self.kind = kind
        self.nth = nth                 # 1 for the first link of its kind ever accepted
        self.chatter = None            # the task of a running "chatter"
        self.reader = reader
        self.writer = writer
        self.records = []
        self.next_index = 0
        self.open = True
        self.closed_by = None          # peer, server or error
        self.reading = asyncio.Event()
        self.reading.set()
        self.frames = w.FrameReader()
        self.login_state = {}
        self.payload_bytes = 0
        self.stream_crc = 0
        self.archive = archive.Session()
        sock = writer.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    async def run(self):
        try:
            while True:
                await self.reading.wait()
                data = await self.reader.read(65536)
                if not data:
                    self._closed("peer")
                    break
                self.stream_crc = zlib.crc32(data, self.stream_crc)
                try:
                    messages = self.frames.feed(data)
                except w.BadHeader as bad:
                    self.server.log("link %d: %s; closing" % (self.id, bad))
                    self.abort("error")
                    break
                for msg_type, payload in messages:
                    self._record(msg_type, payload)
                    answer = self.server.login_for(self).on_message(self, msg_type, payload)
                    if answer:
                        await self.send(answer)
                    if self.kind == w.VIDEO:
                        await self.server.archive.on_message(self, msg_type, payload)
        except (ConnectionError, OSError):
            self._closed("error")
        finally:
            self.server.changed()

    def _record(self, msg_type, payload):
        self.records.append(Record(self.next_index, self.server.now_ms(), msg_type, payload))
        self.next_index += 1
        self.payload_bytes += len(payload)
        self.server.changed()

    def camera(self):
        """The camera of a stream connection: that of its first MsgCameraActive."""
        for r in self.records:
            if r.type == 40 and len(r.payload) == 16:
                return struct.unpack_from("<I", r.payload)[0]
        return None

    def _closed(self, by):
        if self.chatter is not None:
            self.chatter.cancel()
            self.chatter = None
        if self.open:
            self.open = False
            self.closed_by = by
            self.server.log("link %d closed by %s" % (self.id, by))
        self.server.changed()

    async def send(self, data):
        if not self.open:
            raise CommandError("link %d is closed" % self.id)
        self.writer.write(data)
        await self.writer.drain()

    async def close(self):
        if self.open:
            self._closed("server")
            self.writer.close()
            try:
                await self.writer.wait_closed()
            except (ConnectionError, OSError):
                pass

    def abort(self, by="server"):
        sock = self.writer.get_extra_info("socket")
        if sock is not None:
            try:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
        self._closed(by)
        self.writer.transport.abort()


class Server:
    def __init__(self, lifetime=600.0, linger=5.0, verbose=False):
        self.links = {}
        self.next_link = 1
        self.logins = {}
        self.archive = archive.Archive()
        self.nth_logins = []           # (kind, first nth, last nth or None, scenario), newest first
        self.start_time = time.monotonic()
        self.lifetime = lifetime
        self.linger = linger
        self.verbose = verbose
        self.video_port = None
        self.directors = 0
        self.ever_directed = False
        self.last_director_left = None
        self.stopping = None
        self._condition = None
        self._servers = []

    def log(self, text):
        if self.verbose:
            print("[%9.3f] %s" % (self.now_ms(), text), file=sys.stderr, flush=True)

    def now_ms(self):
        return (time.monotonic() - self.start_time) * 1000.0

    def changed(self):
        async def notify():
            async with self._condition:
                self._condition.notify_all()
        asyncio.ensure_future(notify())

    async def wait_for(self, predicate, timeout_ms):
        deadline = time.monotonic() + timeout_ms / 1000.0
        async with self._condition:
            while True:
                value = predicate()
                if value is not None:
                    return value
                left = deadline - time.monotonic()
                if left <= 0:
                    raise CommandError("timed out")
                try:
                    await asyncio.wait_for(self._condition.wait(), left)
                except asyncio.TimeoutError:
                    pass

    def login_for(self, link):
        for kind, first, last, scenario in self.nth_logins:
            if kind == link.kind and link.nth >= first and (last is None or link.nth <= last):
                return scenario
        return self.logins.get(link.kind) or LoginScenario("off")

    def link(self, token):
        try:
            return self.links[int(token)]
        except (ValueError, KeyError):
            raise CommandError("no link %s" % token)

    def add_link(self, kind, reader, writer):
        nth = 1 + sum(1 for l in self.links.values() if l.kind == kind)
        link = Link(self, self.next_link, kind, reader, writer, nth)
        self.links[link.id] = link
        self.next_link += 1
        self.log("link %d: %s" % (link.id, kind))
        self.changed()
        return link

    def _acceptor(self, kind):
        async def accept(reader, writer):
            await self.add_link(kind, reader, writer).run()
        return accept

    async def start(self, port, port_file=None):
        self.stopping = asyncio.Event()
        self._condition = asyncio.Condition()
        sockets = bind_ports(port)
        self.video_port = sockets[0].getsockname()[1]
        kinds = [w.VIDEO, w.CONTROL]
        for sock, kind in zip(sockets[:2], kinds):
            self._servers.append(await asyncio.start_server(self._acceptor(kind), sock=sock))
        # Director lines carry whole messages as hex: allow long ones.
        self._servers.append(await asyncio.start_server(self._director, sock=sockets[2], limit=DIRECTOR_LINE_LIMIT))
        if port_file:
            temp = port_file + ".tmp"
            with open(temp, "w") as f:
                f.write("%d\n" % self.video_port)
            os.replace(temp, port_file)
        self.log("listening on %d, %d, director %d" % (self.video_port, self.video_port + 1, self.video_port + 2))
        asyncio.ensure_future(self._watchdog())

    async def _watchdog(self):
        while not self.stopping.is_set():
            await asyncio.sleep(0.2)
            now = time.monotonic()
            if now - self.start_time > self.lifetime:
                self.log("lifetime over")
                self.stopping.set()
            elif (self.ever_directed and self.directors == 0 and self.last_director_left is not None
                  and now - self.last_director_left > self.linger):
                self.log("no director left")
                self.stopping.set()

    async def serve(self):
        await self.stopping.wait()
        for s in self._servers:
            s.close()
        for link in list(self.links.values()):
            if link.open:
                link.abort("server")

    async def _director(self, reader, writer):
        self.directors += 1
        self.ever_directed = True
        try:
            while True:
                line = await reader.readline()
                if not line:
                    break
                words = line.decode("ascii", "replace").split()
                if not words:
                    continue
                try:
                    lines = await self.command(words)
                    reply = "\n".join(["ok" + ((" " + lines[0]) if lines and lines[0] else "")] + lines[1:])
                except CommandError as e:
                    reply = "err %s" % e
                except (ValueError, IndexError, KeyError) as e:
                    reply = "err bad arguments: %s" % e
                writer.write((reply + "\n").encode("ascii"))
                await writer.drain()
                if words[0] == "quit":
                    self.stopping.set()
                    break
        except (ConnectionError, OSError, ValueError) as e:
            self.log("director connection ended: %s" % e)
        finally:
            self.directors -= 1
            self.last_director_left = time.monotonic()
            writer.close()

    async def command(self, words):
        """Runs one director command; returns the reply's lines (first without "ok")."""
        name, args = words[0], words[1:]
        handler = getattr(self, "cmd_" + name.replace("-", "_"), None)
        if handler is None:
            raise CommandError("unknown command %s" % name)
        self.log("director: %s" % " ".join(words)[:200])
        result = await handler(*args)
        if result is None:
            return [""]
        if isinstance(result, list):
            return result
        return [str(result)]

    # ---- director commands ----

    async def cmd_ping(self):
        return "pong"

    async def cmd_ports(self):
        return "%d %d" % (self.video_port, self.video_port + 1)

    async def cmd_quit(self):
        return None

    async def cmd_wait_link(self, kind, nth, timeout_ms=DEFAULT_WAIT_MS):
        nth = int(nth)

        def found():
            matching = [l for l in self.links.values() if l.kind == kind]
            return matching[nth - 1].id if len(matching) >= nth else None
        return await self.wait_for(found, int(timeout_ms))

    async def cmd_links(self):
        lines = ["%d" % len(self.links)]
        for link in self.links.values():
            lines.append("link %d %s %s %d" % (link.id, link.kind, "open" if link.open else "closed",
                                               len(link.records)))
        return lines

    async def cmd_wait_msg(self, link_id, msg_type, count, timeout_ms=DEFAULT_WAIT_MS):
        link = self.link(link_id)
        want = None if msg_type == "*" else int(msg_type)
        count = int(count)

        def found():
            seen = 0
            for r in link.records:
                if want is None or r.type == want:
                    seen += 1
                    if seen == count:
                        return r.index
            return None
        return await self.wait_for(found, int(timeout_ms))

    async def cmd_wait_closed(self, link_id, timeout_ms=DEFAULT_WAIT_MS):
        link = self.link(link_id)
        return await self.wait_for(lambda: None if link.open else link.closed_by, int(timeout_ms))

    async def cmd_send(self, link_id, msg_type, data="-"):
        await self.link(link_id).send(w.frame(int(msg_type), parse_hex(data)))

    async def cmd_send_fill(self, link_id, msg_type, length, seed="0"):
        length, seed = int(length), int(seed, 0)
        payload = bytes((seed + i) & 0xFF for i in range(256)) * (length // 256 + 1)
        await self.link(link_id).send(w.frame(int(msg_type), payload[:length]))

    async def cmd_send_header(self, link_id, msg_type, length, data="-"):
        await self.link(link_id).send(w.frame_header(int(msg_type), int(length)) + parse_hex(data))

    async def cmd_repeat(self, link_id, count, msg_type, data="-"):
        await self.link(link_id).send(w.frame(int(msg_type), parse_hex(data)) * int(count))

    async def cmd_raw(self, link_id, data):
        await self.link(link_id).send(parse_hex(data))

    async def cmd_split(self, link_id, chunk, delay_ms, data):
        link = self.link(link_id)
        raw = parse_hex(data)
        chunk = max(1, int(chunk))
        for i in range(0, len(raw), chunk):
            await link.send(raw[i:i + chunk])
            await asyncio.sleep(int(delay_ms) / 1000.0)

    async def cmd_close(self, link_id):
        await self.link(link_id).close()

    async def cmd_reset(self, link_id):
        self.link(link_id).abort("server")

    async def cmd_read(self, link_id, state):
        link = self.link(link_id)
        if state == "on":
            link.reading.set()
        elif state == "off":
            link.reading.clear()
        else:
            raise CommandError("read on or off")

    async def cmd_records(self, link_id, start="0", maximum="1000000", hexmax="256"):
        link = self.link(link_id)
        start, maximum, hexmax = int(start), int(maximum), int(hexmax)
        chosen = [r for r in link.records if r.index >= start][:maximum]
        lines = ["%d" % len(chosen)]
        for r in chosen:
            shown = r.payload[:hexmax].hex() or "-"
            lines.append("msg %d %.3f %d %d %08x %s" % (r.index, r.time_ms, r.type, len(r.payload),
                                                        w.crc32(r.payload), shown))
        return lines

    async def cmd_summary(self, link_id):
        link = self.link(link_id)
        return "count=%d bytes=%d crc=%08x open=%d" % (link.next_index, link.payload_bytes,
                                                        link.stream_crc & 0xFFFFFFFF, 1 if link.open else 0)

    async def cmd_clear(self, link_id):
        self.link(link_id).records.clear()

    async def cmd_login(self, kind, mode, *pairs):
        if kind not in w.LOGIN_NUMBERS:
            raise CommandError("no logins on %s links" % kind)
        self.logins[kind] = LoginScenario(mode, **parse_pairs(pairs))

    async def cmd_login_nth(self, kind, nth, mode, *pairs):
        if kind not in w.LOGIN_NUMBERS:
            raise CommandError("no logins on %s links" % kind)
        first = int(nth.rstrip("+"))
        last = None if nth.endswith("+") else first
        self.nth_logins.insert(0, (kind, first, last, LoginScenario(mode, **parse_pairs(pairs))))

    async def cmd_login_reset(self):
        self.logins.clear()
        self.nth_logins.clear()

    async def cmd_send_msg(self, link_id, name, *pairs):
        link = self.link(link_id)
        message = message_for(link.kind, w.TO_CLIENT, name)
        values = parse_pairs(pairs)
        tail = parse_hex(values.pop("tail", "-"))
        size = values.pop("size", None)
        fields = {}
        for key, value in values.items():
            fields[key] = field_value(message, key, value)
        payload = w.encode(message, tail=tail, **fields)
        if size is not None:
            size = int(size)
            payload = (payload + bytes(max(0, size - len(payload))))[:size]
        await link.send(w.frame(message.type, payload))

    async def cmd_decode(self, link_id, index):
        link = self.link(link_id)
        index = int(index)
        chosen = [r for r in link.records if r.index == index]
        if not chosen:
            raise CommandError("link %d has no record %d" % (link.id, index))
        r = chosen[0]
        words = ["type=%d" % r.type, "length=%d" % len(r.payload)]
        message = w.find(link.kind, w.TO_SERVER, r.type)
        if message is None or not w.size_ok(message, r.payload):
            return " ".join(words + ["unknown"])
        for key, value in w.decode(message, r.payload).items():
            if isinstance(value, bytes):
                value = value.hex() or "-"
            words.append("%s=%s" % (key, urllib.parse.quote(str(value), safe="")))
        return " ".join(words)

    async def cmd_chatter(self, link_id, interval_ms, msg_type=None, data="-"):
        link = self.link(link_id)
        if link.chatter is not None:
            link.chatter.cancel()
            link.chatter = None
        if interval_ms == "off":
            return None
        interval = int(interval_ms) / 1000.0
        message = w.frame(int(msg_type), parse_hex(data))

        async def talk():
            try:
                while link.open:
                    await link.send(message)
                    await asyncio.sleep(interval)
            except (CommandError, ConnectionError, OSError):
                pass
        link.chatter = asyncio.ensure_future(talk())

    async def cmd_wait_stream(self, camera, nth, timeout_ms=DEFAULT_WAIT_MS, after="0"):
        camera, nth, after = int(camera), int(nth), int(after)

        def found():
            matching = [l for l in self.links.values()
                        if l.kind == w.VIDEO and l.id > after and l.camera() == camera]
            return matching[nth - 1].id if len(matching) >= nth else None
        return await self.wait_for(found, int(timeout_ms))

    async def cmd_send_sound(self, link_id, fixture, *specs):
        with open(fixture, "rb") as f:
            frames = f.read()
        frame_bytes = 40
        parts, count, sizes = [], None, {}
        for spec in specs:
            key, sep, value = spec.partition("=")
            if sep and key == "count":
                count = int(value, 0)
                continue
            if sep and key.startswith("size"):
                sizes[int(key[4:])] = int(value, 0)
                continue
            fields = spec.split(":")
            channel = int(fields[0])
            if fields[1] == "-":
                data, n = b"", 0
            else:
                first, _, last = fields[1].partition("-")
                first = int(first)
                last = int(last) if last else first
                data = frames[first * frame_bytes:(last + 1) * frame_bytes]
                if len(data) != (last - first + 1) * frame_bytes:
                    raise CommandError("the fixture has no frames %d..%d" % (first, last))
                n = last - first + 1
            samples = int(fields[2]) if len(fields) > 2 else 320 * n
            rate = int(fields[3]) if len(fields) > 3 else 16000
            codec = int(fields[4]) if len(fields) > 4 else 15
            parts.append((channel, rate, samples, codec, data))
        packet = w.sound_packet(parts, count=count, sizes=sizes)
        await self.link(link_id).send(w.frame(37, w.audio_data(packet)))

    async def cmd_flood(self, seconds, *specs):
        """Sends each LINK:TYPE:HEX message in turn, per link, as fast as the
        links take them, for the given seconds; the messages sent in all."""
        cycles = {}
        for spec in specs:
            link_id, msg_type, data = spec.split(":")
            cycles.setdefault(int(link_id), []).append(w.frame(int(msg_type), parse_hex(data)))
        end = time.monotonic() + float(seconds)

        async def pour(link, frames):
            cycle = b"".join(frames)
            repeat = max(1, 65536 // len(cycle))
            chunk = cycle * repeat
            sent = 0
            try:
                while time.monotonic() < end:
                    # A client that stops reading ends the flood on time; what
                    # was handed to the link still goes out.
                    sent += repeat * len(frames)
                    await asyncio.wait_for(link.send(chunk), max(0.05, end - time.monotonic()))
            except (CommandError, ConnectionError, OSError, asyncio.TimeoutError):
                pass
            return sent
        counts = await asyncio.gather(*[pour(self.link(i), f) for i, f in cycles.items()])
        return "%d" % sum(counts)

    async def cmd_send_picture(self, link_id, camera, width, height, fixture, count="1"):
        """Live frames (message 14, key frames, Motion JPEG) of a picture file
        for one camera ("all" for 0..31)."""
        with open(fixture, "rb") as f:
            picture = f.read()
        cameras = range(32) if camera == "all" else [int(camera)]
        payload = w.payload_header(int(width), int(height), CODEC_MJPEG) + picture
        link = self.link(link_id)
        for _ in range(int(count)):
            for c in cameras:
                await link.send(w.frame(14, live_frame(c, payload)))

    async def cmd_fuzz(self, link_id, seed, count, fixture="-"):
        """Framed messages of every number the client handles on this link's
        kind (and a few it does not), with random sizes and contents; frames
        carry mutated copies of the picture file. Stops early when the link
        closes; the messages sent."""
        link = self.link(link_id)
        rng = random.Random(int(seed, 0))
        picture = b""
        if fixture != "-":
            with open(fixture, "rb") as f:
                picture = f.read()
        numbers = sorted({m.type for m in w.CATALOGUE if m.link == link.kind and m.direction == w.TO_CLIENT})
        numbers += [0, 99, 0xFFFF]
        sent = 0
        try:
            for _ in range(int(count)):
                msg_type = rng.choice(numbers)
                message = w.find(link.kind, w.TO_CLIENT, msg_type)
                size = message.size if message else 16
                pick = rng.random()
                if pick < 0.8:
                    length = size
                elif pick < 0.9:
                    length = rng.randrange(0, 2 * size + 2)
                elif pick < 0.98:
                    length = rng.randrange(0, 70000)
                else:
                    length = rng.randrange(70000, 1000000)
                payload = bytearray(rng.getrandbits(8) for _ in range(min(length, 4096)))
                payload = bytes(payload) * (length // 4096 + 1) if length > 4096 else bytes(payload)
                payload = payload[:length]
                if msg_type == 14 and picture and rng.random() < 0.7:
                    mutated = bytearray(picture)
                    for _ in range(rng.randrange(1, 20)):
                        mutated[rng.randrange(len(mutated))] = rng.getrandbits(8)
                    if rng.random() < 0.3:
                        mutated = mutated[:rng.randrange(len(mutated))]
                    width, height = rng.choice([(704, 576), (320, 240), (3360, 3360), (16, 16)])
                    body = w.payload_header(width, height, CODEC_MJPEG) + bytes(mutated)
                    payload = live_frame(rng.randrange(0, 40), body)
                await link.send(w.frame(msg_type, payload))
                sent += 1
        except (CommandError, ConnectionError, OSError):
            pass
        return "%d" % sent

    async def cmd_event_connect(self, port):
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", int(port))
        except OSError as e:
            raise CommandError("cannot connect to %s: %s" % (port, e))
        link = self.add_link(w.EVENT, reader, writer)
        asyncio.ensure_future(link.run())
        return link.id

    async def cmd_event_burst(self, port, count):
        """Opens count event links to port at once; their link ids."""
        async def one():
            reader, writer = await asyncio.open_connection("127.0.0.1", int(port))
            return self.add_link(w.EVENT, reader, writer)
        results = await asyncio.gather(*[one() for _ in range(int(count))], return_exceptions=True)
        failed = [r for r in results if isinstance(r, BaseException)]
        links = [r for r in results if not isinstance(r, BaseException)]
        for link in links:
            asyncio.ensure_future(link.run())
        if failed:
            raise CommandError("%d of %s connects failed: %s" % (len(failed), count, failed[0]))
        return " ".join("%d" % link.id for link in links)

    async def cmd_event_send(self, link_id, *pairs):
        values = parse_pairs(pairs)
        msg_type = int(values.pop("type", "1"))
        size = values.pop("size", None)
        fields = {}
        for key, value in values.items():
            fields[key] = int(value, 0) if key.startswith("value_") else value
        payload = w.server_event(**fields)
        if size is not None:
            size = int(size)
            payload = (payload + bytes(max(0, size - len(payload))))[:size]
        await self.link(link_id).send(w.frame(msg_type, payload))

    async def cmd_archive_today(self):
        return archive.start_of_today()

    async def cmd_archive_add(self, camera, start, count, step, *pairs):
        values = {k: int(v, 0) for k, v in parse_pairs(pairs).items()}
        unknown = set(values) - {"key_every", "gap_at", "gap", "width", "height"}
        if unknown:
            raise CommandError("unknown archive-add keys %s" % ", ".join(sorted(unknown)))
        self.archive.add_frames(int(camera), int(start, 0), int(count), int(step, 0), **values)

    async def cmd_archive_stretch(self, camera, kind, start, end):
        if kind not in ("B", "C"):
            raise CommandError("stretch kind B or C")
        self.archive.add_stretch(int(camera), kind, int(start, 0), int(end, 0))

    async def cmd_archive_frames(self, camera):
        cam = self.archive.cameras.get(int(camera))
        frames = cam.frames if cam else []
        return ["%d" % len(frames)] + ["frame %d %d %d %d" % (f.index, f.time, f.kind, len(f.payload))
                                       for f in frames]

    async def cmd_archive_clear(self):
        self.archive.clear()

    async def cmd_archive_fault(self, *pairs):
        if pairs == ("reset",):
            self.archive.faults.clear()
            self.archive.frames_sent = 0
            return None
        self.archive.set_faults({k: int(v, 0) for k, v in parse_pairs(pairs).items()})


CODEC_MJPEG = 2


def live_frame(camera, payload):
    """Message 14's payload: a key frame with a video payload for the camera."""
    return bytes(14) + struct.pack("<BHI", camera & 0xFF, 0x11, len(payload)) + payload


def parse_hex(token):
    return b"" if token == "-" else bytes.fromhex(token)


def message_for(kind, direction, name):
    """A catalogue entry by its name or number."""
    if name.isdigit():
        message = w.find(kind, direction, int(name))
        if message is None:
            raise CommandError("no message %s on %s links" % (name, kind))
        return message
    try:
        return w.by_name(kind, direction, name)
    except KeyError:
        raise CommandError("no message %s on %s links" % (name, kind))


def field_value(message, key, text):
    """A director value for a field: a number, a text, or hex for byte runs."""
    try:
        _, _, kind = message.field(key)
    except KeyError:
        raise CommandError("%s has no field %s" % (message.name, key))
    if isinstance(kind, str):
        return float(text) if kind == "f64" else int(text, 0)
    if kind[0] == "bytes":
        return parse_hex(text)
    return text


def parse_pairs(pairs):
    values = {}
    for pair in pairs:
        key, sep, value = pair.partition("=")
        if not sep:
            raise CommandError("expected key=value, got %s" % pair)
        values[key] = urllib.parse.unquote(value)
    return values


def bind_ports(port, attempts=100):
    """Listening sockets on 127.0.0.1 for P, P + 1 and P + 2; P = 0 picks a free run."""
    for _ in range(attempts if port == 0 else 1):
        sockets = []
        try:
            first = port
            for offset in range(3):
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                sockets.append(s)
                s.bind(("127.0.0.1", first + offset if offset else first))
                if offset == 0:
                    first = s.getsockname()[1]
                    if first + 2 > 65535:
                        raise OSError("no room above %d" % first)
                s.listen(16)
            return sockets
        except OSError:
            for s in sockets:
                s.close()
            if port != 0:
                raise
    raise OSError("no three free ports in a row")


async def main_async(args):
    server = Server(lifetime=args.lifetime, linger=args.linger, verbose=args.verbose)
    await server.start(args.port, args.port_file)
    await server.serve()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Recording-server simulator for the client library's tests.")
    parser.add_argument("--port", type=int, default=0, help="video port P (control P + 1, director P + 2); 0 picks")
    parser.add_argument("--port-file", help="where to write P once listening")
    parser.add_argument("--lifetime", type=float, default=600.0, help="seconds before the server ends regardless")
    parser.add_argument("--linger", type=float, default=5.0,
                        help="seconds the server stays after its last director left")
    parser.add_argument("--verbose", action="store_true", help="log links and commands to stderr")
    args = parser.parse_args(argv)
    asyncio.run(main_async(args))


if __name__ == "__main__":
    main()
