// Shared parts of the intake tests: a worker pool, a camera's notifiers and
// frame buffer, a subscriber that records what the notifiers deliver, and
// builders of message-14 payloads.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <tarn/frames.h>
#include <tarn/tasks.h>

#include "engine/wire/frame_header.h"
#include "engine/media/video_process.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/notify/notify_callback_ex.h"
#include "runtime/frames/simple_frame_buffer2.h"
#include "runtime/tasks/task_thread_pool.h"

// One delivered notification: the frame's description (type -1 for NULL).
struct Delivery {
    int type = -1;
    int width = 0, height = 0, codec = 0, channel = 0;
    BYTE flags = 0;
    LONGLONG time = 0;
    BYTE firstByte = 0;   // first data byte (luma at 0,0 of a picture)
    std::string text;     // of a text frame
    LONGLONG arrival = 0; // QueryPerformanceCounter at delivery
};

// Records every frame a notifier fires; a waiter can block until a count.
class CFrameRecorder final : public ICallbackEx {
public:
    CFrameRecorder() {
        InitializeCriticalSection(&m_lock);
        m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~CFrameRecorder() {
        CloseHandle(m_event);
        DeleteCriticalSection(&m_lock);
    }
    CFrameRecorder(const CFrameRecorder&) = delete;
    CFrameRecorder& operator=(const CFrameRecorder&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown* arg, DWORD, DWORD, DWORD, DWORD) override {
        Delivery d;
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        d.arrival = now.QuadPart;
        IFrame* frame = static_cast<IFrame*>(arg);
        if (frame) {
            IFrameMeta* meta = frame->GetMeta();
            d.type = meta->GetType();
            d.width = meta->GetWidth();
            d.height = meta->GetHeight();
            d.codec = meta->GetCodec();
            d.channel = meta->GetChannel();
            d.flags = meta->GetFlags();
            d.time = meta->GetTime();
            d.firstByte = frame->GetSize() > 0 || frame->GetData() ? frame->GetData()[0] : 0;
            char text[256];
            if (GetTextFrameText(frame, text))
                d.text = text;
        }
        EnterCriticalSection(&m_lock);
        m_deliveries.push_back(d);
        SetEvent(m_event);
        LeaveCriticalSection(&m_lock);
        return 0;
    }

    // Waits (up to 20 s) until at least `count` deliveries arrived.
    bool WaitFor(size_t count) {
        DWORD start = GetTickCount();
        for (;;) {
            EnterCriticalSection(&m_lock);
            bool done = m_deliveries.size() >= count;
            ResetEvent(m_event);
            LeaveCriticalSection(&m_lock);
            if (done)
                return true;
            if (GetTickCount() - start > 20000)
                return false;
            WaitForSingleObject(m_event, 100);
        }
    }
    std::vector<Delivery> Deliveries() {
        EnterCriticalSection(&m_lock);
        std::vector<Delivery> copy = m_deliveries;
        LeaveCriticalSection(&m_lock);
        return copy;
    }
    size_t Count() {
        EnterCriticalSection(&m_lock);
        size_t n = m_deliveries.size();
        LeaveCriticalSection(&m_lock);
        return n;
    }

private:
    CRITICAL_SECTION m_lock;
    HANDLE m_event;
    std::vector<Delivery> m_deliveries;
};

// One camera's notifiers and buffer, subscribed by two recorders.
struct CCameraParts {
    explicit CCameraParts(int channel) : channel(channel) {
        frameNotify.Register(&received, nullptr, 0);
        decodedNotify.Register(&decoded, nullptr, 0);
    }
    ~CCameraParts() {
        frameNotify.Unregister(&received, nullptr, 0);
        decodedNotify.Unregister(&decoded, nullptr, 0);
    }
    CVideoProcessTarget Target() { return {channel, &frameNotify, &decodedNotify, &buffer}; }

    int channel;
    CNotifyCallbackEx frameNotify;
    CNotifyCallbackEx decodedNotify;
    CSimpleFrameBuffer2 buffer;
    CFrameRecorder received;
    CFrameRecorder decoded;
};

// A video payload behind the 8-byte header.
inline std::vector<BYTE> HeaderedPayload(int codec, int width, int height, BYTE flagsByte,
                                         const std::vector<BYTE>& data) {
    uint32_t code = EncodeFrameSize(width, height, codec);
    std::vector<BYTE> out = {BYTE(code), BYTE(code >> 8), BYTE(code >> 16), BYTE(code >> 24), 0, 0, 0, flagsByte};
    for (BYTE b : data)
        out.push_back(b);
    return out;
}

// The payload of a message 14: flags at +15, video length at +17, video from +21.
inline std::vector<BYTE> LiveMessage(unsigned flags, const std::vector<BYTE>& video) {
    std::vector<BYTE> m(21, 0);
    m[15] = static_cast<BYTE>(flags);
    m[16] = static_cast<BYTE>(flags >> 8);
    uint32_t n = static_cast<uint32_t>(video.size());
    m[17] = BYTE(n);
    m[18] = BYTE(n >> 8);
    m[19] = BYTE(n >> 16);
    m[20] = BYTE(n >> 24);
    for (BYTE b : video)
        m.push_back(b);
    return m;
}

inline void SendLive(CVideoProcess& intake, const std::vector<BYTE>& message) {
    intake.OnLiveFrame(message.data(), static_cast<int>(message.size()));
}
