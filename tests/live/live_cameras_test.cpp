// Live video end to end: a whole engine tree with its real cameras connects
// to the test recording server, which announces four cameras, names them,
// reports their status masks and streams Motion JPEG pictures on the video
// link. The pictures go through the video socket thread, each camera's intake
// and the sample Motion JPEG plug-in into each camera's frame buffer; the
// engine's status texts reach the same buffers as text frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "../server/engine_server_fixture.h"
#include "../server/pooled_engine_tree.h"
#include "../intake/intake_fixture.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/media/codec_registry.h"
#include "jpeg_pattern.h"
#include "mjpeg_plugin.h"
#include "recording_reports.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/tasks/task_thread_pool.h"

namespace {

constexpr int kCameras = 4;

BYTE Background(int camera) {
    return static_cast<BYTE>(40 + 30 * camera);
}

// The engine tree with the records of what server 0 reports.
struct LiveTree : CPooledEngineTree {
    LiveTree() { reports.reset(new CRecordingReports(Server(0)->GetConnectionState())); }
    ~LiveTree() {
        StopEngine();
        reports.reset();
    }

    std::unique_ptr<CRecordingReports> reports;   // server 0's
};

class LiveCameras : public DirectorTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.Load());
        IDllBase* modules[] = {plugin.Base()};
        BuildVideoCodecTable(modules, 1);
        encoder = plugin.Factory()->CreateEncoder(2, 352, 288);
        ASSERT_NE(nullptr, encoder);
        encoder->SetQualityA(85);
        ASSERT_NO_FATAL_FAILURE(ConnectDirectorAndResetLogins());
        tree.reset(new LiveTree());
        for (int c = 0; c < kCameras; ++c) {
            CAppcCoreVideoCamera* camera = Camera(c);
            ASSERT_NE(nullptr, camera);
            camera->DecodedFrameNotifier().Register(&decoded[c], nullptr, 0);
            camera->FrameNotifier().Register(&received[c], nullptr, 0);
        }
    }

    void TearDown() override {
        if (tree) {
            tree->Server(0)->GetInterface()->Disconnect();
            for (int c = 0; c < kCameras; ++c) {
                Camera(c)->DecodedFrameNotifier().Unregister(&decoded[c], nullptr, 0);
                Camera(c)->FrameNotifier().Unregister(&received[c], nullptr, 0);
            }
        }
        tree.reset();
        if (encoder) encoder->Release();
        ClearVideoCodecTable();
    }

    CAppcCoreVideoCamera* Camera(int c) { return tree->Server(0)->GetParts().GetCamera(c); }

    int LinkOf(const char* kind) {
        int most = 0;
        std::string reply;
        std::vector<std::string> lines;
        director.Try("links", &reply, &lines);
        for (const std::string& l : lines) {
            int id = 0;
            char k[32] = {};
            if (sscanf(l.c_str(), "link %d %31s", &id, k) == 2 && std::string(kind) == k && id > most) most = id;
        }
        return most;
    }

    // One live frame for `camera` on the video link: the 8-byte header
    // (Motion JPEG, width x height) before the JFIF picture.
    void SendPicture(int link, int camera, int width, int height, int frame) {
        std::vector<BYTE> jpeg = CPattern(width, height, frame, Background(camera)).Jpeg(encoder);
        ASSERT_FALSE(jpeg.empty());
        std::vector<BYTE> message = LiveMessage(0x11, HeaderedPayload(2, width, height, 0, jpeg));
        message[14] = static_cast<BYTE>(camera);
        director.Call("send " + std::to_string(link) + " 14 " + HexOf(message.data(), message.size()));
    }

    // Pumps the UI queue until the recorder has `count` deliveries.
    bool WaitDeliveries(CFrameRecorder& recorder, size_t count) {
        return PumpUntil([&] { return recorder.Count() >= count; }, 20000);
    }

    // The camera's buffer, read through ITarnVideoChannel, holds a
    // width x height picture of pattern `frame`.
    void ExpectPicture(int c, int width, int height, int frame) {
        SCOPED_TRACE("camera " + std::to_string(c));
        IFrame* stored = reinterpret_cast<IFrame*>(static_cast<UINT_PTR>(0xdeadbeef));
        ASSERT_TRUE(Channel(c)->GetFrame(&stored));
        ASSERT_NE(nullptr, stored);
        ASSERT_NE(reinterpret_cast<IFrame*>(static_cast<UINT_PTR>(0xdeadbeef)), stored);
        EXPECT_EQ(16, stored->GetMeta()->GetType()) << "a decoded picture";
        EXPECT_EQ(width, stored->GetMeta()->GetWidth());
        EXPECT_EQ(height, stored->GetMeta()->GetHeight());
        EXPECT_EQ(c, stored->GetMeta()->GetChannel());
        BYTE* planes[3];
        int pitches[3];
        ASSERT_TRUE(GetFramePlanes(stored, planes));
        GetFramePitches(stored, pitches);
        EXPECT_EQ("", PatternMismatch(CPattern(width, height, frame, Background(c)), planes, pitches))
            << "camera " << c;
        stored->Release();
    }

    ITarnVideoChannel* Channel(int c) { return tree->Server(0)->GetInterface()->GetVideoChannel(c); }

    // The texts of the text frames the camera's decoded notifier delivered.
    std::vector<std::string> Texts(int c) {
        std::vector<std::string> out;
        for (const Delivery& d : decoded[c].Deliveries())
            if (d.type == 3 || d.type == 4) out.push_back(std::to_string(d.type) + " " + d.text);
        return out;
    }

    CMjpegPlugin plugin;
    VVideoEncoder* encoder = nullptr;
    std::unique_ptr<LiveTree> tree;
    CFrameRecorder decoded[kCameras];
    CFrameRecorder received[kCameras];
};

TEST_F(LiveCameras, FourCamerasGetNamesStatusTextsAndPictures) {
    const std::string login = " plain user=operator password=secret pv=25 live=0xf";
    director.Call("login video" + login);
    director.Call("login control" + login);
    CTestBstr host("127.0.0.1"), user("operator"), password("secret");
    ITarnServer* server = tree->Server(0)->GetInterface();
    server->Connect(host, director.VideoPort(), user, password, 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return server->GetState() == TARN_SERVER_CONNECTED; }))
        << "got state " << server->GetState() << ", expected connected";

    // "Connecting ..." and "Connected" in every camera's buffer, in order.
    for (int c = 0; c < kCameras; ++c) {
        SCOPED_TRACE("camera " + std::to_string(c));
        ASSERT_TRUE(WaitDeliveries(decoded[c], 2));
        std::vector<std::string> texts = Texts(c);
        ASSERT_EQ(2u, texts.size());
        EXPECT_EQ("4 [ Connecting ... ]", texts[0]);
        EXPECT_EQ("4 [ Connected ]", texts[1]);
        CSimpleFrameBuffer2& buffer = Camera(c)->GetFrameBuffer();
        buffer.LockRead();
        const WCHAR* text = buffer.GetText();
        EXPECT_TRUE(text && wcscmp(text, L"[ Connected ]") == 0) << "the buffer holds the last text";
        buffer.Unlock();
    }

    // Presence from the login reply; names and status masks from the server.
    const int video = LinkOf("video"), control = LinkOf("control");
    ASSERT_GT(video, 0);
    ASSERT_GT(control, 0);
    for (int c = 0; c < kCameras; ++c)
        director.Call("send-msg " + std::to_string(video) + " MsgCameraInfo camera=" + std::to_string(c) +
                      " flags=0 name=Camera%20" + std::to_string(c + 1));
    director.Call("send-msg " + std::to_string(control) + " MsgStatusMasks camera_a=0x5");
    ASSERT_TRUE(PumpUntil([&] { return Channel(3)->GetStatusA() == 0 && Channel(2)->GetStatusA() == 1; }));
    for (int c = 0; c < kCameras; ++c) {
        SCOPED_TRACE("camera " + std::to_string(c));
        ITarnVideoChannel* channel = Channel(c);
        ASSERT_NE(nullptr, channel);
        EXPECT_TRUE(channel->IsPresent());
        ASSERT_TRUE(PumpUntil([&] {
            BSTR name = nullptr;
            channel->GetName(&name);
            return TakeBstr(name) == "Camera " + std::to_string(c + 1);
        })) << "the name reaches the channel";
        EXPECT_EQ(c % 2 == 0 ? 1 : 0, channel->GetStatusA());
    }
    EXPECT_FALSE(Channel(4)->IsPresent());

    // Three pictures a camera, each camera its own size.
    struct Size { int width, height; } sizes[kCameras] = {{352, 288}, {320, 240}, {176, 144}, {352, 288}};
    for (int frame = 0; frame < 3; ++frame)
        for (int c = 0; c < kCameras; ++c) SendPicture(video, c, sizes[c].width, sizes[c].height, frame);
    for (int c = 0; c < kCameras; ++c) {
        ASSERT_TRUE(WaitDeliveries(decoded[c], 5)) << "camera " << c << ": got " << decoded[c].Count();
        ExpectPicture(c, sizes[c].width, sizes[c].height, 2);
        EXPECT_EQ(5u, received[c].Count()) << "two texts and three pictures announced as received";
    }
    EXPECT_EQ(3, tree->reports->Camera(1).liveFrames);

    // A failed connection: "Error" in every buffer (type 3).
    director.Call("close " + std::to_string(video));
    for (int c = 0; c < kCameras; ++c) {
        SCOPED_TRACE("camera " + std::to_string(c));
        ASSERT_TRUE(PumpUntil([&] {
            std::vector<std::string> texts = Texts(c);
            return std::find(texts.begin(), texts.end(), "3 [ Error ]") != texts.end();
        })) << "last text: " << (Texts(c).empty() ? "" : Texts(c).back());
    }
}

// Calls `visit` with each region of the address space.
template <class Visit>
void ForEachRegion(Visit visit) {
    MEMORY_BASIC_INFORMATION info;
    const char* at = nullptr;
    while (VirtualQuery(at, &info, sizeof(info)) == sizeof(info)) {
        visit(info);
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize <= at) break;
        at = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    }
}

// Free blocks inside the process's heaps: committed memory a heap keeps for
// its next allocations once what used it is gone.
double HeapFreeBytes() {
    HANDLE heaps[64];
    const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
    double bytes = 0;
    for (DWORD h = 0; h < count; ++h) {
        if (!HeapLock(heaps[h])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[h], &entry))
            if (!(entry.wFlags & (PROCESS_HEAP_ENTRY_BUSY | PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)))
                bytes += static_cast<double>(entry.cbData);
        HeapUnlock(heaps[h]);
    }
    return bytes;
}

// Committed private memory of the process outside the frame pools, the
// heaps' free blocks and the threads' stacks.
double OutsidePools(CFrameAllocator& allocator) {
    // A stack is the allocation that holds a guard page.
    std::set<const void*> stacks;
    ForEachRegion([&](const MEMORY_BASIC_INFORMATION& info) {
        if (info.State == MEM_COMMIT && (info.Protect & PAGE_GUARD)) stacks.insert(info.AllocationBase);
    });
    double bytes = 0;
    ForEachRegion([&](const MEMORY_BASIC_INFORMATION& info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE && !stacks.count(info.AllocationBase))
            bytes += static_cast<double>(info.RegionSize);
    });
    // Left out as noise, not kept memory: a thread still on its way out
    // counts its whole stack (committed here), and how much of a heap stays
    // committed once freed depends on how the threads' allocations
    // interleaved, which a loaded machine changes.
    return bytes - allocator.GetPooledBytes() - HeapFreeBytes();
}

class LiveCamerasMemory : public LiveCameras {
protected:
    void Connect() {
        CTestBstr host("127.0.0.1"), user("operator"), password("secret");
        ITarnServer* server = tree->Server(0)->GetInterface();
        server->Connect(host, director.VideoPort(), user, password, 2, 0);
        ASSERT_TRUE(PumpUntil([&] { return server->GetState() == TARN_SERVER_CONNECTED; }))
            << "got state " << server->GetState();
        video = LinkOf("video");
        control = LinkOf("control");
    }
    void Disconnect() {
        ITarnServer* server = tree->Server(0)->GetInterface();
        server->Disconnect();
        ASSERT_TRUE(PumpUntil([&] { return server->GetState() == TARN_SERVER_IDLE; }));
        const DWORD start = GetTickCount();
        PumpUntil([&] { return GetTickCount() - start > 300; });
    }
    size_t Pictures(int c) {
        size_t n = 0;
        for (const Delivery& d : decoded[c].Deliveries()) n += d.type == 16;
        return n;
    }
    // `cameras` cameras get two pictures each, encoded by `with`.
    void PicturesTo(int cameras, int width, int height, VVideoEncoder* with) {
        std::swap(encoder, with);
        for (int frame = 0; frame < 2; ++frame)
            for (int c = 0; c < cameras; ++c) SendPicture(video, c, width, height, frame);
        std::swap(encoder, with);
    }
    // A good server's round: connect, pictures for camera 0 only, disconnect;
    // the memory afterwards.
    double GoodRound() {
        Connect();
        const size_t before = Pictures(0);
        PicturesTo(1, 352, 288, encoder);
        EXPECT_TRUE(PumpUntil([&] { return Pictures(0) >= before + 2; }, 20000));
        Disconnect();
        return OutsidePools(tree->allocator);
    }

    int video = 0, control = 0;
};

TEST_F(LiveCamerasMemory, MemoryReturnsAfterLargePicturesAndFuzzedMessages) {
    for (int c = 0; c < kCameras; ++c) Camera(c)->FrameNotifier().Unregister(&received[c], nullptr, 0);
    const std::string login = " plain user=operator password=secret pv=25 live=0xf";
    director.Call("login video" + login);
    director.Call("login control" + login);
    GoodRound();
    GoodRound();
    const double good = GoodRound();

    // Every camera decodes a large picture.
    VVideoEncoder* large = plugin.Factory()->CreateEncoder(2, 2048, 2048);
    ASSERT_NE(nullptr, large);
    large->SetQualityA(85);
    Connect();
    size_t before[kCameras];
    for (int c = 0; c < kCameras; ++c) before[c] = Pictures(c);
    PicturesTo(kCameras, 2048, 2048, large);
    for (int c = 0; c < kCameras; ++c)
        ASSERT_TRUE(PumpUntil([&] { return Pictures(c) >= before[c] + 2; }, 30000)) << "camera " << c;
    Disconnect();
    large->Release();
    const double afterLarge = GoodRound();
    EXPECT_LT(afterLarge - good, 5.0 * 1048576) << "MB kept after large pictures: " << (afterLarge - good) / 1048576;

    // Fuzzed messages of every number, mutated pictures among them, over
    // several connections (the client closes a link on a malformed message).
    std::vector<BYTE> jpeg = CPattern(352, 288, 0, 90).Jpeg(encoder);
    const char* folder = getenv("TARN_BUILD_DIR");
    ASSERT_NE(nullptr, folder);
    const std::string fixture = std::string(folder) + "/live_fuzz_picture.jpg";
    FILE* out = fopen(("Z:" + fixture).c_str(), "wb");
    ASSERT_NE(nullptr, out);
    fwrite(jpeg.data(), 1, jpeg.size(), out);
    fclose(out);
    int sent = 0;
    auto fuzz = [&](int seed) {
        for (int round = 0; round < 8; ++round) {
            Connect();
            sent += director.CallInt("fuzz " + std::to_string(video) + " " + std::to_string(seed + round) + " 400 " +
                                     fixture);
            sent += director.CallInt("fuzz " + std::to_string(control) + " " + std::to_string(seed + 50 + round) +
                                     " 400");
            Disconnect();
        }
        return GoodRound();
    };
    // Only camera 0's pictures are waited for from here on: the test's own
    // records of the other cameras' deliveries would grow with every text.
    for (int c = 1; c < kCameras; ++c) Camera(c)->DecodedFrameNotifier().Unregister(&decoded[c], nullptr, 0);
    for (int batch = 0; batch < 2; ++batch) {
        const double afterFuzz = fuzz(100 + 200 * batch);
        EXPECT_LT(afterFuzz - good, 1.0 * 1048576) << "MB kept after " << sent << " fuzzed messages: "
                                                   << (afterFuzz - good) / 1048576;
    }
    EXPECT_GT(sent, 200);
}

}  // namespace
