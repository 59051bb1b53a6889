/* Video views (ITarnVideoView): a child window of the host's window in which
 * the library draws live video of the client's 16 servers in up to 64 cells,
 * with screen layouts, selection, drag and drop of channels between cells,
 * and the host's window event sink (IWindowEventSink), which sees every
 * message of the window first.
 *
 * Channels are named by (server, camera): server 0..15, camera 0..31; cells
 * are 0..63. Every operation is called on the thread that created the view,
 * which must pump window messages. Notifier getters hand out borrowed
 * pointers that live as long as the view.
 */
#ifndef TARN_VIDEO_VIEW_H
#define TARN_VIDEO_VIEW_H

#include "tarn_com.h"
#include "notify.h"

/* {5C2A718E-1DF9-4FDB-BA78-466662AC660E} */
DEFINE_GUID(IID_ITarnVideoView, 0x5C2A718E, 0x1DF9, 0x4FDB, 0xBA, 0x78, 0x46, 0x66, 0x62, 0xAC, 0x66, 0x0E);

#ifdef __cplusplus
struct ITarnClient;
#else
typedef struct ITarnClient ITarnClient;
#endif

/* One window message as the host's sink gets it (the layout of the system's
 * message record): time is GetTickCount when the window procedure ran, in
 * milliseconds; x and y the screen position of the cursor recorded with the
 * message being processed (0 and 0 when there is none). The record lives on
 * the library's stack for the duration of the call. */
typedef struct WINDOW_EVENT {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    LONG x;
    LONG y;
} WINDOW_EVENT;

/* Window messages a video window posts to itself; its sink sees them. */
#define TARN_WM_VIEW_CAMERA_COUNT (WM_APP + 0x64) /* cameras present changed */
#define TARN_WM_VIEW_LAYOUT (WM_APP + 0x65)       /* wParam: the new layout index */
#define TARN_WM_VIEW_CONNECTION (WM_APP + 0x66)   /* wParam: connection state, lParam: server */
#define TARN_WM_VIEW_SELECTION (WM_APP + 0x67)    /* wParam: the new selected channel */
#define TARN_WM_VIEW_CELL_MAP (WM_APP + 0x68)     /* a layout was applied */

/* Written by the host. The library asks it for no interface: it calls AddRef,
 * Release and OnWindowMessage only. view is the facade whose window got the
 * message (its ITarnVideoView, or ITarnArchMapView for an archive map
 * view). A non-zero result consumes the message: the window does nothing
 * more with it and its procedure returns 0 (WM_DESTROY and WM_NCDESTROY are
 * still handled by the window after the sink saw them). */
#undef INTERFACE
#define INTERFACE IWindowEventSink
DECLARE_INTERFACE_(IWindowEventSink, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(BOOL, OnWindowMessage)(THIS_ IUnknown* view, WINDOW_EVENT* record) PURE;
};

#undef INTERFACE
#define INTERFACE ITarnVideoView
DECLARE_INTERFACE_(ITarnVideoView, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    /* The last Release destroys the window (its handle becomes invalid) and
     * releases the client. */
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(HWND, GetHwnd)(THIS) PURE;
    /* Borrowed. */
    STDMETHOD_(ITarnClient*, GetClient)(THIS) PURE;
    STDMETHOD_(LONG, GetLayoutCount)(THIS) PURE;
    /* 1 always; an index outside 0..GetLayoutCount()-1 changes nothing. */
    STDMETHOD_(BOOL, SetLayout)(THIS_ LONG index) PURE;
    STDMETHOD_(LONG, GetLayout)(THIS) PURE;
    /* Fires with the new layout index as its parameter (x2). */
    STDMETHOD_(INotifyCallbackEx*, GetLayoutNotifier)(THIS) PURE;
    /* 1 always; a channel outside the 512 changes nothing. */
    STDMETHOD_(BOOL, SelectChannel)(THIS_ LONG server, LONG camera) PURE;
    /* The view starts with server 0, camera 0 selected. */
    STDMETHOD_(LONG, GetSelectedServer)(THIS) PURE;
    STDMETHOD_(LONG, GetSelectedCamera)(THIS) PURE;
    /* Fires with the new selected channel (server x 32 + camera) as x2. */
    STDMETHOD_(INotifyCallbackEx*, GetSelectionNotifier)(THIS) PURE;
    /* 64, whatever the layout. */
    STDMETHOD_(LONG, GetMaxCells)(THIS) PURE;
    /* A channel already shown in another cell swaps cells with the cell's. */
    STDMETHOD_(void, SetCellChannel)(THIS_ LONG cell, LONG server, LONG camera) PURE;
    /* -1 for an empty cell or a cell outside 0..63. */
    STDMETHOD_(LONG, GetCellCamera)(THIS_ LONG cell) PURE;
    STDMETHOD_(LONG, GetCellServer)(THIS_ LONG cell) PURE;
    /* 0 for a NULL out or cell -1; otherwise 1, with an empty rectangle for a
     * cell outside 0..63. Window client coordinates. */
    STDMETHOD_(BOOL, GetCellRect)(THIS_ LONG cell, RECT* out) PURE;
    /* -1 when no cell shows the channel. */
    STDMETHOD_(LONG, FindCellOfChannel)(THIS_ LONG server, LONG camera) PURE;
    /* The first cell whose rectangle holds the point (window client
     * coordinates), -1 for none. */
    STDMETHOD_(LONG, CellFromPoint)(THIS_ LONG x, LONG y) PURE;
    STDMETHOD_(LONG, GetSelectedCell)(THIS) PURE;
    /* The part of the channel's picture that its cells show, in units of
     * 0..10000 of the picture's width and height; edges given the wrong way
     * round are swapped. */
    STDMETHOD_(void, SetChannelRect)(THIS_ LONG server, LONG camera, LONG left, LONG top, LONG right,
                                     LONG bottom) PURE;
    /* Nothing for a NULL out or a channel outside the 512. */
    STDMETHOD_(void, GetChannelRect)(THIS_ LONG server, LONG camera, RECT* out) PURE;
    /* 1; the view holds the sink (may be NULL) as a counted reference. */
    STDMETHOD_(BOOL, SetEventSink)(THIS_ IWindowEventSink* sink) PURE;
};
#undef INTERFACE

#endif /* TARN_VIDEO_VIEW_H */
