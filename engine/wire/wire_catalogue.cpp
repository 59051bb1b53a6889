/*
 * Answers catalogue questions by scanning two constant tables and applies the version rules that
 * change a single field. CheckReceived finds the row for a link and message number, then judges
 * the payload length by that row's rule. IsSendAllowed looks for a version gate in the same way,
 * but treats a missing row as permission, whereas a missing received row means the message is not
 * handled. The last three functions are pure calculations on the protocol version.
 */
#include "engine/wire/wire_catalogue.h"

namespace wire {

namespace {

// The lookup key is link and type together, since the stream connection reuses video numbers; the
// first match wins, so a pair needs exactly one row. For kSizeHeadPlusField the offset must leave
// four bytes inside the head, as CheckReceived relies on that when it reads the field.
const ReceivedMessage kReceived[] = {
    // control connection, server to client
    {kLinkControl, control::LoginReply, kSizeFixed, sizeof(control::MsgLoginReply), 0},
    {kLinkControl, control::LoginChallenge, kSizeFixed, sizeof(control::MsgLoginChallenge), 0},
    {kLinkControl, control::StateEvent, kSizeFixed, sizeof(control::MsgStateEvent), 0},
    {kLinkControl, control::PtzDone, kSizeFixed, sizeof(control::MsgPtzDone), 0},
    {kLinkControl, control::InputValues, kSizeFixed, sizeof(control::MsgInputValues), 0},
    {kLinkControl, control::AudioData, kSizeHeadPlusField, sizeof(control::MsgAudioDataHead),
     offsetof(control::MsgAudioDataHead, length)},
    {kLinkControl, control::StatusMasks, kSizeFixed, sizeof(control::MsgStatusMasks), 0},
    {kLinkControl, control::PtzAvailable, kSizeFixed, sizeof(control::MsgPtzAvailable), 0},
    {kLinkControl, control::PtzNames, kSizeRecords, sizeof(control::PtzNameRecord), 0},
    // video connection, server to client
    {kLinkVideo, video::LoginReply, kSizeFixed, sizeof(video::MsgLoginReply), 0},
    {kLinkVideo, video::LoginChallenge, kSizeFixed, sizeof(video::MsgLoginChallenge), 0},
    {kLinkVideo, video::VideoFrame, kSizeHeadPlusField, sizeof(video::MsgVideoFrameHead),
     offsetof(video::MsgVideoFrameHead, length)},
    {kLinkVideo, video::CameraInfo, kSizeFixed, sizeof(video::MsgCameraInfo), 0},
    {kLinkVideo, video::InoutState, kSizeFixed, sizeof(video::MsgInoutState), 0},
    {kLinkVideo, video::InputName, kSizeFixed, sizeof(video::MsgInputName), 0},
    {kLinkVideo, video::OutputName, kSizeFixed, sizeof(video::MsgOutputName), 0},
    {kLinkVideo, video::AudioName, kSizeFixed, sizeof(video::MsgAudioName), 0},
    {kLinkVideo, video::SessionTime, kSizeFixed, sizeof(video::MsgSessionTime), 0},
    {kLinkVideo, video::ArchMapReply, kSizeHeadPlusField, sizeof(video::MsgArchMapReplyHead),
     offsetof(video::MsgArchMapReplyHead, tailLength)},
    {kLinkVideo, video::ArchSeekReply, kSizeFixed, sizeof(video::MsgArchSeekReply), 0},
    {kLinkVideo, video::ArchFrame, kSizeHeadPlusField, sizeof(video::MsgArchFrameHead),
     offsetof(video::MsgArchFrameHead, length)},
    // stream connection: only its login and its camera's frames
    {kLinkStream, video::LoginReply, kSizeFixed, sizeof(video::MsgLoginReply), 0},
    {kLinkStream, video::LoginChallenge, kSizeFixed, sizeof(video::MsgLoginChallenge), 0},
    {kLinkStream, video::VideoFrame, kSizeHeadPlusField, sizeof(video::MsgVideoFrameHead),
     offsetof(video::MsgVideoFrameHead, length)},
    // event connection
    {kLinkEvent, event::ServerEvent, kSizeFixed, sizeof(event::MsgServerEvent), 0},
};

// Both bounds are inclusive. Where an old message gives way to a newer one the ranges meet without
// overlap: CameraActiveMask ends at 22 and CameraActive starts at 23. A type gets one row per
// link, because the scan stops at the first match and a second range would not be reached.
const VersionGate kGates[] = {
    {kLinkControl, control::AudioEnable, 5, kAnyVersion},
    {kLinkControl, control::AudioMask, 10, kAnyVersion},
    {kLinkControl, control::ControlStart, 10, kAnyVersion},
    {kLinkControl, control::CameraCommand, 19, kAnyVersion},
    {kLinkControl, control::CameraRefresh, 25, kAnyVersion},
    {kLinkVideo, video::CameraActiveMask, 0, 22},
    {kLinkVideo, video::StreamValuesV1, 3, 22},
    {kLinkVideo, video::CameraActive, 23, kAnyVersion},
    {kLinkVideo, video::StreamValue3, 23, kAnyVersion},
    {kLinkVideo, video::StreamValue2, 23, kAnyVersion},
    {kLinkVideo, video::StreamValues, 23, kAnyVersion},
    {kLinkVideo, video::StreamSize, 23, kAnyVersion},
    {kLinkVideo, video::StreamLevel, 23, kAnyVersion},
    {kLinkVideo, video::ArchEnable, 7, kAnyVersion},
    {kLinkVideo, video::ArchSeek, 7, kAnyVersion},
    {kLinkVideo, video::ArchRead, 7, kAnyVersion},
    {kLinkVideo, video::ArchSeekExtra, kSeekExtraMinVersion, kAnyVersion},
    // The stream connection's camera messages follow the video connection's
    // gates; 40 also goes out after every stream login, which the stream
    // connection sends without asking.
    {kLinkStream, video::StreamValuesV1, 3, 22},
    {kLinkStream, video::StreamValue3, 23, kAnyVersion},
    {kLinkStream, video::StreamValue2, 23, kAnyVersion},
    {kLinkStream, video::StreamValues, 23, kAnyVersion},
    {kLinkStream, video::StreamSize, 23, kAnyVersion},
    {kLinkStream, video::StreamLevel, 23, kAnyVersion},
};

}  // namespace

const ReceivedMessage* FindReceived(LinkKind link, int type) {
    for (const ReceivedMessage& m : kReceived) {
        // The result points into the constant table, so it stays valid and is not freed by the
        // caller.
        if (m.link == link && m.type == type)
            return &m;
    }
    return nullptr;
}

ReceiveCheck CheckReceived(LinkKind link, int type, const BYTE* payload, int length) {
    const ReceivedMessage* m = FindReceived(link, type);
    if (!m)
        return kReceiveNotHandled;
    // A null payload is accepted only with length 0; this must come before the length field is
    // read.
    if (length < 0 || (length > 0 && !payload))
        return kReceiveBadSize;
    switch (m->rule) {
    case kSizeFixed:
        return length == m->size ? kReceiveOk : kReceiveBadSize;
    case kSizeHeadPlusField:
        // Makes sure the whole head is there before its length field is read. With a head of 16
        // bytes and a field of 100, only a payload of 116 bytes passes.
        if (length < m->size)
            return kReceiveBadSize;
        return IsExactSum(length, m->size, ReadLeU32(payload + m->lengthOffset)) ? kReceiveOk : kReceiveBadSize;
    // Even an empty payload passes, so the code that walks the records has to check that each one
    // is whole.
    case kSizeRecords:
        return kReceiveOk;
    }
    // Reached only for a rule value outside the enum, which is then refused.
    return kReceiveBadSize;
}

bool IsSendAllowed(LinkKind link, int type, uint32_t pv) {
    for (const VersionGate& g : kGates) {
        // The first matching row decides alone: CameraActiveMask is allowed at version 22 and
        // refused at 23.
        if (g.link == link && g.type == type)
            return pv >= g.minVersion && pv <= g.maxVersion;
    }
    // A new message that needs a minimum version must get a row above, or it is allowed for every
    // version.
    return true;
}

uint32_t LoginReplyAudioMask(const LoginReplyLayout& reply, uint32_t pv) {
    uint32_t word = reply.audioMask.Get();
    // At version 21 a word of 0x00030005 gives 0x0005, since only the low half is the mask; at 22
    // the whole word counts.
    return pv < kAudioMask32MinVersion ? (word & 0xFFFFu) : word;
}

uint32_t ArchMapRequestBins(uint32_t bins, uint32_t pv) {
    // Version 5 gets the bins word unchanged; from version 6 the flag is added to the same word,
    // so the bin count must not use that bit itself.
    return pv >= kArchMapWideMinVersion ? (bins | video::kArchMapWideEntries) : bins;
}

uint32_t StreamValuesV1Camera(uint32_t camera, uint32_t pv) {
    // At version 20 camera 18 is sent as 15, and so is camera 16, so the index no longer tells
    // them apart; at 21 camera 18 stays 18. Indexes up to 15 are the same for every version.
    return pv <= kStreamValuesV1WideMaxCamera && camera > 15 ? 15 : camera;
}

}  // namespace wire
