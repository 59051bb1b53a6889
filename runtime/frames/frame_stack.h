// Two light IFrame classes for pictures: CFrameStack owns its bytes in a
// CBaseBuffer and is reused by its owner; CFrameStackRef describes planes that
// belong to somebody else (a decoder's output) and is valid only as long as
// they are. Both carry the object block; a CFrameStackRef is never freed by
// Release (it lives on the stack or inside its user).
#pragma once

#include <tarn/frames.h>

#include "runtime/frames/base_buffer.h"
#include "runtime/frames/frame.h"
#include "runtime/app/object_block.h"

class CFrameStack : public CUnknownObject<CFrameStack, IFrame> {
public:
    static REFIID Iid() { return IID_IFrame; }

    CFrameStack() = default;

    BYTE* STDMETHODCALLTYPE GetData() override { return m_buffer.GetData(); }
    int STDMETHODCALLTYPE GetSize() override { return m_buffer.GetSize(); }
    int STDMETHODCALLTYPE GetCapacity() override { return m_buffer.GetCapacity(); }
    IFrameRaw* STDMETHODCALLTYPE GetRaw() override { return &m_raw; }
    IFrameMeta* STDMETHODCALLTYPE GetMeta() override { return &m_meta; }

    // Lays out a width x height 4:2:0 picture (type 16) with rows padded to a
    // multiple of 16 bytes; the block is only replaced when it is too small.
    // FALSE (and a 0 x 0 description) for negative or overflowing sizes or no
    // memory.
    BOOL SetupYuv420(int width, int height);

private:
    CBaseBuffer m_buffer;
    CFrameRaw m_raw;
    CFrameMeta m_meta;
};

class CFrameStackRef : public CUnknownObject<CFrameStackRef, IFrame> {
public:
    static REFIID Iid() { return IID_IFrame; }

    // A type-16 picture of width x height over the given planes.
    CFrameStackRef(int width, int height, BYTE* plane0, int pitch0, BYTE* plane1, int pitch1, BYTE* plane2,
                   int pitch2);

    BYTE* STDMETHODCALLTYPE GetData() override { return m_data; }
    // The planes' byte count is not known here; users read the planes only.
    int STDMETHODCALLTYPE GetSize() override { return 0; }
    int STDMETHODCALLTYPE GetCapacity() override { return 0; }
    IFrameRaw* STDMETHODCALLTYPE GetRaw() override { return &m_raw; }
    IFrameMeta* STDMETHODCALLTYPE GetMeta() override { return &m_meta; }

private:
    BYTE* m_data;   // the first plane
    CFrameRaw m_raw;
    CFrameMeta m_meta;
};
