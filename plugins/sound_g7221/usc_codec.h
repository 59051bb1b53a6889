// Drivers of the G.722.1 kit's function table: one codec instance with its
// memory banks, and the loops that cut a caller's buffer into codec frames.
// An instance is used by one thread at a time; instances are independent.
#pragma once

#include <g7221/g7221_kit.h>

#include <windows.h>

class CUscDecoder {
public:
    CUscDecoder() = default;
    ~CUscDecoder() { Close(); }
    CUscDecoder(const CUscDecoder&) = delete;
    CUscDecoder& operator=(const CUscDecoder&) = delete;

    // FALSE when the kit does not code sampleRate, a kit call fails or memory
    // runs out; nothing stays allocated then and IsOpen() is false.
    BOOL Open(int sampleRate, int bitRate, const G7221_FXNS* fxns);
    void Close();
    BOOL IsOpen() const { return m_handle != nullptr; }

    // Decodes the whole frames of `in` while output room lasts; outSamples
    // counts the samples written. TRUE when all input was decoded.
    BOOL Decode(int frameType, const BYTE* in, int inBytes, short* out, int* outSamples,
                int outCapacitySamples);

    int FrameSamples() const { return m_frameSamples; }

private:
    int m_bankCount = 0;
    int m_bitRate = 0;
    int m_sampleRate = 0;
    int m_frameSamples = 0;
    G7221_INFO* m_info = nullptr;
    G7221_BANK* m_banks = nullptr;
    G7221_HANDLE m_handle = nullptr;
    const G7221_FXNS* m_fxns = nullptr;
};

class CUscEncoder {
public:
    CUscEncoder() = default;
    ~CUscEncoder() { Close(); }
    CUscEncoder(const CUscEncoder&) = delete;
    CUscEncoder& operator=(const CUscEncoder&) = delete;

    BOOL Open(int sampleRate, int bitRate, const G7221_FXNS* fxns);
    void Close();
    BOOL IsOpen() const { return m_handle != nullptr; }

    // Codes the whole frames of `pcm` while output room lasts; outBytes counts
    // the bytes written. TRUE when all PCM was coded.
    BOOL Encode(int frameType, const short* pcm, int pcmSamples, BYTE* out, int* outBytes,
                int outCapacityBytes);

    int FrameSamples() const { return m_frameSamples; }

private:
    int m_sampleRate = 0;
    int m_bitRate = 0;
    int m_bankCount = 0;
    int m_frameSamples = 0;
    G7221_INFO* m_info = nullptr;
    G7221_BANK* m_banks = nullptr;
    G7221_HANDLE m_handle = nullptr;
    const G7221_FXNS* m_fxns = nullptr;
};
