#include "usc_codec.h"

#include <limits.h>
#include <stdlib.h>

namespace {

// Byte counts of the caller's buffers can pass what an int holds (samples x
// 2); the kit's records get at most INT_MAX, rounded down to whole samples.
int RecordBytes(long long bytes) {
    return bytes > (INT_MAX & ~1) ? (INT_MAX & ~1) : static_cast<int>(bytes);
}

// One coded frame of a bit rate: 20 ms of bits, in bytes.
int CodedFrameBytes(int bitRate) {
    return bitRate / 400;
}

// The set-up both directions share: the info block, the banks and Init.
// The direction's options are filled in by `prepare` between the info query
// and the bank queries. Every failure leaves the caller's fields at their
// cleared values after `release` runs.
template <class Prepare>
BOOL OpenInstance(const G7221_FXNS* fxns, int sampleRate, G7221_INFO*& info, G7221_BANK*& banks,
                  int& bankCount, G7221_HANDLE& handle, Prepare prepare) {
    if (!fxns)
        return FALSE;
    int infoSize = 0;
    if (fxns->GetInfoSize(&infoSize) != G7221_OK || infoSize < static_cast<int>(sizeof(G7221_INFO)))
        return FALSE;
    info = static_cast<G7221_INFO*>(calloc(1, static_cast<size_t>(infoSize)));
    if (!info || fxns->GetInfo(nullptr, info) != G7221_OK)
        return FALSE;
    // The kit codes one PCM rate; anything else would be coded at the wrong speed.
    if (info->sampleRate != sampleRate)
        return FALSE;
    prepare(info->options);
    if (fxns->NumAlloc(&info->options, &bankCount) != G7221_OK || bankCount <= 0 || bankCount > 64)
        return FALSE;
    banks = static_cast<G7221_BANK*>(calloc(static_cast<size_t>(bankCount), sizeof(G7221_BANK)));
    if (!banks || fxns->MemAlloc(&info->options, banks) != G7221_OK)
        return FALSE;
    for (int i = 0; i < bankCount; ++i) {
        if (banks[i].size <= 0)
            return FALSE;
        banks[i].memory = calloc(1, static_cast<size_t>(banks[i].size));
        if (!banks[i].memory)
            return FALSE;
    }
    G7221_HANDLE made = nullptr;
    if (fxns->Init(&info->options, banks, &made) != G7221_OK || !made)
        return FALSE;
    handle = made;
    return TRUE;
}

void FreeInstance(G7221_INFO*& info, G7221_BANK*& banks, int& bankCount, G7221_HANDLE& handle) {
    if (banks) {
        for (int i = 0; i < bankCount; ++i)
            free(banks[i].memory);
        free(banks);
    }
    free(info);
    info = nullptr;
    banks = nullptr;
    bankCount = 0;
    handle = nullptr;
}

}  // namespace

BOOL CUscDecoder::Open(int sampleRate, int bitRate, const G7221_FXNS* fxns) {
    Close();
    m_sampleRate = sampleRate;
    m_bitRate = bitRate;
    m_fxns = fxns;
    BOOL ok = OpenInstance(fxns, sampleRate, m_info, m_banks, m_bankCount, m_handle,
                           [](G7221_OPTIONS& o) { o.direction = G7221_DECODE; });
    if (!ok || m_info->options.frameSize <= 0) {
        Close();
        return FALSE;
    }
    m_frameSamples = m_info->options.frameSize / 2;
    return TRUE;
}

void CUscDecoder::Close() {
    FreeInstance(m_info, m_banks, m_bankCount, m_handle);
    m_frameSamples = 0;
}

BOOL CUscDecoder::Decode(int frameType, const BYTE* in, int inBytes, short* out, int* outSamples,
                         int outCapacitySamples) {
    if (!outSamples)
        return FALSE;
    *outSamples = 0;
    if (inBytes <= 0)
        return inBytes == 0;
    if (!m_handle || !in || !out)
        return FALSE;
    const int frameBytes = CodedFrameBytes(m_bitRate);
    if (frameBytes <= 0)
        return FALSE;
    int inLeft = inBytes;
    long long roomBytes = outCapacitySamples > 0 ? outCapacitySamples * 2LL : 0;
    BYTE* outAt = reinterpret_cast<BYTE*>(out);
    while (inLeft >= frameBytes && roomBytes >= m_frameSamples * 2) {
        G7221_BITSTREAM bits = {const_cast<BYTE*>(in), inLeft, frameType, m_bitRate};
        G7221_PCMSTREAM pcm = {outAt, RecordBytes(roomBytes), m_sampleRate, 16, 1, 0};
        if (m_fxns->Decode(m_handle, &bits, &pcm) != G7221_OK)
            break;
        // The kit reports what it used and wrote; trust neither beyond what
        // was given.
        if (bits.nbytes <= 0 || bits.nbytes > inLeft || pcm.nbytes < 0 || pcm.nbytes > roomBytes)
            break;
        in += bits.nbytes;
        inLeft -= bits.nbytes;
        outAt += pcm.nbytes;
        roomBytes -= pcm.nbytes;
        *outSamples += pcm.nbytes / 2;
    }
    return inLeft == 0;
}

BOOL CUscEncoder::Open(int sampleRate, int bitRate, const G7221_FXNS* fxns) {
    Close();
    m_sampleRate = sampleRate;
    m_bitRate = bitRate;
    m_fxns = fxns;
    BOOL ok = OpenInstance(fxns, sampleRate, m_info, m_banks, m_bankCount, m_handle,
                           [bitRate](G7221_OPTIONS& o) {
                               o.direction = G7221_ENCODE;
                               o.vad = 0;
                               o.bitRate = bitRate;
                           });
    if (!ok || fxns->GetInfo(m_handle, m_info) != G7221_OK || m_info->options.frameSize <= 0) {
        Close();
        return FALSE;
    }
    m_frameSamples = m_info->options.frameSize / 2;
    return TRUE;
}

void CUscEncoder::Close() {
    FreeInstance(m_info, m_banks, m_bankCount, m_handle);
    m_frameSamples = 0;
}

BOOL CUscEncoder::Encode(int frameType, const short* pcm, int pcmSamples, BYTE* out, int* outBytes,
                         int outCapacityBytes) {
    if (!outBytes)
        return FALSE;
    *outBytes = 0;
    if (pcmSamples <= 0)
        return pcmSamples == 0;
    if (!m_handle || !pcm || !out)
        return FALSE;
    const int frameBytes = CodedFrameBytes(m_bitRate);
    if (frameBytes <= 0)
        return FALSE;
    long long pcmLeft = pcmSamples * 2LL;
    const BYTE* pcmAt = reinterpret_cast<const BYTE*>(pcm);
    int room = outCapacityBytes > 0 ? outCapacityBytes : 0;
    while (pcmLeft >= m_frameSamples * 2 && room >= frameBytes) {
        G7221_PCMSTREAM in = {const_cast<BYTE*>(pcmAt), RecordBytes(pcmLeft), m_sampleRate, 16, 1, m_bitRate};
        G7221_BITSTREAM bits = {out, room, frameType, m_bitRate};
        if (m_fxns->Encode(m_handle, &in, &bits) != G7221_OK)
            break;
        if (in.nbytes <= 0 || in.nbytes > pcmLeft || bits.nbytes < 0 || bits.nbytes > room)
            break;
        *outBytes += bits.nbytes;
        out += bits.nbytes;
        room -= bits.nbytes;
        pcmAt += in.nbytes;
        pcmLeft -= in.nbytes;
    }
    return pcmLeft == 0;
}
