/*
 * Turns camera frames and changes of layout, selection or window into drawing on one back-end
 * obtained from the factory. InitDisplay builds the back-end; ApplyLayout hands it the pattern and
 * cameras and reads the resulting rectangles back into m_cellMap, which DrawChannel consults to
 * see whether a channel is visible. A new back-end therefore needs ApplyLayout before its cells
 * are drawn. A frame travels from OnFrame through RedrawChannel to DrawChannel. The state is
 * guarded by m_lock, which nested calls take again on the same thread.
 */
#include "client/display/display_surface.h"

#include <string.h>

#include "afx/gdi_guards.h"
#include "client/display/pattern_file.h"
#include "engine/camera/camera_settings.h"
#include "runtime/app/object_block.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/settings/text_utils.h"
#include "runtime/storage/storage.h"

namespace {

// The set bits among bits 0 .. min(count, 32) - 1.
int CountMaskBits(DWORD mask, int count) {
    if (count <= 0)
        return 0;
    // Shifting a 32-bit value by 32 is undefined, so counts from 32 up keep the whole mask. Mask
    // 0xB with count 3 is cut to 0x3 and gives 2.
    if (count < 32)
        mask &= (1u << count) - 1u;
    int bits = 0;
    // Each step clears the lowest set bit, so the loop runs once per set bit.
    for (; mask; mask &= mask - 1)
        ++bits;
    return bits;
}

}  // namespace

CDisplaySurface::CDisplaySurface(const CDisplayPatternList* patterns) : m_cellMap(1) {
    m_rateFormat[0] = 0;
    if (patterns)
        m_patterns.Copy(patterns);
    else
        LoadPatternFile(&m_patterns, GetPatternFilePath());
    // Layouts 0 and 1 both use pattern 0; layout i from 2 on uses pattern i - 2.
    const int count = m_patterns.GetCount() + 2;
    // Two layouts exist even for an empty pattern list. Three patterns give five layouts, the last
    // of which, layout 4, uses pattern 2.
    m_layouts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_layouts.emplace_back(i < 2 ? 0 : i - 2, 0);
}

CDisplaySurface::~CDisplaySurface() {
    CCriticalSectionLock hold(m_lock);
    // The back-end was given the bitmap, so it must be gone before the bitmap is deleted.
    ReleaseDisplay();
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
}

void CDisplaySurface::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

std::string* CDisplaySurface::GetName(std::string* out) {
    CCriticalSectionLock hold(m_lock);
    *out = m_name + "64";
    return out;
}

std::string* CDisplaySurface::GetHelp(std::string* out) {
    *out = "Display surface.";
    return out;
}

void CDisplaySurface::Exchange(CStorage* storage) {
    if (!storage)
        return;
    CCriticalSectionLock hold(m_lock);
    storage->SetPrefix(m_name.c_str());
    for (size_t i = 0; i < m_layouts.size(); ++i) {
        const std::string prefix = m_name + ".layout" + IntToString(static_cast<int>(i));
        storage->SetPrefix(prefix.c_str());
        // FALSE leaves the pattern out, since the constructor ties it to the layout's index.
        // Nothing is applied here: cameras that were read in take effect with the next
        // ApplyLayout.
        m_layouts[i].Exchange(storage, FALSE);
    }
}

// ---- set-up ----

void CDisplaySurface::SetName(const char* name) {
    CCriticalSectionLock hold(m_lock);
    m_name = name ? name : "";
}

// Takes ownership of the bitmap, which is deleted when another replaces it or the surface is
// destroyed.
void CDisplaySurface::SetBitmap(HBITMAP bitmap) {
    CCriticalSectionLock hold(m_lock);
    if (bitmap == m_bitmap)
        return;   // deleting it would take the bitmap from its new owner
    const bool hadDisplay = m_display != nullptr;
    if (hadDisplay)
        ReleaseDisplay();   // the back-end draws the bitmap: it goes first
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = bitmap;
    if (hadDisplay) {
        InitDisplay();
        // The rebuilt back-end has been given no layout yet, so this must come before the redraw.
        ApplyLayout();
        RedrawAllLocked();
    }
}

void CDisplaySurface::SetRateFormat(const char* format) {
    CCriticalSectionLock hold(m_lock);
    // Cuts a longer format to the buffer and still terminates it.
    lstrcpynA(m_rateFormat, format ? format : "", sizeof m_rateFormat);
}

void CDisplaySurface::SetFactory(IDisplayFactory* factory) {
    CCriticalSectionLock hold(m_lock);
    if (factory == m_factory)
        return;
    // A back-end goes back to the factory that made it.
    const bool hadDisplay = m_display != nullptr;
    // Must precede the assignment, because ReleaseDisplay calls whatever factory m_factory holds
    // at that moment.
    ReleaseDisplay();
    m_factory = factory;
    if (hadDisplay) {
        InitDisplay();
        ApplyLayout();
        RedrawAllLocked();
    }
}

void CDisplaySurface::SetChannelSettings(int channel, CCameraSettings* settings) {
    if (!IsChannel(channel))
        return;
    CCriticalSectionLock hold(m_lock);
    // Only the pointer is kept: the settings must stay alive until they are replaced here. NULL is
    // accepted, and DrawChannel then leaves the name empty.
    m_channels[channel].settings = settings;
}

void CDisplaySurface::SetChannelBuffer(int channel, ICameraBuffer* buffer, int stream) {
    if (!IsChannel(channel) || stream < 0 || stream >= kStreams)
        return;
    CCriticalSectionLock hold(m_lock);
    // A channel number splits into a group and a camera within it; DrawChannel uses the same split
    // to find the buffer again.
    m_groups[channel / kGroupCameras].streams[stream].SetCameraBuffer(channel % kGroupCameras, buffer);
}

void CDisplaySurface::SetGroupCameraCount(int group, int count) {
    if (group < 0 || group >= kGroups)
        return;
    CCriticalSectionLock hold(m_lock);
    if (m_groups[group].cameraCount == count)
        return;
    m_groups[group].cameraCount = count;
    RecountActiveChannels(true);
}

void CDisplaySurface::SetGroupMask(int group, DWORD mask) {
    if (group < 0 || group >= kGroups)
        return;
    CCriticalSectionLock hold(m_lock);
    // DrawChannel reads the same bits to decide whether a channel is live, so a cleared bit also
    // stops its picture from the next draw on.
    m_groups[group].mask = mask;
    RecountActiveChannels(false);
}

// A changed camera count is announced even if the number of active channels stays equal, whereas a
// changed mask is announced only if that number differs. The new count is stored before the post,
// so a listener that asks for it gets the current value.
void CDisplaySurface::RecountActiveChannels(bool postAlways) {
    const int count = CountActiveChannels();
    if (!postAlways && count == m_activeCount)
        return;
    m_activeCount = count;
    m_activeCountNotify.Post();
}

int CDisplaySurface::CountActiveChannels() {
    CCriticalSectionLock hold(m_lock);
    int count = 0;
    for (const Group& group : m_groups)
        count += CountMaskBits(group.mask, group.cameraCount);
    return count;
}

int CDisplaySurface::GetActiveChannelCount() {
    CCriticalSectionLock hold(m_lock);
    return m_activeCount;
}

// A NULL window, or a missing or empty rectangle, detaches the surface from its window. The result
// is TRUE in each case.
BOOL CDisplaySurface::SetWindow(HWND window, const RECT* rect) {
    RECT given = {0, 0, 0, 0};
    if (rect)
        given = *rect;
    {
        CCriticalSectionLock hold(m_lock);
        // Without this test a repeated call with the same values would tear down and rebuild the
        // back-end.
        if (window == m_window && EqualRect(&given, &m_windowRect))
            return TRUE;
        if (window && !IsRectEmpty(&given)) {
            // Window and rectangle are stored first because InitDisplay reads them from the
            // members.
            m_window = window;
            m_windowRect = given;
            InitDisplay();
        } else {
            // Cleared before ReleaseDisplay, which derives the factory's active state from
            // m_window and so reports FALSE.
            m_window = nullptr;
            SetRectEmpty(&m_windowRect);
            ReleaseDisplay();
        }
        ApplyLayout();
    }
    RedrawAll();
    return TRUE;
}

void CDisplaySurface::SetShown(BOOL shown) {
    SetShowFlag(&m_shown, shown);
}

void CDisplaySurface::SetEnabled(BOOL enabled) {
    SetShowFlag(&m_enabled, enabled);
}

void CDisplaySurface::SetShowFlag(BOOL* flag, BOOL value) {
    CCriticalSectionLock hold(m_lock);
    // Reduces any nonzero value to TRUE; otherwise going from 1 to 2 would count as a change and
    // rebuild the back-end.
    value = value ? TRUE : FALSE;
    if (value == *flag)
        return;
    *flag = value;
    ShowFlagChanged();
}

// Either flag being off is enough to drop the back-end. When both are on it is rebuilt and given
// its layout, but no full redraw follows as it does in SetWindow.
void CDisplaySurface::ShowFlagChanged() {
    if (m_shown && m_enabled) {
        InitDisplay();
        ApplyLayout();
    } else {
        ReleaseDisplay();
    }
}

// ---- the back-end ----

BOOL CDisplaySurface::InitDisplay() {
    CCriticalSectionLock hold(m_lock);
    // Runs even if the conditions below fail, so a back-end never outlives the state it was built
    // for, and two never share the window.
    ReleaseDisplay();
    // Without a factory there is no back-end: drawing does nothing and
    // RedrawAll paints the background itself.
    if (m_shown && m_enabled && m_window && m_factory) {
        m_factory->SetActive(TRUE);
        m_display = m_factory->CreateDisplay(m_window, &m_windowRect, GetDisplayBackgroundColor(), m_bitmap,
                                             m_rateFormat);
    }
    // TRUE also when no back-end was built; HasDisplay tells the difference.
    return TRUE;
}

void CDisplaySurface::ReleaseDisplay() {
    CCriticalSectionLock hold(m_lock);
    if (!m_display)
        return;
    IDisplayVideo* display = m_display;
    // Cleared before the factory is called, so a nested call on this thread finds no back-end
    // instead of one being destroyed.
    m_display = nullptr;
    if (m_factory) {
        m_factory->ReleaseDisplay(display);
        // The factory stays active when the back-end is only being replaced, as in SetBitmap, and
        // is switched off once the surface is hidden, disabled or without a window.
        m_factory->SetActive(m_shown && m_enabled && m_window ? TRUE : FALSE);
    }
}

BOOL CDisplaySurface::HasDisplay() {
    CCriticalSectionLock hold(m_lock);
    return m_display != nullptr;
}

void CDisplaySurface::ApplyLayout() {
    CCriticalSectionLock hold(m_lock);
    CDisplayLayout& layout = m_layouts[static_cast<size_t>(m_currentLayout)];
    if (m_display) {
        CDisplayPattern* pattern = layout.pattern >= 0 && layout.pattern < m_patterns.GetCount()
                                       ? m_patterns.GetPattern(layout.pattern)
                                       : m_patterns.GetDefault();
        // The layout's own index is passed even when the default pattern stands in for it.
        m_display->SetLayout(layout.pattern, pattern, layout.GetCameras());
        RECT cells[kCells];
        RECT panel = {0, 0, 0, 0};
        for (RECT& cell : cells)
            SetRectEmpty(&cell);
        // The back-end works out the cell rectangles; the array is emptied beforehand so that a
        // cell it leaves untouched reads as empty.
        m_display->GetLayout(cells, &panel);
        // Skipped without a back-end: the map then keeps its last rectangles, and the point and
        // channel lookups go on answering from them.
        m_cellMap.Set(panel.left, panel.top, panel.right, panel.bottom, cells, layout.GetCameras());
    }
    if (m_panelWindow && IsWindow(m_panelWindow)) {
        RECT panel;
        m_cellMap.GetPanel(&panel);
        // An empty panel rectangle means the layout has no room for the panel window, so it is
        // hidden rather than sized to nothing.
        if (IsRectEmpty(&panel)) {
            ShowWindow(m_panelWindow, SW_HIDE);
        } else {
            MoveWindow(m_panelWindow, panel.left, panel.top, panel.right - panel.left, panel.bottom - panel.top,
                       TRUE);
            ShowWindow(m_panelWindow, SW_SHOW);
        }
    }
    m_layoutAppliedNotify.Post();
    // Comes after the cell map is set, because SelectChannel redraws both channels through it. A
    // value of -1 keeps the present selection.
    if (layout.selected != -1)
        SelectChannel(layout.selected);
}

// ---- layouts and cells ----

void CDisplaySurface::SetCurrentLayout(int index) {
    CCriticalSectionLock hold(m_lock);
    if (index == m_currentLayout || index < 0 || index >= GetLayoutCount())
        return;
    m_currentLayout = index;
    // Choosing a layout ends single view. EnterSingleView therefore sets m_currentLayout itself
    // instead of calling this method.
    m_returnLayout = -1;
    m_layoutNotify.FireParam(index);
    ApplyLayout();
    RedrawAllLocked();
}

int CDisplaySurface::GetCurrentLayout() {
    CCriticalSectionLock hold(m_lock);
    return m_currentLayout;
}

int CDisplaySurface::GetLayoutCount() {
    CCriticalSectionLock hold(m_lock);
    return static_cast<int>(m_layouts.size());
}

BOOL CDisplaySurface::GetLayout(int index, CDisplayLayout* out) {
    CCriticalSectionLock hold(m_lock);
    if (!out || index < 0 || index >= GetLayoutCount())
        return FALSE;
    *out = m_layouts[static_cast<size_t>(index)];
    return TRUE;
}

void CDisplaySurface::EnterSingleView() {
    CCriticalSectionLock hold(m_lock);
    // Layout 2 is the one used for single view, and it exists only if the list has at least one
    // pattern.
    if (GetLayoutCount() <= 2)
        return;
    const int remembered = m_currentLayout;
    // The swap keeps the displaced camera in the layout: with cells 0, 1, 2 and channel 2
    // selected, they become 2, 1, 0.
    m_layouts[2].SetCameraOfCell(0, m_selected);
    m_currentLayout = 2;
    m_layoutNotify.FireParam(2);
    ApplyLayout();
    RedrawAllLocked();
    // Only the first entry is remembered. Entering from layout 0 stores 0; a second call sees
    // layout 2 as current, and storing that would lose the way back.
    if (m_returnLayout == -1)
        m_returnLayout = remembered;
}

void CDisplaySurface::ToggleSingleView() {
    CCriticalSectionLock hold(m_lock);
    if (m_returnLayout == -1) {
        EnterSingleView();
        return;
    }
    // Forgotten here as well: single view entered from layout 2 remembers 2,
    // and SetCurrentLayout does nothing for the current layout.
    const int back = m_returnLayout;
    m_returnLayout = -1;
    SetCurrentLayout(back);
}

BOOL CDisplaySurface::IsSingleView() {
    CCriticalSectionLock hold(m_lock);
    return m_returnLayout != -1;
}

void CDisplaySurface::PutChannelInCell(int channel, int cell) {
    if (!IsChannel(channel) || cell < 0 || cell >= kCells)
        return;
    CCriticalSectionLock hold(m_lock);
    // Changes the current layout only. A channel already shown in another cell changes places with
    // the one it displaces.
    m_layouts[static_cast<size_t>(m_currentLayout)].SetCameraOfCell(cell, channel);
    ApplyLayout();
    RedrawAllLocked();
}

CDisplayCellMap* CDisplaySurface::GetCellMap(CDisplayCellMap* out) {
    CCriticalSectionLock hold(m_lock);
    if (out)
        *out = m_cellMap;
    return out;
}

int CDisplaySurface::CellOfChannel(int channel) {
    CCriticalSectionLock hold(m_lock);
    return m_cellMap.CellOfCamera(channel);
}

int CDisplaySurface::ChannelAtPoint(POINT point) {
    CCriticalSectionLock hold(m_lock);
    return m_cellMap.CameraAtPoint(point);
}

RECT* CDisplaySurface::GetChannelRect(RECT* out, int channel) {
    CCriticalSectionLock hold(m_lock);
    if (out)
        m_cellMap.GetCameraRect(out, channel);
    return out;
}

RECT* CDisplaySurface::GetWindowRect(RECT* out) {
    CCriticalSectionLock hold(m_lock);
    if (out)
        *out = m_windowRect;
    return out;
}

// ---- selection and decoration ----

void CDisplaySurface::SelectChannel(int channel) {
    if (!IsChannel(channel))
        return;
    CCriticalSectionLock hold(m_lock);
    // Also keeps ApplyLayout from announcing the same selection again each time it reapplies a
    // layout.
    if (channel == m_selected)
        return;
    const int old = m_selected;
    // Stored before the redraws, since DrawChannel compares each channel with m_selected: the old
    // one must lose its mark and the new one gain it.
    m_selected = channel;
    RedrawChannel(old, TRUE);
    RedrawChannel(channel, TRUE);
    m_selectionNotify.FireParam(channel);
}

int CDisplaySurface::GetSelectedChannel() {
    CCriticalSectionLock hold(m_lock);
    return m_selected;
}

void CDisplaySurface::SetHighlightChannel(int channel) {
    // -1 is let through because it removes the highlight.
    if (channel != -1 && !IsChannel(channel))
        return;
    CCriticalSectionLock hold(m_lock);
    if (channel == m_highlighted)
        return;
    const int old = m_highlighted;
    m_highlighted = channel;
    if (old != -1)
        RedrawChannel(old, TRUE);
    if (channel != -1)
        RedrawChannel(channel, TRUE);
}

int CDisplaySurface::GetHighlightChannel() {
    CCriticalSectionLock hold(m_lock);
    return m_highlighted;
}

void CDisplaySurface::SetViewAdjust(int channel, const CViewAdjust& adjust) {
    if (!IsChannel(channel))
        return;
    {
        CCriticalSectionLock hold(m_lock);
        if (!adjust.Differs(m_channels[channel].adjust))
            return;
        m_channels[channel].adjust = adjust;
    }
    RedrawChannel(channel, TRUE);
}

CViewAdjust* CDisplaySurface::GetViewAdjust(CViewAdjust* out, int channel) {
    if (!out)
        return out;
    // A channel out of range yields a default-constructed adjustment, not an untouched output.
    CCriticalSectionLock hold(m_lock);
    *out = IsChannel(channel) ? m_channels[channel].adjust : CViewAdjust();
    return out;
}

int CDisplaySurface::GetFrameRate(int channel) {
    if (!IsChannel(channel))
        return 0;
    CCriticalSectionLock hold(m_lock);
    return m_channels[channel].meter.GetValue();
}

// ---- drawing ----

void CDisplaySurface::OnFrame(int channel, BOOL dot) {
    if (!IsChannel(channel))
        return;
    CCriticalSectionLock hold(m_lock);
    // Counted even while the surface is hidden, so the rate measures frames arriving, not frames
    // drawn.
    m_channels[channel].meter.Tick();
    if (m_shown && m_enabled) {
        m_channels[channel].dot = dot;
        // Unforced, so DrawChannel may leave the cell alone when there is neither a usable frame
        // nor a message.
        RedrawChannel(channel, FALSE);
    }
}

void CDisplaySurface::RedrawChannel(int channel, BOOL force) {
    if (!IsChannel(channel))
        return;
    CCriticalSectionLock hold(m_lock);
    if (CanDraw())
        DrawChannel(channel, TRUE, force);
}

void CDisplaySurface::RedrawAll() {
    CCriticalSectionLock hold(m_lock);
    RedrawAllLocked();
}

// The caller holds m_lock. The cells are drawn without presenting and then shown by a single
// Present(-1, TRUE), rather than by one Present per cell.
void CDisplaySurface::RedrawAllLocked() {
    if (CanDraw()) {
        m_display->FillBackground();
        const CDisplayLayout& layout = m_layouts[static_cast<size_t>(m_currentLayout)];
        for (int cell = 0; cell < kCells; ++cell)
            DrawChannel(layout.CameraOfCell(cell), FALSE, TRUE);
        m_display->Present(-1, TRUE);
        return;
    }
    // The stored handle can outlast its window, hence IsWindow before a device context is
    // requested.
    if (m_window && IsWindow(m_window)) {
        HDC dc = GetDC(m_window);
        if (!dc)
            return;
        CGdiObject<HBRUSH> brush(CreateSolidBrush(GetDisplayBackgroundColor()));
        if (brush)
            FillRect(dc, &m_windowRect, brush.Get());
        ReleaseDC(m_window, dc);
    }
}

void CDisplaySurface::DrawChannel(int channel, BOOL present, BOOL force) {
    // A channel that the current cell map does not place is dropped here, before any buffer is
    // locked.
    if (!m_display || !IsChannel(channel) || m_cellMap.CellOfCamera(channel) < 0)
        return;
    Channel& record = m_channels[channel];
    const int group = channel / kGroupCameras;
    const int camera = channel % kGroupCameras;

    DisplayCellInfo info = {};
    // Declared outside the block because info.name points at its characters until DrawCell has
    // returned.
    std::string name;
    if (record.settings) {
        name = record.settings->GetName();
        info.colorIndex = record.settings->GetLevelA();
        info.flags = record.settings->GetFlags();
        info.letterbox = record.settings->GetValueC();
        info.frameRate = record.meter.GetValue();
    }
    info.name = name.c_str();
    info.dot = record.dot;
    info.highlighted = channel == m_highlighted;
    info.selected = channel == m_selected;
    info.zone1 = record.zone1;
    info.zone2 = record.zone2;
    info.live = (m_groups[group].mask >> camera) & 1u ? TRUE : FALSE;
    info.force = force;

    // The stream number indexes an array, so a value out of range falls back to stream 0.
    const int stream = record.stream >= 0 && record.stream < kStreams ? record.stream : 0;
    CMultiFrameBuffer& buffer = m_groups[group].streams[stream];
    // The format, planes and text are read from this buffer, so the lock is held until DrawCell
    // and Present are done. Every exit below has to unlock the same camera.
    buffer.LockRead(camera);
    const BITMAPINFOHEADER* format = buffer.GetFormat(camera);
    // A negative height, which a bitmap header uses for top-down rows, counts as no frame, as does
    // zero.
    const bool hasFrame = info.live && buffer.GetCameraBuffer(camera) && format && format->biWidth >= 1 &&
                          format->biHeight > 0;
    const std::string* text = buffer.GetText(camera);
    // With nothing new to show, an ordinary update leaves the cell as it is; a forced one still
    // repaints it.
    if (!hasFrame && !force && !text) {
        buffer.Unlock(camera);
        return;
    }
    BYTE* planes[3] = {buffer.GetPlane0(camera), buffer.GetPlane1(camera), buffer.GetPlane2(camera)};
    int pitches[3] = {buffer.GetPitch0(camera), buffer.GetPitch1(camera), buffer.GetPitch2(camera)};
    int width = format ? format->biWidth : 0;
    int height = format ? format->biHeight : 0;
    info.message = text ? text->c_str() : "";
    info.time = buffer.GetTime(camera);

    if (hasFrame && record.adjust.IsZoomed())
        record.adjust.Crop(&width, &height, planes, pitches);
    if (hasFrame && record.adjust.HasPicture()) {
        // Cleared before the size check, so the zones stay empty even if the adjustment below
        // fails and the unadjusted planes are drawn.
        SetRectEmpty(&info.zone1);
        SetRectEmpty(&info.zone2);
        const int chromaWidth = width / 2;
        const int chromaHeight = height / 2;
        // One full plane and two of half width and height: 640 x 480 gives 307200 + 2 * 76800 =
        // 460800 bytes. The 64-bit arithmetic keeps a huge format from wrapping before the limit
        // is tested, and the limit makes the cast to int fit.
        const LONGLONG bytes = static_cast<LONGLONG>(width) * height +
                               2LL * chromaWidth * chromaHeight;
        if (bytes > 0 && bytes < 0x40000000LL) {
            m_adjusted.SetSize(static_cast<int>(bytes), FALSE);
            if (BYTE* data = m_adjusted.GetData()) {
                // The three planes lie back to back; for 640 x 480 they start at 0, 307200 and
                // 384000. The buffer is shared by all channels, so its content holds only until
                // the next adjusted draw.
                BYTE* adjusted[3] = {data, data + width * height, data + width * height + chromaWidth * chromaHeight};
                const int adjustedPitches[3] = {width, chromaWidth, chromaWidth};
                // The planes are exchanged only on success; otherwise DrawCell gets the unadjusted
                // picture.
                if (record.adjust.Adjust(width, height, planes, pitches, adjusted, adjustedPitches)) {
                    for (int i = 0; i < 3; ++i) {
                        planes[i] = adjusted[i];
                        pitches[i] = adjustedPitches[i];
                    }
                }
            }
        }
    }

    m_display->DrawCell(channel, width, height, planes, pitches, &info);
    // RedrawAllLocked passes FALSE and presents once for the whole window.
    if (present)
        m_display->Present(channel, force);
    buffer.Unlock(camera);
}
