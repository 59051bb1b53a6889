#include "client/sound/sound_play_simple.h"

#include <algorithm>
#include <new>

#include "client/sound/global_direct_sound.h"
#include "client/sound/sound_buffer_ds.h"
#include "client/sound/sound_play_dsound2.h"

CSoundPlaySimple::CSoundPlaySimple() {
    // Suspended until the first channel arrives.
    m_thread = new (std::nothrow) CSoundPlayDSOUND2(this);
    if (m_thread && !m_thread->CreateThread(CREATE_SUSPENDED)) {
        delete m_thread;
        m_thread = nullptr;
    }
}

CSoundPlaySimple::~CSoundPlaySimple() {
    if (m_thread) {
        // A suspended thread cannot see its stop event.
        if (m_channels.empty())
            m_thread->ResumeThread();
        m_thread->Stop();
        m_thread = nullptr;
    }
    for (CSoundChannel* channel : m_channels)
        FreeChannel(channel);
    m_channels.clear();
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
    CCriticalSectionLock lock(m_lock);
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
    if (m_channels.size() == 1 && m_thread)
        m_thread->ResumeThread();
    return channel;
}

void CSoundPlaySimple::RemoveChannel(CSoundChannel* channel) {
    CCriticalSectionLock lock(m_lock);
    auto it = std::find(m_channels.begin(), m_channels.end(), channel);
    if (!channel || it == m_channels.end())
        return;
    m_channels.erase(it);
    FreeChannel(channel);
    // Suspended under the player lock, so never inside the tick's locked part.
    if (m_channels.empty() && m_thread)
        m_thread->SuspendThread();
}

void CSoundPlaySimple::SetChannelVolume(CSoundChannel* channel, int volume) {
    CCriticalSectionLock lock(m_lock);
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
    CCriticalSectionLock lock(m_lock);
    if (Holds(channel))
        ResetLocked(channel);
}

BOOL CSoundPlaySimple::SubmitBlock(CSoundChannel* channel, UINT sampleRate, const short* samples,
                                   UINT sampleCount) {
    CCriticalSectionLock lock(m_lock);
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
    CCriticalSectionLock lock(m_lock);
    for (CSoundChannel* channel : m_channels) {
        if (channel->buffer)
            channel->buffer->Service();
    }
}

size_t CSoundPlaySimple::ChannelCount() {
    CCriticalSectionLock lock(m_lock);
    return m_channels.size();
}
