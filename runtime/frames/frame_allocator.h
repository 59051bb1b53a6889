// The frame allocator: 22 size-class pools of CFrame plus one pool of
// CFrameRef, each with a lock-free free list, interlocked counts and a
// low-water mark by which Cleanup frees idle objects.
#pragma once

#include "runtime/frames/frame.h"

// How the free lists are guarded.
enum class CFrameListMode {
    ByVersion,     // the critical-section list on Windows 2000, the interlocked list elsewhere
    Interlocked,   // lock-free interlocked singly linked list
    Locked,        // plain list under a critical section (the Windows 2000 form)
};

// TRUE for Windows 2000 (5.0), whose interlocked lists the pools do not use.
bool FreeListNeedsLock(DWORD majorVersion, DWORD minorVersion);
// Resolves a mode to "use the critical section" once, at construction.
bool FreeListUsesLock(CFrameListMode mode);

// One pool's free list with its counts. Any thread may push, pop and count at
// once; the counts are interlocked, the low-water mark is not (a lost update
// only shifts how many objects the next Cleanup frees).
class CFramePool {
public:
    explicit CFramePool(bool useLock);
    ~CFramePool();
    CFramePool(const CFramePool&) = delete;
    CFramePool& operator=(const CFramePool&) = delete;

    // An idle entry for a caller (counts and low-water mark updated), or NULL
    // when the list is empty.
    CPoolLink* TakeIdle();
    // A new object of this pool was handed out.
    void CountNew() { InterlockedIncrement(&m_inUseCount); }
    // An object came back from its last Release.
    void ReturnIdle(CPoolLink* link);
    // Cleanup step: pops and destroys up to `limit` idle entries through
    // destroy(link), then measures the low-water mark afresh from the free
    // count. Returns how many were destroyed.
    template <class Destroy>
    int Trim(int limit, Destroy destroy) {
        int destroyed = 0;
        while (destroyed < limit) {
            CPoolLink* link = Pop();
            if (!link)
                break;
            InterlockedDecrement(&m_freeCount);
            destroy(link);
            ++destroyed;
        }
        m_lowWater = m_freeCount;
        return destroyed;
    }

    LONG FreeCount() const { return m_freeCount; }
    LONG InUseCount() const { return m_inUseCount; }
    LONG LowWater() const { return m_lowWater; }
    bool UsesLock() const { return m_useLock != FALSE; }
    // Entries in the list by its own depth word.
    int Depth();

private:
    CPoolLink* Pop();
    void Push(CPoolLink* link);

    SLIST_HEADER m_head;          // head, 16-bit depth, 16-bit sequence
    volatile LONG m_freeCount = 0;
    volatile LONG m_inUseCount = 0;
    volatile LONG m_lowWater = 0;
    BOOL m_useLock;
    CRITICAL_SECTION m_lock;      // initialised only with m_useLock
};

// A size-class pool of frames whose capacity is the block size.
class CFrameBucket final {
public:
    CFrameBucket(int blockSize, bool useLock);
    ~CFrameBucket();   // destroys the idle frames; handed-out ones are not touched
    CFrameBucket(const CFrameBucket&) = delete;
    CFrameBucket& operator=(const CFrameBucket&) = delete;

    // A prepared frame of this pool with one reference, or NULL when memory
    // runs out or the size does not fit the block size.
    IFrame* Alloc(int size);
    // From the frame's last Release, on any thread.
    void Return(CFrame* frame);
    // Destroys half of the frames that stayed idle since the previous Cleanup.
    int Cleanup();

    int BlockSize() const { return m_blockSize; }
    CFramePool& Pool() { return m_pool; }

private:
    int m_blockSize;
    CFramePool m_pool;
};

// The pool of CFrameRef objects.
class CFrameListRef final {
public:
    explicit CFrameListRef(bool useLock);
    ~CFrameListRef();  // destroys the idle frame references
    CFrameListRef(const CFrameListRef&) = delete;
    CFrameListRef& operator=(const CFrameListRef&) = delete;

    virtual void STDMETHODCALLTYPE DeletingDestructor(UINT flags);

    // A frame reference to the source with one reference, or NULL for a NULL
    // source or when memory runs out.
    IFrame* Create(IFrame* source);
    void Return(CFrameRef* ref);
    // Destroys every reference that stayed idle since the previous Cleanup.
    int Cleanup();

    CFramePool& Pool() { return m_pool; }

private:
    CFramePool m_pool;
};

class CFrameAllocator final : public IFrameAllocator {
public:
    enum { kBucketCount = 22 };
    // Capacities of the pools in bytes, ascending.
    static const int kBlockSizes[kBucketCount];

    explicit CFrameAllocator(CFrameListMode mode = CFrameListMode::ByVersion);
    // Every frame taken from the allocator must have been released before.
    ~CFrameAllocator();
    CFrameAllocator(const CFrameAllocator&) = delete;
    CFrameAllocator& operator=(const CFrameAllocator&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }    // lives until its owner deletes it
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    IFrame* STDMETHODCALLTYPE AllocFrame(int size) override;
    IFrame* STDMETHODCALLTYPE CreateFrameRef(IFrame* source) override;
    int STDMETHODCALLTYPE GetInUseCount() override;
    int STDMETHODCALLTYPE GetFreeCount() override;
    int STDMETHODCALLTYPE GetPooledBytes() override;
    int STDMETHODCALLTYPE Cleanup() override;
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;

    // Index of the first pool whose block size is at least `size`;
    // kBucketCount when the size is above every pool.
    static int FindBucketIndex(int size);

    CFrameBucket* Bucket(int index) { return m_buckets[index]; }
    CFrameListRef& RefPool() { return m_refPool; }
    bool UsesLockedLists() const { return m_useLock; }

private:
    // The frame references' count plus every pool's.
    LONG SumCounts(LONG (CFramePool::*count)() const);

    bool m_useLock;
    CFrameListRef m_refPool;
    CFrameBucket* m_buckets[kBucketCount];   // NULL where construction ran out of memory
};
