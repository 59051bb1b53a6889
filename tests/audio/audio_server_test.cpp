// Audio channels of one engine connection against the test recording
// server: the start-up exchange by protocol version, the audio mask of the
// use counts, and sound packets whose parts are real G.722.1 frames (from
// the fixture file that tools/sound_fixture made through the plug-in).
#include <cstdio>
#include <vector>

#include "../media/g7221_plugin.h"
#include "afx/afx_sync.h"
#include "connected_server_fixture.h"
#include "engine/audio/appc_core_audio.h"
#include "engine/server/appc_connection_parts.h"
#include "engine/media/codec_registry.h"

namespace {

// Connects the engine to a scripted server, has that server send messages and sound, and checks
// what the engine sends back and what its 32 audio channels pass to their notifiers. SetUp loads
// the codec plug-in, builds the codec table from it and puts a recorder on both notifiers of each
// channel. Tests then drive the server through the director, wait for an expected result, let
// things settle and compare. Recorders are filled on one thread and read on another, so they lock.
// TearDown takes them off before the base class shuts down, and clears the codec table last.
const char kFixture[] = "sound_fixture_g7221.bin";
// At 16000 samples a second a frame lasts 20 ms, and 16000 bit/s for 20 ms is 320 bits, or 40
// bytes.
const int kFrameBytes = 40;   // type 15: 16000 bit/s, 320 samples a frame

std::vector<BYTE> ReadFixture() {
    std::vector<BYTE> bytes;
    // A missing file gives an empty vector, which the size check in SetUp turns into a failure
    // that names the fixture.
    if (FILE* f = fopen(kFixture, "rb")) {
        BYTE chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        fclose(f);
    }
    return bytes;
}

// Records the frames one channel's notifier fires with: a copy of their bytes
// and description. Called on the control socket thread.
class CFrameRecorder : public ICallbackEx {
public:
    struct Seen {
        int type, channel, codec, valueB, valueC;
        std::vector<BYTE> data;
    };
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed answers: the recorders are members of the test fixture, so no reference count decides
    // how long they live.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown* x1, DWORD, DWORD, DWORD, DWORD) override {
        IFrame* frame = static_cast<IFrame*>(x1);
        // A call without a frame is recorded too, with -1 in each number, so that Count counts
        // calls and not just frames.
        Seen seen = {-1, -1, -1, -1, -1, {}};
        if (frame) {
            // No reference to the frame is kept, so its description and bytes are copied out
            // before the call returns.
            IFrameMeta* meta = frame->GetMeta();
            seen = {meta->GetType(), meta->GetChannel(), meta->GetCodec(), meta->GetValueB(), meta->GetValueC(),
                    std::vector<BYTE>(frame->GetData(), frame->GetData() + frame->GetSize())};
        }
        // The lock is taken after the copy and covers just the append.
        CCriticalSectionLock hold(m_lock);
        m_seen.push_back(seen);
        return 0;
    }
    // Returns a copy made under the lock, so the test can go through it while further frames
    // arrive.
    std::vector<Seen> All() {
        CCriticalSectionLock hold(m_lock);
        return m_seen;
    }
    size_t Count() {
        CCriticalSectionLock hold(m_lock);
        return m_seen.size();
    }
    void Clear() {
        CCriticalSectionLock hold(m_lock);
        m_seen.clear();
    }

private:
    CCriticalSection m_lock;
    std::vector<Seen> m_seen;
};

class AudioServerTest : public ConnectedServerTest {
protected:
    void SetUp() override {
        ConnectedServerTest::SetUp();
        ASSERT_TRUE(g7221.Load());
        IDllBase* modules[] = {g7221.Base()};
        // The table must be filled before a test sends sound, or no decoder would be found for it.
        BuildSoundCodecTable(modules, 1);
        fixture = ReadFixture();
        // Eight frames of 40 bytes, 320 in all; the packets below name them as frames 0 to 7.
        ASSERT_EQ(8u * kFrameBytes, fixture.size()) << "the fixture test makes " << kFixture;
        for (int i = 0; i < 32; ++i) {
            Channel(i)->GetFrameNotifier()->Register(&frames[i], nullptr, 0);
            Channel(i)->GetDecodedFrameNotifier()->Register(&decoded[i], nullptr, 0);
        }
    }
    void TearDown() override {
        // Unregisters with the same arguments as in SetUp, before the base class takes the
        // connection apart.
        for (int i = 0; i < 32; ++i) {
            Channel(i)->GetFrameNotifier()->Unregister(&frames[i], nullptr, 0);
            Channel(i)->GetDecodedFrameNotifier()->Unregister(&decoded[i], nullptr, 0);
        }
        ConnectedServerTest::TearDown();
        // Cleared while the plug-in member still exists, so that the table does not outlast the
        // codecs it lists.
        ClearSoundCodecTable();
    }

    CAppcCoreAudio* Audio() { return connection->GetParts().GetAudioNode(); }
    ITarnAudioChannel* Channel(int i) { return connection->GetAudioChannel(i); }

    // A part reads channel:frames, then optionally sample count, rate and sound type. So 0:0-1
    // puts frames 0 and 1 on channel 0, 3:2 puts frame 2 on channel 3, and a dash for the frames
    // makes an empty part. Words such as count=33 or size0=9999 falsify the packet's own fields.
    void SendSound(const std::string& parts) {
        director.Call("send-sound " + std::to_string(controlLink) + " " + kFixture + " " + parts);
    }

    // Frames first..last of the fixture decoded by a fresh plug-in decoder.
    std::vector<short> DecodeDirectly(int first, int last) {
        VSoundDecoder* decoder = GetSoundCodecFactory(15)->CreateDecoder(15, 16000);
        // Both ends are included: frames 0 to 1 are 2 frames, so 640 samples from 80 bytes.
        const int samples = 320 * (last - first + 1);
        std::vector<short> pcm(samples);
        int got = 0;
        EXPECT_TRUE(decoder->Decode(16000, fixture.data() + first * kFrameBytes, (last - first + 1) * kFrameBytes,
                                    pcm.data(), &got, samples));
        EXPECT_EQ(samples, got);
        decoder->Release();
        return pcm;
    }

    CG7221Plugin g7221;
    std::vector<BYTE> fixture;
    CFrameRecorder frames[32];
    CFrameRecorder decoded[32];
};

// What the server records after connecting, by protocol version: video,
// audio and inout resync and the video enable on the video link; the audio
// mask (pv > 9), audio enable (pv > 4) and the control start (pv > 9) on the
// control link. No camera is present, so the cameras ask for nothing.
TEST_F(AudioServerTest, StartupExchangeByProtocolVersion) {
    // Versions 9 and 10 lie on either side of the pv > 9 rules; the later ones must give the same
    // exchange as 10.
    const int versions[] = {9, 10, 22, 23, 25};
    for (int pv : versions) {
        SCOPED_TRACE("pv " + std::to_string(pv));
        ConnectWith(pv, "audio=0x9 inputs=0x22 outputs=0x1");
        // Waits for the last messages expected, then settles, so that one too many would also be
        // in the lists compared below.
        WaitMessages(controlLink, 36, 1);
        if (pv > 9) WaitMessages(controlLink, 41, 1);
        WaitMessages(videoLink, 11, 1);
        Settle();
        // The server's masks come back as indexes: audio 0x9 is channels 0 and 3 (0500, 0503),
        // inputs 0x22 are 1 and 5 (0201, 0205), outputs 0x1 is 0 (0300).
        std::vector<std::string> video = {"5:0500", "5:0503", "5:0400", "5:0201", "5:0205", "5:0300",
                                          "11:01000000"};
        // The mask is all zero because no channel has been enabled yet.
        std::vector<std::string> control = {"39:000000000000000000000000", "36:01000000",
                                            "41:010000000000000000000000"};
        if (pv <= 9) {
            // The two audio resyncs come first in the list, so erasing two entries leaves what
            // version 9 sends.
            video.erase(video.begin(), video.begin() + 2);
            control = {"36:01000000"};
        }
        EXPECT_EQ(video, Sent(videoLink));
        EXPECT_EQ(control, Sent(controlLink));
        connection->Disconnect();
        // The same connection is used for the next version, so it has to be idle before it
        // connects again.
        ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == TARN_SERVER_IDLE; }));
    }
}

TEST_F(AudioServerTest, UseCountsSendTheMaskOnZeroAndOne) {
    ConnectWith(25);
    WaitMessages(controlLink, 41, 1);
    Settle();
    // Drops the start-up messages, so that the final comparison sees only what the steps caused.
    director.Call("clear " + std::to_string(controlLink));
    // A message goes out when a count passes between 0 and 1, and it carries the whole mask:
    // channel 2 is bit 2 (04), channel 5 adds 20 to make 24, and taking channel 2 out leaves 20.
    // Channel 7 going to -1 and back to 0 stays unused throughout and sends nothing.
    struct Step {
        int channel;
        bool enable;
        int count;          // the new use count
        const char* sent;   // the mask message, or nullptr for none
    } steps[] = {
        {2, true, 1, "39:040000000000000000000000"},
        {2, true, 2, nullptr},
        {5, true, 1, "39:240000000000000000000000"},
        {2, false, 1, nullptr},
        {2, false, 0, "39:200000000000000000000000"},
        {7, false, -1, nullptr},   // never enabled: negative, not in use
        {7, true, 0, nullptr},
        {5, false, 0, "39:000000000000000000000000"},
    };
    std::vector<std::string> expected;
    for (const Step& step : steps) {
        ITarnAudioChannel* channel = Channel(step.channel);
        const int count = step.enable ? channel->Enable() : channel->Disable();
        EXPECT_EQ(step.count, count) << "channel " << step.channel;
        EXPECT_EQ(step.count > 0 ? 1 : 0, channel->IsInUse());
        if (step.sent) expected.push_back(step.sent);
    }
    // Waits for the four masks expected; the comparison after settling also catches a fifth.
    WaitMessages(controlLink, 39, static_cast<int>(expected.size()));
    Settle();
    EXPECT_EQ(expected, Sent(controlLink));
}

TEST_F(AudioServerTest, VersionNineSendsNoMaskAndNoResync) {
    ConnectWith(9, "audio=0x3");
    WaitMessages(controlLink, 36, 1);
    // Use counts work as usual on version 9, although no mask tells the server of them.
    EXPECT_EQ(1, Channel(0)->Enable());
    EXPECT_EQ(0, Channel(0)->Disable());
    Settle();
    EXPECT_EQ(std::vector<std::string>{"36:01000000"}, Sent(controlLink));
    // 5:05 begins the audio resync messages that version 10 and later send.
    for (const std::string& sent : Sent(videoLink)) EXPECT_NE("5:05", sent.substr(0, 4));
}

TEST_F(AudioServerTest, ChannelsZeroAndThreeDecodeTheirOwnParts) {
    ConnectWith(25);
    SendSound("0:0-1 3:2");
    ASSERT_TRUE(PumpUntil([&] { return decoded[0].Count() == 1 && decoded[3].Count() == 1; }));
    Settle();
    for (int i = 0; i < 32; ++i) {
        // The channels not named in the packet must stay silent on both notifiers.
        const size_t want = i == 0 || i == 3 ? 1 : 0;
        EXPECT_EQ(want, frames[i].Count()) << "frame notifications of channel " << i;
        EXPECT_EQ(want, decoded[i].Count()) << "decoded notifications of channel " << i;
    }
    const CFrameRecorder::Seen part0 = frames[0].All()[0];
    EXPECT_EQ(33, part0.type);
    EXPECT_EQ(15, part0.codec);
    // Two frames of 320 samples travel in one part, which is announced as a single frame of 640.
    EXPECT_EQ(640, part0.valueB);
    EXPECT_EQ(16000, part0.valueC);
    // The first notifier gives the bytes as sent, still encoded: 80 of them.
    EXPECT_EQ(std::vector<BYTE>(fixture.begin(), fixture.begin() + 2 * kFrameBytes), part0.data);

    const CFrameRecorder::Seen pcm0 = decoded[0].All()[0];
    const CFrameRecorder::Seen pcm3 = decoded[3].All()[0];
    EXPECT_EQ(49, pcm0.type);
    EXPECT_EQ(0, pcm0.channel);
    EXPECT_EQ(3, pcm3.channel);
    EXPECT_EQ(640, pcm0.valueB);
    EXPECT_EQ(16000, pcm3.valueC);
    const std::vector<short> direct0 = DecodeDirectly(0, 1);
    // This decoder starts at frame 2 and has seen nothing before it. If channels shared a decoder,
    // what it kept of channel 0's frames would alter channel 3's samples.
    const std::vector<short> direct3 = DecodeDirectly(2, 2);
    // Samples are 16-bit, so there are twice as many bytes as samples.
    ASSERT_EQ(direct0.size() * 2, pcm0.data.size());
    ASSERT_EQ(direct3.size() * 2, pcm3.data.size());
    EXPECT_EQ(0, memcmp(direct0.data(), pcm0.data.data(), pcm0.data.size()))
        << "channel 0's PCM differs from the plug-in's own decode";
    EXPECT_EQ(0, memcmp(direct3.data(), pcm3.data.data(), pcm3.data.size()))
        << "channel 3's PCM differs from the plug-in's own decode";
}

TEST_F(AudioServerTest, SampleCountMustMatchTheDecode) {
    ConnectWith(25);
    SendSound("1:4:319 2:-:160");   // 319 over a 320-sample frame; an empty part is silence
    // Channel 1's undecoded notification shows that its part arrived, so a decoded count of 0
    // below means refused and not late.
    ASSERT_TRUE(PumpUntil([&] { return frames[1].Count() == 1 && decoded[2].Count() == 1; }));
    Settle();
    EXPECT_EQ(0u, decoded[1].Count()) << "value B 319 over one whole 320-sample frame gives no decoded frame";
    const CFrameRecorder::Seen silence = decoded[2].All()[0];
    // 160 samples of 2 bytes each.
    EXPECT_EQ(320u, silence.data.size());
    EXPECT_EQ(std::vector<BYTE>(320, 0), silence.data);
}

TEST_F(AudioServerTest, MalformedPacketsAreDroppedAndTheConnectionStays) {
    ConnectWith(25);
    const char* bad[] = {
        "0:0 count=33",            // more parts than channels
        "0:0 size0=9999",          // a part size past the end
        "0:0 1:1 size0=60000",     // the first part swallows the second
        "0:0:65535",               // an absurd sample count
        "0:0:320:0",               // no sample rate
        "0:0:0",                   // no samples
        "0:0:320:16000:61",        // a sound type no plug-in serves
    };
    for (const char* parts : bad) SendSound(parts);
    // A MsgAudioData whose byte count disagrees with its length.
    director.Call("send " + std::to_string(controlLink) + " 37 ffff0000" + std::string(16, '0') + "00");
    // The good packet goes last on the same link, so once it has decoded, the bad ones before it
    // have been received and the zero counts below are final.
    SendSound("4:5");
    ASSERT_TRUE(PumpUntil([&] { return decoded[4].Count() == 1; })) << "a good packet after the bad ones decodes";
    Settle();
    EXPECT_EQ(0u, decoded[0].Count());
    EXPECT_EQ(0u, decoded[1].Count());
    EXPECT_EQ(TARN_SERVER_CONNECTED, connection->GetState());
    // Asks the server's side too, as the engine's own state would not show a link closed at the
    // other end.
    EXPECT_NE(std::string::npos, director.Call("summary " + std::to_string(controlLink)).find("open=1"));
}

TEST_F(AudioServerTest, ResetEmptiesTheRecordsButKeepsUseCounts) {
    ConnectWith(25, "audio=0x10");
    WaitMessages(controlLink, 41, 1);
    director.Call("send-msg " + std::to_string(videoLink) + " MsgAudioName channel=4 name=Lobby");
    // Polls, since the name arrives on another thread. GetName hands out a string to be freed in
    // each round, and a null one is not compared.
    ASSERT_TRUE(PumpUntil([&] {
        BSTR name = nullptr;
        Channel(4)->GetName(&name);
        const bool done = name && wcscmp(name, L"Lobby") == 0;
        SysFreeString(name);
        return done;
    }));
    EXPECT_EQ(1, Channel(4)->IsPresent());
    EXPECT_EQ(1, Channel(4)->Enable());
    connection->Disconnect();
    // State and presence may change at different moments, so both are waited for.
    ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == TARN_SERVER_IDLE && !Channel(4)->IsPresent(); }));
    BSTR name = nullptr;
    Channel(4)->GetName(&name);
    EXPECT_STREQ(L"", name);
    SysFreeString(name);
    EXPECT_EQ(1, Channel(4)->IsInUse());

    // The next connect asks for the channel again and re-announces the mask.
    ConnectWith(25, "audio=0x10");
    WaitMessages(controlLink, 41, 1);
    Settle();
    const std::vector<std::string> control = Sent(controlLink);
    ASSERT_FALSE(control.empty());
    // Channel 4 is bit 4, or 10. Its count was never given back, so the first mask after
    // reconnecting already names it, where a fresh connection sends zeros.
    EXPECT_EQ("39:100000000000000000000000", control[0]);
    const std::vector<std::string> video = Sent(videoLink);
    ASSERT_FALSE(video.empty());
    // The resync for channel 4 comes first on the video link, so its name and states are asked for
    // again.
    EXPECT_EQ("5:0504", video[0]);
}

}  // namespace
