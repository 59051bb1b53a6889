#include "client/sound_play_simple.h"

#include <algorithm>
#include <new>

#include "client/global_direct_sound.h"
#include "client/sound_buffer_ds.h"

namespace {
class CLockScope {
public:
    explicit CLockScope(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(m_lock); }
    ~CLockScope() { LeaveCriticalSection(m_lock); }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};
}  // namespace

CSoundPlaySimple::CSoundPlaySimple() {
    InitializeCriticalSection(&m_lock);
}

CSoundPlaySimple::~CSoundPlaySimple() {
    for (CSoundChannel* channel : m_channels)
        FreeChannel(channel);
    m_channels.clear();
    DeleteCriticalSection(&m_lock);
}

bool CSoundPlaySimple::Holds(CSoundChannel* channel) const {
    return channel && std::find(m_channels.begin(), m_channels.end(), channel) != m_channels.end();
}

void CSoundPlaySimple::MakeBuffer(CSoundChannel* channel, UINT sampleRate, UINT blockSamples) {
    IDirectSound* device = channel->device ? channel->device : GetGlobalDirectSound();
    channel->buffer = new (std::nothrow) CSoundBufferDS(sampleRate, blockSamples, device);
    if (!channel->buffer)
        return;
    for (UINT i = 0; i < LEAD_SILENCE_BLOCKS; ++i)
        channel->buffer->WriteSilence();
    channel->buffer->SetVolume(channel->volume);
}

void CSoundPlaySimple::FreeChannel(CSoundChannel* channel) {
    delete channel->buffer;   // stops playback, releases the buffer
    if (channel->device)
        channel->device->Release();
    delete channel;
}

CSoundChannel* CSoundPlaySimple::AddChannel(HWND window) {
    CLockScope lock(&m_lock);
    auto* channel = new (std::nothrow) CSoundChannel;
    if (!channel)
        return nullptr;
    if (window) {
        IDirectSound* device = nullptr;
        if (SUCCEEDED(DirectSoundCreate(nullptr, &device, nullptr)) && device) {
            if (SUCCEEDED(device->SetCooperativeLevel(window, DSSCL_PRIORITY)))
                channel->device = device;
            else
                device->Release();
        }
    }
    MakeBuffer(channel, DEFAULT_SAMPLE_RATE, DEFAULT_BLOCK_SAMPLES);
    m_channels.push_back(channel);
    return channel;
}

void CSoundPlaySimple::RemoveChannel(CSoundChannel* channel) {
    CLockScope lock(&m_lock);
    auto it = std::find(m_channels.begin(), m_channels.end(), channel);
    if (!channel || it == m_channels.end())
        return;
    m_channels.erase(it);
    FreeChannel(channel);
}

void CSoundPlaySimple::SetChannelVolume(CSoundChannel* channel, int volume) {
    CLockScope lock(&m_lock);
    if (!Holds(channel))
        return;
    channel->volume = volume;
    if (channel->buffer)
        channel->buffer->SetVolume(volume);
}

void CSoundPlaySimple::ResetLocked(CSoundChannel* channel) {
    if (!channel->buffer)
        return;
    channel->buffer->Reset();
    for (UINT i = 0; i < LEAD_SILENCE_BLOCKS; ++i)
        channel->buffer->WriteSilence();
}

void CSoundPlaySimple::ResetChannel(CSoundChannel* channel) {
    CLockScope lock(&m_lock);
    if (Holds(channel))
        ResetLocked(channel);
}

BOOL CSoundPlaySimple::SubmitBlock(CSoundChannel* channel, UINT sampleRate, const short* samples,
                                   UINT sampleCount) {
    CLockScope lock(&m_lock);
    if (!Holds(channel))
        return FALSE;
    CSoundBufferDS* buffer = channel->buffer;
    if (!buffer || buffer->SampleRate() != sampleRate || buffer->BlockSamples() != sampleCount) {
        delete buffer;
        channel->buffer = nullptr;
        MakeBuffer(channel, sampleRate, sampleCount);
        if (!channel->buffer)
            return FALSE;
    }
    if (channel->buffer->WriteBlock(0, sampleRate, samples, sampleCount)) {
        channel->buffer->Start();
        return TRUE;
    }
    // Refused: the block is lost and playback restarts from silence.
    ResetLocked(channel);
    return FALSE;
}

void STDMETHODCALLTYPE CSoundPlaySimple::Tick() {
    CLockScope lock(&m_lock);
    for (CSoundChannel* channel : m_channels) {
        if (channel->buffer)
            channel->buffer->Service();
    }
}

size_t CSoundPlaySimple::ChannelCount() {
    CLockScope lock(&m_lock);
    return m_channels.size();
}
