// The archive readers on a real video link against the test recording
// server's archive: the requests they send, what they keep of the replies and
// what they drop, each at the protocol versions that matter.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arch_test_util.h"
#include "test_server_client.h"
#include "engine/archive/arch_map_reader2.h"
#include "engine/archive/arch_media_reader20.h"
#include "../link/server_link_fixture.h"

namespace {

// Runs the map reader and the media reader over a real link and compares what they deliver with
// the server's own list of frames and its record of requests. A call to GetPart, Seek or ReadFrame
// sends a request if a new one is needed, and the same call is then repeated as a poll while the
// socket thread stores the replies. Since replies come in request order, a later reply shows that
// earlier ones were handled. Server faults make it send stale, missing, repeated or late replies,
// and the readers must drop the wrong ones without closing the link.
const int64_t kSecond = 10000000;
const int64_t kStep = kSecond / 25;   // 40 ms between pictures
const int64_t kDay = 864000000000LL;
const int kBarrierType = 1999;        // recorded by the server, answered by nobody

// A picture as the server lists it, the reference for what the reader delivers.
struct ServerFrame {
    int64_t time;
    int kind;
    int bytes;
};

std::string Hex(const std::vector<BYTE>& bytes) {
    return HexOf(bytes.data(), bytes.size());
}

class ArchReaderLinkTest : public ServerLinkTest {
protected:
    // Sets up two overlapping recordings, so that reads have to mix cameras and seeks have to
    // choose between key frames.
    void SetUp() override {
        ServerLinkTest::SetUp();
        director.Call("archive-clear");
        director.Call("archive-fault reset");
        // Midnight is asked of the server, so that the test and the archive agree on the day.
        today = _strtoi64(director.Call("archive-today").c_str(), nullptr, 10);
        // The end is inclusive, the last tick before the next midnight.
        dayEnd = today + kDay - 1;
        t0 = today + 10 * 3600 * kSecond;
        // Camera 0: 30 pictures, a key frame every 5, a 10-s gap before the
        // 21st; camera 2: 10 pictures 20 ms after camera 0's, a key every 4.
        director.Call("archive-add 0 " + std::to_string(t0) + " 30 " + std::to_string(kStep) +
                      " key_every=5 gap_at=20 gap=" + std::to_string(10 * kSecond));
        director.Call("archive-add 2 " + std::to_string(t0 + kStep / 2) + " 10 " + std::to_string(kStep) +
                      " key_every=4");
        // This only tells the readers where to send. They are found on the queue for replies while
        // enabled, as the test without a registered reader shows.
        mapReader.SetQueue(&videoQueue);
        mediaReader.SetQueue(&videoQueue);
    }

    void TearDown() override {
        ServerLinkTest::TearDown();   // the socket threads end before the readers
        director.Call("archive-fault reset");
    }

    // Logs in at the given protocol version with cameras 0 and 2 (mask 0x5). The settings must be
    // in place before the link starts.
    void Connect(int pv) {
        params.archiveFlag = 1;
        PlainLogins("pv=" + std::to_string(pv) + " archive=0x5");
        ASSERT_NO_FATAL_FAILURE(StartConnected());
        link = VideoLink();
        barriers = 0;
    }

    // Ends one case of a table: the readers are switched off while the link is still there, then
    // the server gets a new round without faults.
    void Round() {
        mapReader.Enable(FALSE, 0);
        mediaReader.Enable(FALSE);
        NextRound();
        director.Call("archive-fault reset");
    }

    // Every message queued before this has reached the server.
    void Barrier() {
        // Only the count of these messages matters; the byte merely numbers them.
        const BYTE mark = static_cast<BYTE>(++barriers);
        videoQueue.Queue(kBarrierType, &mark, 1);
        WaitMessages(link, kBarrierType, barriers);
    }

    // Everything the server sent so far has been handled by the video socket
    // thread: a session time message sent last has reached the status record.
    void AwaitSocketThread() {
        // `marks` is not reset between links, so the value differs from the one the status record
        // already holds and a match can only come from this message.
        const int seconds = 1000 + ++marks;
        SendMsg(link, "MsgSessionTime seconds=" + std::to_string(seconds));
        ASSERT_TRUE(WaitUntil([&] { return status().GetTimeLimit() == seconds; }));
    }

    // Takes what the server has recorded so far and does not wait; a test calls Barrier first, or
    // waits for a reply that proves the request arrived.
    std::vector<ServerRecord> Sent(int type) { return RecordsOfType(link, type); }
    std::string Field(const ServerRecord& r, const char* key) { return DecodedField(Decode(link, r.index), key); }
    int64_t FieldI64(const ServerRecord& r, const char* key) { return _strtoi64(Field(r, key).c_str(), nullptr, 10); }

    // Asks the server for a camera's pictures in its own order, so an index here is the picture
    // number used in the expectations.
    std::vector<ServerFrame> ServerFrames(int camera) {
        std::string reply;
        std::vector<std::string> lines;
        director.Try("archive-frames " + std::to_string(camera), &reply, &lines);
        std::vector<ServerFrame> out;
        for (const std::string& l : lines) {
            long long t = 0;
            int index = 0, kind = 0, bytes = 0;
            // A line that does not give four values is left out rather than added half filled.
            if (sscanf(l.c_str(), "frame %d %lld %d %d", &index, &t, &kind, &bytes) == 4)
                out.push_back({t, kind, bytes});
        }
        return out;
    }

    // Polls a seek until it completes (1) or fails (0 with the error flag).
    int SeekUntilAnswered(int64_t time, uint32_t mask, uint32_t* repositioned, uint32_t flags = 1) {
        int result = 0;
        // The wait's own result is dropped. A timeout also leaves 0, so a test that expects a
        // failed seek checks HasError as well.
        WaitUntil([&] {
            result = mediaReader.Seek(time, mask, repositioned, flags, 0);
            return result == 1 || mediaReader.HasError();
        });
        return result;
    }

    // All replies the server owes for earlier requests have arrived: it
    // answers in request order, and this seek's reply comes last.
    void AwaitEarlierReplies() {
        uint32_t mask = 0;
        // Goes out through the media reader, which therefore has to be enabled, and aims just
        // after t0, where camera 0 has a key frame to find.
        SeekUntilAnswered(t0 + 1000 + barriers, 1, &mask);
        ++barriers;
    }

    // A frame with its own copy of the bytes, since the pointer ReadFrame hands out belongs to the
    // reader and the next read may change what is behind it.
    struct Taken {
        uint32_t camera;
        int64_t time;
        std::vector<BYTE> bytes;
        BYTE kind;
    };
    // Reads until `count` frames were taken (the first call starts the read).
    std::vector<Taken> ReadFrames(size_t count, uint32_t flags = 0) {
        std::vector<Taken> out;
        WaitUntil([&] {
            // Odd starting values, so that a field ReadFrame failed to set would stand out in the
            // comparison.
            uint32_t camera = 0xdeadbeef;
            int64_t time = 0;
            const BYTE* data = nullptr;
            int length = -1;
            BYTE kind = 0xEE;
            if (mediaReader.ReadFrame(&camera, &time, &data, &length, &kind, flags) == 1)
                out.push_back({camera, time, std::vector<BYTE>(data, data + length), kind});
            return out.size() >= count;
        });
        return out;
    }

    CArchMapReader2 mapReader;
    CArchMediaReader20 mediaReader;
    int link = 0;
    int barriers = 0;
    int marks = 0;
    int64_t today = 0, dayEnd = 0, t0 = 0;
};

// ---- map reader ----

TEST_F(ArchReaderLinkTest, TenPartsOfADayAtProtocolVersions5And6) {
    struct Case {
        int pv;
        uint32_t binsWord;
    };
    // At version 5 the bin count goes out plain; from version 6 on the word also has its top bit
    // set.
    const Case cases[] = {{5, 500}, {6, 500 | 0x80000000u}, {25, 500 | 0x80000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pv " + std::to_string(c.pv));
        ASSERT_NO_FATAL_FAILURE(Connect(c.pv));
        mapReader.Enable(TRUE, 0x1);   // camera 2's bits are masked off
        int64_t partFrom = 0, partTo = 0;
        std::vector<uint32_t> a, b, cc;
        std::vector<int64_t> times;
        // The first call sends the request and the second finds it still current, so it must not
        // send another.
        EXPECT_EQ(0, mapReader.GetPart(0, 500, today, dayEnd, &partFrom, &partTo, &a, &b, &cc, &times));
        EXPECT_EQ(0, mapReader.GetPart(0, 500, today, dayEnd, &partFrom, &partTo, &a, &b, &cc, &times));
        ASSERT_TRUE(WaitUntil([&] { return mapReader.GetStoredPartCount() == 10; }));
        Barrier();
        const std::vector<ServerRecord> requests = Sent(16);
        ASSERT_EQ(1u, requests.size()) << "one request for two polls";
        EXPECT_EQ(std::to_string(c.binsWord), Field(requests[0], "bins"));
        EXPECT_EQ(today, FieldI64(requests[0], "start"));
        EXPECT_EQ(dayEnd, FieldI64(requests[0], "end"));
        std::vector<int64_t> allTimes;
        uint32_t seenA = 0;
        for (int p = 0; p < 10; ++p) {
            // With no fault, slot p holds part p, since the parts are stored as they arrive.
            ASSERT_EQ(1, mapReader.GetPart(p, 500, today, dayEnd, &partFrom, &partTo, &a, &b, &cc, &times)) << p;
            // Cut in whole ticks by the same formula for both ends, so a part ends exactly where
            // the next one begins.
            EXPECT_EQ(today + (dayEnd - today) * p / 10, partFrom) << p;
            EXPECT_EQ(today + (dayEnd - today) * (p + 1) / 10, partTo) << p;
            ASSERT_EQ(51u, a.size());
            ASSERT_EQ(51u, b.size());
            ASSERT_EQ(51u, cc.size());
            // Collects the bits seen in the ten parts, so a single stray bit of camera 2 would
            // show.
            for (uint32_t m : a) seenA |= m;
            allTimes.insert(allTimes.end(), times.begin(), times.end());
        }
        EXPECT_EQ(0x1u, seenA) << "camera 0 recorded; camera 2's bit is masked off";
        const std::vector<ServerFrame> frames0 = ServerFrames(0);
        // The times are sorted here because the order of the cameras within a part is not relied
        // on.
        std::sort(allTimes.begin(), allTimes.end());
        // The camera mask does not filter the times: camera 2's start is listed although its bit
        // was removed from the masks. Camera 0's second start is the 21st picture, behind the gap.
        EXPECT_EQ((std::vector<int64_t>{t0, t0 + kStep / 2, frames0[20].time}), allTimes)
            << "recording starts: camera 0 twice (the gap), camera 2 once";
        // Ten parts exist, numbered 0 to 9; index 10 gives nothing even when all ten are stored.
        EXPECT_EQ(0, mapReader.GetPart(10, 500, today, dayEnd, &partFrom, &partTo, &a, &b, &cc, &times));
        Round();
    }
}

TEST_F(ArchReaderLinkTest, AnotherBinCountForTheSameRangeStartsAnew) {
    ASSERT_NO_FATAL_FAILURE(Connect(25));
    mapReader.Enable(TRUE, 0xFFFFFFFFu);
    std::vector<uint32_t> a, b, c;
    std::vector<int64_t> times;
    int64_t from = 0, to = 0;
    // Waits for the last slot, so the whole first reply is in before the bin count changes.
    ASSERT_TRUE(WaitUntil([&] { return mapReader.GetPart(9, 500, today, dayEnd, &from, &to, &a, &b, &c, &times); }));
    // The range is the same, but 200 bins need other parts, so this sends a request and must not
    // answer from the parts for 500.
    EXPECT_EQ(0, mapReader.GetPart(0, 200, today, dayEnd, &from, &to, &a, &b, &c, &times));
    EXPECT_EQ(0, mapReader.GetStoredPartCount()) << "the old request's parts are forgotten";
    ASSERT_TRUE(WaitUntil([&] { return mapReader.GetPart(0, 200, today, dayEnd, &from, &to, &a, &b, &c, &times); }));
    EXPECT_EQ(21u, a.size()) << "200 / 10 + 1 entries";
    // Going back to 500 is a new request again, as the first answer was not kept; that makes
    // three.
    EXPECT_EQ(0, mapReader.GetPart(0, 500, today, dayEnd, &from, &to, &a, &b, &c, &times));
    Barrier();
    const std::vector<ServerRecord> requests = Sent(16);
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(std::to_string(200 | 0x80000000u), Field(requests[1], "bins"));
}

// Slots are filled in order of arrival, so a rejected part moves the later ones up: without part
// 1, slot 1 holds part 2. A part sent twice takes two slots, and part 9 then finds none free.
TEST_F(ArchReaderLinkTest, PartsThatDoNotBelongAreNotStored) {
    struct Case {
        const char* fault;
        int stored;
        std::vector<int> spans;   // the part number of each stored slot
    };
    const Case cases[] = {
        {"map_echo=1", 9, {0, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"map_count=3", 9, {0, 1, 2, 4, 5, 6, 7, 8, 9}},
        {"map_drop=4", 9, {0, 1, 2, 3, 5, 6, 7, 8, 9}},
        {"map_dup=2", 10, {0, 1, 2, 2, 3, 4, 5, 6, 7, 8}},   // a matching eleventh part is dropped
        {"map_delay_ms=60", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_NO_FATAL_FAILURE(Connect(25));
        director.Call(std::string("archive-fault ") + c.fault);
        mapReader.Enable(TRUE, 0xFFFFFFFFu);
        // Needed for AwaitEarlierReplies, whose seek goes out through this reader.
        mediaReader.Enable(TRUE);
        std::vector<uint32_t> a, b, cc;
        std::vector<int64_t> times;
        int64_t from = 0, to = 0;
        EXPECT_EQ(0, mapReader.GetPart(0, 500, today, dayEnd, &from, &to, &a, &b, &cc, &times));
        if (strstr(c.fault, "delay")) {
            // Well below the 60 ms delay, so the second poll meets a request still waiting for its
            // first part.
            Sleep(20);
            EXPECT_EQ(0, mapReader.GetPart(0, 500, today, dayEnd, &from, &to, &a, &b, &cc, &times))
                << "nothing before the part arrives";
        }
        // The number of stored parts is not known to be final until the server has answered
        // something sent later.
        AwaitEarlierReplies();
        EXPECT_EQ(c.stored, mapReader.GetStoredPartCount());
        for (int slot = 0; slot < 10; ++slot) {
            const int got = mapReader.GetPart(slot, 500, today, dayEnd, &from, &to, &a, &b, &cc, &times);
            // A slot behind the last stored part returns 0, and the out values are then not looked
            // at.
            if (slot >= c.stored) {
                EXPECT_EQ(0, got) << "slot " << slot;
                continue;
            }
            ASSERT_EQ(1, got) << "slot " << slot;
            // The start of the span identifies the part, because the reply is stored by arrival
            // and not by part number.
            EXPECT_EQ(today + (dayEnd - today) * c.spans[slot] / 10, from) << "slot " << slot;
        }
        // A part that does not match is dropped without ending the connection.
        EXPECT_EQ(CConnectionStatus::kConnected, status().GetState());
        Round();
    }
}

TEST_F(ArchReaderLinkTest, CraftedMapRepliesStoreNothingAndKeepTheLinkOpen) {
    ASSERT_NO_FATAL_FAILURE(Connect(25));
    director.Call("archive-fault map_silent=1");   // only the parts sent below arrive
    mapReader.Enable(TRUE, 0xFFFFFFFFu);
    std::vector<uint32_t> a, b, c;
    std::vector<int64_t> times;
    int64_t from = 0, to = 0;
    EXPECT_EQ(0, mapReader.GetPart(0, 500, today, dayEnd, &from, &to, &a, &b, &c, &times));
    // The request must have reached the server first, so that the crafted parts answer a request
    // that is current.
    WaitMessages(link, 16, 1);
    for (const archtest::NamedBody& crafted : archtest::CraftedMapBodies(today, dayEnd)) {
        SCOPED_TRACE(crafted.name);
        director.Call("send " + std::to_string(link) + " 17 " + Hex(crafted.body));
    }
    // Sent behind the crafted ones on the same link, so once it is stored they have been handled.
    // Had one of them been stored, it would hold slot 0 instead.
    director.Call("send " + std::to_string(link) + " 17 " + Hex(archtest::ValidMapBody(today, dayEnd)));
    ASSERT_TRUE(WaitUntil([&] { return mapReader.GetPart(0, 500, today, dayEnd, &from, &to, &a, &b, &c, &times); }));
    EXPECT_EQ(today + (dayEnd - today) / 10, to) << "slot 0 is the valid part sent last";
    EXPECT_EQ(std::vector<uint32_t>(51, 5), a);
    EXPECT_EQ(std::vector<uint32_t>(51, 1), b);
    EXPECT_EQ(std::vector<uint32_t>(51, 4), c);
    EXPECT_EQ((std::vector<int64_t>{today + 7}), times);
    EXPECT_EQ(CConnectionStatus::kConnected, status().GetState());
    director.Call("archive-fault reset");
}

// ---- media reader ----

TEST_F(ArchReaderLinkTest, ProtocolVersion6SendsOnlyTheMapRequest) {
    ASSERT_NO_FATAL_FAILURE(Connect(6));
    mediaReader.Enable(TRUE);
    EXPECT_TRUE(mediaReader.HasError()) << "1000 needs version 7";
    uint32_t mask = 0xdeadbeef;
    // The values 3 and 5 would also ask for the extra message, which must not go out at this
    // version either.
    EXPECT_EQ(0, mediaReader.Seek(t0, 1, &mask, 3, 5));
    EXPECT_TRUE(mediaReader.HasError());
    EXPECT_EQ(0, mediaReader.Seek(t0, 1, &mask, 3, 5)) << "a seek that never went out is not polled";
    // A seek that was not sent leaves the caller's mask untouched.
    EXPECT_EQ(0xdeadbeefu, mask);
    // Cleared by hand, so that the error seen after ReadFrame comes from that call and not from
    // the seek.
    mediaReader.ClearError();
    EXPECT_FALSE(mediaReader.HasError());
    // The out pointers may be null for a caller that wants none of the values.
    EXPECT_EQ(0, mediaReader.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(mediaReader.HasError());
    mapReader.Enable(TRUE, 1);
    mapReader.GetPart(0, 500, today, dayEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The map request proves the link works, so the empty lists below mean the others were held
    // back, not lost.
    Barrier();
    EXPECT_TRUE(Sent(1000).empty());
    EXPECT_TRUE(Sent(1001).empty());
    EXPECT_TRUE(Sent(1003).empty());
    EXPECT_TRUE(Sent(1015).empty());
    ASSERT_EQ(1u, Sent(16).size());
}

TEST_F(ArchReaderLinkTest, EnableSendsTheArchiveSwitch) {
    // Version 7 is the lowest at which message 1000 is sent.
    ASSERT_NO_FATAL_FAILURE(Connect(7));
    mediaReader.Enable(TRUE);
    EXPECT_FALSE(mediaReader.HasError());
    EXPECT_TRUE(mediaReader.IsEnabled());
    mediaReader.Enable(FALSE);
    EXPECT_FALSE(mediaReader.IsEnabled());
    Barrier();
    const std::vector<ServerRecord> sent = Sent(1000);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("1", Field(sent[0], "on"));
    EXPECT_EQ("0", Field(sent[1], "on"));
    EXPECT_EQ("0", Field(sent[1], "zero"));
}

// In both cases a wrong reply comes at once and the right one 400 ms later. The wrong one must
// neither complete the seek nor end the wait.
TEST_F(ArchReaderLinkTest, SeekPollsUntilItsReplyThenAnswersOnce) {
    struct Case {
        const char* fault;
    };
    const Case cases[] = {{"seek_w6zero=1"}, {"seek_stale=1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_NO_FATAL_FAILURE(Connect(25));
        director.Call(std::string("archive-fault seek_delay_ms=400 ") + c.fault);
        mediaReader.Enable(TRUE);
        const int64_t target = t0 + 7 * kStep;
        uint32_t mask = 0xdeadbeef;
        // This call sends the request; the ones that follow with the same arguments only ask
        // whether its reply has come.
        EXPECT_EQ(0, mediaReader.Seek(target, 0x5, &mask, 1, 0));
        Sleep(150);   // the wrong reply is in; the right one is 400 ms late
        EXPECT_EQ(0, mediaReader.Seek(target, 0x5, &mask, 1, 0));
        // The mask is written when the seek completes, not by a reply that was passed over.
        EXPECT_EQ(0xdeadbeefu, mask);
        EXPECT_EQ(1, SeekUntilAnswered(target, 0x5, &mask));
        EXPECT_EQ(0x5u, mask);
        // Camera 0's last key frame at or before the target is its 6th
        // picture, camera 2's its 5th; camera 0's comes first.
        const std::vector<ServerFrame> f0 = ServerFrames(0), f2 = ServerFrames(2);
        // Camera 0's key frame is at t0 + 5 * 40 = 200 ms and camera 2's at t0 + 20 + 4 * 40 = 180
        // ms. The earlier one, 180 ms, is where reading starts.
        EXPECT_EQ(std::min(f0[5].time, f2[4].time), mediaReader.GetNextPosition());
        EXPECT_EQ(target, mediaReader.GetPosition());
        EXPECT_EQ(0xA0u, mediaReader.GetValueA());
        EXPECT_EQ(0xB0u, mediaReader.GetValueB());
        // The same target again is a new seek.
        EXPECT_EQ(0, mediaReader.Seek(target, 0x5, &mask, 1, 0));
        Barrier();
        const std::vector<ServerRecord> seeks = Sent(1001);
        // Exactly two, so none of the many polls sent a request of its own.
        ASSERT_EQ(2u, seeks.size());
        EXPECT_EQ(target, FieldI64(seeks[0], "target"));
        EXPECT_EQ("5", Field(seeks[0], "camera_mask"));
        EXPECT_EQ("1", Field(seeks[0], "flags"));
        EXPECT_EQ("0", Field(seeks[0], "sequence"));
        EXPECT_EQ("0", Field(seeks[0], "zero"));
        // The number goes up by one with each seek, which lets a reply to an older seek be told
        // apart.
        EXPECT_EQ("1", Field(seeks[1], "sequence"));
        Round();
    }
}

TEST_F(ArchReaderLinkTest, ZeroSeekAfterACompletedSeekIsSent) {
    ASSERT_NO_FATAL_FAILURE(Connect(25));
    mediaReader.Enable(TRUE);
    uint32_t mask = 0;
    ASSERT_EQ(1, SeekUntilAnswered(t0, 0x1, &mask));
    // Target, mask and flags are all zero, yet this must count as a new seek and not as nothing to
    // ask or as a repeat of the completed one.
    EXPECT_EQ(0, mediaReader.Seek(0, 0, &mask, 0, 0));
    EXPECT_EQ(0, SeekUntilAnswered(0, 0, &mask)) << "no camera: the server finds nothing";
    EXPECT_TRUE(mediaReader.HasError());
    Barrier();
    const std::vector<ServerRecord> seeks = Sent(1001);
    // Two in total: the polls for the failed seek did not send it again.
    ASSERT_EQ(2u, seeks.size());
    EXPECT_EQ(0, FieldI64(seeks[1], "target"));
    EXPECT_EQ("0", Field(seeks[1], "camera_mask"));
}

TEST_F(ArchReaderLinkTest, SeekPastTheEndFails) {
    struct Case {
        const char* fault;
        int64_t target;
    };
    // 23:00, many hours after the last picture, which is about eleven seconds past 10:00.
    const int64_t late = today + 23 * 3600 * kSecond;
    // The first case really seeks past the recordings. In the second the target is t0, where
    // pictures exist, and the server is told to answer that it found nothing.
    const Case cases[] = {{"", late}, {"seek_end=1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_NO_FATAL_FAILURE(Connect(25));
        if (*c.fault) director.Call(std::string("archive-fault ") + c.fault);
        mediaReader.Enable(TRUE);
        uint32_t mask = 0;
        const int64_t target = c.target ? c.target : t0;
        EXPECT_EQ(0, SeekUntilAnswered(target, 0x5, &mask));
        EXPECT_TRUE(mediaReader.HasError());
        // A failed seek leaves no position to read from.
        EXPECT_EQ(0, mediaReader.GetNextPosition());
        Round();
    }
}

// The extra message needs both version 26 and flag bit 1 (value 2). Flags 3 at version 25 and
// flags 1 at version 26 each lack one of the two, while flags 2 alone are enough at version 40.
TEST_F(ArchReaderLinkTest, SeekExtraFollowsFromVersion26WithFlagBit1) {
    struct Case {
        int pv;
        uint32_t flags;
        bool extra;
    };
    const Case cases[] = {{25, 3, false}, {26, 1, false}, {26, 3, true}, {40, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pv " + std::to_string(c.pv) + " flags " + std::to_string(c.flags));
        ASSERT_NO_FATAL_FAILURE(Connect(c.pv));
        mediaReader.Enable(TRUE);
        uint32_t mask = 0;
        EXPECT_EQ(0, mediaReader.Seek(t0, 1, &mask, c.flags, 77));
        // Leaving the extra message out at an older version is not an error; the seek still goes
        // out.
        EXPECT_FALSE(mediaReader.HasError());
        Barrier();
        const std::vector<ServerRecord> seeks = Sent(1001), extras = Sent(1015);
        ASSERT_EQ(1u, seeks.size());
        ASSERT_EQ(c.extra ? 1u : 0u, extras.size());
        if (c.extra) {
            // Neighbouring indexes show that nothing was queued between the two messages.
            EXPECT_EQ(seeks[0].index + 1, extras[0].index) << "right behind the seek";
            EXPECT_EQ("77", Field(extras[0], "value"));
            // Twelve bytes: 77 is 0x4d in the first, and the other eleven are zero.
            EXPECT_EQ("4d0000000000000000000000", extras[0].hex);
        }
        Round();
    }
}

TEST_F(ArchReaderLinkTest, ReadsEveryFrameInTimeOrderWithRefills) {
    ASSERT_NO_FATAL_FAILURE(Connect(25));
    mediaReader.Enable(TRUE);
    uint32_t mask = 0;
    ASSERT_EQ(1, SeekUntilAnswered(t0, 0x5, &mask));
    const std::vector<ServerFrame> f0 = ServerFrames(0), f2 = ServerFrames(2);
    // The server lists frames per camera, while the reader delivers them merged by time, so the
    // two lists are merged here: 30 + 10 = 40.
    std::vector<std::pair<int64_t, ServerFrame>> expected;   // (camera, frame) in time order
    for (const ServerFrame& f : f0) expected.push_back({0, f});
    for (const ServerFrame& f : f2) expected.push_back({2, f});
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& x, const auto& y) { return x.second.time < y.second.time; });
    ASSERT_EQ(40u, expected.size());
    EXPECT_EQ(0, mediaReader.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 0)) << "the first call asks";
    const std::vector<Taken> taken = ReadFrames(40);
    ASSERT_EQ(40u, taken.size());
    for (size_t k = 0; k < taken.size(); ++k) {
        EXPECT_EQ(expected[k].first, taken[k].camera) << k;
        EXPECT_EQ(expected[k].second.time, taken[k].time) << k;
        EXPECT_EQ(expected[k].second.kind, taken[k].kind) << k;
        ASSERT_EQ(static_cast<size_t>(expected[k].second.bytes), taken[k].bytes.size()) << k;
        // The picture starts behind 8 bytes: the JPEG start marker, the APP0 marker, its length 16
        // and the letters JFIF, ten bytes in all. The length is given because the text contains a
        // zero byte.
        EXPECT_EQ(0, memcmp(taken[k].bytes.data() + 8, "\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)) << k;
    }
    EXPECT_EQ(0, mediaReader.GetNextPosition()) << "the last frame has no next";
    EXPECT_EQ(expected.back().second.time, mediaReader.GetPosition());
    Barrier();
    // Three reads of one sequence: the request and the refills behind both marked frames.
    const std::vector<ServerRecord> reads = Sent(1003);
    // Batches of 20 cover the 40 frames in two, and the marked frame of each asks for the next
    // batch; the third request finds nothing left.
    ASSERT_EQ(3u, reads.size());
    for (const ServerRecord& r : reads) {
        EXPECT_EQ("20", Field(r, "count"));
        EXPECT_EQ("0", Field(r, "flags"));
        EXPECT_EQ("2", Field(r, "sequence")) << "the seek took 0; the read is sequence + 1";
    }
}

// A read stays current while the flags mean the same mode. Changing from flags 1 to 0x10000 sends
// a second request, while going on to flags 4 does not.
TEST_F(ArchReaderLinkTest, ReadFlagsAndModes) {
    ASSERT_NO_FATAL_FAILURE(Connect(25));
    mediaReader.Enable(TRUE);
    uint32_t mask = 0;
    ASSERT_EQ(1, SeekUntilAnswered(t0, 0x1, &mask));
    EXPECT_EQ(0, mediaReader.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 1));   // mode 3
    // The same flags as the call before, so this takes frames of the read already asked for.
    ReadFrames(1, 1);
    EXPECT_EQ(0, mediaReader.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 0x10000));   // mode 2
    ReadFrames(1, 4);   // flags 4: the same mode, no new read
    Barrier();
    const std::vector<ServerRecord> reads = Sent(1003);
    ASSERT_EQ(2u, reads.size());
    EXPECT_EQ("20", Field(reads[0], "count"));
    EXPECT_EQ("1", Field(reads[0], "flags"));
    EXPECT_EQ("1", Field(reads[1], "count")) << "flag bit 16 asks for one frame";
    EXPECT_EQ(std::to_string(0x10000), Field(reads[1], "flags"));
    // No seek came between the two reads, so both carry the same number.
    EXPECT_EQ(Field(reads[0], "sequence"), Field(reads[1], "sequence"));
}

TEST_F(ArchReaderLinkTest, FramesOfOlderReadsAndSeeksAreNeverDelivered) {
    struct Case {
        const char* fault;
    };
    const Case cases[] = {{"read_stale=3"}, {"seek_old_batch=5"}, {"read_stale=2 seek_old_batch=4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_NO_FATAL_FAILURE(Connect(25));
        director.Call(std::string("archive-fault ") + c.fault);
        mediaReader.Enable(TRUE);
        uint32_t mask = 0;
        ASSERT_EQ(1, SeekUntilAnswered(t0, 0x1, &mask));
        mediaReader.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        // Takes three frames of a batch of twenty, which leaves older frames waiting when the next
        // seek starts.
        ASSERT_EQ(3u, ReadFrames(3).size());
        // Reposition further on while the first read still has frames to come.
        const std::vector<ServerFrame> f0 = ServerFrames(0);
        // Picture 12 is no key frame; the last one at or before it is 10, and reading has to begin
        // there.
        const int64_t target = f0[12].time;
        ASSERT_EQ(1, SeekUntilAnswered(target, 0x1, &mask));
        EXPECT_EQ(f0[10].time, mediaReader.GetNextPosition());
        mediaReader.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        // Pictures 10 to 29 are the 20 that remain for camera 0. A single older frame would shift
        // the whole comparison.
        const std::vector<Taken> taken = ReadFrames(20);
        ASSERT_EQ(20u, taken.size());
        for (size_t k = 0; k < taken.size(); ++k)
            EXPECT_EQ(f0[10 + k].time, taken[k].time) << "frame " << k << " after the reposition";
        Round();
    }
}

TEST_F(ArchReaderLinkTest, AFrameWithTimeZeroFailsTheRead) {
    ASSERT_NO_FATAL_FAILURE(Connect(25));
    director.Call("archive-fault read_time0=3");
    // The third frame, index 2, arrives with time 0, so two good ones come first and index 3 is
    // the next good one.
    mediaReader.Enable(TRUE);
    uint32_t mask = 0;
    ASSERT_EQ(1, SeekUntilAnswered(t0, 0x1, &mask));
    mediaReader.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(2u, ReadFrames(2).size());
    // Starts at -1, so the 0 found later was written by the failing call.
    int64_t time = -1;
    ASSERT_TRUE(WaitUntil([&] {
        // A return of 0 alone also means that no frame has arrived yet; the error flag tells the
        // two apart.
        return mediaReader.ReadFrame(nullptr, &time, nullptr, nullptr, nullptr, 0) == 0 && mediaReader.HasError();
    }));
    EXPECT_EQ(0, time);
    const std::vector<Taken> next = ReadFrames(1);
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(ServerFrames(0)[3].time, next[0].time);
    // The failed frame costs only itself: the following read delivers a frame and no error
    // remains.
    EXPECT_FALSE(mediaReader.HasError());
}

TEST_F(ArchReaderLinkTest, BytesHandedOutStayWhileFortyMoreArriveAndTheRefillIsSent) {
    ASSERT_NO_FATAL_FAILURE(Connect(25));
    // Camera 0 needs more than its 30 pictures, or the server could not send 45 in one batch.
    director.Call("archive-add 0 " + std::to_string(t0 + 60 * kSecond) + " 40 " + std::to_string(kStep));
    director.Call("archive-fault read_over=45");
    mediaReader.Enable(TRUE);
    mapReader.Enable(TRUE, 0xFFFFFFFFu);
    uint32_t mask = 0;
    ASSERT_EQ(1, SeekUntilAnswered(t0, 0x1, &mask));
    EXPECT_EQ(0, mediaReader.ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    // The map parts come after the 45 frames.
    mapReader.GetPart(0, 500, today, dayEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Ten stored parts mean that the frames asked for earlier have been handled as well, so the
    // count below is final.
    ASSERT_TRUE(WaitUntil([&] { return mapReader.GetStoredPartCount() == 10; }));
    EXPECT_EQ(39, mediaReader.GetQueuedFrameCount()) << "at most 39 frames wait";
    const std::vector<ServerFrame> f0 = ServerFrames(0);
    int64_t time = 0;
    const BYTE* data = nullptr;
    int length = 0;
    ASSERT_EQ(1, mediaReader.ReadFrame(nullptr, &time, &data, &length, nullptr, 0));
    // 45 - 39 = 6 frames were dropped, so the first one left is index 6.
    EXPECT_EQ(f0[6].time, time) << "the six oldest of 45 were dropped, one at a time";
    const std::vector<BYTE> copy(data, data + length);

    // Forty more frames of this read, the last one marked for a refill.
    const std::vector<ServerRecord> reads = Sent(1003);
    ASSERT_EQ(1u, reads.size());
    // The frames sent by hand must carry the number of the current read, or the reader would drop
    // them as frames of an older one.
    const uint32_t sequence = static_cast<uint32_t>(atoi(Field(reads[0], "sequence").c_str()));
    for (int n = 1; n <= 40; ++n) {
        archtest::Frame f;
        // An hour after t0, so they cannot be confused with recorded pictures, and one tick apart
        // to keep their order visible.
        f.time = t0 + 3600 * kSecond + n;
        f.sequence = sequence;
        f.marker = n == 40 ? 10 : 0;
        f.payload.assign(100 + n, static_cast<BYTE>(n));
        director.Call("send " + std::to_string(link) + " 1004 " + Hex(archtest::FrameBody(f)));
    }
    // An end one tick earlier makes this another range, so the stored count starts again at 0.
    // Reaching ten once more shows that the forty frames sent before are in.
    mapReader.GetPart(0, 500, today, dayEnd - 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return mapReader.GetStoredPartCount() == 10; }));
    // Compared through the pointer from the earlier ReadFrame, as no frame has been taken since.
    EXPECT_EQ(0, memcmp(copy.data(), data, copy.size())) << "the bytes handed out changed";
    EXPECT_EQ(39, mediaReader.GetQueuedFrameCount());
    const std::vector<Taken> taken = ReadFrames(39);
    ASSERT_EQ(39u, taken.size());
    for (int k = 0; k < 39; ++k) {
        // 38 frames waited and 40 came, so 39 had to go: the 38 older ones and new frame 1. The
        // first one left is frame 2, with 100 + 2 bytes.
        EXPECT_EQ(t0 + 3600 * kSecond + 2 + k, taken[k].time) << "only the oldest were lost";
        EXPECT_EQ(static_cast<size_t>(102 + k), taken[k].bytes.size());
    }
    Barrier();
    const std::vector<ServerRecord> after = Sent(1003);
    ASSERT_EQ(2u, after.size()) << "the marked frame asks for the next batch";
    // The refill continues the same read, so it repeats the number instead of taking a new one.
    EXPECT_EQ(std::to_string(sequence), Field(after[1], "sequence"));
}

// The replies match a request that was really sent, so only the missing registration can keep them
// out.
TEST_F(ArchReaderLinkTest, RepliesWithoutARegisteredReaderAreDropped) {
    ASSERT_NO_FATAL_FAILURE(Connect(25));
    director.Call("archive-fault map_silent=1");
    mapReader.Enable(TRUE, 0xFFFFFFFFu);
    mapReader.GetPart(0, 500, today, dayEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Barrier();
    mapReader.Enable(FALSE, 0);   // the request stays current; the reader is no longer found
    EXPECT_EQ(nullptr, videoQueue.GetMapReader());
    // This reader was not enabled in this test, so the queue has none to give frames or seek
    // replies to.
    EXPECT_EQ(nullptr, videoQueue.GetMediaReader());
    director.Call("send " + std::to_string(link) + " 17 " + Hex(archtest::ValidMapBody(today, dayEnd)));
    archtest::Frame f;
    f.time = t0;
    director.Call("send " + std::to_string(link) + " 1004 " + Hex(archtest::FrameBody(f)));
    director.Call("send-msg " + std::to_string(link) + " MsgArchSeekReply w6=1");
    // Nothing visible happens when a reply is dropped, so a message sent after the three shows
    // that the socket thread is past them.
    AwaitSocketThread();
    EXPECT_EQ(0, mapReader.GetStoredPartCount());
    EXPECT_EQ(0, mediaReader.GetQueuedFrameCount());
    EXPECT_EQ(CConnectionStatus::kConnected, status().GetState());
}

}  // namespace
