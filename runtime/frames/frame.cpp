#include "runtime/frames/frame.h"

#include "runtime/frames/frame_allocator.h"
#include "runtime/app/object_block.h"

#include <climits>
#include <cstring>
#include <new>

// CFrameMeta

HRESULT STDMETHODCALLTYPE CFrameMeta::QueryInterface(REFIID iid, void** out) {
    // The description and the plane table share one IID and count nothing.
    return AnswerOwnInterface(this, IID_IFrameMeta, iid, out, false);
}

BOOL STDMETHODCALLTYPE CFrameMeta::CopyFrom(IFrameMeta* source) {
    if (!source)
        return FALSE;
    // Through the source's getters and our own setters, in this order, so a
    // description of another implementation copies the same way.
    SetWidth(source->GetWidth());
    SetHeight(source->GetHeight());
    SetChannel(source->GetChannel());
    SetTime(source->GetTime());
    SetCodec(source->GetCodec());
    SetType(source->GetType());
    SetValueA(source->GetValueA());
    SetFlags(source->GetFlags());
    SetValueB(source->GetValueB());
    SetValueC(source->GetValueC());
    return TRUE;
}

void STDMETHODCALLTYPE CFrameMeta::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void CFrameMeta::Clear() {
    m_time = 0;
    m_width = m_height = m_channel = m_codec = m_type = m_valueA = 0;
    m_flags = 0;
    m_valueB = m_valueC = 0;
}

// CFrameRaw

HRESULT STDMETHODCALLTYPE CFrameRaw::QueryInterface(REFIID iid, void** out) {
    return AnswerOwnInterface(this, IID_IFrameRaw, iid, out, false);
}

UINT STDMETHODCALLTYPE CFrameRaw::SetPlane(UINT index, int offset) {
    if (index < kPlaneCount)
        m_planes[index] = offset;
    return index;
}

int STDMETHODCALLTYPE CFrameRaw::GetPlane(UINT index) {
    return index < kPlaneCount ? m_planes[index] : 0;
}

UINT STDMETHODCALLTYPE CFrameRaw::SetPitch(UINT index, int pitch) {
    if (index < kPlaneCount)
        m_pitches[index] = pitch;
    return index;
}

int STDMETHODCALLTYPE CFrameRaw::GetPitch(UINT index) {
    return index < kPlaneCount ? m_pitches[index] : 0;
}

BOOL STDMETHODCALLTYPE CFrameRaw::CopyFrom(IFrameRaw* source) {
    if (!source)
        return FALSE;
    for (UINT i = 0; i < kPlaneCount; ++i) {
        m_planes[i] = source->GetPlane(i);
        m_pitches[i] = source->GetPitch(i);
    }
    return TRUE;
}

void STDMETHODCALLTYPE CFrameRaw::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void CFrameRaw::Clear() {
    for (UINT i = 0; i < kPlaneCount; ++i)
        m_planes[i] = m_pitches[i] = 0;
}

// CFrame

namespace {

// The data block: array allocator below 64 MiB, VirtualAlloc from there up
// (a block that size is better kept out of the heap).
BYTE* AllocateFrameBlock(int capacity) {
    SIZE_T bytes = static_cast<SIZE_T>(capacity) + kFrameSpareBytes;
    if (capacity >= kFrameVirtualAllocCapacity)
        return static_cast<BYTE*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    return new (std::nothrow) BYTE[bytes];
}

void FreeFrameBlock(BYTE* data, int capacity) {
    if (!data)
        return;
    if (capacity >= kFrameVirtualAllocCapacity)
        VirtualFree(data, 0, MEM_RELEASE);
    else
        delete[] data;
}

}  // namespace

CFrame* CFrame::Create(CFrameBucket* pool, int capacity) {
    if (capacity < 0 || capacity > INT_MAX - kFrameSpareBytes)
        return nullptr;
    BYTE* data = AllocateFrameBlock(capacity);
    if (!data)
        return nullptr;
    CFrame* frame = new (std::nothrow) CFrame(pool, capacity, data);
    if (!frame)
        FreeFrameBlock(data, capacity);
    return frame;
}

CFrame::CFrame(CFrameBucket* pool, int capacity, BYTE* data)
    : m_pool(pool), m_capacity(capacity), m_data(data) {
    m_link.entry.Next = nullptr;
    m_link.object = this;
}

CFrame::~CFrame() {
    FreeFrameBlock(m_data, m_capacity);
}

HRESULT STDMETHODCALLTYPE CFrame::QueryInterface(REFIID iid, void** out) {
    return AnswerOwnInterface(this, IID_IFrame, iid, out, true);
}

ULONG STDMETHODCALLTYPE CFrame::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

ULONG STDMETHODCALLTYPE CFrame::Release() {
    LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0) {
        m_inUse = 0;
        if (m_pool)
            m_pool->Return(this);   // nothing of the frame is touched after this
        else
            DeletingDestructor(DELETE_FREE_MEMORY);
    }
    return static_cast<ULONG>(count);
}

void STDMETHODCALLTYPE CFrame::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

BOOL CFrame::Prepare(int size) {
    if (size < 0 || m_capacity < size)
        return FALSE;
    m_size = size;
    m_inUse = 1;
    m_meta.Clear();
    m_raw.Clear();
    memset(m_data, 0, static_cast<size_t>(m_capacity) + kFrameSpareBytes);
    return TRUE;
}

// CFrameRef

CFrameRef* CFrameRef::Create(CFrameListRef* pool) {
    return new (std::nothrow) CFrameRef(pool);
}

CFrameRef::CFrameRef(CFrameListRef* pool) : m_pool(pool) {
    m_link.entry.Next = nullptr;
    m_link.object = this;
}

CFrameRef::~CFrameRef() {
    if (m_source)
        m_source->Release();
}

HRESULT STDMETHODCALLTYPE CFrameRef::QueryInterface(REFIID iid, void** out) {
    return AnswerOwnInterface(this, IID_IFrame, iid, out, true);
}

ULONG STDMETHODCALLTYPE CFrameRef::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

ULONG STDMETHODCALLTYPE CFrameRef::Release() {
    LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0) {
        IFrame* source = m_source;
        m_source = nullptr;
        if (source)
            source->Release();
        if (m_pool)
            m_pool->Return(this);
        else
            DeletingDestructor(DELETE_FREE_MEMORY);
    }
    return static_cast<ULONG>(count);
}

BYTE* STDMETHODCALLTYPE CFrameRef::GetData() {
    return m_source ? m_source->GetData() : nullptr;
}

int STDMETHODCALLTYPE CFrameRef::GetSize() {
    return m_source ? m_source->GetSize() : 0;
}

int STDMETHODCALLTYPE CFrameRef::GetCapacity() {
    return m_source ? m_source->GetCapacity() : 0;
}

void STDMETHODCALLTYPE CFrameRef::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

BOOL CFrameRef::Attach(IFrame* source) {
    if (m_source || !source)
        return FALSE;
    source->AddRef();
    m_source = source;
    m_meta.CopyFrom(source->GetMeta());
    m_raw.CopyFrom(source->GetRaw());
    return TRUE;
}

// Predicates

namespace {

int FrameTypeOf(IFrame* frame) {
    IFrameMeta* meta = frame ? frame->GetMeta() : nullptr;
    return meta ? meta->GetType() : 0;
}

}  // namespace

BOOL IsSoundOrTextFrame(IFrame* frame) {
    switch (FrameTypeOf(frame)) {
    case FRAME_TYPE_SOUND: case FRAME_TYPE_INDEPENDENT: case FRAME_TYPE_TEXT: case FRAME_TYPE_PCM:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL IsVideoFrame(IFrame* frame) {
    switch (FrameTypeOf(frame)) {
    case FRAME_TYPE_PICTURE: case FRAME_TYPE_VIDEO_KEY: case FRAME_TYPE_VIDEO_DEPENDENT:
    case FRAME_TYPE_VIDEO_DEPENDENT2:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL IsIndependentFrame(IFrame* frame) {
    switch (FrameTypeOf(frame)) {
    case FRAME_TYPE_VIDEO_KEY: case FRAME_TYPE_INDEPENDENT: case FRAME_TYPE_TEXT: case FRAME_TYPE_PICTURE:
        return TRUE;
    default:
        return FALSE;
    }
}
