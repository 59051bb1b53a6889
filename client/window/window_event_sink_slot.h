// The host's window event sink of one window and the view handed to it: one
// reference on the sink, and every message of the window offered to it first
// as a WINDOW_EVENT record.
//
// Used on the window's own thread only.
#pragma once

#include <windows.h>

#include <tarn/video_view.h>

class CWindowEventSinkSlot {
public:
    CWindowEventSinkSlot() = default;
    ~CWindowEventSinkSlot() { Reset(); }
    CWindowEventSinkSlot(const CWindowEventSinkSlot&) = delete;
    CWindowEventSinkSlot& operator=(const CWindowEventSinkSlot&) = delete;

    // Holds `sink` (NULL for none) in place of the one held, with `view` as
    // the view every record names.
    void Set(IUnknown* view, IWindowEventSink* sink);
    // Drops the sink held.
    void Reset();

    // Offers a message of `window` to the sink: TRUE when the sink consumed
    // it, FALSE when it did not or there is no sink.
    BOOL Offer(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    IUnknown* m_view = nullptr;
    IWindowEventSink* m_sink = nullptr;   // one reference
};
