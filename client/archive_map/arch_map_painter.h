// The archive time map window of one server: a row per shown camera coloured
// bin by bin from the archive map, a time axis along the bottom, a marker at
// every recording start and the playback position as a cursor. Dragging zooms
// (a new map from the browser), clicking seeks.
//
// Everything but the cursor is drawn into a cache bitmap when the picture
// changes and blitted on paint; the cursor is drawn on the window only and
// moved by restoring a 5-pixel column from the cache.
//
// The window, its messages and the three notifications (posted to the
// client's UI queue) all run on the thread of that queue. The painter touches
// no window while it has none. Times are 100-ns units, local time.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <tarn/tasks.h>
#include <tarn/video_view.h>
#include <vector>

#include "afx/afx_wnd.h"
#include "client/archive_map/arch_map_browser.h"
#include "client/archive_map/arch_map_geometry.h"
#include "client/archive_map/custom_tool_tip.h"
#include "client/factory/tarn_sdk_resources.h"
#include "client/window/window_event_sink_slot.h"
#include "runtime/app/object_block.h"

class CArchMapPainter : public CWnd, public CUnknownObject<CArchMapPainter, ICallbackEx> {
public:
    static REFIID Iid() { return IID_ICallbackEx; }

    // Notification keys.
    enum : LONGLONG { kKeyMap = 1, kKeyCameraMask = 2, kKeyPosition = 3 };
    static constexpr int kControlId = 99999;
    static constexpr UINT kAxisBitmapId = IDB_ARCH_MAP_AXIS;
    static constexpr int kBins = 500;   // bins asked for by scrolling and zooming

    // Colours (COLORREF).
    static constexpr COLORREF kBackground = 0x00303030;
    static constexpr COLORREF kAxisInk = 0x00C4C4C4;
    static constexpr COLORREF kMarkerOutline = 0x008080FF;
    static constexpr COLORREF kSelectionBrush = 0x0000C4C4;
    // Row colours by bin state: row background, A, C, B; normal and highlighted.
    enum ColumnKind { kColumnNone = 0, kColumnA = 1, kColumnC = 2, kColumnB = 3 };
    static const COLORREF kRowColors[2][4];

    // Subscribes to the browser's map, camera-mask and position notifiers,
    // delivered through `uiQueue`; makes no window.
    CArchMapPainter(IArchMapBrowser* browser, ITaskQueue* uiQueue);
    // Destroys the window, then unregisters (the queue drops what it still
    // holds for the painter).
    ~CArchMapPainter() override;

    // The child window of `parent` over `rect` (client coordinates of the
    // parent), then the current map, camera mask and position. FALSE, with no
    // window, when the parent is not a window or creation fails.
    BOOL Create(HWND parent, const RECT& rect);

    int RowFromPoint(POINT point);
    int XFromTime(int64_t t);
    int64_t TimeFromX(int x);
    // The host's sink sees every message of the window first, with `view`;
    // one reference on the sink. Always 1.
    BOOL SetEventSink(IUnknown* view, IWindowEventSink* sink);
    void SetHighlightedRow(int row);
    int GetHighlightedRow() const { return m_highlightedRow; }
    void SetViewRange(int64_t from, int64_t to);
    void ScrollBy(int64_t delta);
    void SetSelection(int64_t from, int64_t to);
    void SetPosition(int64_t p);

    // ICallbackEx, on the UI thread.
    LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD, DWORD, DWORD,
                                  DWORD) override;

    int64_t GetViewFrom() const { return m_viewFrom; }
    int64_t GetViewTo() const { return m_viewTo; }
    int64_t GetPositionTime() const { return m_positionTime; }
    uint32_t GetRowMask() const { return m_rowMask; }
    const RECT& GetRow(int i) const { return m_rows[i]; }
    int GetRowsBottom() const { return m_rowsBottom; }
    bool IsCacheValid() const { return m_cacheValid != 0; }
    HWND GetToolTipHwnd() const { return m_toolTip.GetSafeHwnd(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    RECT ClientRect() const;
    void Invalidate();
    void ArmTracking();
    void Layout(const RECT& client);
    void RenderCache(HDC windowDc, const RECT& client);
    void DrawRow(HDC dc, int r, const RECT& row, int width);
    void DrawAxis(HDC dc);
    void DrawMarkers(HDC dc, const RECT& client);
    void DrawSelection(HDC dc);
    void DrawCursor(HDC dc, const RECT& client);
    void OnPaint();
    void OnLeftButtonUp(POINT point);

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    IArchMapBrowser* m_browser;
    ITaskQueue* m_uiQueue;              // one reference
    CWindowEventSinkSlot m_sink;        // the host's sink and the owning view it is told of
    int64_t m_positionTime = 0;
    int64_t m_viewFrom = 0;
    int64_t m_viewTo = 0;
    int64_t m_selectionFrom = 0;
    int64_t m_selectionTo = 0;
    std::vector<uint32_t> m_masksA;
    std::vector<uint32_t> m_masksB;
    std::vector<uint32_t> m_masksC;
    int32_t m_highlightedRow = -1;
    uint32_t m_rowMask = 0;
    CCustomToolTip m_toolTip;
    std::vector<int64_t> m_times;
    RECT m_rowsRect = {};
    RECT m_axisRect = {};
    RECT m_rows[ArchMap::kRowCount] = {};
    int32_t m_rowsBottom = 0;
    HBITMAP m_cache = nullptr;
    SIZE m_cacheSize = {};
    HBITMAP m_axisBitmap = nullptr;
    BOOL m_cacheValid = FALSE;
    BOOL m_tracking = FALSE;
    POINT m_downPoint = {};
};
