// The demo's recording: camera 0 with audio channel 0 into "camera0.avi"
// (frames as received, sound decoded) and the same pictures captioned and
// re-encoded as MPEG-4 into "camera0_caption.avi", for a set time. Frames
// come on the library's threads; one lock keeps the writers to one caller
// at a time, as the writer asks.
#pragma once

#include <windows.h>

#include <string>

#include <tarn/audio.h>
#include <tarn/avi_writer.h>
#include <tarn/camera.h>
#include <tarn/client.h>

class CDemoRecorder : public ICallbackEx {
public:
    CDemoRecorder();
    ~CDemoRecorder();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    // A member of the host: it outlives its subscriptions, so it counts nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* frame, DWORD, DWORD, DWORD,
                                  DWORD) override;

    // Starts both files in `folder` once the camera and the sound channel
    // are there; false when a writer cannot start.
    bool Start(ITarnClient* client, ITarnVideoChannel* camera, ITarnAudioChannel* audio, const std::string& folder);
    // Ends the subscriptions and both files; prints what was written.
    void Stop();
    bool IsRecording() const { return m_plain != nullptr; }

private:
    CRITICAL_SECTION m_lock;   // guards both writers
    IAviFrameWriterEx* m_plain = nullptr;
    IAviFrameWriterEx* m_captioned = nullptr;
    INotifyCallbackEx* m_videoNotifier = nullptr;   // borrowed
    INotifyCallbackEx* m_soundNotifier = nullptr;   // borrowed
    LONG m_frames = 0;
};
