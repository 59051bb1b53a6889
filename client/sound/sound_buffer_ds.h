// One played sound channel: a DirectSound secondary buffer of 16-bit mono PCM
// used as a ring of 10 equal blocks. Decoded blocks are copied into the next
// free ring block; Service, called by the sound thread every 25 ms, follows
// the play cursor, counts the blocks whose playing has begun and queues a
// silent block whenever playback would otherwise run out of data.
//
// Not thread-safe: the sound player's lock guards every call.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

class CSoundBufferDS {
public:
    enum : UINT {
        RING_BLOCKS = 10,   // blocks in the ring
        MAX_QUEUED = 8,     // blocks written but not yet begun, at most
    };

    // Makes the DirectSound buffer on `device` when one is given; without a
    // device, or when DirectSound refuses the format, there is no buffer and
    // every write fails. The buffer holds a reference to its device:
    // DirectSound frees every buffer of a device with the device's last
    // reference, and the process-wide device may be released first.
    CSoundBufferDS(UINT sampleRate, UINT blockSamples, IDirectSound* device);
    ~CSoundBufferDS();
    CSoundBufferDS(const CSoundBufferDS&) = delete;
    CSoundBufferDS& operator=(const CSoundBufferDS&) = delete;

    // Copies one block of blockSamples 16-bit samples (zeros when `samples`
    // is NULL) into the next ring block. FALSE, and nothing written, without a
    // buffer, for another rate or block size, with 8 blocks queued, or when
    // the ring block cannot be locked. `time` is in 100-ns units.
    BOOL WriteBlock(LONGLONG time, UINT sampleRate, const short* samples, UINT sampleCount);
    // Queues one block of silence timed one block after the last written.
    BOOL WriteSilence();
    // Stops playback and forgets every queued block; the ring is silent.
    void Reset();
    // Starts looping playback unless it runs; with nothing queued a silent
    // block goes first.
    void Start();
    // The sound thread's work for this buffer: counts every ring block the
    // play cursor has entered since the last call. TRUE when the cursor was
    // in the block expected (or still in the one before), or the buffer is
    // not playing; FALSE without a buffer or when it had skipped blocks.
    BOOL Service();
    // Volume 0..10000 (clamped); applied in hundredths of a decibel:
    // 1000 x log10(volume / 10000), silence for 0.
    void SetVolume(int volume);

    UINT SampleRate() const { return m_sampleRate; }
    UINT BlockSamples() const { return m_blockSamples; }
    LONGLONG BlockDuration() const { return m_blockDuration; }
    int Volume() const { return m_volume; }
    UINT WriteCount() const { return m_writeCount; }
    UINT PlayCount() const { return m_playCount; }
    LONGLONG BlockTime(UINT count) const { return m_blockTimes[count % RING_BLOCKS]; }
    IDirectSoundBuffer* Buffer() const { return m_buffer; }

    // The DirectSound volume (hundredths of a decibel) for a volume of 0..10000.
    static LONG DirectSoundVolume(int volume);

private:
    DWORD BlockBytes() const { return m_blockSamples * sizeof(short); }
    // Writes `samples` (or zeros) over ring slot `slot`.
    BOOL FillSlot(UINT slot, const short* samples);
    // Zeros the ring blocks counted first..end-1 that the cursor has left,
    // unless a newer block already took their slot.
    void ClearPlayedBlocks(UINT first, UINT end);
    void ClearRing();

    UINT m_sampleRate;
    UINT m_blockSamples;
    LONGLONG m_blockDuration;       // 100-ns units
    int m_volume = 10000;
    UINT m_writeCount = 0;          // blocks written since the last reset
    UINT m_playCount = 0;           // blocks whose playing has begun since the last reset
    DSBUFFERDESC m_description = {};
    IDirectSoundBuffer* m_buffer = nullptr;
    LONGLONG m_blockTimes[RING_BLOCKS] = {};
    WAVEFORMATEX m_format = {};     // m_description points here
    IDirectSound* m_device = nullptr;   // counted while there is a buffer
};
