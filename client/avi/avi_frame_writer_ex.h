// CAviFrameWriterEx: the host's AVI writer (IAviFrameWriterEx). It holds the
// recording settings, names the files of a recording (cam.avi, cam01.avi,
// cam02.avi, ...), starts the next file when a frame does not fit the open
// one or the file has grown past 1 GiB, drops video of each file until its
// first key frame, frees idle frames of the allocator now and then, and tells
// the host's file sink every file name before the file is made. The file
// itself and the per-frame work belong to the embedded CAviFrameWriter.
//
// No lock: the host calls it from one thread at a time. No operation switches
// the module state.
#pragma once

#include <string>

#include <tarn/avi_writer.h>

#include "client/avi/avi_frame_writer.h"
#include "runtime/app/object_block.h"

class CAviFrameWriterEx : public CUnknownObject<CAviFrameWriterEx, IAviFrameWriterEx> {
public:
    static REFIID Iid() { return IID_IAviFrameWriterEx; }

    // Takes its own reference to the allocator.
    explicit CAviFrameWriterEx(IFrameAllocator* frameAllocator);
    ~CAviFrameWriterEx();

    void STDMETHODCALLTYPE SetAudioChannel(LONG channel) override { m_settings.audioChannel = channel; }
    void STDMETHODCALLTYPE SetVideoChannel(LONG channel) override { m_settings.videoChannel = channel; }
    LONG STDMETHODCALLTYPE GetAudioChannel() override { return m_settings.audioChannel; }
    LONG STDMETHODCALLTYPE GetVideoChannel() override { return m_settings.videoChannel; }
    void STDMETHODCALLTYPE SetAudioEnabled(BOOL on) override { m_settings.audioEnabled = on; }
    void STDMETHODCALLTYPE SetVideoEnabled(BOOL on) override { m_settings.videoEnabled = on; }
    BOOL STDMETHODCALLTYPE GetVideoEnabled() override { return m_settings.videoEnabled; }
    BOOL STDMETHODCALLTYPE GetAudioEnabled() override { return m_settings.audioEnabled; }
    void STDMETHODCALLTYPE SetFrameRate(LONG rate) override { m_settings.frameRate = rate < 1 ? 1 : rate; }
    LONG STDMETHODCALLTYPE GetFrameRate() override { return m_settings.frameRate; }
    void STDMETHODCALLTYPE SetVideoShift(LONG ms) override { m_settings.videoShift = ms; }
    LONG STDMETHODCALLTYPE GetVideoShift() override { return m_settings.videoShift; }
    void STDMETHODCALLTYPE SetWaitKeyFrame(BOOL on) override { m_settings.waitKeyFrame = on; }
    BOOL STDMETHODCALLTYPE GetWaitKeyFrame() override { return m_settings.waitKeyFrame; }
    void STDMETHODCALLTYPE SetReencode(BOOL on) override { m_settings.reencode = on; }
    BOOL STDMETHODCALLTYPE GetReencode() override { return m_settings.reencode; }
    void STDMETHODCALLTYPE SetQuality(LONG quality) override;
    LONG STDMETHODCALLTYPE GetQuality() override { return m_settings.quality; }
    void STDMETHODCALLTYPE SetWidth(LONG width) override { m_settings.width = width; }
    void STDMETHODCALLTYPE SetHeight(LONG height) override { m_settings.height = height; }
    LONG STDMETHODCALLTYPE GetWidth() override { return m_settings.width; }
    LONG STDMETHODCALLTYPE GetHeight() override { return m_settings.height; }
    void STDMETHODCALLTYPE SetCaptionText(const WCHAR* text) override;
    void STDMETHODCALLTYPE GetCaptionText(BSTR* out) override;
    void STDMETHODCALLTYPE SetCaptionEnabled(BOOL on) override { m_settings.captionEnabled = on; }
    BOOL STDMETHODCALLTYPE GetCaptionEnabled() override { return m_settings.captionEnabled; }
    void STDMETHODCALLTYPE SetMaxGap(LONG seconds) override { m_settings.maxGap = seconds; }
    LONG STDMETHODCALLTYPE GetMaxGap() override { return m_settings.maxGap; }
    BOOL STDMETHODCALLTYPE Start(const WCHAR* path) override;
    BOOL STDMETHODCALLTYPE IsCompatible(IFrame* frame) override;
    BOOL STDMETHODCALLTYPE WriteFrame(IFrame* frame) override;
    LONGLONG STDMETHODCALLTYPE GetBytesWritten() override { return m_writer.GetBytesWritten(); }
    BOOL STDMETHODCALLTYPE IsOpen() override { return m_writer.IsOpen(); }
    void STDMETHODCALLTYPE Stop() override;
    void STDMETHODCALLTYPE SetFileSink(IAviFileSink* sink) override;
    BOOL STDMETHODCALLTYPE StartEx(const WCHAR* path, const AVI_WRITER_SETTINGS* settings) override;

    // The name of file `index` of a recording started with `path`; FALSE
    // when the path does not split (a part beyond its limit).
    static BOOL FileNameOf(const std::wstring& path, int index, std::wstring* name);

private:
    // Opens file m_fileIndex, then counts it.
    BOOL OpenNextFile();
    static void CopySettings(const AVI_WRITER_SETTINGS& from, AVI_WRITER_SETTINGS* to, std::string* text);

    AVI_WRITER_SETTINGS m_settings;
    std::string m_captionText;              // what m_settings.captionText points at
    LONG m_frameCounter = 0;
    LONG m_fileIndex = 0;
    BOOL m_videoStarted = FALSE;
    std::wstring m_path;
    IAviFileSink* m_fileSink = nullptr;     // counted
    IFrameAllocator* m_frameAllocator;      // counted
    CAviFrameWriter m_writer;
    AVI_WRITER_SETTINGS m_activeSettings;   // of the recording in progress
    std::string m_activeCaptionText;
};
