// The video intake on a real worker pool with a fake video plug-in: frame
// building from message 14, archive frames, status texts, the key-frame gate,
// the queue limit, reset, decoding failures and teardown.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/media/codec_registry.h"

#include "fake_video_plugin.h"
#include "intake_fixture.h"
#include "tarn_test_util.h"
#include "test_allocator.h"

namespace {

// All three carry bit 4 (0x10), without which a message makes no frame. The low bits choose the
// type: 0x11 gives 1, 0x12 gives 2 and 0x14 gives 3.
constexpr unsigned kKey = 0x11, kDependent = 0x12, kIndependent = 0x14;

class VideoIntake : public ::testing::Test {
protected:
    // The codec table is filled before the workers start, so no task can look for a decoder in an
    // empty table.
    void SetUp() override {
        IDllBase* modules[] = {plugin.Base()};
        BuildVideoCodecTable(modules, 1);
        pool.Start();
    }
    // The order matters. A decode still blocked on the gate would hang the intake's destructor, so
    // the gate opens first. The handle is closed only after the pool has stopped and no worker can
    // be waiting on it. The buffer gives up its stored frame before the allocator is asked for
    // frames in use.
    void TearDown() override {
        if (gate)
            SetEvent(gate);
        intake.reset();
        pool.Stop();
        ClearVideoCodecTable();
        if (gate)
            CloseHandle(gate);
        camera.buffer.Clear();
        EXPECT_EQ(0, allocator.GetInUseCount()) << "frames left in use";
    }

    // A frame the fake decoder turns into luma `luma`.
    std::vector<BYTE> Frame(unsigned flags, BYTE luma, int width = 64, int height = 48, BYTE flagsByte = 0) {
        return LiveMessage(flags, HeaderedPayload(2, width, height, flagsByte, {luma, 100, 7}));
    }
    // Makes decoding block until Unblock.
    void BlockDecoding() {
        // Manual reset, initially closed: one SetEvent lets the blocked decode and the later ones
        // through until ResetEvent closes it again.
        gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        plugin.blockUntil = gate;
    }
    // Every decoded notification so far, once everything queued before this
    // call has run: a status text queued last marks the end of the queue
    // (it closes the gate too).
    std::vector<Delivery> Settle() {
        // Notifications may still be outstanding here, so the loop raises the count until the
        // newest one is the marker. With 1 delivered and 2 frames queued it may wait for 2, 3 and
        // then 4. The result also holds what was delivered before the call, but not the marker.
        size_t before = camera.decoded.Count();
        intake->PostStatusText(0, "settled");
        for (size_t n = before + 1; camera.decoded.WaitFor(n); ++n) {
            std::vector<Delivery> got = camera.decoded.Deliveries();
            if (got.back().text == "[ settled ]") {
                got.pop_back();
                return got;
            }
        }
        ADD_FAILURE() << "the queue did not settle";
        return {};
    }
    // One key frame decoding (blocked) and `waiting` dependent frames behind it.
    void StartBlocked(int waiting, BYTE firstLuma) {
        // The key frame must be inside the decoder before the others are sent; only then are
        // exactly `waiting` tasks queued behind it. Their lumas count up from firstLuma, which
        // lets a test check the order.
        BlockDecoding();
        SendLive(*intake, Frame(kKey, 1));
        WaitForRunningDecode();
        for (int i = 0; i < waiting; ++i)
            SendLive(*intake, Frame(kDependent, static_cast<BYTE>(firstLuma + i)));
    }
    // Polls for up to 2000 x 5 ms, about 10 seconds. A failed ASSERT here leaves only this helper,
    // not the test that called it.
    void WaitForRunningDecode() {
        for (int i = 0; i < 2000 && plugin.decodesRunning == 0; ++i)
            Sleep(5);
        ASSERT_EQ(1, plugin.decodesRunning);
    }

    // Members are destroyed in reverse order, so the intake, declared after the pool, allocator
    // and camera it points to, goes before them.
    fake::Plugin plugin{{0, 2}};
    CTestAllocator allocator;
    CTaskThreadPool pool{nullptr, 4, 20000};
    CCameraParts camera{3};
    std::unique_ptr<CVideoProcess> intake{new CVideoProcess(camera.Target(), &pool, &allocator)};
    HANDLE gate = nullptr;
};

TEST_F(VideoIntake, FlagsGiveTheFrameTypeAndBit4IsNeeded) {
    // Bit 0 wins over bit 1 (0x13 gives type 1), and bit 4 with no low bit also gives type 1.
    struct Case { unsigned flags; int type; } cases[] = {
        {0x0013, 1}, {0x0012, 2}, {0x0010, 1}, {0x0014, 3}, {0x0011, 1},
    };
    SendLive(*intake, Frame(0x0001, 1));   // no bit 4: dropped
    SendLive(*intake, Frame(0x0100, 1));   // a high-byte bit is no frame bit
    for (const Case& c : cases)
        SendLive(*intake, Frame(c.flags, 50));
    // Seven messages were sent, but only the five from the table produce a notification.
    ASSERT_TRUE(camera.decoded.WaitFor(5));
    std::vector<Delivery> got = camera.received.Deliveries();
    ASSERT_EQ(5u, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(cases[i].type, got[i].type) << "flags " << std::hex << cases[i].flags;
        EXPECT_EQ(3, got[i].channel);
        EXPECT_EQ(2, got[i].codec);
        EXPECT_EQ(64, got[i].width);
        EXPECT_EQ(50, got[i].firstByte) << "the 8 header bytes are skipped";
    }
    // Type 3 frames are not video: they reach the buffer undecoded.
    std::vector<Delivery> decoded = camera.decoded.Deliveries();
    // Type 1 is what was received; after decoding, the picture is delivered as type 16.
    EXPECT_EQ(16, decoded[0].type);
    EXPECT_EQ(3, decoded[3].type);
}

TEST_F(VideoIntake, PayloadHeaderFlagsAndValueAReachTheFrame) {
    SendLive(*intake, Frame(0x0051, 60, 350, 289, 0x21));
    ASSERT_TRUE(camera.decoded.WaitFor(1));
    Delivery received = camera.received.Deliveries()[0];
    EXPECT_EQ(0x21, received.flags);
    Delivery decoded = camera.decoded.Deliveries()[0];
    EXPECT_EQ(16, decoded.type);
    // The header carries 8-pixel units: 350 x 289 arrives as 344 x 288.
    EXPECT_EQ(344, decoded.width);
    // 289 / 8 leaves 36 whole units, and 36 x 8 is 288; likewise the width keeps 43 units.
    EXPECT_EQ(288, decoded.height);
    IFrame* stored = nullptr;
    // GetFrame hands out a reference that the test must release, or the frame would still count as
    // in use in TearDown.
    camera.buffer.GetFrame(&stored);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(1, stored->GetMeta()->GetValueA());
    EXPECT_EQ(60, stored->GetData()[0]);
    stored->Release();
}

TEST_F(VideoIntake, MalformedMessagesMakeNoFrame) {
    std::vector<BYTE> good = Frame(kKey, 60);
    std::vector<BYTE> longer = good;
    longer[17] = static_cast<BYTE>(good.size());   // announces more than the message holds
    std::vector<BYTE> headerOnly = LiveMessage(kKey, HeaderedPayload(2, 64, 48, 0, {}));
    // The payload starts at byte 21, so the size and the length in byte 17 agree. What makes this
    // message unusable is that 6 bytes cannot hold the 8-byte header.
    headerOnly.resize(21 + 6);
    headerOnly[17] = 6;   // a 6-byte video payload after an 8-byte header was seen
    std::vector<BYTE> cases[] = {
        longer, std::vector<BYTE>(good.begin(), good.begin() + 20), std::vector<BYTE>(good.begin(), good.begin() + 16),
        headerOnly,
    };
    SendLive(*intake, good);   // the header is known from here on
    ASSERT_TRUE(camera.decoded.WaitFor(1));
    for (const std::vector<BYTE>& c : cases)
        SendLive(*intake, c);
    intake->OnLiveFrame(nullptr, 100);
    // A good frame after the bad ones shows that the intake still works; the two results are the
    // first and this last one.
    SendLive(*intake, good);
    EXPECT_EQ(2u, Settle().size());
}

TEST_F(VideoIntake, StatusTextsAreTextFramesThatCloseTheGate) {
    SendLive(*intake, Frame(kKey, 60));
    intake->PostStatusText(0, "Connecting");
    SendLive(*intake, Frame(kDependent, 61));   // gate closed by the text: dropped
    intake->PostStatusText(5, "No video");
    SendLive(*intake, Frame(kKey, 62));
    SendLive(*intake, Frame(kDependent, 63));
    std::vector<Delivery> got = Settle();
    ASSERT_EQ(5u, got.size());
    EXPECT_EQ(16, got[0].type);
    EXPECT_EQ(3, got[1].type);
    EXPECT_EQ("[ Connecting ]", got[1].text);
    // The first argument of PostStatusText decides the type: 0 gave type 3 above, 5 gives type 4.
    EXPECT_EQ(4, got[2].type);
    EXPECT_EQ("[ No video ]", got[2].text);
    EXPECT_EQ(62, got[3].firstByte);
    EXPECT_EQ(63, got[4].firstByte);
}

TEST_F(VideoIntake, FullQueueRefusesAndDropsDependentFramesUntilAKeyFrame) {
    StartBlocked(9, 10);
    EXPECT_EQ(10, intake->PendingTasks()) << "one decoding and nine waiting";
    SendLive(*intake, Frame(kDependent, 30));   // refused: the gate closes
    EXPECT_EQ(10, intake->PendingTasks());
    SetEvent(gate);
    // With all ten delivered the queue has room again, so the next dependent frames can be lost
    // only to the closed gate, not to the limit.
    ASSERT_TRUE(camera.decoded.WaitFor(10));
    for (int i = 0; i < 3; ++i)
        SendLive(*intake, Frame(kDependent, static_cast<BYTE>(40 + i)));   // dropped at the gate
    SendLive(*intake, Frame(kKey, 50));
    SendLive(*intake, Frame(kDependent, 51));
    std::vector<Delivery> got = Settle();
    // The blocked key frame, nine dependent frames with lumas 10 to 18, then 50 and 51. Luma 30
    // and 40 to 42 are missing.
    ASSERT_EQ(12u, got.size());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(10 + i, got[1 + i].firstByte);
    EXPECT_EQ(50, got[10].firstByte);
    EXPECT_EQ(51, got[11].firstByte);
    // Status texts are never refused.
    ResetEvent(gate);
    // Settle closed the gate, so it takes a key frame to get the decoder blocked again.
    SendLive(*intake, Frame(kKey, 60));
    WaitForRunningDecode();
    for (int i = 0; i < 12; ++i)
        intake->PostStatusText(0, "busy");
    // One running decode and twelve texts, which is beyond the ten tasks at which a frame was
    // refused.
    EXPECT_EQ(13, intake->PendingTasks());
    SetEvent(gate);
    ASSERT_TRUE(camera.decoded.WaitFor(25));
}

TEST_F(VideoIntake, ResetDropsWaitingFramesAndClosesTheGate) {
    StartBlocked(5, 10);
    intake->Reset();
    // The five waiting frames are gone at once, while the task already decoding stays counted
    // until it ends.
    EXPECT_EQ(1, intake->PendingTasks());
    SetEvent(gate);
    ASSERT_TRUE(camera.decoded.WaitFor(1));
    SendLive(*intake, Frame(kDependent, 20));   // the gate is closed
    // A type 3 frame passes the closed gate, unlike the dependent frame before it, and is
    // delivered without a decode.
    SendLive(*intake, Frame(kIndependent, 21));
    std::vector<Delivery> got = Settle();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(1, got[0].firstByte);
    EXPECT_EQ(3, got[1].type);
    EXPECT_EQ(1, plugin.log.Count("decoder.decode 3")) << "only the running frame was decoded";
}

TEST_F(VideoIntake, ResetAndStopFreeThePlugInDecoder) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "reset");
        // Each round counts only its own calls, so the log is emptied before the round and again
        // before the second picture.
        plugin.log.calls.clear();
        SendLive(*intake, Frame(kKey, 5, 320, 240));
        Settle();
        EXPECT_EQ(0, plugin.log.Count("decoder.release 320x240")) << "a decoder in use stays";
        if (stop)
            intake->ClearQueue();
        else
            intake->Reset();
        // The decoder is released some time after Reset or ClearQueue returns, so the test polls
        // for up to about 5 seconds.
        for (int i = 0; i < 1000 && intake->PendingReleases() > 0; ++i) Sleep(5);
        EXPECT_EQ(0, intake->PendingReleases());
        EXPECT_EQ(1, plugin.log.Count("decoder.release 320x240")) << "nothing of the picture size is kept";
        plugin.log.calls.clear();
        SendLive(*intake, Frame(kKey, 6, 320, 240));
        // Settle returns the notifications of both rounds, so only the last one belongs to this
        // picture.
        EXPECT_EQ(6, Settle().back().firstByte);
        EXPECT_EQ(1, plugin.log.Count("create.decoder 2 320x240")) << "the next picture gets a new decoder";
    }
}

TEST_F(VideoIntake, ASmallerPictureFreesTheLargeDecoderBeforeItsOwnIsMade) {
    SendLive(*intake, Frame(kKey, 5, 1280, 960));
    SendLive(*intake, Frame(kKey, 6, 64, 48));
    ASSERT_EQ(2u, Settle().size());
    const std::vector<std::string>& calls = plugin.log.calls;
    auto released = std::find(calls.begin(), calls.end(), "decoder.release 1280x960");
    auto created = std::find(calls.begin(), calls.end(), "create.decoder 2 64x48");
    // Both entries must exist before their positions are compared; a missing one would be the end
    // iterator and give a meaningless distance.
    ASSERT_NE(calls.end(), released);
    ASSERT_NE(calls.end(), created);
    EXPECT_LT(released - calls.begin(), created - calls.begin()) << "never two decoders at once";
}

TEST_F(VideoIntake, DecodeFailureEmptiesTheBufferAndStillNotifies) {
    SendLive(*intake, Frame(kKey, 60));
    ASSERT_TRUE(camera.decoded.WaitFor(1));
    EXPECT_NE(nullptr, camera.buffer.GetPlane0());
    SendLive(*intake, Frame(kKey, fake::kFailByte));
    ASSERT_TRUE(camera.decoded.WaitFor(2));
    EXPECT_EQ(-1, camera.decoded.Deliveries()[1].type) << "decoded notification with NULL";
    // A non-null start value proves that GetFrame itself writes NULL when the buffer is empty.
    IFrame* stored = reinterpret_cast<IFrame*>(static_cast<UINT_PTR>(kSentinel));
    camera.buffer.GetFrame(&stored);
    EXPECT_EQ(nullptr, stored);
    EXPECT_EQ(nullptr, camera.buffer.GetPlane0());
    // A failed decode does not close the gate, so a dependent frame is still accepted straight
    // after it.
    SendLive(*intake, Frame(kDependent, 70));
    ASSERT_TRUE(camera.decoded.WaitFor(3));
    EXPECT_EQ(70, camera.decoded.Deliveries()[2].firstByte);
    EXPECT_NE(nullptr, camera.buffer.GetPlane0());
}

TEST_F(VideoIntake, ArchiveFramesOfVideoKindsOnly) {
    const LONGLONG time = 0x01DB123456789ABCLL;
    std::vector<BYTE> payload = HeaderedPayload(2, 64, 48, 0, {80, 100, 7});
    for (BYTE kind : {16, 4, 33, 49, 65, 0, 255})
        intake->OnArchiveFrame(time, payload.data(), static_cast<int>(payload.size()), kind);
    // An accepted kind becomes the frame type unchanged, as the comparison with types below shows.
    for (BYTE kind : {1, 2, 5, 3})
        intake->OnArchiveFrame(time, payload.data(), static_cast<int>(payload.size()), kind);
    intake->OnArchiveFrame(time, nullptr, 10, 1);
    intake->OnArchiveFrame(time, payload.data(), -5, 1);
    Settle();
    std::vector<Delivery> got = camera.received.Deliveries();
    // Status texts are reported as received too, so the text posted by Settle is the last entry
    // here.
    got.pop_back();   // the marker
    ASSERT_EQ(4u, got.size());
    int types[] = {1, 2, 5, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(types[i], got[i].type);
        EXPECT_EQ(time, got[i].time);
    }
    EXPECT_EQ(16, camera.decoded.Deliveries()[2].type);
}

TEST_F(VideoIntake, CloseFrameGateMakesDependentFramesWait) {
    SendLive(*intake, Frame(kKey, 1));
    // Frame 1 is expected whether or not it has been decoded by now: closing the gate affects
    // later frames, not those already queued.
    intake->CloseFrameGate();
    SendLive(*intake, Frame(kDependent, 2));
    SendLive(*intake, Frame(kKey, 3));
    std::vector<Delivery> got = Settle();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(3, got[1].firstByte);
}

// Runs the destructor on a thread of its own, so that the test can watch it block and then open
// the gate.
DWORD WINAPI DeleteIntake(void* intake) {
    delete static_cast<CVideoProcess*>(intake);
    return 0;
}

// The destructor clears the queue and waits for the running frame task.
TEST_F(VideoIntake, TeardownWaitsForTheRunningTask) {
    StartBlocked(4, 2);
    // Ownership passes to the thread; the reset in TearDown then finds an empty pointer and does
    // not delete twice.
    CVideoProcess* doomed = intake.release();
    HANDLE thread = CreateThread(nullptr, 0, DeleteIntake, doomed, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(thread, 200)) << "returned while a task ran";
    SetEvent(gate);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, 20000));
    CloseHandle(thread);
    // Only the running frame was delivered; the four waiting ones were discarded by the
    // destructor.
    EXPECT_EQ(1u, camera.decoded.Count());
}

}  // namespace
