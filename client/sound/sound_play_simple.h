// The client's sound player: one DirectSound buffer per played channel and
// one sound thread that services them all. Nothing is mixed here: DirectSound
// mixes the channels' buffers.
//
// Threads: SubmitBlock runs on the thread that decoded the sound (a control
// socket thread), Tick on the sound thread, the other operations on the
// host's thread through the audio player. The player lock guards the channel
// list and every buffer operation.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <vector>

#include <afx/afx_sync.h>
#include "client/sound/sound_play_timer.h"

class CSoundBufferDS;
class CSoundPlayDSOUND2;

// One played channel; its address is the handle the audio player keeps.
struct CSoundChannel {
    CSoundBufferDS* buffer = nullptr;   // owned; NULL only when memory ran out
    IDirectSound* device = nullptr;     // counted; NULL unless the channel was given a window
    int volume = 5000;                  // as last given
};

class CSoundPlaySimple : public CSoundPlayTimer {
public:
    enum : UINT {
        DEFAULT_SAMPLE_RATE = 16000,   // samples per second of a new channel
        DEFAULT_BLOCK_SAMPLES = 4000,  // 250 ms blocks until the first block arrives
        LEAD_SILENCE_BLOCKS = 3,       // silent blocks ahead of the first sound
    };

    CSoundPlaySimple();
    ~CSoundPlaySimple();
    CSoundPlaySimple(const CSoundPlaySimple&) = delete;
    CSoundPlaySimple& operator=(const CSoundPlaySimple&) = delete;

    // A new channel on a device of its own for `window` when one is given and
    // DirectSound accepts it, else on the process-wide device; without any
    // device the channel plays nothing. NULL only when memory ran out.
    CSoundChannel* AddChannel(HWND window);
    // Destroys the channel. A handle this player does not hold changes nothing.
    void RemoveChannel(CSoundChannel* channel);
    // Volume 0..10000 as the buffer takes it (see CSoundBufferDS::SetVolume).
    void SetChannelVolume(CSoundChannel* channel, int volume);
    // Drops everything queued; playback restarts from silence.
    void ResetChannel(CSoundChannel* channel);
    // Queues one decoded block of 16-bit mono PCM. A block of another rate or
    // size first rebuilds the channel's buffer for it. TRUE when the block was
    // queued; FALSE when it was refused (8 blocks queued, no device) and the
    // channel was reset.
    BOOL SubmitBlock(CSoundChannel* channel, UINT sampleRate, const short* samples, UINT sampleCount);

    // The sound thread's work: every channel's buffer follows its play cursor.
    void STDMETHODCALLTYPE Tick() override;

    // The sound thread (for tests), or NULL when it could not be created.
    CSoundPlayDSOUND2* Thread() const { return m_thread; }
    // The number of channels.
    size_t ChannelCount();

private:
    // Locked: TRUE when `channel` is one of this player's.
    bool Holds(CSoundChannel* channel) const;
    // Locked: a buffer for the channel with the given format, its volume set
    // and its lead silence queued.
    void MakeBuffer(CSoundChannel* channel, UINT sampleRate, UINT blockSamples);
    void ResetLocked(CSoundChannel* channel);
    void FreeChannel(CSoundChannel* channel);

    CCriticalSection m_lock;                 // the player lock
    std::vector<CSoundChannel*> m_channels;  // owned records, in the order added
    CSoundPlayDSOUND2* m_thread = nullptr;   // the sound thread; runs only while there are channels
};
