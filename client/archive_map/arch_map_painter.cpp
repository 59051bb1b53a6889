/*
 * Draws the map in two layers and turns mouse input into browser requests. Notifications land in
 * Invoke, which pulls the new state from the browser; a changed map, row mask, selection or
 * highlight goes through Invalidate, which drops the cache, and the next OnPaint has RenderCache
 * rebuild it. The playback cursor stays out of the cache, so SetPosition can move it without a
 * rebuild. Scrolling, zooming and recentring do not change the view themselves: they call LoadMap,
 * and the view follows when the map notification is handled.
 */
#include "client/archive_map/arch_map_painter.h"

#include <windowsx.h>

#include <math.h>

#include <string>

#include "afx/gdi_guards.h"
#include "afx/module_state.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/settings/time_utils.h"
#include "runtime/settings/wide_math.h"

// First index: 1 for the highlighted row, 0 for the others. Second index: a ColumnKind, so the
// order of the entries must match that enum. COLORREF holds blue in the high byte and red in the
// low one.
const COLORREF CArchMapPainter::kRowColors[2][4] = {
    {0x00A44040, 0x0040C440, 0x0080FFFF, 0x004040FF},
    {0x00C46060, 0x0060FF60, 0x00C4FFFF, 0x008080FF},
};

namespace {

constexpr int64_t kDay = kTimeUnitsPerDay;

// A solid 1-pixel line from (x, y0) to (x1, y1), end point excluded.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void TextAt(HDC dc, UINT align, int x, int y, const std::string& text) {
    SetTextAlign(dc, align);
    TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// 8 points as the class library's point fonts make it: tenths of a point
// converted through the DC's vertical resolution.
HFONT CreatePointFont(HDC dc, int tenthsOfPoint, const char* face) {
    LOGFONTA font = {};
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
    // At 96 dots per inch, 80 tenths give 96 * 80 / 720, rounded to 11. The negative sign asks for
    // character height rather than cell height.
    font.lfHeight = -abs(MulDiv(GetDeviceCaps(dc, LOGPIXELSY), tenthsOfPoint, 720));
    return CreateFontIndirectA(&font);
}

int DayOfWeek(int64_t t) {
    int hour = 0, minute = 0, second = 0, dayOfWeek = -1;
    FileTimeToTimeParts(t, hour, minute, second, dayOfWeek);
    return dayOfWeek;
}

}  // namespace

CArchMapPainter::CArchMapPainter(IArchMapBrowser* browser, ITaskQueue* uiQueue)
    : m_browser(browser), m_uiQueue(uiQueue) {
    if (m_uiQueue) m_uiQueue->AddRef();
    m_axisBitmap = LoadBitmapA(GetLibraryModuleState()->resources, MAKEINTRESOURCEA(kAxisBitmapId));
    // The destructor must unregister with this same interface pointer and the same keys.
    ICallbackEx* self = this;
    m_browser->MapData().changeNotifier.CallbackEx().RegisterEx(self, nullptr, kKeyMap, uiQueue, TRUE);
    m_browser->CameraMaskNotifier().CallbackEx().RegisterEx(self, nullptr, kKeyCameraMask, uiQueue, TRUE);
    m_browser->PositionNotifier().CallbackEx().RegisterEx(self, nullptr, kKeyPosition, uiQueue, TRUE);
}

// The window goes first, while the object is still a complete painter: its last messages pass
// through the WindowProc override and the sink, which is why the sink is reset only at the end.
// The queue reference is held until the three registrations are gone.
CArchMapPainter::~CArchMapPainter() {
    if (m_hWnd) DestroyWindow();
    m_toolTip.Destroy();
    ICallbackEx* self = this;
    m_browser->PositionNotifier().CallbackEx().Unregister(self, nullptr, kKeyPosition);
    m_browser->CameraMaskNotifier().CallbackEx().Unregister(self, nullptr, kKeyCameraMask);
    m_browser->MapData().changeNotifier.CallbackEx().Unregister(self, nullptr, kKeyMap);
    if (m_cache) DeleteObject(m_cache);
    if (m_axisBitmap) DeleteObject(m_axisBitmap);
    if (m_uiQueue) m_uiQueue->Release();
    m_sink.Reset();
}

BOOL CArchMapPainter::SetEventSink(IUnknown* view, IWindowEventSink* sink) {
    m_sink.Set(view, sink);
    return TRUE;
}

BOOL CArchMapPainter::Create(HWND parent, const RECT& rect) {
    if (m_hWnd || !parent || !IsWindow(parent)) return FALSE;
    // CS_DBLCLKS turns the second press of a double click into WM_LBUTTONDBLCLK, which starts no
    // selection here; the release after it then finds none and does not seek again.
    LPCSTR windowClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW));
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!windowClass ||
        !CreateEx(0, windowClass, "", WS_CHILD | WS_VISIBLE, rect.left, rect.top, width, height, parent,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kControlId)), nullptr))
        return FALSE;
    MoveWindow(m_hWnd, rect.left, rect.top, width, height, TRUE);
    m_toolTip.Create(m_hWnd);
    if (m_rowMask != 0xFFFFFFFFu) {
        m_rowMask = 0xFFFFFFFFu;
        Invalidate();
    }
    // Pulls the current state through the notification handler instead of waiting for the next
    // change. The map comes before the position because SetPosition compares the position with the
    // view and asks for another map when it lies outside.
    Invoke(nullptr, kKeyMap, nullptr, 0, 0, 0, 0);
    Invoke(nullptr, kKeyCameraMask, nullptr, 0, 0, 0, 0);
    Invoke(nullptr, kKeyPosition, nullptr, 0, 0, 0, 0);
    return TRUE;
}

// The key says only what changed; the values are read from the browser at the time of the call, so
// a late notification still picks up the current state.
LONG CArchMapPainter::Invoke(IUnknown*, LONGLONG key, IUnknown*, DWORD, DWORD, DWORD, DWORD) {
    switch (key) {
    case kKeyMap: {
        CArchMapData& map = m_browser->MapData();
        int64_t from = 0, to = 0;
        // A map longer than the longest view leaves the picture as it was.
        if (!ArchMap::NormalizeViewRange(map.GetFrom(), map.GetTo(), &from, &to)) return 0;
        // Must precede the reads below: when the range changes it clears the times and zeroes the
        // masks, and would wipe the fresh data if it ran after them.
        SetViewRange(from, to);
        map.GetRecordTimes(&m_times);
        map.GetMasksA(&m_masksA);
        map.GetMasksC(&m_masksC);
        map.GetMasksB(&m_masksB);
        Invalidate();
        // Paints at once rather than when the message queue next runs empty.
        if (m_hWnd) UpdateWindow(m_hWnd);
        break;
    }
    case kKeyCameraMask: {
        const uint32_t mask = m_browser->GetCameraMask();
        if (mask != m_rowMask) {
            m_rowMask = mask;
            Invalidate();
        }
        break;
    }
    case kKeyPosition:
        SetPosition(m_browser->GetPosition());
        break;
    default:
        break;
    }
    return 0;
}

// Without a window the rectangle is all zeros, and XFromTime then yields 0 for every time.
RECT CArchMapPainter::ClientRect() const {
    RECT client = {};
    if (m_hWnd) GetClientRect(m_hWnd, &client);
    return client;
}

// Drops the cached picture; safe to call without a window, when only the flag changes. Needed
// after any change to what the cache shows, but not for the cursor.
void CArchMapPainter::Invalidate() {
    m_cacheValid = FALSE;
    if (!m_hWnd) return;
    // The rows are laid out again at once, so RowFromPoint answers for the
    // picture about to be drawn.
    Layout(ClientRect());
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Returns -1 over the axis or outside the rows, the same value Seek takes to mean every shown
// camera.
int CArchMapPainter::RowFromPoint(POINT point) {
    for (int i = 0; i < ArchMap::kRowCount; ++i)
        if (PtInRect(&m_rows[i], point)) return i;
    return -1;
}

int CArchMapPainter::XFromTime(int64_t t) {
    return ArchMap::XFromTime(m_viewFrom, m_viewTo, ClientRect().right, t);
}

int64_t CArchMapPainter::TimeFromX(int x) {
    return ArchMap::TimeFromX(m_viewFrom, m_viewTo, ClientRect(), m_times, x);
}

void CArchMapPainter::SetHighlightedRow(int row) {
    if (row == m_highlightedRow) return;
    m_highlightedRow = row;
    Invalidate();
}

// A range that is refused or equal to the present one changes nothing. Otherwise the old times and
// bins are emptied, since they belong to the old range and would be drawn at wrong places in the
// new one; the rows stay blank until Invoke reads new data.
void CArchMapPainter::SetViewRange(int64_t from, int64_t to) {
    if (!ArchMap::NormalizeViewRange(from, to, &from, &to)) return;
    if (from == m_viewFrom && to == m_viewTo) return;
    m_viewFrom = from;
    m_viewTo = to;
    m_times.clear();
    std::fill(m_masksA.begin(), m_masksA.end(), 0u);
    std::fill(m_masksB.begin(), m_masksB.end(), 0u);
    std::fill(m_masksC.begin(), m_masksC.end(), 0u);
    Invalidate();
}

void CArchMapPainter::ScrollBy(int64_t delta) {
    m_browser->LoadMap(SaturatingAdd(m_viewFrom, delta), SaturatingAdd(m_viewTo, delta), kBins);
}

// A start of 0 means no selection, and the mouse handlers test for it. The selection is drawn into
// the cache, so each change costs a rebuild.
void CArchMapPainter::SetSelection(int64_t from, int64_t to) {
    if (from == m_selectionFrom && to == m_selectionTo) return;
    m_selectionFrom = from;
    m_selectionTo = to;
    Invalidate();
}

void CArchMapPainter::SetPosition(int64_t p) {
    if (p == m_positionTime) return;
    // Taken before m_positionTime changes, as this is where the old cursor stands. When both times
    // fall on the same pixel nothing is redrawn.
    const int oldX = XFromTime(m_positionTime);
    if (m_hWnd && oldX != XFromTime(p)) {
        const RECT client = ClientRect();
        CWindowDc dc(m_hWnd);
        // The old cursor's columns come back from the cache; a cursor that
        // was off the window left nothing to restore.
        if (m_cacheValid && m_cache && dc.Get() && oldX >= client.left - 3 && oldX <= client.right + 3) {
            CMemoryDc memory(dc.Get());
            CSelectGuard select(memory.Get(), m_cache);
            // The cursor covers oldX - 1 to oldX + 1; five columns from oldX - 2 leave one pixel
            // to spare on each side.
            BitBlt(dc.Get(), oldX - 2, 0, 5, m_cacheSize.cy, memory.Get(), oldX - 2, 0, SRCCOPY);
        }
        // Set before drawing, because DrawCursor reads the position from the member.
        m_positionTime = p;
        if (dc.Get()) DrawCursor(dc.Get(), client);
    } else {
        m_positionTime = p;
    }
    int64_t from = 0, to = 0;
    // A position that has reached or passed an edge of the view requests a map centred on it, so
    // the view follows playback.
    if (ArchMap::RecentredRange(m_viewFrom, m_viewTo, p, &from, &to)) m_browser->LoadMap(from, to, kBins);
}

// Asks for one WM_MOUSEHOVER after 2000 ms of rest and one WM_MOUSELEAVE. Windows drops the
// request once it has delivered the message, so the handlers arm it again.
void CArchMapPainter::ArmTracking() {
    TRACKMOUSEEVENT track = {sizeof track, TME_HOVER | TME_LEAVE, m_hWnd, 2000};
    TrackMouseEvent(&track);
    m_tracking = TRUE;
}

// A message the sink takes ends here with result 0 and the painter does not act on it; the two
// destruction messages are the exception.
LRESULT CArchMapPainter::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_sink.Offer(m_hWnd, message, wParam, lParam)) {
        // The window's own clean-up runs whatever the sink did.
        if (message == WM_DESTROY || message == WM_NCDESTROY) HandleMessage(message, wParam, lParam);
        return 0;
    }
    return HandleMessage(message, wParam, lParam);
}

LRESULT CArchMapPainter::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        const LRESULT result = DefWindowProc(message, wParam, lParam);
        // Comes after the default handling and lays the rows out for the new size; the bitmap
        // itself is replaced at the next paint.
        Invalidate();
        return result;
    }
    case WM_MOUSEMOVE:
        // The first move after the mouse enters only arms tracking; later moves stretch a
        // selection in progress. The signed coordinate macro matters because a captured mouse can
        // report negative positions.
        if (!m_tracking)
            ArmTracking();
        else if (m_selectionFrom != 0)
            SetSelection(m_selectionFrom, TimeFromX(GET_X_LPARAM(lParam)));
        return DefWindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN: {
        m_downPoint = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // With the capture, moves and the release still arrive when the drag leaves the window.
        SetCapture(m_hWnd);
        const int64_t t = TimeFromX(m_downPoint.x);
        // Equal ends mark a started drag without showing anything, since DrawSelection skips an
        // empty range. Before a view range is set the time is 0, and the press starts no
        // selection.
        SetSelection(t, t);
        return DefWindowProc(message, wParam, lParam);
    }
    case WM_LBUTTONUP:
        OnLeftButtonUp({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return DefWindowProc(message, wParam, lParam);
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased; OnPaint covers the area from the cache, so erasing
        // first would only flicker.
        return 1;
    case WM_MOUSELEAVE:
        // Lets the next move arm tracking again.
        m_tracking = FALSE;
        return 0;
    case WM_MOUSEHOVER:
        ArmTracking();
        return 0;
    case WM_DESTROY:
        m_toolTip.Destroy();
        return DefWindowProc(message, wParam, lParam);
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CArchMapPainter::OnLeftButtonUp(POINT point) {
    if (m_selectionFrom != 0) {
        // Copied first, because SetSelection(0, 0) clears both members.
        const int64_t from = m_selectionFrom, to = m_selectionTo;
        // A move of 4 pixels or more zooms and a shorter one seeks: pressed at 100, a release at
        // 103 seeks and one at 104 zooms. A longer drag also seeks if both ends came out as the
        // same time, for instance snapped to one recording start.
        const int moved = point.x - m_downPoint.x;
        SetSelection(0, 0);
        if (from != to && (moved > 3 || moved < -3))
            m_browser->LoadMap(from, to, kBins);
        else
            m_browser->Seek(RowFromPoint(point), TimeFromX(point.x));
    }
    ReleaseCapture();
}

void CArchMapPainter::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    if (!dc) return;
    const RECT client = ClientRect();
    // The cache is rebuilt here and nowhere else, so several changes between two paints cost one
    // rebuild.
    if (!m_cacheValid) RenderCache(dc, client);
    if (m_cache) {
        CMemoryDc memory(dc);
        CSelectGuard select(memory.Get(), m_cache);
        const RECT& r = paint.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory.Get(), r.left, r.top, SRCCOPY);
    }
    // Must follow the blit, which overwrites the cursor.
    DrawCursor(dc, client);
    EndPaint(m_hWnd, &paint);
}

void CArchMapPainter::Layout(const RECT& client) {
    m_rowsBottom = ArchMap::LayoutRows(m_rowMask, client, m_rows, &m_rowsRect, &m_axisRect);
}

// Rebuilds the whole picture off screen. An early return leaves m_cacheValid FALSE, so the next
// paint tries again.
void CArchMapPainter::RenderCache(HDC windowDc, const RECT& client) {
    const SIZE size = {client.right - client.left + 1, client.bottom - client.top + 1};
    // The bitmap is kept while the size is the same and only redrawn.
    if (!m_cache || size.cx != m_cacheSize.cx || size.cy != m_cacheSize.cy) {
        if (m_cache) DeleteObject(m_cache);
        m_cache = CreateCompatibleBitmap(windowDc, size.cx, size.cy);
        m_cacheSize = m_cache ? size : SIZE{};
    }
    if (!m_cache) return;
    CMemoryDc memory(windowDc);
    CSelectGuard select(memory.Get(), m_cache);
    if (!select.Selected()) return;
    HDC dc = memory.Get();
    Layout(client);
    const RECT all = {0, 0, size.cx, size.cy};
    CGdiObject<HBRUSH> background(CreateSolidBrush(kBackground));
    FillRect(dc, &all, background.Get());
    for (int r = 0; r < ArchMap::kRowCount; ++r)
        if (!IsRectEmpty(&m_rows[r])) DrawRow(dc, r, m_rows[r], size.cx);
    // Until a range is known only the background appears; DrawRow makes the same test. The
    // selection comes last because it inverts whatever lies beneath it.
    if (m_viewFrom != m_viewTo) {
        DrawAxis(dc);
        DrawMarkers(dc, client);
        DrawSelection(dc);
    }
    m_cacheValid = TRUE;
}

void CArchMapPainter::DrawRow(HDC dc, int r, const RECT& row, int width) {
    // One background line stays below each row.
    const int height = row.bottom - 1 - row.top;
    if (height <= 0 || m_viewFrom == m_viewTo) return;
    const bool highlighted = r == m_highlightedRow;
    // One vertical strip of colours per kind, worked out once so that the column loop below only
    // copies.
    std::vector<COLORREF> columns[4];
    for (int kind = 0; kind < 4; ++kind) {
        const COLORREF base = kRowColors[highlighted ? 1 : 0][kind];
        columns[kind].resize(height);
        for (int y = 0; y < height; ++y) {
            // A tan curve: 1.0 at the top, 0.94 in the middle, 0.88 at the bottom.
            double f = 0.94 + 0.06 * tan(0.785398163375 - y * 0.5 * 3.1415926535 / (height > 1 ? height - 1 : 1));
            // A brighter top line and a darker bottom line give the highlighted row a raised edge;
            // in a row one pixel high the darker value wins.
            if (highlighted && y == 0) f = 1.1;
            if (highlighted && y == height - 1) f = 0.9;
            columns[kind][y] = ScaleColorRounded(base, f);
        }
    }
    // Order of precedence: a bin set in several masks takes the colour of the first one here, so B
    // covers C and C covers A.
    const std::vector<uint32_t>* arrays[3] = {&m_masksB, &m_masksC, &m_masksA};
    const int kinds[3] = {kColumnB, kColumnC, kColumnA};
    auto kindAt = [&](int x) {
        // Row 32 has no camera bit, and shifting a 32-bit value by 32 is undefined.
        if (r >= 32) return static_cast<int>(kColumnNone);
        for (int k = 0; k < 3; ++k) {
            const std::vector<uint32_t>& masks = *arrays[k];
            if (masks.empty()) continue;
            // Multiplied in 64 bits, and scaled by each array's own size, so the three may differ
            // in length. With 500 bins and a width of 1001, x = 500 reads bin 249.
            const size_t index = static_cast<size_t>(static_cast<uint64_t>(masks.size()) * x / width);
            if (index < masks.size() && (masks[index] & (1u << r))) return kinds[k];
        }
        return static_cast<int>(kColumnNone);
    };
    // Runs: the first column of each is written pixel by pixel, then
    // stretched over the rest of the run.
    auto stretch = [&](int start, int end) {
        if (end - start > 1)
            StretchBlt(dc, start + 1, row.top, end - start - 1, height, dc, start, row.top, 1, height, SRCCOPY);
    };
    CStretchModeGuard mode(dc, COLORONCOLOR);
    // A kind of -1 matches no column, so x = 0 always opens the first run.
    int runStart = 0, runKind = -1;
    for (int x = 0; x < width; ++x) {
        const int kind = kindAt(x);
        if (kind == runKind) continue;
        if (runKind >= 0) stretch(runStart, x);
        for (int y = 0; y < height; ++y) SetPixelV(dc, x, row.top + y, columns[kind][y]);
        runStart = x;
        runKind = kind;
    }
    // The loop closes a run only when the kind changes, so the last one is finished here.
    if (runKind >= 0) stretch(runStart, width);
}

void CArchMapPainter::DrawAxis(HDC dc) {
    const RECT& axis = m_axisRect;
    CGdiObject<HFONT> font(CreatePointFont(dc, 80, "Tahoma"));
    CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, kAxisInk));
    CSelectGuard selectFont(dc, font.Get());
    CSelectGuard selectPen(dc, pen.Get());
    SetTextColor(dc, kAxisInk);
    SetBkMode(dc, TRANSPARENT);
    DrawBorderedBitmap(dc, m_axisBitmap, axis, 21);

    int stepCount = 0;
    const ArchMap::AxisStep& step = ArchMap::AxisSteps(&stepCount)[ArchMap::ChooseAxisStep(m_viewTo - m_viewFrom)];
    // Ticks are counted from a calendar boundary so that labels fall on round times: midnight for
    // steps up to 2 days, the first of the month for the 7 and 31 day steps.
    int64_t first = step.step > 2 * kDay ? StartOfMonth(m_viewFrom) : StartOfDay(m_viewFrom);
    if (first <= 0 || first > m_viewFrom) first = m_viewFrom;   // a time the calendar cannot place
    // 0 labels times of day, 1 labels whole days and 2 labels dates several days apart.
    const int mode = step.step == kDay ? 1 : (step.step >= 2 * kDay ? 2 : 0);
    const int64_t end = SaturatingAdd(m_viewTo, 1);
    auto midnight = [](int64_t t) { return StartOfDay(t) == t; };
    if (mode == 0)
        TextAt(dc, TA_LEFT | TA_TOP, axis.left + 10, axis.top + 2,
               FormatDate(first) + " " + ArchMap::WeekdayText(DayOfWeek(first)));

    // Labels; the ticks before the view are stepped over, not walked.
    int64_t t = first + (m_viewFrom - first) / step.step * step.step;
    // With a 2-hour step and a view from 05:30, counting starts at 04:00, the last tick not after
    // the view start; the test below skips it and 06:00 is the first label.
    for (; t <= end; t += step.step) {
        if (t >= m_viewFrom) {
            const int x = XFromTime(t);
            const int y = axis.top + 3;
            if (mode == 0) {
                // Keeps time labels clear of the date written at the left end.
                if (x > axis.left + 120) {
                    if (midnight(t)) {
                        int year = 0, month = 0, day = 0;
                        FileTimeToDateParts(t, year, month, day);
                        TextAt(dc, TA_LEFT | TA_TOP, x + 10, y,
                               "'" + std::to_string(day) + " " + ArchMap::WeekdayText(DayOfWeek(t)));
                    } else {
                        TextAt(dc, TA_CENTER | TA_TOP, x, y, FormatTime(t));
                    }
                }
            } else if (mode == 1) {
                // The label names the whole day, so it is centred between this midnight and the
                // next. Halving before adding keeps saturated coordinates from overflowing.
                const int next = XFromTime(SaturatingAdd(t, step.step));
                TextAt(dc, TA_CENTER | TA_TOP, x / 2 + next / 2, y,
                       FormatDate(t) + " " + ArchMap::WeekdayText(DayOfWeek(t)));
            } else {
                TextAt(dc, TA_CENTER | TA_TOP, x, y, FormatDate(t));
            }
        }
        // Leaves before the loop's addition could overflow; the tick loop below ends the same way.
        if (t > INT64_MAX - step.step) break;
    }

    const int64_t minor = step.step / step.count;
    // Counted from `first`, so multiples of step.count fall on the labelled steps: with an hour in
    // 6 parts, i = 6 and i = 12 are full hours.
    int64_t i = (m_viewFrom - first) / minor;
    for (t = first + i * minor; t <= end; t += minor, ++i) {
        if (t >= m_viewFrom) {
            const int x = XFromTime(t);
            if (mode != 0 || x > axis.left + 100) {
                int bottom = axis.top + 4;
                // The end point is excluded, so minor ticks are 1 pixel long, labelled steps 2,
                // and midnights in modes 0 and 1 stand out with 11.
                if (i % step.count != 0)
                    bottom = axis.top + 3;
                else if (mode == 1 || (mode == 0 && midnight(t)))
                    bottom = axis.top + 13;
                Line(dc, x, axis.top + 2, x, bottom);
            }
        }
        if (t > INT64_MAX - minor) break;
    }
}

// Each marker is a white line inside a one-pixel outline, reaching 3 pixels below the rows.
// Skipping those off the window also keeps saturated coordinates out of the x - 1 and x + 2
// arithmetic.
void CArchMapPainter::DrawMarkers(HDC dc, const RECT& client) {
    const int b = m_rowsBottom + 3;
    CGdiObject<HPEN> outline(CreatePen(PS_SOLID, 1, kMarkerOutline));
    for (int64_t t : m_times) {
        // The client rectangle is the one being painted: not asked for again per record.
        const int x = ArchMap::XFromTime(m_viewFrom, m_viewTo, client.right, t);
        if (x < client.left - 2 || x > client.right + 1) continue;   // nothing of it on the window
        {
            CSelectGuard white(dc, GetStockObject(WHITE_PEN));
            Line(dc, x, 0, x, b);
        }
        CSelectGuard select(dc, outline.Get());
        Line(dc, x - 1, 0, x - 1, b);
        Line(dc, x + 1, 0, x + 1, b);
        // Ends at x + 2 because the end point is excluded: for x = 50 this covers 49 to 51.
        Line(dc, x - 1, b, x + 2, b);
        Line(dc, x - 1, 0, x + 2, 0);
    }
}

void CArchMapPainter::DrawSelection(HDC dc) {
    if (m_selectionFrom == m_selectionTo) return;
    const RECT client = ClientRect();
    // Saturated ends are brought to just outside the window.
    auto clamp = [&](int x) { return x < client.left - 1 ? client.left - 1 : (x > client.right + 1 ? client.right + 1 : x); };
    const int left = clamp(XFromTime(m_selectionFrom));
    // Rectangle leaves out its right edge, hence the extra pixel; it is added after clamping so
    // that it cannot overflow.
    const int right = clamp(XFromTime(m_selectionTo)) + 1;
    CGdiObject<HBRUSH> brush(CreateSolidBrush(kSelectionBrush));
    // XOR keeps the rows and markers readable under the selection.
    const int oldMode = SetROP2(dc, R2_XORPEN);
    {
        CSelectGuard selectBrush(dc, brush.Get());
        CSelectGuard selectPen(dc, GetStockObject(WHITE_PEN));
        Rectangle(dc, left, 0, right, m_rowsBottom);
    }
    SetROP2(dc, oldMode);
}

// Draws only when the position is inside the view and off the two edge columns. The white line
// between two black ones shows on light and dark rows alike. Widening it means widening the strip
// SetPosition restores.
void CArchMapPainter::DrawCursor(HDC dc, const RECT& client) {
    if (m_positionTime < m_viewFrom || m_positionTime > m_viewTo) return;
    const int x = XFromTime(m_positionTime);
    if (x <= client.left || x >= client.right) return;
    // Stops 12 pixels above the window's bottom edge, so the cursor reaches 7 pixels into the
    // 19-pixel axis.
    const int bottom = client.bottom - 12;
    {
        CSelectGuard black(dc, GetStockObject(BLACK_PEN));
        Line(dc, x - 1, client.top, x - 1, bottom);
        Line(dc, x + 1, client.top, x + 1, bottom);
    }
    CSelectGuard white(dc, GetStockObject(WHITE_PEN));
    Line(dc, x, client.top, x, bottom);
}
