/*
 * Ties one painter window to a counted client and answers the host's calls from the painter or
 * from stored fields. The window is created last, once the client reference, link and painter
 * exist, and is taken down first. In between, a call holds no state of its own beyond the module
 * state guard.
 */
#include "client/archive_map/tarn_arch_map_view.h"

#include "afx/module_state.h"

CTarnArchMapView::CClientReference::CClientReference(ITarnClient* client) : m_client(client) {
    if (m_client) m_client->AddRef();
}

CTarnArchMapView::CClientReference::~CClientReference() {
    // Runs after the guard in the view's destructor body has ended, so the client's release needs
    // a guard of its own.
    CModuleStateGuard moduleState;
    if (m_client) m_client->Release();
}

CTarnArchMapView::CTarnArchMapView(ITarnClient* client, int serverIndex, std::unique_ptr<CArchMapBrowserLink> link,
                                   IArchMapBrowser* browser, ITaskQueue* uiQueue, HWND parent)
    : m_serverIndex(serverIndex), m_client(client), m_link(std::move(link)), m_painter(browser, uiQueue) {
    CModuleStateGuard moduleState;
    // The result is not kept: HasWindow tells the caller afterwards whether a window came of it.
    m_painter.Create(parent, {0, 0, kWidth, kHeight});
}

CTarnArchMapView::~CTarnArchMapView() {
    // The sink sees WM_DESTROY and WM_NCDESTROY below while this object's
    // count is 0: a sink that takes and drops a reference must not delete it
    // a second time.
    m_block.deleteOnRelease = FALSE;
    CModuleStateGuard moduleState;
    m_painter.DestroyWindow();
    // Then the painter, the link and last the client go, in that order.
}

HWND STDMETHODCALLTYPE CTarnArchMapView::GetHwnd() {
    CModuleStateGuard moduleState;
    return m_painter.GetSafeHwnd();
}

ITarnClient* STDMETHODCALLTYPE CTarnArchMapView::GetClient() {
    CModuleStateGuard moduleState;
    // Handed out without an AddRef: the pointer is covered by the view's own reference, and a
    // caller that keeps it longer needs another.
    return m_client.Get();
}

LONG STDMETHODCALLTYPE CTarnArchMapView::GetServerIndex() {
    CModuleStateGuard moduleState;
    return m_serverIndex;
}

LONG STDMETHODCALLTYPE CTarnArchMapView::RowFromPoint(LONG x, LONG y) {
    CModuleStateGuard moduleState;
    return m_painter.RowFromPoint({x, y});
}

LONGLONG STDMETHODCALLTYPE CTarnArchMapView::TimeFromX(LONG x) {
    CModuleStateGuard moduleState;
    return m_painter.TimeFromX(x);
}

LONG STDMETHODCALLTYPE CTarnArchMapView::XFromTime(LONGLONG time) {
    CModuleStateGuard moduleState;
    return m_painter.XFromTime(time);
}

void STDMETHODCALLTYPE CTarnArchMapView::SetHighlightedRow(LONG row) {
    CModuleStateGuard moduleState;
    m_painter.SetHighlightedRow(row);
}

LONG STDMETHODCALLTYPE CTarnArchMapView::GetHighlightedRow() {
    CModuleStateGuard moduleState;
    return m_painter.GetHighlightedRow();
}

BOOL STDMETHODCALLTYPE CTarnArchMapView::SetEventSink(IWindowEventSink* sink) {
    CModuleStateGuard moduleState;
    return m_painter.SetEventSink(static_cast<ITarnArchMapView*>(this), sink);
}
