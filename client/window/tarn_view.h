// CTarnView: the host's video view (ITarnVideoView) over one video window
// and its display surface. It adds no state of its own beyond the window: it
// turns (server, camera) pairs into channels (server x 32 + camera, worked
// out in 64 bits so no pair wraps into range) and forwards to the window and
// the surface.
//
// Every operation but GetMaxCells and IUnknown's makes the library's module
// state current and restores the caller's on return. All of them run on the
// thread that owns the window.
#pragma once

#include <tarn/client.h>
#include <tarn/video_view.h>

#include "client/window/video_window.h"
#include "runtime/app/object_block.h"

class CTarnView : public CUnknownObject<CTarnView, ITarnVideoView> {
public:
    static REFIID Iid() { return IID_ITarnVideoView; }

    // Builds the window over the client's engine core and creates it from
    // dialog 107 as a child of parent on the calling thread. icons (may be
    // NULL) passes into the view's ownership.
    CTarnView(ITarnClient* client, CAppcCore* core, HWND parent, int displayType, HBITMAP icons);
    // Destroys the window (its registrations and state view entries go),
    // then releases the client.
    ~CTarnView();

    // FALSE when the window could not be made (the parent is not a window):
    // such a view is not handed out.
    bool HasWindow() const { return m_window.GetSafeHwnd() != nullptr; }
    CVideoWindow& Window() { return m_window; }

    HWND STDMETHODCALLTYPE GetHwnd() override;
    ITarnClient* STDMETHODCALLTYPE GetClient() override;
    LONG STDMETHODCALLTYPE GetLayoutCount() override;
    BOOL STDMETHODCALLTYPE SetLayout(LONG index) override;
    LONG STDMETHODCALLTYPE GetLayout() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetLayoutNotifier() override;
    BOOL STDMETHODCALLTYPE SelectChannel(LONG server, LONG camera) override;
    LONG STDMETHODCALLTYPE GetSelectedServer() override;
    LONG STDMETHODCALLTYPE GetSelectedCamera() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetSelectionNotifier() override;
    LONG STDMETHODCALLTYPE GetMaxCells() override { return CVideoWindow::kCells; }
    void STDMETHODCALLTYPE SetCellChannel(LONG cell, LONG server, LONG camera) override;
    LONG STDMETHODCALLTYPE GetCellCamera(LONG cell) override;
    LONG STDMETHODCALLTYPE GetCellServer(LONG cell) override;
    BOOL STDMETHODCALLTYPE GetCellRect(LONG cell, RECT* out) override;
    LONG STDMETHODCALLTYPE FindCellOfChannel(LONG server, LONG camera) override;
    LONG STDMETHODCALLTYPE CellFromPoint(LONG x, LONG y) override;
    LONG STDMETHODCALLTYPE GetSelectedCell() override;
    void STDMETHODCALLTYPE SetChannelRect(LONG server, LONG camera, LONG left, LONG top, LONG right,
                                          LONG bottom) override;
    void STDMETHODCALLTYPE GetChannelRect(LONG server, LONG camera, RECT* out) override;
    BOOL STDMETHODCALLTYPE SetEventSink(IWindowEventSink* sink) override;

private:
    // The channel of (server, camera), -1 when it is outside 0..511.
    static int ChannelOf(LONG server, LONG camera);
    // The channel cell `cell` holds in the surface's current cell map, -1 for
    // none or a cell outside 0..63.
    int ChannelOfCell(LONG cell);

    ITarnClient* m_client;   // counted for the view's whole life
    CVideoWindow m_window;
};
