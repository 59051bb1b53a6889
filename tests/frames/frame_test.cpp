/*
 * Checks the objects a frame is made of: the plane table, the description, the type predicates,
 * the frame's COM behaviour and references that share another frame's bytes. The table and
 * description are tested alone on the stack; frames and references come from an allocator because
 * their last Release hands them back to it. Expected reference counts and allocator totals show
 * who holds what after each step. A sentinel in the out pointer shows whether a refused query
 * wrote to it.
 */
#include <gtest/gtest.h>

#include "runtime/frames/frame.h"
#include "runtime/frames/frame_allocator.h"
#include "tarn_test_util.h"

namespace {

const GUID kOtherIid = {0x99999999, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

TEST(FrameRawTest, IndexAboveTwoIsIgnoredBySettersAndReadsZero) {
    CFrameRaw raw;
    for (UINT i = 0; i < 3; ++i) {
        // The setters return the index they were given, not the stored value, and do so even when
        // they ignore the call.
        EXPECT_EQ(i, raw.SetPlane(i, 100 + i));
        EXPECT_EQ(i, raw.SetPitch(i, 10 + i));
    }
    EXPECT_EQ(3u, raw.SetPlane(3, 77));
    EXPECT_EQ(3u, raw.SetPitch(3, 77));
    // Compared as a signed number this index would be -1, pass a test for less than 3 and write in
    // front of the array.
    EXPECT_EQ(0xFFFFFFFFu, raw.SetPlane(0xFFFFFFFFu, 77)) << "the index is compared unsigned";
    EXPECT_EQ(0, raw.GetPlane(3));
    EXPECT_EQ(0, raw.GetPitch(3));
    EXPECT_EQ(0, raw.GetPlane(0xFFFFFFFFu));
    // Reads the valid entries again to show that the refused calls did not spill into them; the
    // values differ by index and table, so a mix-up would show.
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(int(100 + i), raw.GetPlane(i)) << "plane " << i;
        EXPECT_EQ(int(10 + i), raw.GetPitch(i)) << "pitch " << i;
    }
}

TEST(FrameRawTest, CopyFromTakesAllSixValuesAndRefusesNull) {
    CFrameRaw source, target;
    for (UINT i = 0; i < 3; ++i) {
        source.SetPlane(i, 1000 * (i + 1));
        // Pitches become 64, 32 and 16 beside planes of 1000, 2000 and 3000, six different values,
        // so a swapped or skipped copy cannot go unnoticed.
        source.SetPitch(i, 64 >> i);
    }
    // A nonzero value in the target makes a copy from NULL that clears it visible.
    target.SetPlane(1, 5);
    EXPECT_EQ(FALSE, target.CopyFrom(nullptr));
    EXPECT_EQ(5, target.GetPlane(1)) << "a NULL source changes nothing";
    EXPECT_EQ(TRUE, target.CopyFrom(&source));
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(source.GetPlane(i), target.GetPlane(i));
        EXPECT_EQ(source.GetPitch(i), target.GetPitch(i));
    }
}

TEST(FrameMetaTest, SettersReturnTheirValueAndTimeItsLow32Bits) {
    CFrameMeta meta;
    // Every field gets a different value, so a setter or getter bound to the wrong field fails
    // below.
    EXPECT_EQ(640, meta.SetWidth(640));
    EXPECT_EQ(480, meta.SetHeight(480));
    EXPECT_EQ(31, meta.SetChannel(31));
    // The return value is cut to 32 bits while the field keeps all 64: 0x1122334455667788 comes
    // back as 0x55667788 here and in full from GetTime.
    EXPECT_EQ(0x55667788, meta.SetTime(0x1122334455667788LL));
    EXPECT_EQ(5, meta.SetCodec(5));
    EXPECT_EQ(16, meta.SetType(16));
    EXPECT_EQ(1, meta.SetValueA(1));
    EXPECT_EQ(0x80, meta.SetFlags(0x80));
    EXPECT_EQ(320, meta.SetValueB(320));
    EXPECT_EQ(16000, meta.SetValueC(16000));
    EXPECT_EQ(0x1122334455667788LL, meta.GetTime());
    EXPECT_EQ(640, meta.GetWidth());
    EXPECT_EQ(480, meta.GetHeight());
    EXPECT_EQ(31, meta.GetChannel());
    EXPECT_EQ(5, meta.GetCodec());
    EXPECT_EQ(16, meta.GetType());
    EXPECT_EQ(1, meta.GetValueA());
    EXPECT_EQ(0x80, meta.GetFlags());
    EXPECT_EQ(320, meta.GetValueB());
    EXPECT_EQ(16000, meta.GetValueC());

    CFrameMeta copy;
    EXPECT_EQ(FALSE, copy.CopyFrom(nullptr));
    EXPECT_EQ(TRUE, copy.CopyFrom(&meta));
    EXPECT_EQ(meta.GetTime(), copy.GetTime());
    EXPECT_EQ(meta.GetWidth(), copy.GetWidth());
    EXPECT_EQ(meta.GetHeight(), copy.GetHeight());
    EXPECT_EQ(meta.GetChannel(), copy.GetChannel());
    EXPECT_EQ(meta.GetCodec(), copy.GetCodec());
    EXPECT_EQ(meta.GetType(), copy.GetType());
    EXPECT_EQ(meta.GetValueA(), copy.GetValueA());
    EXPECT_EQ(meta.GetFlags(), copy.GetFlags());
    EXPECT_EQ(meta.GetValueB(), copy.GetValueB());
    EXPECT_EQ(meta.GetValueC(), copy.GetValueC());
}

TEST(FrameMetaTest, SubObjectsAnswerTheSharedIidWithoutCounting) {
    CFrameMeta meta;
    CFrameRaw raw;
    void* out = reinterpret_cast<void*>(kSentinel);
    EXPECT_EQ(S_OK, meta.QueryInterface(IID_IFrameMeta, &out));
    // Goes through the interface type before void*, because a base's address within an object may
    // differ from the object's own.
    EXPECT_EQ(static_cast<void*>(static_cast<IFrameMeta*>(&meta)), out);
    EXPECT_EQ(S_OK, raw.QueryInterface(IID_IFrameRaw, &out));
    EXPECT_EQ(static_cast<void*>(static_cast<IFrameRaw*>(&raw)), out);
    EXPECT_EQ(S_OK, raw.QueryInterface(IID_IUnknown, &out));
    // AddRef and Release both answer 1 whatever came before. These objects live inside an owner,
    // here the stack, so a Release must never delete them, and the successful queries above need
    // no matching Release.
    EXPECT_EQ(1u, meta.AddRef());
    EXPECT_EQ(1u, meta.Release());
    EXPECT_EQ(1u, raw.Release());

    out = reinterpret_cast<void*>(kSentinel);
    // The sub-object does not lead back to its frame: asking the description for IFrame is
    // refused.
    EXPECT_EQ(E_NOINTERFACE, meta.QueryInterface(IID_IFrame, &out));
    EXPECT_EQ(reinterpret_cast<void*>(kSentinel), out) << "the out pointer is not written";
    EXPECT_EQ(E_NOINTERFACE, raw.QueryInterface(kOtherIid, &out));
    EXPECT_EQ(reinterpret_cast<void*>(kSentinel), out);
    EXPECT_EQ(E_POINTER, meta.QueryInterface(IID_IUnknown, nullptr));
}

struct PredicateCase {
    int type;
    BOOL soundOrText, video, independent;
};

TEST(FramePredicateTest, ByFrameType) {
    // The columns are independent of each other: 2 and 5 are video but not independent, 33 and 49
    // are sound or text but not independent, and 0, 6, 65 and -1 belong to no group.
    const PredicateCase cases[] = {
        {0, FALSE, FALSE, FALSE},  {1, FALSE, TRUE, TRUE},    {2, FALSE, TRUE, FALSE},
        {3, TRUE, FALSE, TRUE},    {4, TRUE, FALSE, TRUE},    {5, FALSE, TRUE, FALSE},
        {6, FALSE, FALSE, FALSE},  {16, FALSE, TRUE, TRUE},   {33, TRUE, FALSE, FALSE},
        {49, TRUE, FALSE, FALSE},  {65, FALSE, FALSE, FALSE}, {-1, FALSE, FALSE, FALSE},
    };
    CFrameAllocator allocator;
    // One frame serves all cases, since changing the type in its description is enough to change
    // the answers.
    IFrame* frame = allocator.AllocFrame(10);
    ASSERT_NE(nullptr, frame);
    for (const PredicateCase& c : cases) {
        frame->GetMeta()->SetType(c.type);
        EXPECT_EQ(c.soundOrText, IsSoundOrTextFrame(frame)) << "type " << c.type;
        EXPECT_EQ(c.video, IsVideoFrame(frame)) << "type " << c.type;
        EXPECT_EQ(c.independent, IsIndependentFrame(frame)) << "type " << c.type;
    }
    frame->Release();
    EXPECT_EQ(FALSE, IsSoundOrTextFrame(nullptr));
    EXPECT_EQ(FALSE, IsVideoFrame(nullptr));
    EXPECT_EQ(FALSE, IsIndependentFrame(nullptr));
}

TEST(FrameTest, QueryInterfaceAnswersIFrameWithAReference) {
    CFrameAllocator allocator;
    IFrame* frame = allocator.AllocFrame(100);
    ASSERT_NE(nullptr, frame);
    void* out = reinterpret_cast<void*>(kSentinel);
    EXPECT_EQ(S_OK, frame->QueryInterface(IID_IFrame, &out));
    EXPECT_EQ(static_cast<void*>(frame), out);
    EXPECT_EQ(S_OK, frame->QueryInterface(IID_IUnknown, &out));
    // One count from the allocation and one from each of the two successful queries.
    EXPECT_EQ(3, static_cast<CFrame*>(frame)->RefCount());
    out = reinterpret_cast<void*>(kSentinel);
    // The description is reached through GetMeta, not by a query. The refusal must not add a count
    // either, or the three releases below would not end at 0.
    EXPECT_EQ(E_NOINTERFACE, frame->QueryInterface(IID_IFrameMeta, &out));
    EXPECT_EQ(reinterpret_cast<void*>(kSentinel), out);
    EXPECT_EQ(2u, frame->Release());
    EXPECT_EQ(1u, frame->Release());
    EXPECT_EQ(0u, frame->Release());
    // The object can still be read after its last Release because the living allocator keeps it in
    // a pool.
    EXPECT_EQ(FALSE, static_cast<CFrame*>(frame)->InUse()) << "a returned frame is no longer in use";
    EXPECT_EQ(0, allocator.GetInUseCount());
}

class FrameRefTest : public ::testing::Test {
protected:
    CFrameAllocator allocator;
};

TEST_F(FrameRefTest, SharesTheSourcesBytesButHasItsOwnDescription) {
    IFrame* source = allocator.AllocFrame(1234);
    ASSERT_NE(nullptr, source);
    source->GetMeta()->SetWidth(352);
    source->GetMeta()->SetType(FRAME_TYPE_PICTURE);
    source->GetRaw()->SetPitch(0, 352);
    IFrame* ref = allocator.CreateFrameRef(source);
    ASSERT_NE(nullptr, ref);
    EXPECT_EQ(source->GetData(), ref->GetData());
    EXPECT_EQ(1234, ref->GetSize());
    // The reference reports the capacity of the source's block: 1234 bytes come from the 5000-byte
    // pool.
    EXPECT_EQ(5000, ref->GetCapacity());
    EXPECT_EQ(352, ref->GetMeta()->GetWidth()) << "description copied at attach";
    EXPECT_EQ(352, ref->GetRaw()->GetPitch(0)) << "plane table copied at attach";
    EXPECT_NE(source->GetMeta(), ref->GetMeta());
    // Changes the reference after attaching, then reads the source, to prove that the description
    // and plane table are copies although the bytes are shared.
    ref->GetMeta()->SetWidth(176);
    ref->GetRaw()->SetPitch(0, 176);
    EXPECT_EQ(352, source->GetMeta()->GetWidth());
    EXPECT_EQ(352, source->GetRaw()->GetPitch(0));
    EXPECT_EQ(TRUE, IsVideoFrame(ref));
    // Attach refuses even the source it already holds; accepting would take a second count that a
    // single release could not give back.
    EXPECT_EQ(FALSE, static_cast<CFrameRef*>(ref)->Attach(source)) << "a held source is not replaced";
    ref->Release();
    source->Release();
}

TEST_F(FrameRefTest, LastReleaseReleasesTheSourceOnce) {
    IFrame* source = allocator.AllocFrame(10);
    ASSERT_NE(nullptr, source);
    IFrame* ref = allocator.CreateFrameRef(source);
    ASSERT_NE(nullptr, ref);
    CFrame* frame = static_cast<CFrame*>(source);
    EXPECT_EQ(2, frame->RefCount()) << "the reference holds one count on its source";
    // A reference counts as one object in use, next to the frame it points to.
    EXPECT_EQ(2, allocator.GetInUseCount());
    ref->AddRef();
    // The reference has its own count. Going from 2 to 1 leaves the source alone; reaching 0 is
    // what gives up the count on it.
    EXPECT_EQ(1u, ref->Release());
    EXPECT_EQ(2, frame->RefCount());
    EXPECT_EQ(0u, ref->Release());
    EXPECT_EQ(1, frame->RefCount()) << "released once";
    // The source pointer is cleared on the way back to the pool, so that an idle reference can be
    // attached to another frame later.
    EXPECT_EQ(nullptr, static_cast<CFrameRef*>(ref)->Source());
    EXPECT_EQ(1, allocator.GetInUseCount());
    EXPECT_EQ(1, allocator.GetFreeCount()) << "the reference is back in its pool";
    EXPECT_EQ(0u, source->Release());
    EXPECT_EQ(0, allocator.GetInUseCount());
}

TEST_F(FrameRefTest, PoolLinksAreEightByteAlignedForTheInterlockedLists) {
    // The sizes reach the first, a middle and the last pool. On 32-bit Windows the interlocked
    // singly linked lists need entries aligned to 8 bytes, which ordinary member layout does not
    // guarantee.
    for (int size : {0, 70000, 17000000}) {
        IFrame* frame = allocator.AllocFrame(size);
        ASSERT_NE(nullptr, frame);
        IFrame* ref = allocator.CreateFrameRef(frame);
        ASSERT_NE(nullptr, ref);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(static_cast<CFrame*>(frame)->Link()) % 8) << "size " << size;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(static_cast<CFrameRef*>(ref)->Link()) % 8) << "size " << size;
        ref->Release();
        frame->Release();
    }
}

TEST_F(FrameRefTest, NullSourceGivesNullAndChangesNoCount) {
    EXPECT_EQ(nullptr, allocator.CreateFrameRef(nullptr));
    EXPECT_EQ(0, allocator.GetInUseCount());
    EXPECT_EQ(0, allocator.GetFreeCount());
}

TEST_F(FrameRefTest, ReleasedReferenceIsReusedForTheNextSource) {
    // Frames from different pools, so that data or size left over from the first source would be
    // seen after the reuse.
    IFrame* a = allocator.AllocFrame(10);
    IFrame* b = allocator.AllocFrame(20000);
    IFrame* ref = allocator.CreateFrameRef(a);
    ref->Release();
    IFrame* again = allocator.CreateFrameRef(b);
    EXPECT_EQ(ref, again);
    EXPECT_EQ(b->GetData(), again->GetData());
    EXPECT_EQ(20000, again->GetSize());
    // The first frame is back to its own single count; the reused reference keeps no hold on it.
    EXPECT_EQ(1, static_cast<CFrame*>(a)->RefCount());
    // The one idle reference was taken, so the pool is empty and its low-water mark is 0.
    EXPECT_EQ(0, allocator.RefPool().Pool().FreeCount());
    EXPECT_EQ(0, allocator.RefPool().Pool().LowWater());
    again->Release();
    a->Release();
    b->Release();
}

}  // namespace
