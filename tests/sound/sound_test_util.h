// Helpers shared by the sound tests.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

// TRUE when DirectSound finds an output device in this run.
inline bool SoundDeviceAvailable() {
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr)) || !device)
        return false;
    device->Release();
    return true;
}

// A 16-bit sine block: `count` samples of `frequency` Hz at `rate`, starting
// at sample index `first` of the tone.
inline std::vector<short> ToneBlock(UINT rate, UINT count, double frequency, double amplitude,
                                    UINT64 first = 0) {
    std::vector<short> samples(count);
    const double step = 2.0 * 3.14159265358979323846 * frequency / rate;
    for (UINT i = 0; i < count; ++i)
        samples[i] = static_cast<short>(amplitude * sin(step * static_cast<double>(first + i)));
    return samples;
}

// A block of one repeated value, to tell ring slots apart.
inline std::vector<short> FlatBlock(UINT count, short value) {
    return std::vector<short>(count, value);
}

// The whole content of a DirectSound buffer, as 16-bit samples.
inline std::vector<short> ReadBuffer(IDirectSoundBuffer* buffer) {
    std::vector<short> out;
    DSBCAPS caps = {sizeof(caps)};
    if (!buffer || FAILED(buffer->GetCaps(&caps)))
        return out;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer->Lock(0, caps.dwBufferBytes, &p1, &n1, &p2, &n2, 0)))
        return out;
    out.resize(caps.dwBufferBytes / 2);
    memcpy(out.data(), p1, n1);
    if (p2)
        memcpy(reinterpret_cast<BYTE*>(out.data()) + n1, p2, n2);
    buffer->Unlock(p1, n1, p2, n2);
    return out;
}
