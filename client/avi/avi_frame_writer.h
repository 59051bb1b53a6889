// CAviFrameWriter: turns frames into the samples of one AVI file at a time.
//
// Motion JPEG, MPEG-4 and H.264 frames go into the file as they are; every
// other picture, and every picture when re-encoding, is decoded, scaled,
// captioned and encoded as MPEG-4. Frame times (100 ns) become stream
// positions: video at the settings' frame rate shifted by videoShift against
// sound, sound by its sample rate with holes filled with silence; pauses
// longer than maxGap shrink to one second. Used by the AVI writer facade only,
// one thread at a time.
#pragma once

#include <string>

#include <tarn/avi_writer.h>
#include <tarn/frames.h>

#include "client/avi/avi_writer.h"
#include "client/avi/caption_painter.h"
#include "engine/media/sound_frame_decoder.h"
#include "engine/media/video_frame_decoder.h"
#include "engine/media/video_frame_encoder.h"

// The settings' defaults, captionText empty.
AVI_WRITER_SETTINGS DefaultAviWriterSettings();

class CAviFrameWriter {
public:
    // Takes a reference to the allocator.
    explicit CAviFrameWriter(IFrameAllocator* allocator);
    virtual ~CAviFrameWriter();
    CAviFrameWriter(const CAviFrameWriter&) = delete;
    CAviFrameWriter& operator=(const CAviFrameWriter&) = delete;

    // Closes the open file, takes the settings (the caption text copied) and
    // creates `name` anew without streams. FALSE when it cannot be created.
    BOOL Open(const wchar_t* name, const AVI_WRITER_SETTINGS& settings);
    // Finishes the file; the settings go back to the defaults.
    void Close();
    bool IsOpen() const { return m_writer.IsOpen(); }

    // 1 when the frame can go into the open file: NULL, frames the settings
    // pass over, a kind without stream yet, or a frame of the stream's
    // format that keeps the file within CAviWriter::MaxFileBytes.
    BOOL IsCompatible(IFrame* frame);
    // 1 when the frame was written or passed over by its rules, 0 when it
    // cannot be written (no file, a bad frame, a failed decode or write).
    BOOL WriteFrame(IFrame* frame);
    // Whether the settings send this frame into the file at all (video of the
    // chosen channel, enabled sound of the chosen channel).
    bool IsRecorded(IFrame* frame) const;

    LONGLONG GetBytesWritten() const { return m_writer.GetBytesWritten(); }
    bool HasVideoStream() const { return m_writer.HasVideo(); }
    bool HasSoundStream() const { return m_writer.HasSound(); }
    const AVI_WRITER_SETTINGS& Settings() const { return m_settings; }

private:
    // Where a frame at `time` lands, without changing anything.
    struct Placement {
        LONGLONG timeOffset;   // after gap shortening
        LONGLONG position;     // stream position (video) or sample (sound)
        LONGLONG silence;      // sound: samples of silence before it
    };
    bool PlaceVideo(LONGLONG time, Placement* out) const;
    bool PlaceSound(LONGLONG time, int rate, Placement* out) const;
    LONGLONG ShortenedOffset(LONGLONG time) const;

    // A description no file can take: sizes, counts, rates or times out of range.
    bool IsMalformed(IFrame* frame) const;
    bool WritesThroughEncoder(IFrame* frame) const;
    // Size of the picture the video path gives the file for this frame.
    void ProducedSize(IFrame* frame, int* width, int* height) const;
    DWORD FourccOf(IFrame* frame) const;

    BOOL WriteVideo(IFrame* frame);
    BOOL WriteSound(IFrame* frame);
    IFrame* PreparePicture(IFrame* frame);
    BOOL Caption(IFrame* picture);
    BOOL WriteSilence(LONGLONG samples);
    void SetSettings(const AVI_WRITER_SETTINGS& settings);

    IFrameAllocator* m_allocator;   // one reference
    LONGLONG m_lastTime = 0;
    LONGLONG m_startTime = 0;
    LONGLONG m_timeOffset = 0;
    std::wstring m_fileName;
    CAviWriter m_writer;
    AVI_WRITER_SETTINGS m_settings;
    std::string m_captionText;      // what m_settings.captionText points at
    CVideoFrameDecoder m_videoDecoder;
    CVideoFrameEncoder m_videoEncoder;
    CSoundFrameDecoder m_soundDecoder;
    CCaptionPainter m_captionPainter;
    LONG m_lastVideoIndex = -1;
    LONG m_lastSoundIndex = -1;
    IFrame* m_silence = nullptr;    // one second of zero samples at the sound rate, made once per rate
};
