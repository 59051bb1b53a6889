"""The recording server's side of the wire protocol, from the protocol's tables.

Framing: every message is an 8-byte header {int32 type, int32 length}
little-endian, then `length` payload bytes. A receiver closes the connection
on a type outside 0..2000 or a length outside 0..2000000.

Each message is described once in CATALOGUE by its connection kind, direction,
number, payload size and field offsets; encode() and decode() work from those
descriptions. Nothing here is shared with the client library's code, so a
layout mistake on either side shows up as a failing test.
"""

import hashlib
import struct
import zlib

MAX_TYPE = 2000
MAX_LENGTH = 2000000
MAX_NAME_CHARS = 29     # names and passwords travel cut to 29 characters
HEADER = struct.Struct("<ii")

# Connection kinds and directions.
CONTROL, VIDEO, STREAM, EVENT = "control", "video", "stream", "event"
TO_SERVER, TO_CLIENT = "to-server", "to-client"

# Field kinds: struct formats, or (kind, count) for texts and byte runs.
_SCALARS = {"u8": "<B", "u16": "<H", "u32": "<I", "i32": "<i", "i64": "<q", "f64": "<d"}


def frame(msg_type, payload=b""):
    """A whole message: header and payload."""
    return HEADER.pack(msg_type, len(payload)) + bytes(payload)


def frame_header(msg_type, length):
    """A header with any type and length field, also ones a receiver refuses."""
    return struct.pack("<ii", msg_type, length)


class BadHeader(Exception):
    def __init__(self, msg_type, length):
        super().__init__("bad header: type %d, length %d" % (msg_type, length))
        self.msg_type = msg_type
        self.length = length


class FrameReader:
    """Splits a byte stream into messages; raises BadHeader as a receiver would close."""

    def __init__(self):
        self._buffer = bytearray()

    def feed(self, data):
        self._buffer += data
        messages = []
        while len(self._buffer) >= HEADER.size:
            msg_type, length = HEADER.unpack_from(self._buffer, 0)
            if length < 0 or length > MAX_LENGTH or msg_type < 0 or msg_type > MAX_TYPE:
                raise BadHeader(msg_type, length)
            if len(self._buffer) < HEADER.size + length:
                break
            payload = bytes(self._buffer[HEADER.size:HEADER.size + length])
            del self._buffer[:HEADER.size + length]
            messages.append((msg_type, payload))
        return messages

    def pending(self):
        return len(self._buffer)


class Message:
    """One catalogue entry.

    size: the exact payload size, or for a head-plus-tail message the head's
    size, with tail_field naming the u32 field that counts the tail bytes.
    """

    def __init__(self, link, direction, msg_type, name, size, fields, tail_field=None, records=None):
        self.link = link
        self.direction = direction
        self.type = msg_type
        self.name = name
        self.size = size
        self.fields = fields            # [(offset, name, kind)]
        self.tail_field = tail_field
        self.records = records          # record size of a message made of records

    def field(self, name):
        for entry in self.fields:
            if entry[1] == name:
                return entry
        raise KeyError(name)


def _m(link, direction, msg_type, name, size, fields, **kw):
    return Message(link, direction, msg_type, name, size, fields, **kw)


_LOGIN_CREDENTIALS = [(0, "user", ("char", 30)), (30, "password", ("char", 30))]
_LOGIN_RESPONSE = [(0, "user", ("utf16", 48)), (96, "response", ("utf16", 48)),
                   (192, "five", "u32"), (196, "thirty_four", "u32"), (220, "flags", "u32")]
_LOGIN_REPLY = [(4, "login_value", "u32"), (8, "live_mask", "u32"), (12, "archive_mask", "u32"),
                (16, "input_mask", "u32"), (20, "output_mask", "u32"), (24, "protocol_version", "u32"),
                (28, "result", "u32"), (32, "audio_mask", "u32"), (36, "server_name", ("char", 30))]
_LOGIN_CHALLENGE = [(0, "text", ("utf16", 47)), (104, "value", "u32")]

CATALOGUE = [
    # control connection, client to server
    _m(CONTROL, TO_SERVER, 20, "MsgLoginRequest", 60, _LOGIN_CREDENTIALS),
    _m(CONTROL, TO_SERVER, 44, "MsgLoginResponse", 224, _LOGIN_RESPONSE),
    _m(CONTROL, TO_SERVER, 34, "MsgKeepAlive", 4, [(0, "zero", "u32")]),
    _m(CONTROL, TO_SERVER, 22, "MsgSetOutput", 2, [(0, "output", "u8"), (1, "state", "u8")]),
    _m(CONTROL, TO_SERVER, 24, "MsgPtzCommand", 52,
       [(0, "camera", "u16"), (2, "command", "u16")] + [(4 + 8 * i, "d%d" % i, "f64") for i in range(6)]),
    _m(CONTROL, TO_SERVER, 36, "MsgAudioEnable", 4, [(0, "on", "u32")]),
    _m(CONTROL, TO_SERVER, 39, "MsgAudioMask", 12, [(0, "mask", "u32"), (4, "zero1", "u32"), (8, "zero2", "u32")]),
    _m(CONTROL, TO_SERVER, 41, "MsgControlStart", 12, [(0, "one", "u32"), (4, "zero1", "u32"), (8, "zero2", "u32")]),
    _m(CONTROL, TO_SERVER, 48, "MsgCameraCommand", 20,
       [(0, "one", "u32"), (4, "camera", "u32"), (8, "value", "u32"), (12, "zero1", "u32"), (16, "zero2", "u32")]),
    _m(CONTROL, TO_SERVER, 60, "MsgCameraRefresh", 16,
       [(0, "kind", "u32"), (4, "camera", "u32"), (8, "zero1", "u32"), (12, "zero2", "u32")]),
    # control connection, server to client
    _m(CONTROL, TO_CLIENT, 21, "MsgLoginReply", 66, _LOGIN_REPLY),
    _m(CONTROL, TO_CLIENT, 45, "MsgLoginChallenge", 124, _LOGIN_CHALLENGE),
    _m(CONTROL, TO_CLIENT, 10, "MsgStateEvent", 8, [(0, "code", "u32"), (4, "index", "u32")]),
    _m(CONTROL, TO_CLIENT, 25, "MsgPtzDone", 1, [(0, "camera", "u8")]),
    _m(CONTROL, TO_CLIENT, 33, "MsgInputValues", 85,
       [(0, "input", "u8")] + [(5 + 8 * i, "v%d" % i, "i64") for i in range(10)]),
    _m(CONTROL, TO_CLIENT, 37, "MsgAudioData", 12, [(0, "length", "u32")], tail_field="length"),
    _m(CONTROL, TO_CLIENT, 43, "MsgStatusMasks", 28,
       [(0, "camera_a", "u32"), (4, "audio_a", "u32"), (8, "camera_b", "u32"), (12, "audio_b", "u32"),
        (16, "camera_c", "u32")]),
    _m(CONTROL, TO_CLIENT, 61, "MsgPtzAvailable", 88, [(0, "camera", "u32"), (8, "bits", ("bytes", 80))]),
    _m(CONTROL, TO_CLIENT, 62, "MsgPtzNames", 80,
       [(0, "camera", "u32"), (4, "command", "u32"), (8, "second", "u32"), (16, "name", ("utf16", 32))],
       records=80),
    # video connection, client to server (stream connections use the same numbers)
    _m(VIDEO, TO_SERVER, 3, "MsgLoginRequest", 61, _LOGIN_CREDENTIALS + [(60, "flags", "u8")]),
    _m(VIDEO, TO_SERVER, 31, "MsgLoginResponse", 224, _LOGIN_RESPONSE),
    _m(VIDEO, TO_SERVER, 10, "MsgKeepAlive", 1, [(0, "zero", "u8")]),
    _m(VIDEO, TO_SERVER, 5, "MsgResync", 2, [(0, "kind", "u8"), (1, "index", "u8")]),
    _m(VIDEO, TO_SERVER, 11, "MsgVideoEnable", 4, [(0, "one", "u32")]),
    _m(VIDEO, TO_SERVER, 13, "MsgCameraActiveMask", 4, [(0, "mask", "u32")]),
    _m(VIDEO, TO_SERVER, 15, "MsgArchiveMode", 1, [(0, "one", "u8")]),
    _m(VIDEO, TO_SERVER, 16, "MsgArchMapRequest", 20, [(0, "bins", "u32"), (4, "start", "i64"), (12, "end", "i64")]),
    _m(VIDEO, TO_SERVER, 25, "MsgStreamValuesV1", 16,
       [(0, "camera", "u32"), (4, "value4", "u32"), (8, "value5", "u32"), (12, "zero", "u32")]),
    _m(VIDEO, TO_SERVER, 40, "MsgCameraActive", 16,
       [(0, "camera", "u32"), (4, "active", "u32"), (8, "zero1", "u32"), (12, "zero2", "u32")]),
    _m(VIDEO, TO_SERVER, 41, "MsgStreamValue3", 16, [(0, "camera", "u32"), (4, "value3", "u32")]),
    _m(VIDEO, TO_SERVER, 42, "MsgStreamValue2", 16, [(0, "camera", "u32"), (4, "value2", "u32")]),
    _m(VIDEO, TO_SERVER, 43, "MsgStreamValues", 20,
       [(0, "camera", "u32"), (4, "value4", "u32"), (8, "value5", "u32")]),
    _m(VIDEO, TO_SERVER, 44, "MsgStreamSize", 44, [(0, "camera", "u32"), (4, "width", "u32"), (8, "height", "u32")]),
    _m(VIDEO, TO_SERVER, 45, "MsgStreamLevel", 16, [(0, "camera", "u32"), (4, "level", "u32")]),
    _m(VIDEO, TO_SERVER, 1000, "MsgArchEnable", 8, [(0, "on", "u32"), (4, "zero", "u32")]),
    _m(VIDEO, TO_SERVER, 1001, "MsgArchSeek", 24,
       [(0, "target", "i64"), (8, "camera_mask", "u32"), (12, "flags", "u32"), (16, "sequence", "u32"),
        (20, "zero", "u32")]),
    _m(VIDEO, TO_SERVER, 1015, "MsgArchSeekExtra", 12, [(0, "value", "u32")]),
    _m(VIDEO, TO_SERVER, 1003, "MsgArchRead", 12, [(0, "count", "u32"), (4, "flags", "u32"), (8, "sequence", "u32")]),
    # video connection, server to client
    _m(VIDEO, TO_CLIENT, 4, "MsgLoginReply", 66, _LOGIN_REPLY),
    _m(VIDEO, TO_CLIENT, 32, "MsgLoginChallenge", 124, _LOGIN_CHALLENGE),
    _m(VIDEO, TO_CLIENT, 14, "MsgVideoFrame", 21,
       [(14, "camera", "u8"), (15, "flags", "u16"), (17, "length", "u32")], tail_field="length"),
    _m(VIDEO, TO_CLIENT, 6, "MsgCameraInfo", 35, [(0, "camera", "u8"), (1, "flags", "u32"), (5, "name", ("char", 30))]),
    _m(VIDEO, TO_CLIENT, 7, "MsgInoutState", 8, [(0, "input_mask", "u32"), (4, "output_mask", "u32")]),
    _m(VIDEO, TO_CLIENT, 8, "MsgInputName", 31, [(0, "input", "u8"), (1, "name", ("char", 30))]),
    _m(VIDEO, TO_CLIENT, 9, "MsgOutputName", 31, [(0, "output", "u8"), (1, "name", ("char", 30))]),
    _m(VIDEO, TO_CLIENT, 30, "MsgAudioName", 36, [(0, "channel", "u32"), (4, "name", ("char", 32))]),
    _m(VIDEO, TO_CLIENT, 33, "MsgSessionTime", 36, [(0, "seconds", "u32")]),
    _m(VIDEO, TO_CLIENT, 17, "MsgArchMapReply", 56,
       [(0, "request_start", "i64"), (8, "request_end", "i64"), (16, "part_start", "i64"), (24, "part_end", "i64"),
        (32, "entries_a", "i32"), (36, "entries_b", "i32"), (40, "entries_c", "i32"), (44, "length", "u32"),
        (48, "format", "u32"), (52, "times", "i32")], tail_field="length"),
    _m(VIDEO, TO_CLIENT, 1002, "MsgArchSeekReply", 40, [(4 * i, "w%d" % i, "u32") for i in range(10)]),
    _m(VIDEO, TO_CLIENT, 1004, "MsgArchFrame", 64,
       [(0, "camera", "u32"), (4, "value_a", "u32"), (8, "value_b", "u32"), (16, "time", "i64"),
        (24, "position", "i64"), (32, "next_position", "i64"), (44, "sequence", "u32"), (48, "marker", "u32"),
        (52, "kind", "u8"), (56, "length", "u32")], tail_field="length"),
    # event connection (the server connects to the client)
    _m(EVENT, TO_CLIENT, 1, "MsgServerEvent", 396,
       [(128, "text_b", ("char", 32)), (160, "text_c", ("char", 32)), (192, "addressee", ("char", 32)),
        (224, "text_d", ("char", 128)), (352, "text_a", ("char", 32)), (384, "value_a", "u32"),
        (388, "value_b", "u32")]),
    _m(EVENT, TO_SERVER, 2, "MsgServerEventAck", 4, [(0, "zero", "u32")]),
]


def _lookup(link, direction, key, value):
    if link == STREAM:
        link = VIDEO
    for m in CATALOGUE:
        if m.link == link and m.direction == direction and getattr(m, key) == value:
            return m
    return None


def find(link, direction, msg_type):
    """The catalogue entry; stream connections use the video connection's entries."""
    return _lookup(link, direction, "type", msg_type)


def by_name(link, direction, name):
    m = _lookup(link, direction, "name", name)
    if m is None:
        raise KeyError(name)
    return m


def _put(buf, offset, kind, value):
    if isinstance(kind, str):
        struct.pack_into(_SCALARS[kind], buf, offset, value)
        return
    what, count = kind
    if what == "char":
        raw = value.encode("latin-1") if isinstance(value, str) else bytes(value)
        raw = raw[:count]
        buf[offset:offset + len(raw)] = raw
    elif what == "utf16":
        raw = value.encode("utf-16-le") if isinstance(value, str) else bytes(value)
        raw = raw[:2 * count]
        buf[offset:offset + len(raw)] = raw
    elif what == "bytes":
        raw = bytes(value)[:count]
        buf[offset:offset + len(raw)] = raw
    else:
        raise ValueError(what)


def _get(payload, offset, kind):
    if isinstance(kind, str):
        return struct.unpack_from(_SCALARS[kind], payload, offset)[0]
    what, count = kind
    raw = bytes(payload[offset:offset + (2 * count if what == "utf16" else count)])
    if what == "char":
        end = raw.find(b"\0")
        return (raw if end < 0 else raw[:end]).decode("latin-1")
    if what == "utf16":
        units = [raw[i] | (raw[i + 1] << 8) for i in range(0, len(raw) - 1, 2)]
        if 0 in units:
            units = units[:units.index(0)]
        return "".join(chr(u) for u in units)
    return raw


def encode(message, tail=b"", **values):
    """The payload of `message`: zeros, the given fields, then the tail bytes.

    A head-plus-tail message gets its length field from the tail unless the
    caller sets it (to make a lying length)."""
    buf = bytearray(message.size)
    if message.tail_field and message.tail_field not in values:
        values[message.tail_field] = len(tail)
    for name, value in values.items():
        offset, _, kind = message.field(name)
        _put(buf, offset, kind, value)
    return bytes(buf) + bytes(tail)


def decode(message, payload):
    """The fields of a payload as a dict (tail bytes under 'tail')."""
    values = {}
    for offset, name, kind in message.fields:
        values[name] = _get(payload, offset, kind)
    if message.tail_field:
        values["tail"] = bytes(payload[message.size:])
    return values


def size_ok(message, payload):
    """Whether a received payload has the size its receiver requires."""
    n = len(payload)
    if message.records:
        return True
    if message.tail_field:
        if n < message.size:
            return False
        return n == message.size + decode(message, payload)[message.tail_field]
    return n == message.size


# ---- Logins ----

LOGIN_RESULT_ERRORS = {0: 0, 1: 5, 2: 1238, 3: 1931, 4: 1239}   # other results become 22

LOGIN_NUMBERS = {
    CONTROL: {"request": 20, "response": 44, "reply": 21, "challenge": 45},
    VIDEO: {"request": 3, "response": 31, "reply": 4, "challenge": 32},
    STREAM: {"request": 3, "response": 31, "reply": 4, "challenge": 32},
}


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


def challenge_answer(password, challenge):
    """The 32 hex digits a client answers a challenge with.

    inner = MD5 hex of the password's 8-bit bytes; answer = MD5 hex of the
    UTF-16LE bytes of inner followed by the challenge text (at most 47
    units), without a terminator."""
    inner = md5_hex(password.encode("latin-1"))
    return md5_hex((inner + challenge[:47]).encode("utf-16-le"))


def login_reply(link, result=0, protocol_version=25, login_value=0, live_mask=0, archive_mask=0,
                input_mask=0, output_mask=0, audio_mask=0, server_name=""):
    m = find(link, TO_CLIENT, LOGIN_NUMBERS[link]["reply"])
    return encode(m, result=result, protocol_version=protocol_version, login_value=login_value,
                  live_mask=live_mask, archive_mask=archive_mask, input_mask=input_mask,
                  output_mask=output_mask, audio_mask=audio_mask, server_name=server_name)


def login_challenge(link, text, value=0, spill=False):
    """A challenge payload. The text field holds 47 units; with spill, units 47
    to 51 of a longer text go on into bytes 94..103, which a client must never
    read (its answer covers the first 47 units only)."""
    m = find(link, TO_CLIENT, LOGIN_NUMBERS[link]["challenge"])
    payload = bytearray(encode(m, text=text, value=value))
    if spill:
        extra = text[47:52].encode("utf-16-le")
        payload[94:94 + len(extra)] = extra
    return bytes(payload)


def server_event(addressee="", text_a="", text_b="", text_c="", text_d="", value_a=0, value_b=0):
    m = find(EVENT, TO_CLIENT, 1)
    return encode(m, addressee=addressee, text_a=text_a, text_b=text_b, text_c=text_c, text_d=text_d,
                  value_a=value_a, value_b=value_b)


# ---- Multi-channel sound packet (the data of MsgAudioData, 37) ----

SOUND_PACKET_HEAD = 272
SOUND_CHANNELS = 32


def sound_packet(parts, count=None, sizes=None):
    """A sound packet: 272-byte head, then the parts in order.

    parts: (channel, sample_rate, samples, codec, data) tuples. The head holds
    +8 u32 channel mask, +12 u16 part count, +14 + 2c u16 sample rate and
    +78 + 2c u16 sample count of channel c, +142 + 2k u16 byte count and
    +206 + 2k u16 channel of part k. Each part is a 4-byte prefix (codec in
    byte 2) and its data. count and sizes ({k: n}) put other values in the
    head, for malformed packets."""
    head = bytearray(SOUND_PACKET_HEAD)
    mask = 0
    body = b""
    for k, (channel, rate, samples, codec, data) in enumerate(parts):
        part = bytes([0, 0, codec & 0xFF, 0]) + bytes(data)
        mask |= 1 << channel
        struct.pack_into("<H", head, 14 + 2 * channel, rate & 0xFFFF)
        struct.pack_into("<H", head, 78 + 2 * channel, samples & 0xFFFF)
        if k < SOUND_CHANNELS:
            struct.pack_into("<H", head, 142 + 2 * k, len(part) & 0xFFFF)
            struct.pack_into("<H", head, 206 + 2 * k, channel)
        body += part
    struct.pack_into("<I", head, 8, mask)
    struct.pack_into("<H", head, 12, len(parts) if count is None else count)
    for k, n in (sizes or {}).items():
        struct.pack_into("<H", head, 142 + 2 * k, n & 0xFFFF)
    return bytes(head) + body


def audio_data(packet):
    """The payload of MsgAudioData: u32 byte count, 8 bytes, the packet."""
    return struct.pack("<I", len(packet)) + bytes(8) + packet


# ---- Video payload header ----

JFIF_START = bytes([0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10]) + b"JFIF"


def encode_frame_size(width, height, codec_type):
    """The four size-code bytes: checksum, codec and unit flag, height and width in units."""
    eighths = (width % 16 != 0 or height % 16 != 0) and width <= 2040 and height <= 2040
    unit = 8 if eighths else 16
    b1 = (codec_type | 0x80) if eighths else (codec_type & 0x7F)
    b2 = (height // unit) & 0xFF
    b3 = (width // unit) & 0xFF
    return bytes([(b1 + b2 + b3) & 0xFF, b1, b2, b3])


def payload_header(width, height, codec_type, flags_byte=0):
    return encode_frame_size(width, height, codec_type) + struct.pack("<I", flags_byte << 24)


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF
