// The message catalogue as data: which server messages each connection kind
// handles and the payload size each must have, and the server protocol
// versions from which the client may send each of its messages.
#pragma once

#include "engine/wire/wire_messages.h"

namespace wire {

enum LinkKind {
    kLinkControl,   // client to the server's port + 1
    kLinkVideo,     // client to the server's port
    kLinkStream,    // per-camera stream connection to the server's port; video numbers
    kLinkEvent      // the server to the client's listening port
};

// How a received message's payload size is judged.
enum SizeRule {
    kSizeFixed,          // exactly `size` bytes
    kSizeHeadPlusField,  // at least `size`, and exactly `size` + the u32 at `lengthOffset`
    kSizeRecords         // any length; whole records of `size` bytes, a shorter tail ignored
};

struct ReceivedMessage {
    LinkKind link;
    int type;
    SizeRule rule;
    int size;
    int lengthOffset;
};

enum ReceiveCheck {
    kReceiveNotHandled,   // the connection does not handle this number
    kReceiveBadSize,      // handled number, wrong size: ignored (event connection: closes with 22)
    kReceiveOk
};

// Judges a whole received message against the catalogue. Sums of a head and a
// length field from the network are computed in 64 bits.
ReceiveCheck CheckReceived(LinkKind link, int type, const BYTE* payload, int length);

// The catalogue entry of a server message, or NULL.
const ReceivedMessage* FindReceived(LinkKind link, int type);

// ---- Protocol-version gates of the client's messages ----

// The client sends `type` on `link` only while minVersion <= pv <= maxVersion.
struct VersionGate {
    LinkKind link;
    int type;
    uint32_t minVersion;
    uint32_t maxVersion;
};

const uint32_t kAnyVersion = 0xFFFFFFFFu;

// Whether the client may send message `type` on `link` to a server of
// protocol version pv. Messages without a gate are always allowed.
bool IsSendAllowed(LinkKind link, int type, uint32_t pv);

// Rules that depend on the version within one message.
const uint32_t kResyncAudioMinVersion = 10;        // MsgResync kind 5 when pv > 9
const uint32_t kAudioMask32MinVersion = 22;        // login reply audio mask: u16 below 22, u32 from 22
const uint32_t kArchMapWideMinVersion = 6;         // bit 31 of the map request's bins when pv > 5
const uint32_t kStreamValuesV1WideMaxCamera = 20;  // pv <= 20: StreamValuesV1 camera limited to 15
const uint32_t kSeekExtraMinVersion = 26;          // MsgArchSeekExtra when pv > 25

// The audio presence mask of a login reply for protocol version pv.
uint32_t LoginReplyAudioMask(const LoginReplyLayout& reply, uint32_t pv);
// The bins word of an archive map request.
uint32_t ArchMapRequestBins(uint32_t bins, uint32_t pv);
// The camera index MsgStreamValuesV1 carries for a server of version pv.
uint32_t StreamValuesV1Camera(uint32_t camera, uint32_t pv);

}  // namespace wire
