#include "client/sound/sound_buffer_ds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

static_assert(sizeof(DSBUFFERDESC) == 36, "buffer description of DirectSound 7 and later");

namespace {
// Buffer flags: volume, frequency and position-notification controls.
constexpr DWORD kBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY;
// Largest block whose ring still fits a DirectSound buffer.
constexpr UINT kMaxBlockSamples = DSBSIZE_MAX / (CSoundBufferDS::RING_BLOCKS * sizeof(short));
}  // namespace

CSoundBufferDS::CSoundBufferDS(UINT sampleRate, UINT blockSamples, IDirectSound* device)
    : m_sampleRate(sampleRate),
      m_blockSamples(blockSamples),
      m_blockDuration(sampleRate ? static_cast<LONGLONG>(blockSamples) * 10000000 / sampleRate : 0) {
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = 1;
    m_format.nSamplesPerSec = sampleRate;
    m_format.nAvgBytesPerSec = sampleRate * sizeof(short);
    m_format.nBlockAlign = sizeof(short);
    m_format.wBitsPerSample = 16;
    m_format.cbSize = 0;
    m_description.dwSize = sizeof(DSBUFFERDESC);
    m_description.dwFlags = kBufferFlags;
    m_description.dwBufferBytes = RING_BLOCKS * BlockBytes();
    m_description.lpwfxFormat = &m_format;

    // A rate of 0 or a block that no buffer can hold (both can come from a
    // decoder's frame description) makes no buffer rather than a division by
    // zero or a wrapped size.
    if (!device || sampleRate == 0 || blockSamples == 0 || blockSamples > kMaxBlockSamples)
        return;
    if (FAILED(device->CreateSoundBuffer(&m_description, &m_buffer, nullptr))) {
        m_buffer = nullptr;
        return;
    }
    m_device = device;
    m_device->AddRef();
    // DirectSound does not promise zeroed memory; the ring starts silent.
    ClearRing();
}

CSoundBufferDS::~CSoundBufferDS() {
    if (m_buffer) {
        m_buffer->Stop();
        m_buffer->Release();
    }
    if (m_device)
        m_device->Release();
}

BOOL CSoundBufferDS::FillSlot(UINT slot, const short* samples) {
    const DWORD bytes = BlockBytes();
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (FAILED(m_buffer->Lock(slot * bytes, bytes, &part1, &bytes1, &part2, &bytes2, 0)))
        return FALSE;
    // The block lies inside the buffer, so the second part stays empty; both
    // are filled anyway in case DirectSound splits the range.
    bytes1 = std::min(bytes1, bytes);
    bytes2 = std::min(bytes2, bytes - bytes1);
    if (samples) {
        memcpy(part1, samples, bytes1);
        if (part2)
            memcpy(part2, reinterpret_cast<const BYTE*>(samples) + bytes1, bytes2);
    } else {
        memset(part1, 0, bytes1);
        if (part2)
            memset(part2, 0, bytes2);
    }
    m_buffer->Unlock(part1, bytes1, part2, bytes2);
    return TRUE;
}

BOOL CSoundBufferDS::WriteBlock(LONGLONG time, UINT sampleRate, const short* samples, UINT sampleCount) {
    if (!m_buffer || sampleCount != m_blockSamples || sampleRate != m_sampleRate)
        return FALSE;
    if (m_playCount > m_writeCount || m_writeCount - m_playCount >= MAX_QUEUED)
        return FALSE;
    DWORD status = 0;
    if (SUCCEEDED(m_buffer->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST))
        m_buffer->Restore();
    const UINT slot = m_writeCount % RING_BLOCKS;
    if (!FillSlot(slot, samples))
        return FALSE;
    m_blockTimes[slot] = time;
    ++m_writeCount;
    return TRUE;
}

BOOL CSoundBufferDS::WriteSilence() {
    // On the unsigned count: before the first block this reads a zero time.
    const LONGLONG time = m_blockTimes[(m_writeCount - 1) % RING_BLOCKS] + m_blockDuration;
    return WriteBlock(time, m_sampleRate, nullptr, m_blockSamples);
}

void CSoundBufferDS::Reset() {
    if (!m_buffer)
        return;
    m_buffer->Stop();
    m_writeCount = 0;
    m_playCount = 0;
    m_buffer->SetCurrentPosition(0);
    std::fill(std::begin(m_blockTimes), std::end(m_blockTimes), 0);
    // Blocks queued before the reset must not play when the ring next runs dry.
    ClearRing();
}

void CSoundBufferDS::Start() {
    if (!m_buffer)
        return;
    DWORD status = 0;
    m_buffer->GetStatus(&status);
    if (status & DSBSTATUS_LOOPING)
        return;
    if (m_playCount == m_writeCount)
        WriteSilence();
    SetVolume(m_volume);
    m_buffer->Play(0, 0, DSBPLAY_LOOPING);
}

BOOL CSoundBufferDS::Service() {
    if (!m_buffer)
        return FALSE;
    DWORD status = 0;
    m_buffer->GetStatus(&status);
    if (!(status & DSBSTATUS_LOOPING))
        return TRUE;
    DWORD play = 0;
    DWORD write = 0;
    if (FAILED(m_buffer->GetCurrentPosition(&play, &write)))
        return FALSE;

    // The cursor's ring slot, and how many blocks past block playCount it is.
    // The sound thread wakes every 25 ms, and a block may be shorter than
    // that (a 20-ms G.722.1 frame): every block the cursor has entered since
    // the last call counts as begun, not one per call. Nine ahead is the
    // block before block playCount: the cursor has not left it yet.
    const UINT k = m_playCount;
    const UINT cursorSlot = std::min<UINT>(play / BlockBytes(), RING_BLOCKS - 1);
    const UINT ahead = (cursorSlot + RING_BLOCKS - k % RING_BLOCKS) % RING_BLOCKS;
    if (ahead == RING_BLOCKS - 1)
        return TRUE;
    const UINT cursorBlock = k + ahead;

    // Blocks the cursor has left are zeroed, so a ring that runs dry between
    // two calls plays silence instead of sound from one ring ago.
    ClearPlayedBlocks(k ? k - 1 : 0, cursorBlock);

    if (cursorBlock < m_writeCount) {
        m_playCount = cursorBlock + 1;
    } else {
        // The cursor ran past the last block written, into cleared ring
        // memory: its block counts as a silent one, and new blocks go after it.
        m_writeCount = cursorBlock + 1;
        m_playCount = cursorBlock + 1;
    }
    if (m_playCount == m_writeCount)
        WriteSilence();
    return ahead == 0;
}

void CSoundBufferDS::ClearPlayedBlocks(UINT first, UINT end) {
    // Only the last ring's worth can still hold anything.
    if (end - first > RING_BLOCKS)
        first = end - RING_BLOCKS;
    for (UINT block = first; block != end; ++block) {
        // A block written later into the same slot is queued sound.
        if (m_writeCount - block <= RING_BLOCKS)
            FillSlot(block % RING_BLOCKS, nullptr);
    }
}

void CSoundBufferDS::ClearRing() {
    for (UINT slot = 0; slot < RING_BLOCKS; ++slot)
        FillSlot(slot, nullptr);
}

LONG CSoundBufferDS::DirectSoundVolume(int volume) {
    volume = std::clamp(volume, 0, 10000);
    if (volume == 0)
        return DSBVOLUME_MIN;
    const double ratio = std::max(volume / 10000.0, 0.0001);
    return static_cast<LONG>(1000.0 * std::log10(ratio));   // truncates towards zero
}

void CSoundBufferDS::SetVolume(int volume) {
    m_volume = std::clamp(volume, 0, 10000);
    if (m_buffer)
        m_buffer->SetVolume(DirectSoundVolume(m_volume));
}
