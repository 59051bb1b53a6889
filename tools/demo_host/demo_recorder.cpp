/*
 * Records one camera and one audio channel into two AVI files by registering a single callback
 * object with both notifiers. Start creates and configures the writers, publishes them under the
 * lock and then subscribes. From then on Invoke passes frames to the writers on the library's
 * threads. Stop goes the other way: it unsubscribes, takes the writers away under the lock, then
 * finishes and releases them. A non-null plain writer is the sign that a recording runs, and both
 * writers are set and cleared together.
 */
#include "demo_recorder.h"

#include <stdio.h>

namespace {

const LONGLONG kVideoKey = 1;
const LONGLONG kSoundKey = 2;

// The text's byte count is room enough, since no character needs more wide units than it has
// bytes. Failed or empty conversion gives an empty string.
std::wstring Widen(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0],
                                static_cast<int>(out.size()));
    out.resize(n > 0 ? n : 0);
    return out;
}

}  // namespace

CDemoRecorder::CDemoRecorder() {
    InitializeCriticalSection(&m_lock);
}

CDemoRecorder::~CDemoRecorder() {
    // Must come before the lock is deleted, because Stop enters it.
    Stop();
    DeleteCriticalSection(&m_lock);
}

HRESULT CDemoRecorder::QueryInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICallbackEx)) {
        *out = this;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

LONG CDemoRecorder::Invoke(IUnknown*, LONGLONG key, IUnknown* object, DWORD, DWORD, DWORD, DWORD) {
    IFrame* frame = nullptr;
    // Objects that are not frames are skipped. The reference gained here is released at the end.
    if (!object || FAILED(object->QueryInterface(IID_IFrame, reinterpret_cast<void**>(&frame))) || !frame)
        return 0;
    EnterCriticalSection(&m_lock);
    // A call that arrives after Stop took the writers finds NULL and drops its frame.
    if (m_plain) {
        m_plain->WriteFrame(frame);
        // The caption file takes the pictures only.
        if (key == kVideoKey)
            m_captioned->WriteFrame(frame);
        ++m_frames;
    }
    LeaveCriticalSection(&m_lock);
    frame->Release();
    return 0;
}

bool CDemoRecorder::Start(ITarnClient* client, ITarnVideoChannel* camera, ITarnAudioChannel* audio,
                          const std::string& folder) {
    if (m_plain || !client || !camera || !audio)
        return false;
    IAviFrameWriterEx* plain = nullptr;
    IAviFrameWriterEx* captioned = nullptr;
    client->CreateAviWriter(&plain);
    client->CreateAviWriter(&captioned);
    bool started = plain && captioned;
    if (started) {
        plain->SetAudioEnabled(TRUE);
        plain->SetAudioChannel(0);
        plain->SetVideoChannel(0);
        plain->SetFrameRate(25);
        captioned->SetReencode(TRUE);
        captioned->SetCaptionText(L"Demo camera 0");
        captioned->SetFrameRate(25);
        started = plain->Start(Widen(folder + "\\camera0.avi").c_str()) &&
                  captioned->Start(Widen(folder + "\\camera0_caption.avi").c_str());
    }
    // Either writer may exist without the other, so each is released on its own.
    if (!started) {
        if (plain)
            plain->Release();
        if (captioned)
            captioned->Release();
        printf("AVI recording did not start\n");
        return false;
    }
    // The writers are in place before the subscriptions begin, so the first frame already finds
    // them.
    EnterCriticalSection(&m_lock);
    m_plain = plain;
    m_captioned = captioned;
    LeaveCriticalSection(&m_lock);
    m_videoNotifier = camera->GetFrameNotifier();
    m_soundNotifier = audio->GetDecodedFrameNotifier();
    if (m_videoNotifier)
        m_videoNotifier->Register(this, nullptr, kVideoKey);
    if (m_soundNotifier)
        m_soundNotifier->Register(this, nullptr, kSoundKey);
    printf("recording camera 0 and audio channel 0 into camera0.avi and camera0_caption.avi\n");
    return true;
}

void CDemoRecorder::Stop() {
    if (m_videoNotifier)
        m_videoNotifier->Unregister(this, nullptr, kVideoKey);
    if (m_soundNotifier)
        m_soundNotifier->Unregister(this, nullptr, kSoundKey);
    m_videoNotifier = m_soundNotifier = nullptr;
    EnterCriticalSection(&m_lock);
    IAviFrameWriterEx* plain = m_plain;
    IAviFrameWriterEx* captioned = m_captioned;
    m_plain = m_captioned = nullptr;
    LeaveCriticalSection(&m_lock);
    // Makes Stop harmless when nothing is recording or when it is called twice.
    if (!plain)
        return;
    // Printed before the writers are released; the frame count covers pictures and sound together.
    printf("recording stopped: %ld frames passed, %lld and %lld bytes of stream data\n", m_frames,
           plain->GetBytesWritten(), captioned->GetBytesWritten());
    plain->Stop();
    captioned->Stop();
    plain->Release();
    captioned->Release();
}
