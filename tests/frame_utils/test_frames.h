// Frames for the frame utility tests: a frame over caller-owned bytes (for
// packets that end at a page edge) and a little-endian packet builder.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "runtime/frames/frame.h"

// An IFrame over bytes it does not own; counts its references and never frees.
class CTestFrame final : public IFrame {
public:
    CTestFrame(BYTE* data, int size, int type) : m_data(data), m_size(size) { m_meta.SetType(type); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }
    BYTE* STDMETHODCALLTYPE GetData() override { return m_data; }
    int STDMETHODCALLTYPE GetSize() override { return m_size; }
    int STDMETHODCALLTYPE GetCapacity() override { return m_size; }
    IFrameRaw* STDMETHODCALLTYPE GetRaw() override { return &m_raw; }
    IFrameMeta* STDMETHODCALLTYPE GetMeta() override { return &m_meta; }
    void STDMETHODCALLTYPE DeletingDestructor(UINT) override {}

    LONG Refs() const { return m_refs; }

private:
    volatile LONG m_refs = 1;
    BYTE* m_data;
    int m_size;
    CFrameRaw m_raw;
    CFrameMeta m_meta;
};

// A multi-channel sound packet: header of 272 bytes, then the parts.
struct SoundPacket {
    uint32_t mask = 0;
    uint16_t count = 0;
    uint16_t rate[32] = {};
    uint16_t samples[32] = {};
    uint16_t partSize[32] = {};
    uint16_t partChannel[32] = {};
    std::vector<BYTE> parts;

    // Adds a part for `channel` with `bytes` bytes: byte 2 = codec, the rest a
    // counting pattern.
    void AddPart(int channel, int bytes, BYTE codec) {
        mask |= 1u << channel;
        partSize[count] = static_cast<uint16_t>(bytes);
        partChannel[count] = static_cast<uint16_t>(channel);
        ++count;
        for (int i = 0; i < bytes; ++i)
            parts.push_back(i == 2 ? codec : static_cast<BYTE>(channel * 16 + i));
    }

    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> b(272, 0);
        auto put16 = [&](size_t at, uint16_t v) {
            b[at] = static_cast<BYTE>(v);
            b[at + 1] = static_cast<BYTE>(v >> 8);
        };
        for (int i = 0; i < 8; ++i)
            b[i] = 0xa0 + i;  // not read
        b[8] = static_cast<BYTE>(mask);
        b[9] = static_cast<BYTE>(mask >> 8);
        b[10] = static_cast<BYTE>(mask >> 16);
        b[11] = static_cast<BYTE>(mask >> 24);
        put16(12, count);
        for (int n = 0; n < 32; ++n) {
            put16(14 + 2 * n, rate[n]);
            put16(78 + 2 * n, samples[n]);
            put16(142 + 2 * n, partSize[n]);
            put16(206 + 2 * n, partChannel[n]);
        }
        b.insert(b.end(), parts.begin(), parts.end());
        return b;
    }
};
