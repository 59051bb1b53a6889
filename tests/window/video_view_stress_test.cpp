// 200 rounds of video views and audio players made and released while 16
// cameras deliver decoded pictures (on a thread of their own, as the worker
// pool does) and server sound arrives: no crash, nothing left subscribed, no
// thread left, and the process's GDI objects back to their count (counted by
// handle, GetGuiResources being a stub under Wine).
#include "view_fixture.h"

#include <tarn/audio.h>
#include <tarn/audio_player.h>
#include <tlhelp32.h>

#include <atomic>
#include <thread>

#include "../media/g7221_plugin.h"
#include "engine/media/codec_registry.h"
#include "runtime/notify/notify_callback_ex.h"
#include "sound_feed.h"

namespace {

int ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {sizeof(entry)};
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

class VideoViewStress : public ViewTestBase {
protected:
    void SetUp() override {
        ViewTestBase::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(g7221.Load());
        IDllBase* modules[] = {g7221.Base()};
        BuildSoundCodecTable(modules, 1);
    }
    void TearDown() override {
        ViewTestBase::TearDown();
        ClearSoundCodecTable();
    }
    CG7221Plugin g7221;
};

TEST_F(VideoViewStress, ViewsAndPlayersComeAndGoWhileCamerasDecodeAndSoundArrives) {
    ASSERT_TRUE(client->Connect(director, 0, "live=0xffff audio=0x9"));
    const int control = NewestLink(director, "control");
    client->Server(0)->GetAudioChannel(0)->Enable();
    CSoundFeed feed(control, "sound_steady_g7221.bin", "0:1-2 3:11-12");
    ASSERT_TRUE(feed.Start());

    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread cameras([&] {
        const Yuv colour = {120, 100, 160};
        while (!stop) {
            for (int c = 0; c < 16 && !stop; ++c) {
                IFrame* frame = SolidFrame(&client->Frames(), 176, 144, colour);
                if (frame) {
                    Deliver(c, frame);
                    ++delivered;
                }
            }
            Sleep(5);
        }
    });

    // One round first, so the back-end's fonts and brushes of the process
    // count in the base.
    ITarnVideoView* warm = NewView();
    ASSERT_NE(nullptr, warm);
    warm->Release();
    Settle(100);
    const int gdiBefore = CountGdiObjects();
    const int threadsBefore = ThreadsOfThisProcess();
    CNotifyCallbackEx* sound = static_cast<CNotifyCallbackEx*>(
        client->Server(0)->GetAudioChannel(0)->GetDecodedFrameNotifier());
    const LONG soundBase = sound->Count();

    for (int round = 0; round < 200; ++round) {
        ITarnVideoView* view = reinterpret_cast<ITarnVideoView*>(0xdeadbeef);
        ASSERT_TRUE(client->client->CreateVideoView(&view, parent->Get(), 5, nullptr));
        ASSERT_NE(nullptr, view);
        MoveWindow(view->GetHwnd(), 0, 0, kViewWidth, kViewHeight, TRUE);
        ShowWindow(view->GetHwnd(), SW_SHOWNA);
        ITarnAudioPlayer* player = nullptr;
        ASSERT_TRUE(client->client->CreateAudioPlayer(&player, nullptr));
        ASSERT_NE(nullptr, player);
        player->SetSource(0, round % 2 ? 0 : 3);
        view->SetLayout(round % 4 ? kTwoByTwoLayout : 5);
        view->SelectChannel(0, round % 16);
        PumpMessages();
        if (round % 10 == 0)
            Settle(20);
        if (round % 2)
            player->Release();
        view->Release();
        if (round % 2 == 0)
            player->Release();
    }
    // The feeds' counts below follow their pace, not the rounds': on a loaded
    // machine give them time to reach what the checks ask.
    PumpUntil([&] { return delivered.load() > 1000 && feed.Sent() > 10; }, 30000);
    Settle(200);
    // The picture and sound feeds still run, as they did for the base. Ended
    // threads may take seconds to leave on a loaded machine: the count must
    // fall back within a generous deadline.
    int threadsAfter = ThreadsOfThisProcess();
    PumpUntil([&] { return (threadsAfter = ThreadsOfThisProcess()) <= threadsBefore; }, 30000);
    stop = true;
    cameras.join();
    feed.Stop();
    Settle(200);

    printf("pictures delivered: %d, sound packets: %d\n", delivered.load(), feed.Sent());
    EXPECT_GT(delivered.load(), 1000);
    EXPECT_GT(feed.Sent(), 10);
    EXPECT_TRUE(HoldsExtra(0));
    EXPECT_EQ(soundBase, sound->Count()) << "no player left subscribed";
    EXPECT_EQ(0u, client->Object()->SoundPlayer().ChannelCount());
    // None of the views' and players' making is left; the engine's own
    // threads may have ended meanwhile (a link the loaded machine let lapse
    // stops its connection's socket threads until the next re-connect).
    printf("threads before %d, after %d\n", threadsBefore, threadsAfter);
    EXPECT_LE(threadsAfter, threadsBefore) << "threads of the process";
    EXPECT_EQ(gdiBefore, CountGdiObjects()) << "GDI objects of the process";
}

}  // namespace
