/*
 * Serves each frame request from the pool with the smallest block size that fits, reusing an idle
 * frame there or creating one when none is idle; a size above the largest block gets a frame
 * outside the pools. A frame comes back to its pool through Return, which puts its link on the
 * free list for the next Alloc. The idle and in-use counts follow these moves, and the low-water
 * mark records how few objects were idle since the last trim, which tells Cleanup what can go.
 * Whether the lists use a lock is settled once in the allocator's constructor and passed to the
 * pools.
 */
#include "runtime/frames/frame_allocator.h"

#include "runtime/app/object_block.h"

#include <climits>
#include <new>

// Spin count of the Windows 2000 list lock; the high bit has the event made
// up front, so entering never fails for lack of memory.
static const DWORD kFreeListSpinCount = 0x80000400;

bool FreeListNeedsLock(DWORD majorVersion, DWORD minorVersion) {
    return majorVersion == 5 && minorVersion == 0;
}

bool FreeListUsesLock(CFrameListMode mode) {
    switch (mode) {
    case CFrameListMode::Interlocked:
        return false;
    case CFrameListMode::Locked:
        return true;
    case CFrameListMode::ByVersion:
    default: {
        OSVERSIONINFOA version = {};
        // GetVersionExA fails unless the structure states its own size first; a failed query
        // selects the interlocked list.
        version.dwOSVersionInfoSize = sizeof(version);
        if (!GetVersionExA(&version))
            return false;
        return FreeListNeedsLock(version.dwMajorVersion, version.dwMinorVersion);
    }
    }
}

// CFramePool

CFramePool::CFramePool(bool useLock) : m_useLock(useLock ? TRUE : FALSE) {
    InitializeSListHead(&m_head);
    if (m_useLock)
        InitializeCriticalSectionAndSpinCount(&m_lock, kFreeListSpinCount);
}

CFramePool::~CFramePool() {
    if (m_useLock)
        DeleteCriticalSection(&m_lock);
}

// Both branches give NULL for an empty list. The casts rely on entry being at the very start of
// CPoolLink, so that the entry's address is also the link's.
CPoolLink* CFramePool::Pop() {
    if (!m_useLock)
        return reinterpret_cast<CPoolLink*>(InterlockedPopEntrySList(&m_head));
    EnterCriticalSection(&m_lock);
    // Under the lock the same header serves as an ordinary list head; its fields are changed
    // directly, so interlocked calls must not be mixed in.
    SLIST_ENTRY* entry = m_head.Next.Next;
    if (entry) {
        m_head.Next.Next = entry->Next;
        --m_head.Depth;
    }
    LeaveCriticalSection(&m_lock);
    return reinterpret_cast<CPoolLink*>(entry);
}

void CFramePool::Push(CPoolLink* link) {
    if (!m_useLock) {
        InterlockedPushEntrySList(&m_head, &link->entry);
        return;
    }
    EnterCriticalSection(&m_lock);
    link->entry.Next = m_head.Next.Next;
    ++m_head.Depth;
    ++m_head.Sequence;
    m_head.Next.Next = &link->entry;
    LeaveCriticalSection(&m_lock);
}

CPoolLink* CFramePool::TakeIdle() {
    CPoolLink* link = Pop();
    if (link) {
        InterlockedIncrement(&m_inUseCount);
        LONG idle = InterlockedDecrement(&m_freeCount);
        // With 10 idle, taking 4 and returning them leaves the mark at 6: only six objects were
        // surplus throughout.
        if (idle < m_lowWater)
            m_lowWater = idle;
    }
    return link;
}

// Another thread may own the link as soon as Push is done, so afterwards only the counts are
// touched.
void CFramePool::ReturnIdle(CPoolLink* link) {
    Push(link);
    InterlockedDecrement(&m_inUseCount);
    InterlockedIncrement(&m_freeCount);
}

// The list keeps its depth in 16 bits, so this wraps above 65535 entries, while FreeCount does
// not.
int CFramePool::Depth() {
    if (!m_useLock)
        return QueryDepthSList(&m_head);
    EnterCriticalSection(&m_lock);
    int depth = m_head.Depth;
    LeaveCriticalSection(&m_lock);
    return depth;
}

// CFrameBucket

namespace {

void DestroyIdleFrame(CPoolLink* link) {
    CFrame::FromLink(link)->DeletingDestructor(DELETE_FREE_MEMORY);
}

void DestroyIdleRef(CPoolLink* link) {
    CFrameRef::FromLink(link)->DeletingDestructor(DELETE_FREE_MEMORY);
}

}  // namespace

CFrameBucket::CFrameBucket(int blockSize, bool useLock) : m_blockSize(blockSize), m_pool(useLock) {}

CFrameBucket::~CFrameBucket() {
    // INT_MAX makes the trim run until the list is empty. It happens here because m_pool and its
    // lock are destroyed right after this body.
    m_pool.Trim(INT_MAX, DestroyIdleFrame);
}

IFrame* CFrameBucket::Alloc(int size) {
    CFrame* frame;
    CPoolLink* link = m_pool.TakeIdle();
    if (link) {
        frame = CFrame::FromLink(link);
    } else {
        // A new frame gets the full block size rather than the requested one, so that it can later
        // serve any size of this bucket: a request for 1200 bytes creates a 5000-byte frame.
        frame = CFrame::Create(this, m_blockSize);
        if (!frame)
            return nullptr;
        m_pool.CountNew();
    }
    if (!frame->Prepare(size)) {
        // Only a size above the block size gets here; the frame goes back idle.
        m_pool.ReturnIdle(frame->Link());
        return nullptr;
    }
    frame->AddRef();
    return frame;
}

void CFrameBucket::Return(CFrame* frame) {
    m_pool.ReturnIdle(frame->Link());
}

// Halving shrinks the pool gradually. With 10 frames idle throughout, successive calls destroy 5,
// 2, 1 and 1, and the last one stays because 1 / 2 is 0.
int CFrameBucket::Cleanup() {
    return m_pool.Trim(m_pool.LowWater() / 2,
                       DestroyIdleFrame);
}

// CFrameListRef

CFrameListRef::CFrameListRef(bool useLock) : m_pool(useLock) {}

CFrameListRef::~CFrameListRef() {
    m_pool.Trim(INT_MAX, DestroyIdleRef);
}

void STDMETHODCALLTYPE CFrameListRef::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

IFrame* CFrameListRef::Create(IFrame* source) {
    if (!source)
        return nullptr;
    CFrameRef* ref;
    CPoolLink* link = m_pool.TakeIdle();
    if (link) {
        ref = CFrameRef::FromLink(link);
    } else {
        ref = CFrameRef::Create(this);
        if (!ref)
            return nullptr;
        m_pool.CountNew();
    }
    ref->Attach(source);
    ref->AddRef();
    return ref;
}

void CFrameListRef::Return(CFrameRef* ref) {
    m_pool.ReturnIdle(ref->Link());
}

int CFrameListRef::Cleanup() {
    return m_pool.Trim(m_pool.LowWater(),
                       DestroyIdleRef);
}

// CFrameAllocator

const int CFrameAllocator::kBlockSizes[kBucketCount] = {
    1000, 5000, 10000, 15000, 20000, 30000, 40000, 50000, 70000, 100000, 200000,
    300000, 400000, 500000, 700000, 1000000, 2000000, 3500000, 5000000, 7500000,
    10000000, 17000000,
};

// m_useLock is declared before m_refPool and is therefore set when the pool's constructor reads
// it; keep that order.
CFrameAllocator::CFrameAllocator(CFrameListMode mode)
    : m_useLock(FreeListUsesLock(mode)), m_refPool(m_useLock) {
    for (int i = 0; i < kBucketCount; ++i)
        m_buckets[i] = new (std::nothrow) CFrameBucket(kBlockSizes[i], m_useLock);
}

CFrameAllocator::~CFrameAllocator() {
    for (CFrameBucket* bucket : m_buckets)
        delete bucket;
    // m_refPool's destructor then destroys the idle frame references.
}

HRESULT STDMETHODCALLTYPE CFrameAllocator::QueryInterface(REFIID iid, void** out) {
    return AnswerOwnInterface(this, IID_IFrameAllocator, iid, out, true);
}

// Binary search in which blocks below lower are too small and blocks from upper on are large
// enough. For 1200 the upper bound falls from 22 to 11, 5, 2 and 1, then block 0 (1000) proves too
// small and the result is 1. An exact 1000 gives 0, and 17000001 gives 22.
int CFrameAllocator::FindBucketIndex(int size) {
    int lower = 0;
    int upper = kBucketCount;
    while (upper > lower) {
        int middle = lower + (upper - lower) / 2;
        if (kBlockSizes[middle] >= size)
            upper = middle;
        else
            lower = middle + 1;
    }
    return upper;
}

IFrame* STDMETHODCALLTYPE CFrameAllocator::AllocFrame(int size) {
    // A negative size would otherwise land in the smallest pool as a frame
    // with a negative size.
    if (size < 0)
        return nullptr;
    int index = FindBucketIndex(size);
    if (index < kBucketCount) {
        CFrameBucket* bucket = m_buckets[index];
        // A bucket that could not be constructed fails its own sizes; the request does not move on
        // to a larger bucket.
        return bucket ? bucket->Alloc(size) : nullptr;
    }
    // Above every pool: an unpooled frame of exactly the size, destroyed by its
    // last Release. Create refuses a size whose spare bytes would overflow.
    CFrame* frame = CFrame::Create(nullptr, size);
    if (!frame)
        return nullptr;
    frame->Prepare(size);
    frame->AddRef();
    return frame;
}

IFrame* STDMETHODCALLTYPE CFrameAllocator::CreateFrameRef(IFrame* source) {
    return m_refPool.Create(source);
}

// The pools are read one after another without a common lock, so the sum is approximate while
// other threads work. Frames above the largest block belong to no pool and are not counted.
LONG CFrameAllocator::SumCounts(LONG (CFramePool::*count)() const) {
    LONG sum = (m_refPool.Pool().*count)();
    for (CFrameBucket* bucket : m_buckets)
        if (bucket)
            sum += (bucket->Pool().*count)();
    return sum;
}

int STDMETHODCALLTYPE CFrameAllocator::GetInUseCount() {
    return SumCounts(&CFramePool::InUseCount);
}

int STDMETHODCALLTYPE CFrameAllocator::GetFreeCount() {
    return SumCounts(&CFramePool::FreeCount);
}

int STDMETHODCALLTYPE CFrameAllocator::GetPooledBytes() {
    // In 64 bits: the counts may be read mid-update, and the int32 result is
    // clamped rather than wrapped.
    LONGLONG bytes = 0;
    // Whole blocks count, idle or handed out, whatever size was asked for: 3 idle and 2 used
    // frames of the 1000-byte pool give 5000. Frame references are left out.
    for (CFrameBucket* bucket : m_buckets)
        if (bucket)
            bytes += static_cast<LONGLONG>(bucket->Pool().FreeCount() + bucket->Pool().InUseCount()) *
                     bucket->BlockSize();
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

int STDMETHODCALLTYPE CFrameAllocator::Cleanup() {
    int destroyed = m_refPool.Cleanup();
    for (CFrameBucket* bucket : m_buckets)
        if (bucket)
            destroyed += bucket->Cleanup();
    return destroyed;
}

void STDMETHODCALLTYPE CFrameAllocator::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}
