/*
 * Checks a camera buffer that holds one frame at a time: what it reports for no frame, a picture
 * and a text, how it counts references, and how its lock orders readers and writers. SetFrame does
 * its own locking, while a reader puts LockRead and Unlock around the getters when other threads
 * may write. The fixture gives each test a new buffer and checks at the end that neither the
 * buffer nor a frame is still referenced. The last two tests run extra threads against the buffer.
 */
#include <gtest/gtest.h>

#include <process.h>

#include <functional>
#include <vector>

#include "runtime/frames/frame_allocator.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/frames/simple_frame_buffer2.h"
#include "test_frames.h"

namespace {

// A test must give back each reference it takes, or the Release in TearDown does not return 0.
// That release also drops the frame still stored, which the allocator's count confirms.
class CameraBufferTest : public ::testing::Test {
protected:
    void SetUp() override { AttachNewObject(buffer, new CSimpleFrameBuffer2); }
    void TearDown() override {
        EXPECT_EQ(0u, buffer->Release());
        EXPECT_EQ(0, allocator.GetInUseCount()) << "the buffer released its frame";
    }
    CFrameAllocator allocator;
    CSimpleFrameBuffer2* buffer = nullptr;
};

// Waits (bounded) until the condition holds; false when it never did.
template <class F>
bool WaitFor(F condition) {
    // Gives up after 10000 sleeps of at least about 1 ms, so that a broken condition fails the
    // test instead of hanging it.
    for (int i = 0; i < 10000; ++i) {
        if (condition())
            return true;
        Sleep(1);
    }
    return false;
}

// A thread running a function, joined at scope end.
class Thread {
public:
    // m_run is filled before the body starts the thread, so Main finds it ready. Lambdas that
    // capture by reference need their variables declared before the Thread, so that these outlive
    // the join in its destructor.
    template <class F>
    explicit Thread(F f) : m_run(f) {
        m_handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Thread::Main, this, 0, nullptr));
    }
    ~Thread() { Join(); }
    // Clearing the handle makes a second call do nothing, so a test can join early and leave the
    // destructor to run as usual. A handle from _beginthreadex has to be closed by its owner.
    void Join() {
        if (m_handle) {
            WaitForSingleObject(m_handle, INFINITE);
            CloseHandle(m_handle);
            m_handle = nullptr;
        }
    }

private:
    static unsigned __stdcall Main(void* self) {
        static_cast<Thread*>(self)->m_run();
        return 0;
    }
    std::function<void()> m_run;
    HANDLE m_handle = nullptr;
};

}  // namespace

TEST_F(CameraBufferTest, NewBufferIsEmpty) {
    EXPECT_EQ(0, buffer->GetFrameCount());
    EXPECT_EQ(0, buffer->GetTime());
    EXPECT_EQ(nullptr, buffer->GetText());
    const BITMAPINFOHEADER* format = buffer->GetFormat();
    EXPECT_EQ(40u, format->biSize);
    EXPECT_EQ(0, format->biWidth);
    EXPECT_EQ(0u, format->biSizeImage);
    EXPECT_EQ(0, memcmp(&format->biCompression, "yv12", 4));
    // A made-up address shows that GetFrame stores null when the buffer is empty; the call still
    // returns 1.
    IFrame* frame = reinterpret_cast<IFrame*>(0xdeadbeef);
    EXPECT_EQ(1, buffer->GetFrame(&frame));
    EXPECT_EQ(nullptr, frame);
    EXPECT_EQ(0, buffer->GetFrame(nullptr));
    ICameraBuffer* asInterface = nullptr;
    EXPECT_EQ(S_OK, buffer->QueryInterface(IID_ICameraBuffer, reinterpret_cast<void**>(&asInterface)));
    EXPECT_EQ(static_cast<ICameraBuffer*>(buffer), asInterface);
    // Gives back the reference that QueryInterface added.
    asInterface->Release();
}

TEST_F(CameraBufferTest, PictureDescriptionAndReferences) {
    IFrame* picture = CreateYuv420Frame(&allocator, 1, 5000, 352, 288, 0);
    CFrame* counted = static_cast<CFrame*>(picture);
    EXPECT_EQ(1, buffer->SetFrame(picture));
    EXPECT_EQ(1, buffer->SetFrame(picture));
    EXPECT_EQ(2, buffer->GetFrameCount());
    // One reference is the test's and one the buffer's. The second SetFrame raises the frame count
    // but not the reference count.
    EXPECT_EQ(2, counted->RefCount()) << "the same frame twice is referenced once";
    buffer->LockRead();
    EXPECT_EQ(5000, buffer->GetTime());
    EXPECT_EQ(352, buffer->GetFormat()->biWidth);
    // 352 x 288 = 101376 luma bytes plus two chroma planes of 176 x 144 = 25344 each make 152064.
    // The last plane therefore starts at 101376 + 25344 = 126720.
    EXPECT_EQ(152064u, buffer->GetFormat()->biSizeImage);
    EXPECT_EQ(picture->GetData(), buffer->GetPlane0());
    EXPECT_EQ(picture->GetData() + 101376, buffer->GetPlane1());
    EXPECT_EQ(picture->GetData() + 126720, buffer->GetPlane2());
    EXPECT_EQ(352, buffer->GetPitch0());
    EXPECT_EQ(176, buffer->GetPitch2());
    EXPECT_EQ(nullptr, buffer->GetText());
    buffer->Unlock();
    IFrame* got = nullptr;
    EXPECT_EQ(1, buffer->GetFrame(&got));
    EXPECT_EQ(picture, got);
    EXPECT_EQ(3, counted->RefCount());
    got->Release();
    // Leaves the buffer with the last reference, so clearing it must return the frame to the
    // allocator.
    picture->Release();
    EXPECT_EQ(0, buffer->SetFrame(nullptr));
    EXPECT_EQ(2, buffer->GetFrameCount()) << "clearing keeps the count";
    EXPECT_EQ(0, allocator.GetInUseCount()) << "the cleared frame was released";
    EXPECT_EQ(nullptr, buffer->GetPlane0());
    EXPECT_EQ(0, buffer->GetFormat()->biWidth);
}

TEST_F(CameraBufferTest, TextFrameThenPicture) {
    IFrame* text = CreateTextFrame(&allocator, 0, 7, "Door 3 open", 2, 0);
    buffer->SetFrame(text);
    text->Release();
    buffer->LockRead();
    ASSERT_NE(nullptr, buffer->GetText());
    EXPECT_STREQ(L"Door 3 open", buffer->GetText());
    EXPECT_EQ(nullptr, buffer->GetPlane0());
    EXPECT_EQ(0, buffer->GetPitch0());
    buffer->Unlock();
    IFrame* picture = CreateYuv420Frame(&allocator, 0, 8, 16, 16, 0);
    buffer->SetFrame(picture);
    picture->Release();
    EXPECT_EQ(nullptr, buffer->GetText()) << "a picture empties the text";
    EXPECT_NE(nullptr, buffer->GetPlane0());
    buffer->Clear();
    EXPECT_EQ(nullptr, buffer->GetPlane0());
    // Counts the text and the picture; Clear does not reset the count.
    EXPECT_EQ(2, buffer->GetFrameCount());
}

TEST_F(CameraBufferTest, WaitingWriterHoldsBackANewReader) {
    IFrame* picture = CreateYuv420Frame(&allocator, 0, 42, 16, 16, 0);
    volatile LONG step = 0, writerDone = 0;
    buffer->LockRead();  // the first reader
    Thread writer([&] {
        buffer->SetFrame(picture);
        InterlockedExchange(&writerDone, 1);
    });
    // The second reader may start only once the writer is queued. Otherwise it could join the
    // first reader at once, and the test would show nothing.
    ASSERT_TRUE(WaitFor([&] { return buffer->Lock().WaitingWriters() == 1; })) << "the writer waits";
    Thread reader([&] {
        buffer->LockRead();
        // A writer-preferring lock lets this reader in only after the writer.
        bool written = buffer->GetFrameCount() == 1 && buffer->GetTime() == 42;
        // 1 means that the reader saw the writer's frame, 2 that it got in too early, and 0 that
        // it is still waiting.
        InterlockedExchange(&step, written ? 1 : 2);
        buffer->Unlock();
    });
    ASSERT_TRUE(WaitFor([&] { return buffer->Lock().WaitingReaders() == 1; })) << "the second reader waits";
    EXPECT_EQ(0, step) << "the second reader must not get in while a writer waits";
    EXPECT_EQ(0, writerDone);
    buffer->Unlock();  // the first reader leaves: the writer, then the reader
    writer.Join();
    reader.Join();
    EXPECT_EQ(1, writerDone);
    EXPECT_EQ(1, step) << "the reader got in after the writer, and saw its frame";
    EXPECT_EQ(0, buffer->Lock().State());
    picture->Release();
}

namespace {

// A frame that notes when it is used after its count reached 0.
class CWatchedFrame final : public IFrame {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A count that rises to 1 came from 0, so someone took a reference to a frame already given
    // up. The object lives in the test's vector and is never deleted by Release, so such a late
    // use is counted instead of touching freed memory.
    ULONG STDMETHODCALLTYPE AddRef() override {
        LONG n = InterlockedIncrement(&m_refs);
        if (n == 1)
            InterlockedIncrement(&revived);  // referenced again after it was released
        return n;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&m_refs);
        if (n < 0)
            InterlockedIncrement(&overReleased);
        return n;
    }
    BYTE* STDMETHODCALLTYPE GetData() override { return nullptr; }
    int STDMETHODCALLTYPE GetSize() override { return 0; }
    int STDMETHODCALLTYPE GetCapacity() override { return 0; }
    IFrameRaw* STDMETHODCALLTYPE GetRaw() override { return &m_raw; }
    IFrameMeta* STDMETHODCALLTYPE GetMeta() override { return &m_meta; }
    void STDMETHODCALLTYPE DeletingDestructor(UINT) override {}

    // Sets the count directly, because AddRef from 0 would be counted as a revival.
    void Give() { m_refs = 1; }  // the writer's own first reference
    static volatile LONG revived;
    static volatile LONG overReleased;

private:
    volatile LONG m_refs = 0;
    CFrameRaw m_raw;
    CFrameMeta m_meta;
};

volatile LONG CWatchedFrame::revived = 0;
volatile LONG CWatchedFrame::overReleased = 0;

}  // namespace

TEST_F(CameraBufferTest, GetFrameRacingSetFrameNeverSeesAReleasedFrame) {
    const int kFrames = 20000;
    std::vector<CWatchedFrame> frames(kFrames);
    volatile LONG stop = 0, attempts = 0;
    // Needs no interlocked access: the reader thread alone changes it, and the test reads it after
    // the join.
    LONG seen = 0;
    Thread reader([&] {
        while (!stop) {
            IFrame* f = nullptr;
            buffer->GetFrame(&f);
            if (f) {
                ++seen;
                f->Release();
            }
            InterlockedIncrement(&attempts);
        }
    });
    // Stops the reader before it is joined, also when an assertion returns early.
    struct StopAtExit {
        // Declared after the reader and so destroyed before it. In the other order the reader's
        // destructor would wait forever for a loop that nobody stops.
        volatile LONG& flag;
        ~StopAtExit() { InterlockedExchange(&flag, 1); }
    } stopAtExit{stop};
    for (int i = 0; i < kFrames; ++i) {
        // Every 500 frames the writer lets the reader catch up, so that the
        // two really interleave however the threads are scheduled.
        if (i % 500 == 0) {
            LONG before = attempts;
            ASSERT_TRUE(WaitFor([&] { return attempts > before; })) << "the reader runs";
        }
        // The count goes to 1 here, to 2 in SetFrame and back to 1 with Release. The next SetFrame
        // drops it to 0, the moment when a reader holding a bare pointer would revive the frame.
        frames[i].Give();
        buffer->SetFrame(&frames[i]);
        frames[i].Release();  // the buffer holds the only reference now
    }
    // The frames vector is destroyed before TearDown releases the buffer, so the buffer must let
    // go of the last frame now.
    buffer->Clear();
    InterlockedExchange(&stop, 1);
    reader.Join();
    EXPECT_EQ(0, CWatchedFrame::revived) << "GetFrame referenced a frame after its last release";
    EXPECT_EQ(0, CWatchedFrame::overReleased);
    // Without a single frame seen by the reader, the two zero counts above would prove nothing.
    EXPECT_GT(seen, 0);
}
