// Media frames: the frame description (CFrameMeta), the plane table
// (CFrameRaw), the pooled frame (CFrame) and the frame that shares another
// frame's bytes (CFrameRef), plus the frame-type predicates.
//
// These classes count their own references instead of using the object block:
// a pooled frame goes back to its size-class pool on its last Release, and the
// description and plane table live exactly as long as the frame embedding them.
#pragma once

#include <tarn/frames.h>
#include <cstddef>

class CFrameBucket;
class CFrameListRef;

// Frames at or above this capacity take their data block from VirtualAlloc
// instead of the array allocator (64 MiB, compared signed).
constexpr int kFrameVirtualAllocCapacity = 0x4000000;
// Spare bytes behind every data block, zeroed with the rest on each hand-out.
constexpr int kFrameSpareBytes = 4096;

// The entry by which a pool's free list holds an object: the interlocked-list
// entry first, then a pointer back to the object. Interlocked-list entries
// must be 8-byte aligned on x86.
struct alignas(8) CPoolLink {
    SLIST_ENTRY entry;
    void* object;
};
static_assert(offsetof(CPoolLink, entry) == 0, "the list entry starts the link");

class CFrameMeta final : public IFrameMeta {
public:
    CFrameMeta() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    int STDMETHODCALLTYPE SetWidth(int width) override { return m_width = width; }
    int STDMETHODCALLTYPE SetHeight(int height) override { return m_height = height; }
    int STDMETHODCALLTYPE SetChannel(int channel) override { return m_channel = channel; }
    int STDMETHODCALLTYPE SetTime(LONGLONG time) override {
        m_time = time;
        return static_cast<int>(static_cast<DWORD>(time));
    }
    int STDMETHODCALLTYPE SetCodec(int codec) override { return m_codec = codec; }
    int STDMETHODCALLTYPE SetType(int type) override { return m_type = type; }
    int STDMETHODCALLTYPE SetValueA(int value) override { return m_valueA = value; }
    BYTE STDMETHODCALLTYPE SetFlags(BYTE flags) override { return m_flags = flags; }
    int STDMETHODCALLTYPE SetValueB(int value) override { return m_valueB = value; }
    int STDMETHODCALLTYPE SetValueC(int value) override { return m_valueC = value; }
    LONGLONG STDMETHODCALLTYPE GetTime() override { return m_time; }
    int STDMETHODCALLTYPE GetChannel() override { return m_channel; }
    int STDMETHODCALLTYPE GetCodec() override { return m_codec; }
    int STDMETHODCALLTYPE GetType() override { return m_type; }
    int STDMETHODCALLTYPE GetWidth() override { return m_width; }
    int STDMETHODCALLTYPE GetHeight() override { return m_height; }
    int STDMETHODCALLTYPE GetValueA() override { return m_valueA; }
    BYTE STDMETHODCALLTYPE GetFlags() override { return m_flags; }
    int STDMETHODCALLTYPE GetValueB() override { return m_valueB; }
    int STDMETHODCALLTYPE GetValueC() override { return m_valueC; }
    BOOL STDMETHODCALLTYPE CopyFrom(IFrameMeta* source) override;
    // Only for a description allocated on its own; embedded ones go with their frame.
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;

    // Every field back to 0.
    void Clear();

private:
    LONGLONG m_time = 0;   // 100-ns units, local time
    int m_width = 0;
    int m_height = 0;
    int m_channel = 0;
    int m_codec = 0;
    int m_type = 0;
    int m_valueA = 0;
    BYTE m_flags = 0;
    int m_valueB = 0;      // sound: number of 16-bit samples
    int m_valueC = 0;      // sound: sample rate in Hz
};

class CFrameRaw final : public IFrameRaw {
public:
    enum { kPlaneCount = 3 };   // Y, U (Cb), V (Cr)

    CFrameRaw() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    UINT STDMETHODCALLTYPE SetPlane(UINT index, int offset) override;
    int STDMETHODCALLTYPE GetPlane(UINT index) override;
    UINT STDMETHODCALLTYPE SetPitch(UINT index, int pitch) override;
    int STDMETHODCALLTYPE GetPitch(UINT index) override;
    BOOL STDMETHODCALLTYPE CopyFrom(IFrameRaw* source) override;
    // Only for a plane table allocated on its own; embedded ones go with their frame.
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;

    void Clear();

private:
    int m_planes[kPlaneCount] = {};    // byte offsets from the frame's data
    int m_pitches[kPlaneCount] = {};   // bytes per row
};

// A pooled frame. Made by the frame allocator only; handed out with one
// reference and returned to its pool (or destroyed when it has none) by the
// last Release.
class CFrame final : public IFrame {
public:
    // A new frame with its data block of capacity + 4096 bytes, or NULL when
    // the capacity is negative, overflows with the spare bytes, or memory runs out.
    static CFrame* Create(CFrameBucket* pool, int capacity);
    // Frees the data block; only through DeletingDestructor.
    ~CFrame();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    BYTE* STDMETHODCALLTYPE GetData() override { return m_data; }
    int STDMETHODCALLTYPE GetSize() override { return m_size; }
    int STDMETHODCALLTYPE GetCapacity() override { return m_capacity; }
    IFrameRaw* STDMETHODCALLTYPE GetRaw() override { return &m_raw; }
    IFrameMeta* STDMETHODCALLTYPE GetMeta() override { return &m_meta; }
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;

    // Readies a new or reused frame for a caller: FALSE when the request does
    // not fit; otherwise size set, in use, description, plane table and the
    // whole data block (spare bytes included) zeroed.
    BOOL Prepare(int size);

    CPoolLink* Link() { return &m_link; }
    static CFrame* FromLink(CPoolLink* link) { return static_cast<CFrame*>(link->object); }
    LONG RefCount() const { return m_refCount; }
    BOOL InUse() const { return m_inUse; }
    CFrameBucket* Pool() const { return m_pool; }
    // TRUE when the data block came from VirtualAlloc.
    bool HasVirtualBlock() const { return m_capacity >= kFrameVirtualAllocCapacity; }

private:
    CFrame(CFrameBucket* pool, int capacity, BYTE* data);
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    CFrameBucket* m_pool;       // NULL for an unpooled frame
    CPoolLink m_link;
    volatile LONG m_refCount = 0;
    volatile LONG m_inUse = 0;  // 1 from hand-out to the last Release
    int m_size = 0;
    int m_capacity;
    BYTE* m_data;               // capacity + kFrameSpareBytes bytes
    CFrameRaw m_raw;
    CFrameMeta m_meta;
};

// A light frame that shares a source frame's bytes (holding one reference to
// it) but carries its own description and plane table.
class CFrameRef final : public IFrame {
public:
    static CFrameRef* Create(CFrameListRef* pool);
    // Releases a source still held; only through DeletingDestructor.
    ~CFrameRef();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    BYTE* STDMETHODCALLTYPE GetData() override;
    int STDMETHODCALLTYPE GetSize() override;
    int STDMETHODCALLTYPE GetCapacity() override;
    IFrameRaw* STDMETHODCALLTYPE GetRaw() override { return &m_raw; }
    IFrameMeta* STDMETHODCALLTYPE GetMeta() override { return &m_meta; }
    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;

    // Takes the source (with a reference) and copies its description and
    // plane table; only when none is held and the source is not NULL.
    BOOL Attach(IFrame* source);

    CPoolLink* Link() { return &m_link; }
    static CFrameRef* FromLink(CPoolLink* link) { return static_cast<CFrameRef*>(link->object); }
    IFrame* Source() const { return m_source; }
    LONG RefCount() const { return m_refCount; }

private:
    explicit CFrameRef(CFrameListRef* pool);
    CFrameRef(const CFrameRef&) = delete;
    CFrameRef& operator=(const CFrameRef&) = delete;

    volatile LONG m_refCount = 0;
    CFrameListRef* m_pool;      // NULL: destroyed by its last Release
    CPoolLink m_link;
    CFrameRaw m_raw;
    CFrameMeta m_meta;
    IFrame* m_source = nullptr; // one reference while handed out
};

// Frame-type predicates; FALSE for a NULL frame.
BOOL IsSoundOrTextFrame(IFrame* frame);
BOOL IsVideoFrame(IFrame* frame);
BOOL IsIndependentFrame(IFrame* frame);
