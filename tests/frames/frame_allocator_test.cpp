/*
 * Exercises the frame allocator through its public calls and its pool objects, so that pool
 * choice, reuse, zeroing, trimming and counters are pinned down. Most tests run twice, once for
 * each kind of free list, and start from an allocator that owns nothing. A frame moves from the
 * in-use count to the free count on its last Release and back on the next AllocFrame, while its
 * pool block stays in the pooled bytes until Cleanup frees it. The last test repeats this cycle
 * from eight threads and compares counters with lists after joining them.
 */
#include <gtest/gtest.h>

#include "runtime/frames/frame_allocator.h"
#include "tarn_test_util.h"

#include <climits>
#include <thread>
#include <vector>

namespace {

// The published pool sizes, kept here by hand so a slip in the library's
// table shows.
const int kPoolSizes[22] = {1000,    5000,    10000,   15000,   20000,   30000,   40000,   50000,
                            70000,   100000,  200000,  300000,  400000,  500000,  700000,  1000000,
                            2000000, 3500000, 5000000, 7500000, 10000000, 17000000};

// Stops at the first nonzero byte; a length of zero counts as all zero.
bool AllZero(const BYTE* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        if (data[i])
            return false;
    return true;
}

class FrameAllocatorTest : public ::testing::TestWithParam<CFrameListMode> {
protected:
    // gtest builds a new fixture for each test and list mode, so absolute counts such as 0 or 1
    // can be expected without regard to earlier tests.
    FrameAllocatorTest() : allocator(GetParam()) {}

    // Takes `count` frames of `size` bytes at once, then releases them all.
    void AllocateAndRelease(int count, int size) {
        // Holding the frames together forces `count` distinct ones into existence. Releasing each
        // before the next allocation would hand the same idle frame out again and leave one in the
        // pool.
        std::vector<IFrame*> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(allocator.AllocFrame(size));
        for (IFrame* frame : frames)
            frame->Release();
    }

    CFrameAllocator allocator;
};

INSTANTIATE_TEST_SUITE_P(BothLists, FrameAllocatorTest,
                         ::testing::Values(CFrameListMode::Interlocked, CFrameListMode::Locked),
                         [](const ::testing::TestParamInfo<CFrameListMode>& info) {
                             return info.param == CFrameListMode::Locked ? "Locked" : "Interlocked";
                         });

TEST_P(FrameAllocatorTest, PoolChoiceAtEveryClassBoundary) {
    struct Case { int size; int capacity; };
    // A request for zero bytes is valid and takes a block from the smallest pool.
    std::vector<Case> cases = {{0, 1000}, {1, 1000}};
    for (int i = 0; i < 22; ++i) {
        cases.push_back({kPoolSizes[i], kPoolSizes[i]});
        // Each pool is tried at its exact size and one byte above: 1000 stays in the 1000 pool,
        // 1001 moves to 5000. The last pool has no successor, hence the guard on i + 1.
        if (i + 1 < 22)
            cases.push_back({kPoolSizes[i] + 1, kPoolSizes[i + 1]});
    }
    for (const Case& c : cases) {
        // A new allocator for each case keeps earlier blocks out of the totals, so the pooled
        // bytes equal the capacity of this one block.
        CFrameAllocator fresh(GetParam());
        IFrame* frame = fresh.AllocFrame(c.size);
        ASSERT_NE(nullptr, frame) << "size " << c.size;
        EXPECT_EQ(c.size, frame->GetSize()) << "size " << c.size;
        EXPECT_EQ(c.capacity, frame->GetCapacity()) << "size " << c.size;
        EXPECT_EQ(1, fresh.GetInUseCount()) << "size " << c.size;
        EXPECT_EQ(c.capacity, fresh.GetPooledBytes()) << "size " << c.size;
        EXPECT_EQ(0u, frame->Release());
        EXPECT_EQ(0, fresh.GetInUseCount());
        EXPECT_EQ(1, fresh.GetFreeCount());
    }
}

TEST_P(FrameAllocatorTest, AboveTheLastPoolIsUnpooledWithTheExactCapacity) {
    // One byte more than the last pool size, the smallest request that no pool can serve.
    IFrame* frame = allocator.AllocFrame(17000001);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(17000001, frame->GetCapacity());
    EXPECT_EQ(17000001, frame->GetSize());
    EXPECT_EQ(nullptr, static_cast<CFrame*>(frame)->Pool());
    EXPECT_EQ(0, allocator.GetInUseCount()) << "unpooled frames are not counted";
    EXPECT_EQ(0, allocator.GetPooledBytes());
    EXPECT_EQ(0u, frame->Release());
    EXPECT_EQ(0, allocator.GetFreeCount()) << "an unpooled frame is destroyed, not kept";
}

TEST_P(FrameAllocatorTest, FirstAllocationOf3000BytesPoolsOne5000ByteBlock) {
    IFrame* frame = allocator.AllocFrame(3000);
    EXPECT_EQ(5000, allocator.GetPooledBytes());
    frame->Release();
    EXPECT_EQ(5000, allocator.GetPooledBytes()) << "an idle frame stays pooled";
}

TEST_P(FrameAllocatorTest, BadSizesGiveNullAndChangeNoCount) {
    // Each block carries 4096 spare bytes behind its capacity. INT_MAX - 4095 plus 4096 is one
    // more than an int can hold, so it must be refused before any allocation, as must negative
    // sizes.
    for (int size : {-1, INT_MIN, INT_MAX, INT_MAX - 4095}) {
        EXPECT_EQ(nullptr, allocator.AllocFrame(size)) << "size " << size;
    }
    // Fits the arithmetic but not a 32-bit address space: the allocation fails.
    EXPECT_EQ(nullptr, allocator.AllocFrame(INT_MAX - 4096));
    EXPECT_EQ(0, allocator.GetInUseCount());
    EXPECT_EQ(0, allocator.GetFreeCount());
    EXPECT_EQ(0, allocator.GetPooledBytes());
}

TEST_P(FrameAllocatorTest, ReleasedFrameComesBackTheSameObjectZeroed) {
    IFrame* frame = allocator.AllocFrame(3000);
    ASSERT_NE(nullptr, frame);
    // Dirties the whole block, 5000 + 4096 = 9096 bytes, rather than the 3000 requested, so that
    // zeroing just the requested size would be noticed below.
    memset(frame->GetData(), 0xAB, frame->GetCapacity() + 4096);
    frame->GetMeta()->SetTime(123456789);
    frame->GetMeta()->SetType(FRAME_TYPE_VIDEO_KEY);
    frame->GetMeta()->SetFlags(FRAME_FLAG_INTERLACED);
    frame->GetMeta()->SetValueC(8000);
    frame->GetRaw()->SetPlane(2, 4000);
    frame->GetRaw()->SetPitch(1, 88);
    frame->Release();
    // Reading after the last Release works here because the pool keeps the block. An unpooled
    // frame would already be destroyed.
    EXPECT_EQ(0xAB, frame->GetData()[0]) << "an idle frame keeps its bytes until handed out";
    EXPECT_EQ(1, allocator.GetFreeCount());

    // 4500 differs from 3000 but falls in the same 5000-byte pool, so the idle frame is reused and
    // must report the new size while its capacity stays the same.
    IFrame* again = allocator.AllocFrame(4500);
    ASSERT_EQ(frame, again);
    EXPECT_EQ(4500, again->GetSize());
    EXPECT_EQ(5000, again->GetCapacity());
    EXPECT_TRUE(AllZero(again->GetData(), 5000 + 4096)) << "data and spare bytes zeroed";
    IFrameMeta* meta = again->GetMeta();
    EXPECT_EQ(0, meta->GetTime());
    EXPECT_EQ(0, meta->GetType());
    EXPECT_EQ(0, meta->GetFlags());
    EXPECT_EQ(0, meta->GetValueC());
    EXPECT_EQ(0, again->GetRaw()->GetPlane(2));
    EXPECT_EQ(0, again->GetRaw()->GetPitch(1));
    // The count restarts at 1 for the new holder; the Release above had taken it to 0.
    EXPECT_EQ(1, static_cast<CFrame*>(again)->RefCount());
    EXPECT_EQ(TRUE, static_cast<CFrame*>(again)->InUse());
    EXPECT_EQ(1, allocator.GetInUseCount());
    EXPECT_EQ(0, allocator.GetFreeCount());
    again->Release();
}

TEST_P(FrameAllocatorTest, CleanupDirectlyAfterConstructionFreesNothing) {
    EXPECT_EQ(0, allocator.Cleanup());
}

// Ten idle frames of one pool: the first Cleanup only measures, each later one
// frees half of what stayed idle since the one before.
TEST_P(FrameAllocatorTest, CleanupFreesHalfOfWhatStayedIdle) {
    AllocateAndRelease(10, 20000);
    // Index 4 is the fifth pool size, 20000; the assertion stops the test if the table's order
    // changes.
    CFramePool& pool = allocator.Bucket(4)->Pool();
    ASSERT_EQ(20000, allocator.Bucket(4)->BlockSize());
    EXPECT_EQ(10, pool.FreeCount());
    EXPECT_EQ(0, pool.LowWater()) << "new frames do not touch the low-water mark";

    struct Step { int destroyed; int freeAfter; };
    // Each Cleanup frees half the mark, rounded down, then sets the mark to what is left. The mark
    // starts at 0, so the first frees nothing and sets 10; then 10 / 2 = 5, 5 / 2 = 2, 3 / 2 = 1
    // and 2 / 2 = 1. With one frame left, 1 / 2 = 0, so that frame is never trimmed.
    const Step steps[] = {{0, 10}, {5, 5}, {2, 3}, {1, 2}, {1, 1}, {0, 1}, {0, 1}};
    int n = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(step.destroyed, allocator.Cleanup()) << "Cleanup " << n;
        EXPECT_EQ(step.freeAfter, pool.FreeCount()) << "Cleanup " << n;
        EXPECT_EQ(step.freeAfter, pool.LowWater()) << "Cleanup " << n;
        EXPECT_EQ(step.freeAfter, pool.Depth()) << "Cleanup " << n;
        ++n;
    }
    EXPECT_EQ(20000, allocator.GetPooledBytes());
}

TEST_P(FrameAllocatorTest, AllocationBetweenCleanupsLowersTheMark) {
    AllocateAndRelease(10, 100);
    EXPECT_EQ(0, allocator.Cleanup());   // mark = 10
    std::vector<IFrame*> frames;
    // Taking nine of the ten idle frames leaves one, which pulls the mark from 10 down to 1.
    // Releasing them afterwards does not raise it again.
    for (int i = 0; i < 9; ++i)
        frames.push_back(allocator.AllocFrame(100));
    EXPECT_EQ(1, allocator.Bucket(0)->Pool().LowWater());
    for (IFrame* frame : frames)
        frame->Release();
    // Half of 1 rounds down to 0. Had the mark stayed at 10, five frames that were in recent use
    // would have been destroyed.
    EXPECT_EQ(0, allocator.Cleanup()) << "with a low-water mark of 1 nothing is freed";
    EXPECT_EQ(10, allocator.GetFreeCount());
}

TEST_P(FrameAllocatorTest, CleanupFreesEveryFrameReferenceThatStayedIdle) {
    IFrame* source = allocator.AllocFrame(1);
    std::vector<IFrame*> refs;
    // Four references held at once on one source make four separate pooled objects, each with its
    // own count on that source.
    for (int i = 0; i < 4; ++i)
        refs.push_back(allocator.CreateFrameRef(source));
    for (IFrame* ref : refs)
        ref->Release();
    EXPECT_EQ(1, static_cast<CFrame*>(source)->RefCount());
    // This call finds a mark of 0 and raises it to 4, so the references are freed by the next
    // call. The source is still held and adds nothing to either result.
    EXPECT_EQ(0, allocator.Cleanup());
    EXPECT_EQ(4, allocator.Cleanup()) << "references: all of the low-water mark, not half";
    EXPECT_EQ(0, allocator.RefPool().Pool().FreeCount());
    EXPECT_EQ(1, allocator.GetInUseCount());
    source->Release();
}

TEST_P(FrameAllocatorTest, ListModeIsTheConstructorsChoice) {
    bool locked = GetParam() == CFrameListMode::Locked;
    EXPECT_EQ(locked, allocator.UsesLockedLists());
    EXPECT_EQ(locked, allocator.Bucket(0)->Pool().UsesLock());
    EXPECT_EQ(locked, allocator.RefPool().Pool().UsesLock());
}

TEST(FrameListModeTest, CriticalSectionListOnlyOnWindows2000) {
    struct Case { DWORD major, minor; bool lock; };
    // Major and minor must both match: 5.1 shares the major number and 4.0, 6.0 and 10.0 share the
    // minor, yet none of them needs the lock.
    const Case cases[] = {{5, 0, true}, {5, 1, false}, {5, 2, false}, {4, 0, false}, {6, 0, false}, {10, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.lock, FreeListNeedsLock(c.major, c.minor)) << c.major << "." << c.minor;
    // Without an argument the allocator picks the list kind from the version of the running
    // system.
    CFrameAllocator byVersion;
    EXPECT_FALSE(byVersion.UsesLockedLists()) << "this system is not Windows 2000";
}

TEST(FrameBlockTest, VirtualAllocFrom64MiBUp) {
    CFrameAllocator allocator;
    struct Case { int size; bool isVirtual; };
    // 64 MiB is 67108864 bytes, so the two sizes sit on either side of the switch. Both exceed the
    // last pool, so the capacity is the exact request and is not rounded across the limit.
    const Case cases[] = {{67108863, false}, {67108864, true}};
    for (const Case& c : cases) {
        IFrame* frame = allocator.AllocFrame(c.size);
        ASSERT_NE(nullptr, frame) << "size " << c.size;
        EXPECT_EQ(c.isVirtual, static_cast<CFrame*>(frame)->HasVirtualBlock()) << "size " << c.size;
        MEMORY_BASIC_INFORMATION info = {};
        ASSERT_NE(0u, VirtualQuery(frame->GetData(), &info, sizeof(info)));
        // A VirtualAlloc block starts its own allocation; a heap block sits
        // behind the heap's header.
        EXPECT_EQ(c.isVirtual, info.AllocationBase == frame->GetData()) << "size " << c.size;
        // Offset size + 4095 is the last of the 4096 spare bytes.
        EXPECT_EQ(0, frame->GetData()[c.size + 4095]) << "spare bytes are there and zeroed";
        frame->Release();
    }
}

// Threads take and return frames and references of three pools at once; every
// frame must reach its taker zeroed and unshared, and the counts must balance
// with what the lists hold at the end.
TEST_P(FrameAllocatorTest, ConcurrentAllocAndReleaseBalanceTheCounts) {
    const int kThreads = 8;
    const int kRounds = 50000;
    // Seven sizes over three pools: 10, 999 and 1000 share the first, 1001 and 4999 the second,
    // 9000 and 10000 the third, so threads compete for the same lists.
    const int sizes[] = {10, 999, 1000, 1001, 4999, 9000, 10000};
    // Each thread writes its own element and the main thread reads them after the joins, so the
    // counters need no lock.
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it; the captured references
        // stay valid because the threads are joined before the function ends.
        threads.emplace_back([&, t] {
            IFrame* held[4] = {};
            unsigned seed = 12345u + t;
            for (int round = 0; round < kRounds; ++round) {
                // A linear congruential step whose unsigned overflow wraps by definition. The
                // choices below use bits 8 and up, since the lowest bits of such a generator
                // repeat after very few steps.
                seed = seed * 1103515245u + 12345u;
                int slot = (seed >> 8) & 3;
                if (held[slot]) {
                    IFrame* frame = held[slot];
                    // The stamp t + 1 is never zero, so a changed last byte means that another
                    // thread was given the same block, or that it was zeroed while still held.
                    if (frame->GetSize() > 0 && frame->GetData()[frame->GetSize() - 1] != BYTE(t + 1))
                        ++faults[t];
                    frame->Release();
                    held[slot] = nullptr;
                    continue;
                }
                IFrame* frame = allocator.AllocFrame(sizes[(seed >> 12) % 7]);
                if (!frame) {
                    ++faults[t];
                    continue;
                }
                // The byte just past the requested size is checked because an earlier holder may
                // have stamped it: a 1000-byte user marks offset 999, which is where a later
                // 999-byte user looks.
                if (frame->GetData()[0] != 0 || frame->GetData()[frame->GetSize()] != 0)
                    ++faults[t];
                if ((seed >> 20) & 1) {
                    // Hold a reference instead; the frame itself goes back when it does.
                    IFrame* ref = allocator.CreateFrameRef(frame);
                    if (frame->GetSize() > 0)
                        frame->GetData()[frame->GetSize() - 1] = BYTE(t + 1);
                    // Drops the thread's own count; the reference still holds one, so the bytes
                    // stay valid until the slot is emptied.
                    frame->Release();
                    held[slot] = ref;
                } else {
                    if (frame->GetSize() > 0)
                        frame->GetData()[frame->GetSize() - 1] = BYTE(t + 1);
                    held[slot] = frame;
                }
                // One thread trims while the others allocate and release. Rounds that emptied a
                // slot have already continued, so some multiples of 1000 do not get here.
                if (round % 1000 == 0 && t == 0)
                    allocator.Cleanup();
            }
            // Up to four frames may still be held; they must go back for the in-use counts to
            // reach zero.
            for (IFrame* frame : held)
                if (frame)
                    frame->Release();
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, faults[t]) << "thread " << t;
    EXPECT_EQ(0, allocator.GetInUseCount());
    int listed = allocator.RefPool().Pool().Depth();
    EXPECT_EQ(allocator.RefPool().Pool().FreeCount(), listed) << "frame references";
    EXPECT_EQ(0, allocator.RefPool().Pool().InUseCount());
    // 64-bit, because the sum of count times block size need not fit in 32 bits.
    LONGLONG bytes = 0;
    for (int i = 0; i < 22; ++i) {
        CFramePool& pool = allocator.Bucket(i)->Pool();
        EXPECT_EQ(0, pool.InUseCount()) << "pool " << i;
        EXPECT_EQ(pool.FreeCount(), pool.Depth()) << "pool " << i;
        listed += pool.Depth();
        bytes += LONGLONG(pool.FreeCount()) * allocator.Bucket(i)->BlockSize();
    }
    // The free count covers references as well as frames, while the pooled bytes cover frame
    // blocks alone.
    EXPECT_EQ(listed, allocator.GetFreeCount());
    EXPECT_EQ(bytes, allocator.GetPooledBytes());
    // Keeps the balance checks from passing on empty lists, where all the sums would be zero.
    EXPECT_GT(allocator.GetFreeCount(), 0);
}

}  // namespace
