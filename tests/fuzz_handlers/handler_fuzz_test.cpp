// Bodies of every length from 0 to the expected size + 16, random and mutated
// from well-formed ones, fed to the handlers of the control, video, stream and
// event connections. Each body ends where a PAGE_NOACCESS page begins, so a
// read past the received length faults. A handled number with another size
// must be ignored (0) on the login links and close with 22 on the event link;
// a body of the right size is either handled (0) or refused with 22.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/server/app_environment.h"
#include "engine/audio/audio_reports.h"
#include "engine/camera/camera_reports.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/events/appc_core_network_events.h"
#include "engine/events/event_socket.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/link/socket_control.h"
#include "engine/link/socket_video.h"
#include "engine/link/socket_video_stream.h"
#include "engine/archive/arch_map_reader2.h"
#include "engine/archive/arch_media_reader20.h"
#include "runtime/frames/frame_allocator.h"
#include "../archive/arch_test_util.h"
#include "../wire/wire_test_util.h"

#include <psapi.h>

namespace {

const int kBadCommand = 22;

// The archive requests pending while the video link is fuzzed: a 500-bin map
// of this range, the seek with sequence 0 and the read with sequence 2.
const int64_t kMapFrom = 134428032000000000LL;
const int64_t kMapTo = kMapFrom + 863999999999LL;
const uint32_t kSeekSequence = 0;
const uint32_t kReadSequence = 2;

void PutU32(std::vector<BYTE>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4 && at + i < v.size(); ++i)
        v[at + i] = static_cast<BYTE>(x >> (8 * i));
}

// One server-to-client message: its number, the fixed size (or the head size
// of a head + n message, or the record size of a records message), where n
// sits for head + n, and the offset of an object index (-1 none) with its width.
enum SizeRule { kFixed, kHeadPlusN, kRecords };
struct Handled {
    int type;
    SizeRule rule;
    int size;
    int lengthAt;
    int indexAt;
    int indexBytes;
};

// Sizes and layouts as the server sends them.
const Handled kControl[] = {
    {21, kFixed, 66, 0, -1, 0},   {45, kFixed, 124, 0, -1, 0}, {10, kFixed, 8, 0, 4, 4},
    {25, kFixed, 1, 0, 0, 1},     {33, kFixed, 85, 0, 0, 1},   {37, kHeadPlusN, 12, 0, -1, 0},
    {43, kFixed, 28, 0, -1, 0},   {61, kFixed, 88, 0, 0, 4},   {62, kRecords, 80, 0, 0, 4},
};
const Handled kVideo[] = {
    {4, kFixed, 66, 0, -1, 0},          {32, kFixed, 124, 0, -1, 0},       {14, kHeadPlusN, 21, 17, 14, 1},
    {6, kFixed, 35, 0, 0, 1},           {7, kFixed, 8, 0, -1, 0},          {8, kFixed, 31, 0, 0, 1},
    {9, kFixed, 31, 0, 0, 1},           {30, kFixed, 36, 0, 0, 4},         {33, kFixed, 36, 0, -1, 0},
    {17, kHeadPlusN, 56, 44, -1, 0},    {1002, kFixed, 40, 0, -1, 0},      {1004, kHeadPlusN, 64, 56, -1, 0},
};
const Handled kStream[] = {
    {4, kFixed, 66, 0, -1, 0}, {32, kFixed, 124, 0, -1, 0}, {14, kHeadPlusN, 21, 17, 14, 1},
};

bool IsRightSize(const Handled& h, const std::vector<BYTE>& body) {
    const int length = static_cast<int>(body.size());
    switch (h.rule) {
    case kFixed: return length == h.size;
    case kRecords: return true;
    case kHeadPlusN: {
        if (length < h.size) return false;
        uint32_t n = body[h.lengthAt] | (body[h.lengthAt + 1] << 8) | (body[h.lengthAt + 2] << 16) |
                     (static_cast<uint32_t>(body[h.lengthAt + 3]) << 24);
        return static_cast<int64_t>(length) == h.size + static_cast<int64_t>(n);
    }
    }
    return false;
}

// The bodies of one length: random bytes, then well-formed ones (right length
// field, index in or just out of range, video flags that pass the intake) with
// a few bytes changed.
std::vector<std::vector<BYTE>> Bodies(TestRandom& r, const Handled& h, int length) {
    std::vector<std::vector<BYTE>> out;
    for (int k = 0; k < 12; ++k) {
        std::vector<BYTE> body(length);
        for (BYTE& b : body) b = static_cast<BYTE>(r.Next());
        if (k >= 2) {
            if (h.rule == kHeadPlusN && length >= h.size) PutU32(body, h.lengthAt, static_cast<uint32_t>(length - h.size));
            if (h.type == 14 && length > 16) body[15] = static_cast<BYTE>(0x10 | r.Below(8) | (r.Below(2) << 6));
            const uint32_t indices[] = {0, 31, 32, 0xFFFFFFFFu, static_cast<uint32_t>(r.Below(40))};
            const uint32_t index = indices[r.Below(5)];
            if (h.indexAt >= 0 && length >= h.indexAt + h.indexBytes) {
                if (h.indexBytes == 1) body[h.indexAt] = static_cast<BYTE>(index);
                else PutU32(body, h.indexAt, index);
            }
            if (h.rule == kRecords)
                for (int at = 0; at + 8 <= length; at += h.size) {
                    PutU32(body, at, static_cast<uint32_t>(r.Below(34)));
                    PutU32(body, at + 4, static_cast<uint32_t>(r.Below(150)));
                }
            if (h.type == 17 && length >= 56) {
                // A part of the pending map: the echo and entry count match,
                // so the counts and the coded runs reach the decoder.
                archtest::PutLe(body, 0, static_cast<uint64_t>(kMapFrom), 8);
                archtest::PutLe(body, 8, static_cast<uint64_t>(kMapTo), 8);
                archtest::PutLe(body, 48, 51u | (r.Below(2) << 31), 4);
                for (int at = 32; at <= 40; at += 4) PutU32(body, at, r.Below(4) ? r.Below(12) : r.Next());
                PutU32(body, 52, r.Below(4) ? r.Below(4) : r.Next());
            }
            if (h.type == 1002 && length >= 40) PutU32(body, 32, kSeekSequence);
            if (h.type == 1004 && length >= 64) PutU32(body, 44, kReadSequence);
            if (h.type == 37 && length >= 12 + 14) {
                // A composite sound packet: mask, part count, rates, samples,
                // part sizes and channels, the sizes sometimes past the data.
                BYTE* p = body.data() + 12;
                PutU32(body, 12 + 8, r.Below(2) ? 0xFFFFFFFFu : r.Next());
                p[12] = static_cast<BYTE>(r.Below(34));
                p[13] = 0;
                for (int i = 0; i < 32 && 206 + 2 * i + 1 < length - 12; ++i) {
                    p[142 + 2 * i] = static_cast<BYTE>(r.Below(80));
                    p[143 + 2 * i] = r.Below(8) ? 0 : static_cast<BYTE>(r.Next());
                    p[206 + 2 * i] = static_cast<BYTE>(r.Below(33));
                    p[207 + 2 * i] = 0;
                }
            }
            int edits = (k - 2) % 4;
            for (int e = 0; e < edits && length > 0; ++e) body[r.Below(length)] ^= static_cast<BYTE>(1 << r.Below(8));
        }
        out.push_back(body);
    }
    return out;
}

struct WinsockUp {
    WinsockUp() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUp() { WSACleanup(); }
};

// Feeds every handled number of a table; `handle` is the link's HandleMessage.
void FuzzLink(const char* link, const Handled* table, size_t count, uint32_t seed,
              const std::function<int(int, const BYTE*, int)>& handle, bool closesOnBadIndex = false) {
    TestRandom r(seed);
    for (size_t t = 0; t < count; ++t) {
        const Handled& h = table[t];
        // Head + n messages also get tails: a sound packet has a 272-byte
        // header of its own, a video payload an 8-byte one.
        const int tail = h.rule == kRecords ? 2 * h.size : h.rule != kHeadPlusN ? 0 : h.type == 37 ? 400 : 64;
        const int longest = h.size + tail + 16;
        for (int length = 0; length <= longest; ++length) {
            for (const std::vector<BYTE>& body : Bodies(r, h, length)) {
                GuardedBuffer guarded(body);
                const int result = handle(h.type, guarded.data(), guarded.size());
                if (!IsRightSize(h, body)) {
                    ASSERT_EQ(0, result) << link << " message " << h.type << " of " << length
                                         << " bytes: another size is ignored, got " << result;
                } else if (closesOnBadIndex && (h.type == 6 || h.type == 8 || h.type == 9 || h.type == 30)) {
                    // Camera info and the names: an index outside 0..31 has no object.
                    uint32_t index = body[h.indexAt];
                    if (h.indexBytes == 4)
                        index |= (body[h.indexAt + 1] << 8) | (body[h.indexAt + 2] << 16) |
                                 (static_cast<uint32_t>(body[h.indexAt + 3]) << 24);
                    const int expected = index < 32 ? 0 : kBadCommand;
                    ASSERT_EQ(expected, result) << link << " message " << h.type << " for index " << index
                                                << ": got " << result << ", expected " << expected;
                } else if (h.type != 21 && h.type != 4) {   // a login reply may carry a login error
                    ASSERT_TRUE(result == 0 || result == kBadCommand)
                        << link << " message " << h.type << " of " << length << " bytes: got " << result
                        << ", expected 0 or 22";
                }
            }
        }
    }
}

class HandlerFuzzTest : public ::testing::Test {
protected:
    HandlerFuzzTest() { env.frameAllocator = &allocator; }
    WinsockUp winsock;
    CFrameAllocator allocator;   // outlives the state and every frame it made
    CAppEnvironment env;
    CAppcCoreConnectionState state{nullptr, &env};
};

TEST_F(HandlerFuzzTest, ControlLink) {
    CSocketControlBuffer queue;
    CSocketControl socket(&queue, &state);
    FuzzLink("control", kControl, sizeof(kControl) / sizeof(kControl[0]), 0x1234u,
             [&](int type, const BYTE* p, int n) { return socket.HandleMessage(type, p, n); });
}

TEST_F(HandlerFuzzTest, ControlLinkWithAllChannelsPresent) {
    // Sound packets are cut into every channel's part.
    state.AudioReports().SetPresentMask(0xFFFFFFFFu);
    CSocketControlBuffer queue;
    CSocketControl socket(&queue, &state);
    const Handled audio[] = {{37, kHeadPlusN, 12, 0, -1, 0}};
    FuzzLink("control", audio, 1, 0x777u,
             [&](int type, const BYTE* p, int n) { return socket.HandleMessage(type, p, n); });
}

// The archive readers of a video queue, enabled, with a map request, a seek
// and a read pending.
struct PendingReaders {
    explicit PendingReaders(CSocketVideoBuffer* queue) {
        queue->SetProtocolVersion(25);
        map.SetQueue(queue);
        media.SetQueue(queue);
        map.Enable(TRUE, 0xFFFFFFFFu);
        media.Enable(TRUE);
        map.GetPart(0, 500, kMapFrom, kMapTo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        uint32_t mask = 0;
        media.Seek(kMapFrom, 0xFFFFFFFFu, &mask, 1, 0);                       // sequence 0
        media.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 0);     // sequence 2
    }
    CArchMapReader2 map;
    CArchMediaReader20 media;
};

TEST_F(HandlerFuzzTest, VideoLink) {
    state.CameraReports().SetPresentMask(0xFFFFFFFFu);
    CSocketVideoBuffer queue;
    PendingReaders readers(&queue);
    CSocketVideo socket(&queue, &state);
    FuzzLink("video", kVideo, sizeof(kVideo) / sizeof(kVideo[0]), 0x5678u,
             [&](int type, const BYTE* p, int n) { return socket.HandleMessage(type, p, n); }, true);
    EXPECT_GT(readers.media.GetQueuedFrameCount(), 0) << "frames of the pending read reached the ring";
}

SIZE_T PeakCommit() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakPagefileUsage;
}

TEST_F(HandlerFuzzTest, CraftedArchiveMapRepliesStoreNothing) {
    CSocketVideoBuffer queue;
    PendingReaders readers(&queue);
    CSocketVideo socket(&queue, &state);
    const SIZE_T peakBefore = PeakCommit();
    for (const archtest::NamedBody& crafted : archtest::CraftedMapBodies(kMapFrom, kMapTo)) {
        GuardedBuffer guarded(crafted.body);
        EXPECT_EQ(0, socket.HandleMessage(17, guarded.data(), guarded.size())) << crafted.name;
        EXPECT_EQ(0, readers.map.GetStoredPartCount()) << crafted.name << " was stored";
    }
    EXPECT_LT(PeakCommit() - peakBefore, static_cast<SIZE_T>(8u << 20)) << "the crafted counts made large arrays";
    const std::vector<BYTE> valid = archtest::ValidMapBody(kMapFrom, kMapTo);
    GuardedBuffer guarded(valid);
    EXPECT_EQ(0, socket.HandleMessage(17, guarded.data(), guarded.size()));
    EXPECT_EQ(1, readers.map.GetStoredPartCount()) << "a valid part afterwards is stored";
    std::vector<uint32_t> a;
    EXPECT_EQ(1, readers.map.GetPart(0, 500, kMapFrom, kMapTo, nullptr, nullptr, &a, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<uint32_t>(51, 5), a);
}

TEST_F(HandlerFuzzTest, StreamLink) {
    CSocketVideoStream socket(3, &state);
    FuzzLink("stream", kStream, sizeof(kStream) / sizeof(kStream[0]), 0x9abcu,
             [&](int type, const BYTE* p, int n) { return socket.HandleMessage(type, p, n); });
}

TEST_F(HandlerFuzzTest, EventLinkClosesOnEveryOtherSize) {
    CAppcCoreNetworkEvents events(nullptr);
    CEventSocket socket(&events, 1, 0);
    TestRandom r(0xdef0u);
    for (int type : {1, 2, 0, 7}) {
        for (int length = 0; length <= 396 + 16; ++length) {
            std::vector<BYTE> body(length);
            for (BYTE& b : body) b = static_cast<BYTE>(r.Next());
            if (length >= 224 && r.Below(2)) memset(body.data() + 192, 0, 32);   // the empty identity
            GuardedBuffer guarded(body);
            const int result = socket.HandleMessage(type, guarded.data(), guarded.size());
            if (type != 1 || length != 396)
                ASSERT_EQ(kBadCommand, result) << "event message " << type << " of " << length << " bytes";
            else
                ASSERT_TRUE(result == 0 || result == kBadCommand) << "event message of 396 bytes: got " << result;
        }
    }
}

}  // namespace
