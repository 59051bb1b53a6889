/*
 * Checks that a group of camera buffers passes each read to the buffer registered for that camera
 * number, and gives harmless empty answers where there is none. A scripted buffer with
 * recognisable values shows which buffer a call reached, while real frame buffers supply text and
 * pictures. The usual path is SetCameraBuffer, then LockRead, the reads and Unlock with the same
 * camera number. The group borrows its buffers, so they must outlive their use through it, but it
 * owns the converted text it returns. The last tests cover the virtual table position of the frame
 * count and destruction through the base class.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/display/multi_frame_buffer.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/frames/simple_frame_buffer2.h"

namespace {

// A camera buffer that answers fixed, distinct values and counts every call,
// so that each forwarded operation shows which buffer it reached.
class CScriptedBuffer final : public ICameraBuffer {
public:
    // The tag goes into the numeric answers, so a call sent to the wrong camera shows up as a
    // wrong number: tag 5 gives a 105 x 55 format and pitches 1005, 2005 and 3005.
    explicit CScriptedBuffer(int tag) : m_tag(tag) {
        ZeroMemory(&m_format, sizeof m_format);
        m_format.biWidth = 100 + tag;
        m_format.biHeight = 50 + tag;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Both methods count upwards, so even a balanced AddRef and Release pair leaves 2 instead of
    // 0. The object lives on the test's stack and does not depend on a reference count.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refCalls; }
    ULONG STDMETHODCALLTYPE Release() override { return ++refCalls; }
    void STDMETHODCALLTYPE LockRead() override { ++calls, ++locks; }
    void STDMETHODCALLTYPE Unlock() override { ++calls, --locks; }
    // The tag sits above the low 32 bits, so a result cut to 32 bits would be noticed: tag 5 gives
    // 0x500000007, which would shrink to 7.
    LONGLONG STDMETHODCALLTYPE GetTime() override { return ++calls, 0x100000000LL * m_tag + 7; }
    LONGLONG STDMETHODCALLTYPE GetFrameCount() override { return ++calls, 0x200000000LL + m_tag; }
    const WCHAR* STDMETHODCALLTYPE GetText() override { return ++calls, text; }
    const BITMAPINFOHEADER* STDMETHODCALLTYPE GetFormat() override { return ++calls, &m_format; }
    BYTE* STDMETHODCALLTYPE GetPlane0() override { return ++calls, m_bytes + 0; }
    BYTE* STDMETHODCALLTYPE GetPlane1() override { return ++calls, m_bytes + 1; }
    BYTE* STDMETHODCALLTYPE GetPlane2() override { return ++calls, m_bytes + 2; }
    int STDMETHODCALLTYPE GetPitch0() override { return ++calls, 1000 + m_tag; }
    int STDMETHODCALLTYPE GetPitch1() override { return ++calls, 2000 + m_tag; }
    int STDMETHODCALLTYPE GetPitch2() override { return ++calls, 3000 + m_tag; }
    int STDMETHODCALLTYPE GetFrame(IFrame** out) override { return ++calls, *out = nullptr, 1; }
    void STDMETHODCALLTYPE DeletingDestructor(UINT) override { ++calls; }

    const WCHAR* text = nullptr;
    int calls = 0, locks = 0, refCalls = 0;

private:
    int m_tag;
    BITMAPINFOHEADER m_format;
    BYTE m_bytes[3] = {};
};

}  // namespace

TEST(MultiFrameBuffer, ForwardsEveryReadToTheCamerasOwnBuffer) {
    CMultiFrameBuffer multi(32);
    EXPECT_EQ(32, multi.GetCount());
    CScriptedBuffer five(5), thirtyOne(31);
    multi.SetCameraBuffer(5, &five);
    multi.SetCameraBuffer(31, &thirtyOne);
    struct Case {
        int camera;
        CScriptedBuffer* buffer;
    } cases[] = {{5, &five}, {31, &thirtyOne}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        const int tag = c.camera;
        multi.LockRead(c.camera);
        EXPECT_EQ(1, c.buffer->locks);
        EXPECT_EQ(100 + tag, multi.GetFormat(c.camera)->biWidth);
        EXPECT_EQ(50 + tag, multi.GetFormat(c.camera)->biHeight);
        EXPECT_EQ(c.buffer->GetPlane0(), multi.GetPlane0(c.camera));
        EXPECT_EQ(c.buffer->GetPlane1(), multi.GetPlane1(c.camera));
        EXPECT_EQ(c.buffer->GetPlane2(), multi.GetPlane2(c.camera));
        EXPECT_EQ(1000 + tag, multi.GetPitch0(c.camera));
        EXPECT_EQ(2000 + tag, multi.GetPitch1(c.camera));
        EXPECT_EQ(3000 + tag, multi.GetPitch2(c.camera));
        EXPECT_EQ(0x100000000LL * tag + 7, multi.GetTime(c.camera)) << "64 bits pass through";
        EXPECT_EQ(0x200000000LL + tag, multi.GetFrameCount(c.camera));
        EXPECT_EQ(nullptr, multi.GetText(c.camera));
        multi.Unlock(c.camera);
        EXPECT_EQ(0, c.buffer->locks);
        EXPECT_EQ(0, c.buffer->refCalls) << "borrowed: never AddRef or Release";
    }
    EXPECT_EQ(&five, multi.GetCameraBuffer(5));
    multi.SetCameraBuffer(5, nullptr);
    EXPECT_EQ(nullptr, multi.GetCameraBuffer(5)) << "NULL removes the buffer";
}

TEST(MultiFrameBuffer, CameraWithoutBufferOrOutsideTheGroupAnswersEmpty) {
    CMultiFrameBuffer multi(32);
    CScriptedBuffer buffer(0);
    // Every camera shares one buffer before camera 7 is emptied. A wrong index that landed on a
    // neighbour would therefore raise this buffer's call count, which has to be 0 at the end.
    for (int camera = 0; camera < 32; ++camera)
        multi.SetCameraBuffer(camera, &buffer);
    multi.SetCameraBuffer(7, nullptr);
    multi.SetCameraBuffer(32, nullptr);   // outside: ignored, not written
    multi.SetCameraBuffer(-1, nullptr);
    EXPECT_EQ(&buffer, multi.GetCameraBuffer(0));
    EXPECT_EQ(&buffer, multi.GetCameraBuffer(31));
    for (int camera : {7, 32, -1, 1000, INT_MIN}) {
        SCOPED_TRACE(camera);
        multi.LockRead(camera);
        // The format is a real header even without a buffer, so callers can read its size without
        // a null check. Zero width and height mark it as empty, and the compression field holds
        // the four characters in memory order.
        const BITMAPINFOHEADER* format = multi.GetFormat(camera);
        ASSERT_NE(nullptr, format);
        EXPECT_EQ(40u, format->biSize);
        EXPECT_EQ(0, format->biWidth);
        EXPECT_EQ(0, format->biHeight);
        EXPECT_EQ(0, memcmp(&format->biCompression, "yv12", 4));
        EXPECT_EQ(nullptr, multi.GetPlane0(camera));
        EXPECT_EQ(nullptr, multi.GetPlane1(camera));
        EXPECT_EQ(nullptr, multi.GetPlane2(camera));
        EXPECT_EQ(0, multi.GetPitch0(camera));
        EXPECT_EQ(0, multi.GetPitch1(camera));
        EXPECT_EQ(0, multi.GetPitch2(camera));
        EXPECT_EQ(0, multi.GetTime(camera));
        EXPECT_EQ(0, multi.GetFrameCount(camera));
        EXPECT_EQ(nullptr, multi.GetText(camera));
        EXPECT_EQ(nullptr, multi.GetCameraBuffer(camera));
        multi.Unlock(camera);
    }
    EXPECT_EQ(0, buffer.calls) << "no call reached a buffer of another camera";
}

TEST(MultiFrameBuffer, TextIsAnEightBitCopyKeptPerCamera) {
    CFrameAllocator allocator;
    CSimpleFrameBuffer2 first, second;
    CMultiFrameBuffer multi(32);
    multi.SetCameraBuffer(3, &first);
    multi.SetCameraBuffer(4, &second);

    IFrame* text = CreateTextFrame(&allocator, 3, 1, "Door 3 open", 2, 0);
    first.SetFrame(text);
    text->Release();
    text = CreateTextFrame(&allocator, 4, 1, "No signal", 2, 0);
    second.SetFrame(text);
    text->Release();

    multi.LockRead(3);
    const std::string* got = multi.GetText(3);
    // The returned string is read after Unlock. That works because it is the group's own copy and
    // not the camera buffer's text, which is covered by the lock.
    multi.Unlock(3);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ("Door 3 open", *got);

    multi.LockRead(4);
    const std::string* other = multi.GetText(4);
    multi.Unlock(4);
    ASSERT_NE(nullptr, other);
    EXPECT_NE(got, other) << "each camera has its own cache entry";
    EXPECT_EQ("Door 3 open", *got) << "another camera's GetText leaves it alone";

    // The wide text is converted through the ANSI code page, as the drawing
    // code expects it.
    text = CreateTextFrame(&allocator, 3, 2, "Caf\xe9 shut", 2, 0);
    first.SetFrame(text);
    text->Release();
    // The expected bytes are made from the buffer's own wide text with the same conversion, so the
    // comparison does not depend on which ANSI code page the machine uses. The limit of 255
    // characters includes the terminator.
    WCHAR wide[255];
    first.LockRead();
    lstrcpynW(wide, first.GetText(), 255);
    first.Unlock();
    char expected[256] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, expected, sizeof expected, nullptr, nullptr);
    multi.LockRead(3);
    const std::string* again = multi.GetText(3);
    multi.Unlock(3);
    // The address stays the same while its contents change, so a pointer kept from an earlier
    // GetText shows the new text after the next call for that camera. A caller that needs the old
    // text must copy the string.
    EXPECT_EQ(got, again) << "the same entry is refilled";
    EXPECT_EQ(std::string(expected), *again);

    IFrame* picture = CreateYuv420Frame(&allocator, 3, 3, 16, 16, 0);
    first.SetFrame(picture);
    picture->Release();
    multi.LockRead(3);
    // The cache entry was filled by the earlier text frames, yet the answer is null: it follows
    // the frame now in the buffer, not the cached string.
    EXPECT_EQ(nullptr, multi.GetText(3)) << "a picture has no text";
    multi.Unlock(3);
    first.Clear();
    second.Clear();
}

TEST(MultiFrameBuffer, PictureOfARealBufferThroughTheGroup) {
    CFrameAllocator allocator;
    CSimpleFrameBuffer2 camera;
    CMultiFrameBuffer multi(32);
    multi.SetCameraBuffer(0, &camera);
    IFrame* picture = CreateYuv420Frame(&allocator, 0, 5000, 352, 288, 0);
    camera.SetFrame(picture);
    multi.LockRead(0);
    EXPECT_EQ(352, multi.GetFormat(0)->biWidth);
    EXPECT_EQ(288, multi.GetFormat(0)->biHeight);
    EXPECT_EQ(picture->GetData(), multi.GetPlane0(0));
    // The planes lie one after another in the frame's data. Plane 0 takes 352 x 288 = 101376 bytes
    // and plane 1 takes 176 x 144 = 25344, so plane 2 starts at byte 126720.
    EXPECT_EQ(picture->GetData() + 352 * 288, multi.GetPlane1(0));
    EXPECT_EQ(picture->GetData() + 352 * 288 + 176 * 144, multi.GetPlane2(0));
    EXPECT_EQ(352, multi.GetPitch0(0));
    EXPECT_EQ(176, multi.GetPitch1(0));
    EXPECT_EQ(176, multi.GetPitch2(0));
    EXPECT_EQ(5000, multi.GetTime(0));
    EXPECT_EQ(1, multi.GetFrameCount(0));
    multi.Unlock(0);
    EXPECT_EQ(0, camera.Lock().State()) << "the read lock was the camera buffer's own";
    picture->Release();
    camera.Clear();
}

TEST(MultiFrameBuffer, SlotTwelveIsTheFrameCount) {
    // The display code reaches the group through the CFrameBuffer table; the
    // frame count follows its twelve slots.
    CMultiFrameBuffer multi(32);
    CScriptedBuffer buffer(9);
    multi.SetCameraBuffer(9, &buffer);
    using FrameCountSlot = LONGLONG(STDMETHODCALLTYPE*)(CMultiFrameBuffer*, int);
    // The object's first pointer leads to its virtual table. Slots 0 to 11 belong to the base
    // class, so index 12 is the first one after them, and a virtual method added or moved before
    // it would break this call.
    void** table = *reinterpret_cast<void***>(&multi);
    FrameCountSlot slot = reinterpret_cast<FrameCountSlot>(table[12]);
    EXPECT_EQ(0x200000000LL + 9, slot(&multi, 9));
    EXPECT_EQ(0, slot(&multi, 10));
}

TEST(MultiFrameBuffer, DeletingDestructorFreesWithoutReleasingTheBuffers) {
    CScriptedBuffer buffer(1);
    CMultiFrameBuffer* multi = new CMultiFrameBuffer(32);
    multi->SetCameraBuffer(1, &buffer);
    // The argument 1 asks for the memory to be freed as well as the object destroyed, so multi
    // must not be used or deleted afterwards.
    static_cast<CFrameBuffer*>(multi)->DeletingDestructor(1);
    EXPECT_EQ(0, buffer.refCalls);
    EXPECT_EQ(0, buffer.calls);
}
