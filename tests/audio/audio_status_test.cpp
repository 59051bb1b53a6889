// The audio channel's state record and a channel without a connection.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>

#include "counting_callback.h"
#include "engine/audio/appc_core_audio.h"
#include "engine/audio/audio_channel_status.h"
#include <tarn/inout.h>
#include "tarn_test_util.h"

namespace {

// One counter on each of the record's six notifiers.
struct StatusCounters {
    // The order of this list is the order of the digits in Counts, and c[4] is the alive counter.
    // The destructor must repeat it, or counters would be taken off notifiers they were never put
    // on.
    explicit StatusCounters(CAudioChannelStatus& status) : s(status) {
        CNotify* notifiers[] = {&s.NameNotifier(), &s.StatusANotifier(), &s.PresentNotifier(),
                                &s.StatusBNotifier(), &s.AliveNotifier(), &s.AnyNotifier()};
        for (int i = 0; i < 6; ++i) notifiers[i]->GetCallbackExNotifier()->Register(&c[i], nullptr, 0);
    }
    // The record must still exist here, so tests declare it before the counters, which are then
    // destroyed first.
    ~StatusCounters() {
        CNotify* notifiers[] = {&s.NameNotifier(), &s.StatusANotifier(), &s.PresentNotifier(),
                                &s.StatusBNotifier(), &s.AliveNotifier(), &s.AnyNotifier()};
        for (int i = 0; i < 6; ++i) notifiers[i]->GetCallbackExNotifier()->Unregister(&c[i], nullptr, 0);
    }
    // name, status A, present, status B, alive, any
    std::string Counts() const {
        // One digit a counter, which can be read as long as no counter reaches 10. 201003 is two
        // name changes, one of presence and three of any kind.
        std::string out;
        for (const CCountingCallback& one : c) out += std::to_string(one.Calls());
        return out;
    }
    CAudioChannelStatus& s;
    CCountingCallback c[6];
};

TEST(AudioChannelStatus, SettersFireOnlyOnChange) {
    CAudioChannelStatus status;
    StatusCounters counters(status);
    status.SetName("Hall");
    status.SetName("Hall");
    EXPECT_EQ("100001", counters.Counts()) << "the same name twice fires name and any-change once";
    status.SetName("hall");
    EXPECT_EQ("200002", counters.Counts()) << "names compare case-sensitively";
    status.SetPresent(1);
    status.SetPresent(1);
    EXPECT_EQ("201003", counters.Counts());
    // Both values change in one call, so the any-change count goes up by two, from 3 to 5.
    status.SetStatus(1, 1);
    EXPECT_EQ("211105", counters.Counts()) << "a then b, each with any-change";
    // A keeps its value and B goes from 1 to 0, so B and any-change fire once more and A does not.
    status.SetStatus(1, 0);
    EXPECT_EQ("211206", counters.Counts());
    status.SetAlive(0);
    EXPECT_EQ("211216", counters.Counts()) << "alive fires alone, not any-change";
    EXPECT_EQ(0, status.GetUseCount()) << "the setters leave the use count";
}

TEST(AudioChannelStatus, ResetOfAnEmptyRecordFiresOnlyAlive) {
    CAudioChannelStatus status;
    StatusCounters counters(status);
    status.Reset();
    EXPECT_EQ("000000", counters.Counts()) << "nothing changed, alive was already 1";
    status.SetAlive(0);
    // Forgets the call that SetAlive(0) just made, so the 1 below comes from Reset alone.
    counters.c[4].Clear();
    status.Reset();
    EXPECT_EQ("000010", counters.Counts());
    EXPECT_EQ(1, status.GetAlive());
}

TEST(AudioChannelStatus, ResetKeepsTheUseCount) {
    CAudioChannelStatus status;
    EXPECT_EQ(1, status.AddUse());
    EXPECT_EQ(2, status.AddUse());
    status.SetName("Gate");
    status.SetPresent(1);
    status.SetStatus(1, 1);
    // What the server reported is emptied, but the two uses belong to callers who have not given
    // them back.
    status.Reset();
    EXPECT_EQ("", status.GetName());
    EXPECT_EQ(0, status.GetPresent());
    EXPECT_EQ(0, status.GetStatusA());
    EXPECT_EQ(0, status.GetStatusB());
    EXPECT_EQ(2, status.GetUseCount());
}

TEST(AppcCoreAudio, ChannelsWithoutAConnection) {
    // Null for each argument: nothing is connected, so the counts and records must work without a
    // server.
    CAppcCoreAudio audio(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(32, audio.GetChannelCount());
    // The indexes just outside 0 to 31 give null, not a neighbouring channel.
    EXPECT_EQ(nullptr, audio.GetChannel(-1));
    EXPECT_EQ(nullptr, audio.GetChannel(32));
    ASSERT_NE(nullptr, audio.GetMicrophone());
    CAppcCoreAudioChannel* channel = audio.GetChannel(7);
    ASSERT_NE(nullptr, channel);
    ITarnAudioChannel* host = channel->GetInterface();
    EXPECT_EQ(7, host->GetIndex());
    EXPECT_EQ(nullptr, host->GetServer());

    // Use counts are not clamped; a negative count is not in use.
    EXPECT_EQ(-1, host->Disable());
    EXPECT_EQ(0, host->IsInUse());
    // From -1 the first Enable gets back to 0, still unused, and the second reaches 1.
    EXPECT_EQ(0, host->Enable());
    EXPECT_EQ(1, host->Enable());
    EXPECT_EQ(1, host->IsInUse());
    // Channel 7 is bit 7, 0x80. The other channels were never enabled and add no bits.
    EXPECT_EQ(0x80u, audio.GetInUseMask());

    // 0x81 has bits 0 and 7 set, so channel 1, which is checked as well, must stay absent.
    audio.SetPresentMask(0x81);
    EXPECT_EQ(1, host->IsPresent());
    EXPECT_EQ(1, audio.GetChannel(0)->IsPresent());
    EXPECT_EQ(0, audio.GetChannel(1)->IsPresent());

    // The sentinel shows that GetName replaces the pointer without reading or freeing what was
    // there.
    BSTR name = reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel));
    channel->GetStatus()->SetName("Yard");
    host->GetName(&name);
    EXPECT_STREQ(L"Yard", name);
    SysFreeString(name);
    host->GetName(nullptr);   // nothing to write, no crash

    // The host's state notifier is the record's any-change one, so a change of alive alone does
    // not reach it.
    EXPECT_EQ(host->GetStateNotifier(), channel->GetStatus()->AnyNotifier().GetCallbackExNotifier());
    EXPECT_NE(host->GetFrameNotifier(), host->GetDecodedFrameNotifier());

    // The channel answers IUnknown and its own IID; counts go to the audio
    // node (no outer here), which no Release frees.
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    ASSERT_EQ(S_OK, host->QueryInterface(IID_ITarnAudioChannel, &out));
    EXPECT_EQ(static_cast<void*>(host), out);
    EXPECT_EQ(0u, host->Release());
    // Set again, because the query before left a valid pointer and the refused one must write
    // null.
    out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(E_NOINTERFACE, host->QueryInterface(IID_ITarnInput, &out));
    EXPECT_EQ(nullptr, out);

    audio.Reset();
    EXPECT_EQ(0, host->IsPresent());
    EXPECT_EQ(1, host->IsInUse()) << "a reset keeps use counts";
    EXPECT_TRUE(audio.Start());
    EXPECT_FALSE(audio.Stop()) << "channels answer 0 to Stop";
}

}  // namespace
