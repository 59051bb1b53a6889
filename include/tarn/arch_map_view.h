/* Archive time map views (ITarnArchMapView): a child window of the host's
 * window that draws one server's archive map, a row per shown camera over a
 * time axis, with the recording starts and the playback position. Dragging
 * over more than 3 pixels loads the dragged range; a click seeks (in a
 * camera's row: that camera; elsewhere: every shown camera), snapped to a
 * recording start within 2 pixels.
 *
 * Made with ITarnClient::CreateArchMapView; new views are 400 x 100 pixels
 * at (0, 0) of their parent, which the host moves and sizes through GetHwnd.
 * Every operation is called on the thread of the client's UI queue, which
 * created the view and must pump window messages. Times are 100-ns units of
 * local time (FILETIME based).
 */
#ifndef TARN_ARCH_MAP_VIEW_H
#define TARN_ARCH_MAP_VIEW_H

#include "tarn_com.h"
#include "video_view.h"

/* {AA0CC61F-7D6E-4A6A-9D1B-6D7E51975652} */
DEFINE_GUID(IID_ITarnArchMapView, 0xAA0CC61F, 0x7D6E, 0x4A6A, 0x9D, 0x1B, 0x6D, 0x7E, 0x51, 0x97, 0x56, 0x52);

#ifdef __cplusplus
struct ITarnClient;
#else
typedef struct ITarnClient ITarnClient;
#endif

#undef INTERFACE
#define INTERFACE ITarnArchMapView
DECLARE_INTERFACE_(ITarnArchMapView, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    /* The last Release destroys the window (its handle becomes invalid) and
     * releases the client. */
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(HWND, GetHwnd)(THIS) PURE;
    /* Borrowed. */
    STDMETHOD_(ITarnClient*, GetClient)(THIS) PURE;
    STDMETHOD_(LONG, GetServerIndex)(THIS) PURE;
    /* The camera row 0..31 under the window client point, -1 for none. */
    STDMETHOD_(LONG, RowFromPoint)(THIS_ LONG x, LONG y) PURE;
    /* The time under the client x coordinate, snapped to a recording start
     * within 2 pixels (the earlier of two). */
    STDMETHOD_(LONGLONG, TimeFromX)(THIS_ LONG x) PURE;
    /* Saturated to the 32-bit range for times far outside the view. */
    STDMETHOD_(LONG, XFromTime)(THIS_ LONGLONG time) PURE;
    STDMETHOD_(void, SetHighlightedRow)(THIS_ LONG row) PURE;
    /* -1 until set. */
    STDMETHOD_(LONG, GetHighlightedRow)(THIS) PURE;
    /* 1; the view holds the sink (may be NULL) as a counted reference and
     * hands it this view with every message. */
    STDMETHOD_(BOOL, SetEventSink)(THIS_ IWindowEventSink* sink) PURE;
};
#undef INTERFACE

#endif /* TARN_ARCH_MAP_VIEW_H */
