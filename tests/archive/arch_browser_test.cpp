// The archive side end to end: a whole engine tree with its real cameras
// connects for archive access to the test recording server's archive; the
// host drives it through ITarnServer::GetArchBrowser. Pictures are decoded by
// the sample Motion JPEG plug-in into the shown cameras' buffers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tarn/arch_browser.h>

#include "../intake/intake_fixture.h"
#include "../server/engine_server_fixture.h"
#include "../server/pooled_engine_tree.h"
#include "engine/archive/tarn_arch_browser.h"
#include "engine/camera/appc_core_video.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/media/codec_registry.h"
#include "archive_director_fixture.h"
#include "uncounted_unknown.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/tasks/task_thread_pool.h"

namespace {

// Archive times count in units of 100 ns, so a second is 10,000,000 and one picture at 25 a second
// lasts 400,000.
const int64_t kSecond = 10000000;
const int64_t kStep = kSecond / 25;   // 40 ms

using ArchiveTree = CPooledEngineTree;

// Counts the calls of a notifier.
class CCallCounter final : public CUncountedUnknown<ICallbackEx> {
public:
    // Can run on the browser's timer thread while a test reads the list, hence the lock. Each
    // entry is a millisecond tick, which lets a test check the spacing as well as the number of
    // calls.
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        CCriticalSectionLock hold(m_lock);
        ticks.push_back(GetTickCount());
        return 0;
    }
    size_t Count() {
        CCriticalSectionLock hold(m_lock);
        return ticks.size();
    }
    // Returns a copy, so the caller can walk it without the lock while more calls arrive.
    std::vector<DWORD> Ticks() {
        CCriticalSectionLock hold(m_lock);
        return ticks;
    }

private:
    CCriticalSection m_lock;
    std::vector<DWORD> ticks;
};

// Each test starts with a filled archive and a tree that is not yet connected. A test calls
// Connect, waits until the browser is idle so that the map requests are out of the way, and then
// compares the browser's state with the decoded pictures and the records the server received.
class ArchBrowserTest : public ArchiveDirectorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SetUpArchive());
        // Camera 0 gets 30 pictures from ten o'clock, 40 ms apart, with 10 s before index 20.
        // Index 7 is thus at t0 + 280 ms, and index 19, the last before the gap, at t0 + 760 ms.
        t0 = today + 10 * 3600 * kSecond;
        director.Call("archive-add 0 " + std::to_string(t0) + " 30 " + std::to_string(kStep) +
                      " key_every=5 gap_at=20 gap=" + std::to_string(10 * kSecond));
        // Half a step later than camera 0, so no two pictures of the cameras share a time before
        // the gap: camera 2's index 6 is at t0 + 260 ms, between camera 0's indexes 6 and 7.
        director.Call("archive-add 2 " + std::to_string(t0 + kStep / 2) + " 10 " + std::to_string(kStep) +
                      " key_every=4");
        tree.reset(new ArchiveTree());
        // The recorders and counters are attached before any connect, so the first picture and
        // notification are counted too.
        for (int c : {0, 2}) Camera(c)->DecodedFrameNotifier().Register(&decoded[c], nullptr, 0);
        browser = Server()->GetArchBrowser();
        ASSERT_NE(nullptr, browser);
        browser->GetStateNotifier()->Register(&states, nullptr, 0);
        browser->GetPositionNotifier()->Register(&positions, nullptr, 0);
    }

    void TearDown() override {
        // A test may have destroyed the tree itself, and then browser and the notifiers are gone
        // with it. Otherwise the server is disconnected first and the callbacks are removed while
        // their notifiers still exist.
        if (tree) {
            Server()->Disconnect();
            browser->GetStateNotifier()->Unregister(&states, nullptr, 0);
            browser->GetPositionNotifier()->Unregister(&positions, nullptr, 0);
            for (int c : {0, 2}) Camera(c)->DecodedFrameNotifier().Unregister(&decoded[c], nullptr, 0);
        }
        tree.reset();
        TearDownArchive();
    }

    ITarnServer* Server() { return tree->Server(0)->GetInterface(); }
    CTarnArchBrowser& Facade() { return tree->Server(0)->GetArchFacade(); }
    CAppcCoreVideoCamera* Camera(int c) { return tree->Server(0)->GetParts().GetCamera(c); }

    // Returns the highest link number of the given kind, which stands for the newest link, or 0
    // when there is none. Lines that do not parse are skipped.
    int LastLink(const char* kind) {
        int most = 0;
        for (const std::string& l : LinkLines()) {
            int id = 0;
            char k[32] = {};
            if (sscanf(l.c_str(), "link %d %31s", &id, k) == 2 && std::string(kind) == k && id > most) most = id;
        }
        return most;
    }

    // Shows cameras 0 and 2 (an entry with flag B in their state views) and
    // connects with or without the archive flag.
    void Connect(int archiveFlag, int pv = 25) {
        // Mask 0x5 has bits 0 and 2 set, for the two cameras that were given archive pictures.
        const std::string login = " plain user=operator password=secret pv=" + std::to_string(pv) +
                                  " archive=0x5 live=0x5";
        director.Call("login video" + login);
        director.Call("login control" + login);
        CTestBstr host("127.0.0.1"), user("operator"), password("secret");
        Server()->Connect(host, director.VideoPort(), user, password, 2, archiveFlag);
        ASSERT_TRUE(PumpUntil([&] { return Server()->GetState() == TARN_SERVER_CONNECTED; }));
        // The server's records are read by link number and a reconnect makes a new link, so the
        // number is looked up again after each connect.
        video = LastLink("video");
        for (int c : {0, 2}) {
            CCameraStateView& view = Camera(c)->GetView();
            // Zero means no entry has been added yet. A second Connect in the same test reuses the
            // first one's entry.
            if (!views[c]) {
                views[c] = view.AddView();   // its entry reads flag B set, the aggregate not yet
                view.SetFlagB(views[c], FALSE);
            }
            view.SetFlagB(views[c], TRUE);
        }
        // The shown cameras reach the browser through the UI queue.
        if (archiveFlag) ASSERT_TRUE(PumpUntil([&] { return Facade().Browser().GetCameraMask() == 0x5; }));
    }


    // Asks the server for the picture times it really holds, so that tests compare with those and
    // not with sums of their own. A request that yields no frame lines gives an empty list, which
    // callers index without checking.
    std::vector<int64_t> ServerTimes(int camera) {
        std::string reply;
        std::vector<std::string> lines;
        director.Try("archive-frames " + std::to_string(camera), &reply, &lines);
        std::vector<int64_t> out;
        for (const std::string& l : lines) {
            long long t = 0;
            int index = 0, kind = 0, bytes = 0;
            if (sscanf(l.c_str(), "frame %d %lld %d %d", &index, &t, &kind, &bytes) == 4) out.push_back(t);
        }
        return out;
    }

    // Pumps messages while waiting, since part of the work arrives through the UI queue. False
    // means the browser was still busy after ms.
    bool WaitIdle(DWORD ms = 10000) {
        return PumpUntil([&] { return browser->IsBusy() == 0; }, ms);
    }
    // The time of the newest decoded picture of a camera (0: none).
    int64_t LastPictureTime(int c) {
        int64_t t = 0;
        // The last match wins, so this is the picture delivered latest and not the one with the
        // greatest time; after a seek backwards the result can fall.
        for (const Delivery& d : decoded[c].Deliveries())
            if (d.type == 16) t = d.time;
        return t;
    }

    // Members are destroyed in reverse order, so the recorders below would go before the tree.
    // TearDown therefore resets the tree while they still exist.
    std::unique_ptr<ArchiveTree> tree;
    // Borrowed from the tree: the fixture never releases it, and it is valid only as long as the
    // tree.
    ITarnArchBrowser* browser = nullptr;
    CFrameRecorder decoded[3];
    CCallCounter states, positions;
    LONGLONG views[3] = {};
    int64_t t0 = 0;
};

TEST_F(ArchBrowserTest, AnArchiveConnectOpensTheBrowserWithTodaysMap) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    EXPECT_EQ(1, browser->GetArchiveFlag());
    EXPECT_EQ(Server(), browser->GetServer());
    EXPECT_EQ(today, browser->GetMapFrom());
    // A day is 24 * 3600 * 10,000,000 = 864,000,000,000 units; the map ends one unit before the
    // next midnight.
    EXPECT_EQ(today + 863999999999LL, browser->GetMapTo());
    ASSERT_TRUE(PumpUntil([&] { return Facade().Browser().GetCameraMask() == 0x5; }))
        << "got mask " << Facade().Browser().GetCameraMask() << " flagB " << Camera(0)->GetView().GetFlagB()
        << " present " << Camera(0)->GetState().IsPresent() << " cameras "
        << tree->Server(0)->GetParts().GetVideoNode()->GetCameraMask();
    ASSERT_TRUE(WaitIdle()) << "the ten map parts are merged";
    CArchMapData& map = Facade().Browser().MapData();
    EXPECT_EQ(500, map.GetBinCount());
    std::vector<int64_t> times;
    map.GetRecordTimes(&times);
    EXPECT_EQ(3u, times.size()) << "camera 0 twice (the gap), camera 2 once";
    const std::vector<ServerRecord> all = director.Records(video);
    std::vector<int> order;
    // Other records may lie between these, so only the three types whose order matters are kept.
    for (const ServerRecord& r : all)
        if (r.type == 15 || r.type == 1000 || r.type == 16) order.push_back(r.type);
    EXPECT_EQ((std::vector<int>{15, 1000, 16}), order);
    const std::vector<ServerRecord> enable = Sent(1000), map16 = Sent(16);
    ASSERT_EQ(1u, enable.size());
    EXPECT_EQ("1", Field(enable[0], "on"));
    ASSERT_EQ(1u, map16.size());
    // The bin count travels with the top bit set, and the field is read as unsigned: 2147483648 +
    // 500 = 2147484148.
    EXPECT_EQ(std::to_string(500 | 0x80000000u), Field(map16[0], "bins"));
    EXPECT_EQ(std::to_string(today), Field(map16[0], "start"));
    // LoadMap swaps reversed bounds; 0 becomes 1.
    EXPECT_EQ(1, browser->LoadMap(today + 10, 0));
    EXPECT_EQ(1, browser->GetMapFrom());
    EXPECT_EQ(today + 10, browser->GetMapTo());
    ASSERT_TRUE(WaitIdle());
}

TEST_F(ArchBrowserTest, SeekOfAllShownCamerasLeavesThePictureAtTheTime) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    const std::vector<int64_t> f0 = ServerTimes(0), f2 = ServerTimes(2);
    // The target is t0 + 290 ms. Camera 0 has pictures at 280 and 320 ms, camera 2 at 260 and 300
    // ms, so each must end on the earlier of its two, and the position is the later of those, 280
    // ms.
    const int64_t target = f0[7] + kStep / 4;   // after camera 0's 8th and camera 2's 7th picture
    EXPECT_EQ(1, browser->Seek(-1, target));
    // Seek only queues the request: the browser is busy as soon as the call returns, and the
    // picture comes later.
    EXPECT_EQ(1, browser->IsBusy());
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(PumpUntil([&] { return LastPictureTime(0) == f0[7] && LastPictureTime(2) == f2[6]; }))
        << "camera 0 at " << LastPictureTime(0) << ", camera 2 at " << LastPictureTime(2);
    EXPECT_EQ(std::max(f0[7], f2[6]), browser->GetPosition());
    EXPECT_GE(positions.Count(), 1u) << "a finished seek notifies at once";
}

TEST_F(ArchBrowserTest, ADependentFrameRightAfterARepositionIsDroppedByTheGate) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    const std::vector<int64_t> f0 = ServerTimes(0);
    // Leaves camera 0 alone, so that no picture of camera 2 mixes into the check.
    Facade().Browser().SetCameraMask(0x1);
    ASSERT_TRUE(WaitIdle());
    director.Call("archive-fault seek_dependent=1");   // the server starts at picture 8, a dependent one
    browser->Seek(-1, f0[7]);
    ASSERT_TRUE(WaitIdle());
    // A condition that is never true makes PumpUntil run the message loop for the whole time. That
    // a picture does not arrive can only be shown by giving it the time to.
    PumpUntil([&] { return false; }, 300);
    EXPECT_EQ(0, LastPictureTime(0)) << "the dependent frame waited for an independent one";
    director.Call("archive-fault reset");
    browser->Seek(-1, f0[7]);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(PumpUntil([&] { return LastPictureTime(0) == f0[7]; })) << "from the key frame it decodes";
}

TEST_F(ArchBrowserTest, SeekOfOneCameraSnapsToItsFirstPictureAtOrAfterTheTime) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    const std::vector<int64_t> f0 = ServerTimes(0), f2 = ServerTimes(2);
    // f0[3] is t0 + 120 ms, and camera 2 has pictures at 100 and 140 ms, so the seek must move on
    // to 140 ms. It takes two requests: one to find that time, one to bring the shown cameras
    // there.
    EXPECT_EQ(1, browser->Seek(2, f0[3]));   // camera 2's next picture is f2[3]
    ASSERT_TRUE(WaitIdle());
    const std::vector<ServerRecord> seeks = Sent(1001);
    ASSERT_EQ(2u, seeks.size());
    // Masks carry one bit per camera: 1 << 2 is 4, and cameras 0 and 2 together give 5.
    EXPECT_EQ("4", Field(seeks[0], "camera_mask")) << "first camera 2 alone";
    EXPECT_EQ(std::to_string(f0[3]), Field(seeks[0], "target"));
    EXPECT_EQ("5", Field(seeks[1], "camera_mask")) << "then every shown camera";
    EXPECT_EQ(std::to_string(f2[3]), Field(seeks[1], "target"));
    ASSERT_TRUE(PumpUntil([&] { return LastPictureTime(2) == f2[3]; }));
}

TEST_F(ArchBrowserTest, SeeksForCamerasTheServerLacksSendNothing) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    // Camera 1 is a possible number without an archive here and 31 the top bit of a 32-bit mask,
    // while 40 and -5 fit no bit. Shifting by those two unchecked could hit another camera. The
    // value -1 is left out because it means all shown cameras.
    for (int camera : {1, 40, -5, 31}) {
        SCOPED_TRACE(camera);
        // The call still reports 1 and the browser must become idle again, so a refused camera
        // does not leave a request hanging.
        EXPECT_EQ(1, browser->Seek(camera, t0));
        ASSERT_TRUE(WaitIdle());
    }
    EXPECT_TRUE(Sent(1001).empty());
}

TEST_F(ArchBrowserTest, PlayStepAndStopWithOneStateNotificationPerChange) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    const std::vector<int64_t> f0 = ServerTimes(0);
    browser->Seek(-1, t0);
    ASSERT_TRUE(WaitIdle());
    // Counted after the seek, since a finished seek notifies as well.
    const size_t before = states.Count();
    EXPECT_EQ(1, browser->Play());
    // A repeated Play changes no state and must not notify. The four counted changes are play,
    // double speed, fastest and stopped.
    EXPECT_EQ(1, browser->Play());
    EXPECT_EQ(TARN_ARCH_PLAY, browser->GetPlayState());
    ASSERT_TRUE(PumpUntil([&] { return LastPictureTime(0) >= f0[5]; }));
    EXPECT_EQ(1, browser->PlayDoubleSpeed());
    EXPECT_EQ(TARN_ARCH_DOUBLE_SPEED, browser->GetPlayState());
    EXPECT_EQ(1, browser->PlayFastest());
    EXPECT_EQ(TARN_ARCH_FASTEST, browser->GetPlayState());
    EXPECT_EQ(1, browser->Stop());
    EXPECT_EQ(TARN_ARCH_STOPPED, browser->GetPlayState());
    EXPECT_EQ(before + 4, states.Count()) << "one notification per change";
    // One step forward: one frame, then stopped again. Pictures of the play
    // that were still being decoded when it stopped land first: count from
    // the moment the decoded counts stand still.
    const auto pictureCount = [&] { return decoded[0].Count() + decoded[2].Count(); };
    size_t settled = pictureCount();
    for (int round = 0; round < 25; ++round) {
        PumpUntil([&] { return false; }, 200);
        const size_t now = pictureCount();
        // Round 0 never ends the loop, so at least two waits of 200 ms pass before the count is
        // trusted; 25 rounds limit it to about 5 s.
        if (now == settled && round > 0) break;
        settled = now;
    }
    // Position and count are read only once the decoder has gone quiet, or a late picture of the
    // play would pass for the step's.
    const int64_t at = browser->GetPosition();
    const size_t pictures = pictureCount();
    Facade().Browser().StepForward();
    ASSERT_TRUE(PumpUntil([&] { return browser->GetPlayState() == TARN_ARCH_STOPPED; }));
    // The step adds two notifications, one when it starts and one when it stops again.
    EXPECT_EQ(before + 6, states.Count());
    ASSERT_TRUE(PumpUntil([&] { return pictureCount() >= pictures + 1; }));
    // The extra wait gives a second, unwanted picture time to show up before the exact count.
    PumpUntil([&] { return false; }, 400);
    EXPECT_EQ(pictures + 1, pictureCount()) << "exactly one frame";
    EXPECT_GT(browser->GetPosition(), at);
}

TEST_F(ArchBrowserTest, ShownCameraChangesRepositionOnlyOncePlayed) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    Facade().Browser().SetCameraMask(0x1);   // position 0: nothing to reposition
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Sent(1001).empty());
    browser->Seek(-1, t0 + 5 * kStep);
    ASSERT_TRUE(WaitIdle());
    browser->Play();
    PumpUntil([&] { return false; }, 150);
    // The mask grows while playing, so the browser has to bring camera 2 to where camera 0 already
    // is. That is the second seek; the first is the explicit one above.
    Facade().Browser().SetCameraMask(0x5);
    ASSERT_TRUE(PumpUntil([&] { return Sent(1001).size() >= 2; }));
    ASSERT_TRUE(WaitIdle());
    const std::vector<ServerRecord> seeks = Sent(1001);
    EXPECT_EQ("5", Field(seeks[1], "camera_mask"));
    // Playing has moved on during the 150 ms, so the target is only known to be at or after the
    // starting point.
    EXPECT_GE(_strtoi64(Field(seeks[1], "target").c_str(), nullptr, 10), t0 + 5 * kStep) << "at the position";
    browser->Stop();
}

TEST_F(ArchBrowserTest, FailedSeeksAndFramesEndTheRequestOrThePlayback) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    director.Call("archive-fault seek_end=1");
    browser->Seek(-1, t0);
    // The browser has to become idle although no position came back, or the next seek would never
    // be reached.
    ASSERT_TRUE(WaitIdle()) << "a reply without a position abandons the seek";
    director.Call("archive-fault reset");
    browser->Seek(-1, t0);
    ASSERT_TRUE(WaitIdle());
    director.Call("archive-fault read_time0=3");
    // The number of seeks so far is also the index of the first one the failing playback sends.
    const size_t seeks = Sent(1001).size();
    browser->Play();
    ASSERT_TRUE(PumpUntil([&] { return browser->GetPlayState() == TARN_ARCH_STOPPED; }));
    ASSERT_TRUE(WaitIdle());
    // The error path seeks camera 0 to time 0 (then the shown cameras at its first picture).
    const std::vector<ServerRecord> after = Sent(1001);
    ASSERT_GT(after.size(), seeks);
    EXPECT_EQ("1", Field(after[seeks], "camera_mask")) << "camera 0";
    EXPECT_EQ("0", Field(after[seeks], "target"));
}

TEST_F(ArchBrowserTest, WithoutTheArchiveFlagNoArchiveMessageIsSent) {
    ASSERT_NO_FATAL_FAILURE(Connect(0));
    EXPECT_EQ(0, browser->GetArchiveFlag());
    browser->Seek(-1, t0);
    browser->LoadMap(today, today + 100);
    browser->Play();
    browser->PlayFastest();
    browser->Stop();
    Facade().Browser().SetCameraMask(0x3);
    // Requests could leave from another thread after the calls return, so the server gets 300 ms
    // to receive one before the records are checked.
    PumpUntil([&] { return false; }, 300);
    for (int type : {15, 16, 1000, 1001, 1003, 1015}) EXPECT_TRUE(Sent(type).empty()) << type;
}

TEST_F(ArchBrowserTest, ReconnectClosesAndReopensWithANewAttachAndMap) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    const int first = video;
    Server()->Disconnect();
    // Checked without pumping: the browser is closed by the time Disconnect returns.
    EXPECT_FALSE(Facade().Browser().IsOpen());
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_NE(first, video);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Facade().Browser().IsOpen());
    // Only the new link is counted here, so exactly one means that the reopened browser sent its
    // own request.
    EXPECT_EQ(1u, Sent(1000).size());
    EXPECT_EQ(1u, Sent(16).size());
}

TEST_F(ArchBrowserTest, AHeldReferenceKeepsTheClientAliveAndQueryInterfaceIsItsOwn) {
    // The browser keeps no count of its own: AddRef and Release on it move the client's, so
    // holding the browser holds the whole client.
    const LONG before = tree->client.Refs();
    browser->AddRef();
    EXPECT_EQ(before + 1, tree->client.Refs());
    browser->Release();
    EXPECT_EQ(before, tree->client.Refs());
    // Starts as a junk pointer, so that the null after the refused query must have been written by
    // the browser.
    void* out = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(S_OK, browser->QueryInterface(IID_ITarnArchBrowser, &out));
    EXPECT_EQ(static_cast<void*>(browser), out);
    // Gives back the reference of the successful query, as does the Release after the next one.
    browser->Release();
    EXPECT_EQ(S_OK, browser->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<void*>(browser), out);
    browser->Release();
    // This is E_NOINTERFACE. The browser does not pass the query on to the server it belongs to.
    EXPECT_EQ(static_cast<HRESULT>(0x80004002), browser->QueryInterface(IID_ITarnServer, &out));
    EXPECT_EQ(nullptr, out);
}

TEST_F(ArchBrowserTest, DueTimesFollowTheRecordedIntervals) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    CCriticalSection lock;
    std::vector<int64_t> dues;
    // The observer runs on the browser's thread while the test reads the list, so both sides take
    // the lock.
    Facade().Browser().SetWakeObserver([&](int64_t due) {
        CCriticalSectionLock hold(lock);
        dues.push_back(due);
    });
    struct Case {
        void (STDMETHODCALLTYPE CArchBrowser::*play)();
        int64_t expected;
    };
    // One interval of 400,000 units is waited in full at normal speed, as 200,000 at double speed,
    // and not at all at the fastest.
    const Case cases[] = {{&CArchBrowser::Play, kStep}, {&CArchBrowser::PlayDoubleSpeed, kStep / 2},
                          {&CArchBrowser::PlayFastest, 0}};
    const std::vector<int64_t> f0 = ServerTimes(0);
    for (const Case& c : cases) {
        // Camera 0 alone: its pictures are 40 ms apart, then 10 s before the 21st.
        Facade().Browser().SetCameraMask(0x1);
        browser->Seek(-1, t0);
        ASSERT_TRUE(WaitIdle());
        {
            // Drops the waits recorded during the seek, so that only those of this playback are
            // counted.
            CCriticalSectionLock hold(lock);
            dues.clear();
        }
        (Facade().Browser().*c.play)();
        // Index 21 lies beyond the gap, so the long wait is over by then; the 20 s limit leaves
        // room for it.
        ASSERT_TRUE(PumpUntil([&] { return browser->GetPosition() >= f0[21]; }, 20000));
        // Stops before the lock is taken, as the observer needs the same lock on the browser's
        // thread.
        browser->Stop();
        CCriticalSectionLock hold(lock);
        const size_t interval = std::count(dues.begin(), dues.end(), c.expected);
        // Twenty pictures before the gap give 19 intervals, of which 15 must match exactly; the
        // rest is left as slack for late wakes.
        EXPECT_GE(interval, 15u) << "the recorded interval, as often as there were frames";
        if (c.expected != 0) {
            // The gap is 10 s at normal speed and 5 s at double, yet both must wait 4 s, so the
            // limit applies after the speed has been taken into account.
            const int64_t gap = 4 * kSecond;
            EXPECT_EQ(1, std::count(dues.begin(), dues.end(), gap)) << "the 10-s gap waits 4 s";
        }
    }
    // The observer refers to this test's locals and has to be removed before they go out of scope.
    Facade().Browser().SetWakeObserver(nullptr);
}

TEST_F(ArchBrowserTest, AnOpenIdleBrowserDoesNotWake) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    // Lets wakes left over from the connect pass before the observer starts counting.
    PumpUntil([&] { return false; }, 100);
    volatile LONG wakes = 0;
    Facade().Browser().SetWakeObserver([&](int64_t) { InterlockedIncrement(&wakes); });
    PumpUntil([&] { return false; }, 500);
    EXPECT_EQ(0, wakes) << "state 0, nothing pending: the thread sleeps";
    EXPECT_TRUE(Facade().Browser().IsOpen());
    Facade().Browser().SetWakeObserver(nullptr);
}

TEST_F(ArchBrowserTest, PositionNotificationsDuringPlayComeAtMostEvery200Ms) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    const std::vector<int64_t> f0 = ServerTimes(0);
    Facade().Browser().SetCameraMask(0x1);
    browser->Seek(-1, t0);
    ASSERT_TRUE(WaitIdle());
    const size_t before = positions.Count();
    browser->Play();
    // The playback covers 760 ms, which at one notification per 200 ms gives about four; the limit
    // below allows five.
    ASSERT_TRUE(PumpUntil([&] { return browser->GetPosition() >= f0[19]; }));   // 19 frames, 760 ms
    // Copied before Stop, so that a notification caused by stopping is not measured.
    const std::vector<DWORD> ticks = positions.Ticks();
    browser->Stop();
    ASSERT_GT(ticks.size(), before + 1) << "playing 25 frames a second notifies the position";
    EXPECT_LE(ticks.size() - before, 5u);
    // Starts at the second notification of the play, because the first would be measured against
    // one from before it. The limit is 190 ms because GetTickCount advances in coarse steps.
    for (size_t k = before + 1; k < ticks.size(); ++k)
        EXPECT_GT(ticks[k] - ticks[k - 1], 190u) << "notification " << k;
}

// Disconnects its server when called on the browser's timer thread.
class CDisconnectOnTimerThread final : public CUncountedUnknown<ICallbackEx> {
public:
    CDisconnectOnTimerThread(ITarnServer* server, DWORD timerThread) : m_server(server), m_thread(timerThread) {}
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        // The thread is tested first, so a call on another thread does not use up the single shot.
        // The exchange then lets just one call through, even if disconnecting causes further
        // notifications.
        if (GetCurrentThreadId() == m_thread && !InterlockedExchange(&called, 1)) m_server->Disconnect();
        return 0;
    }
    volatile LONG called = 0;

private:
    ITarnServer* m_server;
    DWORD m_thread;
};

TEST_F(ArchBrowserTest, ADisconnectFromACallbackOnTheTimerThreadIsDeferred) {
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_TRUE(WaitIdle());
    // The thread id is read after connecting, and the callback is a local that has to be
    // unregistered before the test returns.
    CDisconnectOnTimerThread callback(Server(), Facade().Browser().GetTimerThreadId());
    ASSERT_NE(0u, Facade().Browser().GetTimerThreadId());
    browser->GetStateNotifier()->Register(&callback, nullptr, 0);
    browser->Seek(-1, t0);   // the finished seek notifies on the timer thread
    // The timer thread cannot wait for its own end, so the disconnect asked for there has to be
    // completed elsewhere; the test pumps until the server is idle.
    ASSERT_TRUE(PumpUntil([&] { return Server()->GetState() == TARN_SERVER_IDLE; })) << "disconnected, no deadlock";
    EXPECT_EQ(1, callback.called);
    EXPECT_FALSE(Facade().Browser().IsOpen());
    browser->GetStateNotifier()->Unregister(&callback, nullptr, 0);
}

TEST_F(ArchBrowserTest, ReleasingTheClientEndsTheTimerThreads) {
    const int withTree = CountProcessThreads();
    tree.reset();
    // A thread that has been waited for can stay in the system's list for a
    // moment while it is torn down, so give the count a few seconds to fall.
    const bool ended = PumpUntil([&] { return CountProcessThreads() <= withTree - 16 - 4; }, 5000);
    EXPECT_TRUE(ended) << "16 timer threads and the 4 workers ended: " << CountProcessThreads()
                       << " threads left of " << withTree;
    // The pointer went dead with the tree. TearDown sees the empty tree and skips everything that
    // would use it.
    browser = nullptr;
}

}  // namespace
