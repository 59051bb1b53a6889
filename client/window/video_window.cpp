#include "client/window/video_window.h"

#include <windowsx.h>

#include <new>

#include "afx/module_state.h"
#include "client/display/display_factory.h"
#include "client/display/display_pattern_list.h"
#include "client/display/display_surface.h"
#include "client/display/pattern_file.h"
#include "client/factory/tarn_sdk_resources.h"
#include "engine/camera/appc_core_video.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/camera/camera_state.h"
#include "engine/server/appc_connection_parts.h"
#include "engine/server/appc_core.h"
#include "engine/server/appc_core_connection.h"
#include "engine/server/appc_core_network.h"

namespace {

const RECT kEmptyRect = {0, 0, 0, 0};

}  // namespace

LONG STDMETHODCALLTYPE CVideoWindow::CALLBACK_1::Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) {
    // On the worker thread that decoded the frame: the channel's cells are
    // drawn here.
    if (surface && camera)
        surface->OnFrame(channel, camera->GetState().GetStatusC());
    return 0;
}

CVideoWindow::CVideoWindow(CAppcCore* core, int displayType, HBITMAP icons)
    : m_displayType(displayType), m_core(core), m_icons(icons), m_cellMap(1) {
    // Loaded whether or not the host gave a bitmap.
    HINSTANCE resources =
        AfxFindResourceHandle(MAKEINTRESOURCEA(IDB_CELL_TILE), reinterpret_cast<LPCSTR>(RT_BITMAP));
    m_builtInIcons = LoadBitmapA(resources, MAKEINTRESOURCEA(IDB_CELL_TILE));
    {
        CDisplayPatternList patterns;
        LoadPatternFile(&patterns, GetPatternFilePath());
        m_surface = new (std::nothrow) CDisplaySurface(&patterns);
    }
    m_displayFactory = new (std::nothrow) CDisplayFactory;
}

CVideoWindow::~CVideoWindow() {
    if (m_hWnd)
        DestroyWindow();
    if (m_surface)
        m_surface->DeletingDestructor(DELETE_FREE_MEMORY);   // deletes the bitmap it was given
    m_surface = nullptr;
    delete m_displayFactory;
    m_displayFactory = nullptr;
    m_callbacks.reset();
    m_eventSink.Reset();
    // Bitmaps that never reached the surface.
    if (m_builtInIcons)
        DeleteObject(m_builtInIcons);
    if (m_icons)
        DeleteObject(m_icons);
}

BOOL CVideoWindow::SetEventSink(IUnknown* viewId, IWindowEventSink* sink) {
    m_eventSink.Set(viewId, sink);
    return TRUE;
}

const CVideoWindow::CALLBACK_1* CVideoWindow::Callback(int channel) const {
    if (!m_callbacks || channel < 0 || channel >= kChannels)
        return nullptr;
    return &m_callbacks[channel];
}

CAppcCoreVideoCamera* CVideoWindow::CameraOfChannel(int channel) const {
    if (!m_core || channel < 0 || channel >= kChannels)
        return nullptr;
    return m_core->GetCamera(channel / kCamerasPerServer, channel % kCamerasPerServer);
}

BOOL CVideoWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    if (!m_surface || !m_displayFactory)
        return TRUE;

    m_surface->SetWindow(nullptr, &kEmptyRect);
    m_displayFactory->SetType(m_displayType);
    m_surface->SetName("display0");
    m_surface->SetFactory(m_displayFactory);
    m_surface->SetRateFormat("%d");
    // The surface owns the bitmap from here on.
    if (m_icons) {
        m_surface->SetBitmap(m_icons);
        m_icons = nullptr;
    } else {
        m_surface->SetBitmap(m_builtInIcons);
        m_builtInIcons = nullptr;
    }

    m_callbacks.reset(new (std::nothrow) CALLBACK_1[kChannels]);
    CAppcCoreNetwork* network = m_core ? m_core->GetNetwork() : nullptr;
    if (!m_callbacks || !network)
        return TRUE;
    m_wired = true;
    for (int s = 0; s < network->GetConnectionCount(); ++s) {
        CAppcCoreConnection* connection = network->GetConnection(s);
        if (!connection)
            continue;
        const int cameras = connection->GetParts().GetCameraCount();
        for (int j = 0; j < cameras && j < kCamerasPerServer; ++j) {
            const int channel = s * kCamerasPerServer + j;
            CAppcCoreVideoCamera* camera = connection->GetParts().GetCamera(j);
            if (!camera)
                continue;
            CALLBACK_1& callback = m_callbacks[channel];
            callback.viewHandle = camera->GetView().AddView();
            m_surface->SetChannelBuffer(channel, &camera->GetFrameBuffer(), 0);
            m_surface->SetChannelSettings(channel, &camera->GetSettings());
            callback.channel = channel;
            callback.surface = m_surface;
            callback.camera = camera;
            // No dispatcher: it runs on the thread that fires the notifier.
            camera->DecodedFrameNotifier().Register(&callback, nullptr, 0);
        }
        connection->GetStatus().StateNotifier().Message().Register(m_hWnd, WM_CONNECTION, 0, s);
    }

    const RECT area = {0, 0, client.right - client.left, client.bottom - client.top};
    m_surface->SetWindow(m_hWnd, &area);
    m_surface->SetShown(TRUE);
    m_surface->SetEnabled(TRUE);
    m_surface->SetCurrentLayout(kFirstLayout);

    m_surface->ActiveCountNotifier().Register(m_hWnd, WM_CAMERA_COUNT, 0, 0);
    m_surface->LayoutNotifier().Message().Register(m_hWnd, WM_LAYOUT, 0, 0);
    m_surface->LayoutAppliedNotifier().Register(m_hWnd, WM_CELL_MAP, 0, 0);
    m_surface->SelectionNotifier().Message().Register(m_hWnd, WM_SELECTION, 0, 0);

    m_surface->GetCellMap(&m_cellMap);
    for (int i = 0; i < kCells; ++i) {
        RECT rect;
        UpdateChannelView(m_cellMap.CameraOfCell(i), *m_cellMap.GetCellRect(&rect, i));
    }
    for (int s = 0; s < network->GetConnectionCount(); ++s) {
        CAppcCoreConnection* connection = network->GetConnection(s);
        if (connection)
            OnConnectionState(connection->GetState(), s);
    }
    return TRUE;
}

void CVideoWindow::OnConnectionState(int state, int server) {
    CAppcCoreNetwork* network = m_core ? m_core->GetNetwork() : nullptr;
    CAppcCoreConnection* connection = network && server >= 0 && server < network->GetConnectionCount()
                                          ? network->GetConnection(server)
                                          : nullptr;
    if (!connection || !m_surface)
        return;
    switch (state) {
    case 2:   // connecting: every camera counts as present until the server says
        m_surface->SetGroupCameraCount(server, kCamerasPerServer);
        m_surface->SetGroupMask(server, 0xFFFFFFFFu);
        break;
    case 3: {   // connected: the cameras the server reported
        CAppcCoreVideo* video = connection->GetParts().GetVideoNode();
        m_surface->SetGroupMask(server, video ? video->GetCameraMask() : 0);
        break;
    }
    case 1:   // idle
        m_surface->SetGroupCameraCount(server, 0);
        m_surface->SetGroupMask(server, 0);
        break;
    default:   // failed: as it was
        break;
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CVideoWindow::OnSelection() {
    if (CAppcCoreVideoCamera* old = CameraOfChannel(m_selectedChannel))
        old->GetView().SetFlagA(m_callbacks[m_selectedChannel].viewHandle, FALSE);
    m_selectedChannel = m_surface ? m_surface->GetSelectedChannel() : -1;
    if (CAppcCoreVideoCamera* now = CameraOfChannel(m_selectedChannel))
        now->GetView().SetFlagA(m_callbacks[m_selectedChannel].viewHandle, TRUE);
}

void CVideoWindow::OnCellMapApplied() {
    CDisplayCellMap applied(1);
    m_surface->GetCellMap(&applied);
    RECT rect;
    // Each cell's old channel first gets the rectangle the cell has now,
    // then every channel of the new map its own.
    for (int i = 0; i < kCells; ++i)
        UpdateChannelView(m_cellMap.CameraOfCell(i), *applied.GetCellRect(&rect, i));
    for (int i = 0; i < kCells; ++i)
        UpdateChannelView(applied.CameraOfCell(i), *applied.GetCellRect(&rect, i));
    // A channel that left the map stops counting as shown.
    for (int i = 0; i < kCells; ++i) {
        const int channel = m_cellMap.CameraOfCell(i);
        if (channel >= 0 && applied.CellOfCamera(channel) < 0)
            UpdateChannelView(channel, kEmptyRect);
    }
    m_cellMap = applied;
}

void CVideoWindow::UpdateChannelView(int channel, const RECT& rect) {
    CAppcCoreVideoCamera* camera = CameraOfChannel(channel);
    if (!camera || !m_callbacks)
        return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const LONGLONG view = m_callbacks[channel].viewHandle;
    camera->GetView().SetFlagB(view, static_cast<LONGLONG>(width) * height > 0);
    camera->GetView().SetSize(view, width, height);
}

int CVideoWindow::ChannelAt(LPARAM point) const {
    const POINT p = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    return m_surface ? m_surface->ChannelAtPoint(p) : -1;
}

LRESULT CVideoWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_eventSink.Offer(m_hWnd, message, wParam, lParam)) {
        // The window's own registrations must go whatever the sink did.
        if (message == WM_DESTROY || message == WM_NCDESTROY)
            CDialog::WindowProc(message, wParam, lParam);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CVideoWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (!m_surface)
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    switch (message) {
    case WM_CONNECTION:
        OnConnectionState(static_cast<int>(wParam), static_cast<int>(lParam));
        *result = 0;
        return TRUE;
    case WM_SELECTION:
        OnSelection();
        *result = 0;
        return TRUE;
    case WM_CELL_MAP:
        OnCellMapApplied();
        *result = 0;
        return TRUE;
    case WM_RESERVED:
        *result = 0;
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        break;   // then the default destroy handling
    case WM_SIZE: {
        RECT client = {};
        GetClientRect(m_hWnd, &client);
        const RECT area = {client.left + 1, client.top + 1, client.right, client.bottom};
        m_surface->SetWindow(m_hWnd, &area);
        break;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(m_hWnd, &paint);
        m_surface->RedrawAll();
        EndPaint(m_hWnd, &paint);
        *result = 0;
        return TRUE;
    }
    case WM_LBUTTONDBLCLK: {
        RECT area;
        const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(m_surface->GetWindowRect(&area), p)) {
            // -1 (no channel) is refused by the surface like any value from 512 up.
            m_surface->SelectChannel(ChannelAt(lParam));
            m_surface->ToggleSingleView();
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        const int channel = ChannelAt(lParam);
        m_surface->SelectChannel(channel);
        if (!m_surface->IsSingleView())
            m_dragSource = channel;
        SetCapture(m_hWnd);
        break;
    }
    case WM_MOUSEMOVE:
        if (m_dragSource != -1)
            m_surface->SetHighlightChannel(ChannelAt(lParam));
        break;
    case WM_LBUTTONUP:
        if (m_dragSource != -1) {
            const int target = ChannelAt(lParam);
            if (target != -1 && target != m_dragSource)
                m_surface->PutChannelInCell(m_dragSource, m_surface->CellOfChannel(target));
            m_surface->SetHighlightChannel(-1);
            m_dragSource = -1;
        }
        ReleaseCapture();
        break;
    default:
        break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CVideoWindow::OnDestroy() {
    if (!m_wired)
        return;
    m_wired = false;
    m_surface->ActiveCountNotifier().Unregister(m_hWnd, WM_CAMERA_COUNT, 0, 0);
    m_surface->LayoutNotifier().Message().Unregister(m_hWnd, WM_LAYOUT, 0, 0);
    m_surface->LayoutAppliedNotifier().Unregister(m_hWnd, WM_CELL_MAP, 0, 0);
    m_surface->SelectionNotifier().Message().Unregister(m_hWnd, WM_SELECTION, 0, 0);
    m_surface->SetWindow(nullptr, &kEmptyRect);   // releases the back-end
    CAppcCoreNetwork* network = m_core ? m_core->GetNetwork() : nullptr;
    if (!network)
        return;
    for (int s = 0; s < network->GetConnectionCount(); ++s) {
        CAppcCoreConnection* connection = network->GetConnection(s);
        if (!connection)
            continue;
        connection->GetStatus().StateNotifier().Message().Unregister(m_hWnd, WM_CONNECTION, 0, s);
        const int cameras = connection->GetParts().GetCameraCount();
        for (int j = 0; j < cameras && j < kCamerasPerServer; ++j) {
            CAppcCoreVideoCamera* camera = connection->GetParts().GetCamera(j);
            if (!camera)
                continue;
            CALLBACK_1& callback = m_callbacks[s * kCamerasPerServer + j];
            camera->GetView().RemoveView(callback.viewHandle);
            // Waits for a frame being drawn; none comes after it.
            camera->DecodedFrameNotifier().Unregister(&callback, nullptr, 0);
        }
    }
}
