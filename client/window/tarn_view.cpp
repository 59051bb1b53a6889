#include "client/window/tarn_view.h"

#include "afx/module_state.h"
#include "client/display/display_surface.h"
#include "client/display/view_adjust.h"
#include "client/factory/tarn_sdk_resources.h"

CTarnView::CTarnView(ITarnClient* client, CAppcCore* core, HWND parent, int displayType, HBITMAP icons)
    : m_client(client), m_window(core, displayType, icons) {
    CModuleStateGuard moduleState;
    if (m_client)
        m_client->AddRef();
    // OnInitDialog wires the window to the engine.
    m_window.Create(IDD_VIDEO_WINDOW, parent);
}

CTarnView::~CTarnView() {
    // The sink sees WM_DESTROY below while this object's count is 0: a sink
    // that takes and drops a reference must not delete it a second time.
    m_block.deleteOnRelease = FALSE;
    {
        CModuleStateGuard moduleState;
        m_window.DestroyWindow();
        if (m_client)
            m_client->Release();
        m_client = nullptr;
    }
    // m_window goes after this body: surface, display factory, callbacks,
    // sink and bitmap.
}

int CTarnView::ChannelOf(LONG server, LONG camera) {
    const LONGLONG channel = static_cast<LONGLONG>(server) * CVideoWindow::kCamerasPerServer + camera;
    return channel >= 0 && channel < CVideoWindow::kChannels ? static_cast<int>(channel) : -1;
}

int CTarnView::ChannelOfCell(LONG cell) {
    CDisplaySurface* surface = m_window.Surface();
    if (!surface || cell < 0 || cell >= CVideoWindow::kCells)
        return -1;
    CDisplayCellMap map(1);
    surface->GetCellMap(&map);
    const int channel = map.CameraOfCell(cell);
    return channel >= 0 && channel < CVideoWindow::kChannels ? channel : -1;
}

HWND STDMETHODCALLTYPE CTarnView::GetHwnd() {
    CModuleStateGuard moduleState;
    return m_window.GetSafeHwnd();
}

ITarnClient* STDMETHODCALLTYPE CTarnView::GetClient() {
    CModuleStateGuard moduleState;
    return m_client;
}

LONG STDMETHODCALLTYPE CTarnView::GetLayoutCount() {
    CModuleStateGuard moduleState;
    return m_window.Surface() ? m_window.Surface()->GetLayoutCount() : 0;
}

BOOL STDMETHODCALLTYPE CTarnView::SetLayout(LONG index) {
    CModuleStateGuard moduleState;
    if (m_window.Surface())
        m_window.Surface()->SetCurrentLayout(index);
    return TRUE;
}

LONG STDMETHODCALLTYPE CTarnView::GetLayout() {
    CModuleStateGuard moduleState;
    return m_window.Surface() ? m_window.Surface()->GetCurrentLayout() : 0;
}

INotifyCallbackEx* STDMETHODCALLTYPE CTarnView::GetLayoutNotifier() {
    CModuleStateGuard moduleState;
    return m_window.Surface() ? m_window.Surface()->LayoutNotifier().GetCallbackExNotifier() : nullptr;
}

BOOL STDMETHODCALLTYPE CTarnView::SelectChannel(LONG server, LONG camera) {
    CModuleStateGuard moduleState;
    const int channel = ChannelOf(server, camera);
    if (channel >= 0 && m_window.Surface())
        m_window.Surface()->SelectChannel(channel);
    return TRUE;
}

LONG STDMETHODCALLTYPE CTarnView::GetSelectedServer() {
    CModuleStateGuard moduleState;
    const int channel = m_window.Surface() ? m_window.Surface()->GetSelectedChannel() : -1;
    return channel < 0 ? -1 : channel / CVideoWindow::kCamerasPerServer;
}

LONG STDMETHODCALLTYPE CTarnView::GetSelectedCamera() {
    CModuleStateGuard moduleState;
    const int channel = m_window.Surface() ? m_window.Surface()->GetSelectedChannel() : -1;
    return channel < 0 ? -1 : channel % CVideoWindow::kCamerasPerServer;
}

INotifyCallbackEx* STDMETHODCALLTYPE CTarnView::GetSelectionNotifier() {
    CModuleStateGuard moduleState;
    return m_window.Surface() ? m_window.Surface()->SelectionNotifier().GetCallbackExNotifier() : nullptr;
}

void STDMETHODCALLTYPE CTarnView::SetCellChannel(LONG cell, LONG server, LONG camera) {
    CModuleStateGuard moduleState;
    const int channel = ChannelOf(server, camera);
    if (channel >= 0 && m_window.Surface())
        m_window.Surface()->PutChannelInCell(channel, cell);
}

LONG STDMETHODCALLTYPE CTarnView::GetCellCamera(LONG cell) {
    CModuleStateGuard moduleState;
    const int channel = ChannelOfCell(cell);
    return channel < 0 ? -1 : channel % CVideoWindow::kCamerasPerServer;
}

LONG STDMETHODCALLTYPE CTarnView::GetCellServer(LONG cell) {
    CModuleStateGuard moduleState;
    const int channel = ChannelOfCell(cell);
    return channel < 0 ? -1 : channel / CVideoWindow::kCamerasPerServer;
}

BOOL STDMETHODCALLTYPE CTarnView::GetCellRect(LONG cell, RECT* out) {
    CModuleStateGuard moduleState;
    if (!out || cell == -1)
        return FALSE;
    CDisplayCellMap map(1);
    if (m_window.Surface())
        m_window.Surface()->GetCellMap(&map);
    map.GetCellRect(out, cell);   // empty outside 0..63
    return TRUE;
}

LONG STDMETHODCALLTYPE CTarnView::FindCellOfChannel(LONG server, LONG camera) {
    CModuleStateGuard moduleState;
    const int channel = ChannelOf(server, camera);
    if (channel < 0 || !m_window.Surface())
        return -1;
    return m_window.Surface()->CellOfChannel(channel);
}

LONG STDMETHODCALLTYPE CTarnView::CellFromPoint(LONG x, LONG y) {
    CModuleStateGuard moduleState;
    if (!m_window.Surface())
        return -1;
    CDisplayCellMap map(1);
    m_window.Surface()->GetCellMap(&map);
    const POINT point = {x, y};
    return map.HitTest(point);
}

LONG STDMETHODCALLTYPE CTarnView::GetSelectedCell() {
    CModuleStateGuard moduleState;
    CDisplaySurface* surface = m_window.Surface();
    if (!surface)
        return -1;
    const int channel = surface->GetSelectedChannel();
    return channel < 0 ? -1 : surface->CellOfChannel(channel);
}

void STDMETHODCALLTYPE CTarnView::SetChannelRect(LONG server, LONG camera, LONG left, LONG top, LONG right,
                                                 LONG bottom) {
    CModuleStateGuard moduleState;
    const int channel = ChannelOf(server, camera);
    if (channel < 0 || !m_window.Surface())
        return;
    // A fresh record: no picture values; the region's reversed ends are
    // swapped by SetRegion.
    CViewAdjust adjust;
    const RECT region = {left, top, right, bottom};
    adjust.SetRegion(&region);
    m_window.Surface()->SetViewAdjust(channel, adjust);
}

void STDMETHODCALLTYPE CTarnView::GetChannelRect(LONG server, LONG camera, RECT* out) {
    CModuleStateGuard moduleState;
    const int channel = ChannelOf(server, camera);
    if (!out || channel < 0 || !m_window.Surface())
        return;
    CViewAdjust adjust;
    m_window.Surface()->GetViewAdjust(&adjust, channel);
    *out = adjust.GetRegion();
}

BOOL STDMETHODCALLTYPE CTarnView::SetEventSink(IWindowEventSink* sink) {
    CModuleStateGuard moduleState;
    return m_window.SetEventSink(static_cast<ITarnVideoView*>(this), sink);
}
