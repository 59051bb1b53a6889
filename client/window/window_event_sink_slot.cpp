#include "client/window/window_event_sink_slot.h"

#include <windowsx.h>

void CWindowEventSinkSlot::Set(IUnknown* view, IWindowEventSink* sink) {
    m_view = view;
    if (sink == m_sink)
        return;
    if (sink)
        sink->AddRef();
    IWindowEventSink* old = m_sink;
    m_sink = sink;
    if (old)
        old->Release();
}

void CWindowEventSinkSlot::Reset() {
    IWindowEventSink* old = m_sink;
    m_sink = nullptr;
    if (old)
        old->Release();
}

BOOL CWindowEventSinkSlot::Offer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_sink)
        return FALSE;
    const DWORD position = GetMessagePos();
    WINDOW_EVENT record = {window, message, wParam, lParam, GetTickCount(), GET_X_LPARAM(position),
                           GET_Y_LPARAM(position)};
    // The sink may drop the last reference to itself while it runs.
    IWindowEventSink* sink = m_sink;
    sink->AddRef();
    const BOOL consumed = sink->OnWindowMessage(m_view, &record);
    sink->Release();
    return consumed;
}
