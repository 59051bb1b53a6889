// CVideoWindow: the window behind every video view, a child dialog of the
// host's window in which the display surface draws up to 64 cells of the
// client's 16 servers. It wires the engine to the surface: every camera's
// frame buffer and settings, one callback per channel on every camera's
// decoded-frame notifier (a new picture is drawn at once on the thread that
// decoded it), each server's connection state, one entry in every camera's
// state view kept up to date with the camera's cell size and selection, and
// mouse input turned into selection, single view and drag and drop.
//
// Every message of the window is offered to the host's window event sink
// first. Channels are server x 32 + camera (0..511), cells 0..63.
//
// Threads: the window and its handlers run on the thread that created it,
// which must pump messages. The callbacks run on worker-pool threads and go
// only into the surface, which locks itself; their fields are written before
// they are registered. The engine's cameras, connections and notifiers
// outlive the window (every view holds its client).
#pragma once

#include <tarn/tasks.h>
#include <tarn/video_view.h>

#include <memory>

#include "afx/afx_dialog.h"
#include "client/display/display_cell_map.h"
#include "client/window/window_event_sink_slot.h"
#include "engine/server/block_unknown.h"

class CAppcCore;
class CAppcCoreVideoCamera;
class CDisplayFactory;
class CDisplaySurface;

class CVideoWindow : public CDialog {
public:
    enum {
        kChannels = 512,
        kCells = 64,
        kCamerasPerServer = 32,
        kFirstLayout = 7,   // the layout a new window shows
        // Window messages registered with the notifiers (posted, so they
        // arrive on the window's thread).
        WM_CAMERA_COUNT = WM_APP + 0x64,   // surface: per-server camera counts and masks
        WM_LAYOUT = WM_APP + 0x65,         // surface: new layout (wParam)
        WM_CONNECTION = WM_APP + 0x66,     // connection state (wParam) of server (lParam)
        WM_SELECTION = WM_APP + 0x67,      // surface: new selected channel (wParam)
        WM_CELL_MAP = WM_APP + 0x68,       // surface: a layout was applied
        WM_RESERVED = WM_APP + 0x69,       // consumed
    };

    // One channel's subscription on its camera's decoded-frame notifier; the
    // callbacks live in the window's array and Release never frees them.
    class CALLBACK_1 : public CBlockUnknown<CALLBACK_1, ICallbackEx> {
    public:
        LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD, DWORD, DWORD,
                                      DWORD) override;
        virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) {
            return AnswerQuery(IID_ICallbackEx, iid, out);
        }

        int channel = -1;
        LONGLONG viewHandle = 0;                  // from the camera's ICameraStateView::AddView
        CDisplaySurface* surface = nullptr;
        CAppcCoreVideoCamera* camera = nullptr;   // borrowed
    };

    // core: the client's engine core, borrowed. icons (may be NULL) passes
    // into the window's ownership: the surface deletes it, or the window
    // when it never reached the surface.
    CVideoWindow(CAppcCore* core, int displayType, HBITMAP icons);
    // Destroys a window that still exists first, so its registrations go.
    ~CVideoWindow() override;

    // Stores viewId; holds sink as a counted reference. Returns 1.
    BOOL SetEventSink(IUnknown* viewId, IWindowEventSink* sink);

    // Read by the facade.
    CDisplaySurface* Surface() const { return m_surface; }
    const CDisplayCellMap& CellMap() const { return m_cellMap; }
    int SelectedChannel() const { return m_selectedChannel; }
    // The callback of a channel (NULL before OnInitDialog or outside 0..511).
    const CALLBACK_1* Callback(int channel) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    CAppcCoreVideoCamera* CameraOfChannel(int channel) const;
    void OnConnectionState(int state, int server);
    void OnSelection();
    void OnCellMapApplied();
    void UpdateChannelView(int channel, const RECT& rect);
    int ChannelAt(LPARAM point) const;
    void OnDestroy();

    int m_displayType;
    int m_selectedChannel = -1;            // whose state view entry is marked selected
    CAppcCore* m_core;                     // borrowed
    HBITMAP m_icons;                       // the host's; owned until handed to the surface
    HBITMAP m_builtInIcons = nullptr;      // bitmap 101; owned until handed to the surface
    CDisplaySurface* m_surface = nullptr;  // owned
    CDisplayFactory* m_displayFactory = nullptr;   // owned
    CDisplayCellMap m_cellMap;             // the surface's cell map as last applied
    CWindowEventSinkSlot m_eventSink;      // the host's sink and the view it is told of
    int m_dragSource = -1;                 // channel being dragged, -1 for none
    std::unique_ptr<CALLBACK_1[]> m_callbacks;   // 512 once OnInitDialog ran, by channel
    bool m_wired = false;                  // OnInitDialog registered; WM_DESTROY has not removed yet
};
