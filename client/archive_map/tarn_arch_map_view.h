// CTarnArchMapView: the host's archive time map view (ITarnArchMapView) over
// one painter window bound to a server's archive browser. Its operations
// forward to the painter.
//
// Slots 3 to 11 make the library's module state current and restore the
// caller's on return. Everything runs on the thread of the client's UI
// queue, where the painter's notifications arrive.
#pragma once

#include <tarn/arch_map_view.h>
#include <tarn/client.h>

#include <memory>

#include "client/archive_map/arch_map_painter.h"
#include "runtime/app/object_block.h"

class CTarnArchMapView : public CUnknownObject<CTarnArchMapView, ITarnArchMapView> {
public:
    static REFIID Iid() { return IID_ITarnArchMapView; }
    static constexpr int kWidth = 400, kHeight = 100;

    // Takes a reference on the client, subscribes the painter to `browser`
    // through `uiQueue` and creates its window at (0, 0) of parent. `link`
    // (may be NULL) is the object behind `browser` when the view owns it.
    CTarnArchMapView(ITarnClient* client, int serverIndex, std::unique_ptr<CArchMapBrowserLink> link,
                     IArchMapBrowser* browser, ITaskQueue* uiQueue, HWND parent);
    // Destroys the window, then the painter (it unregisters and releases the
    // sink), then releases the client, which may take the engine with it.
    ~CTarnArchMapView();

    // FALSE when the window could not be made: such a view is not handed out.
    bool HasWindow() const { return m_painter.GetSafeHwnd() != nullptr; }
    CArchMapPainter& Painter() { return m_painter; }

    HWND STDMETHODCALLTYPE GetHwnd() override;
    ITarnClient* STDMETHODCALLTYPE GetClient() override;
    LONG STDMETHODCALLTYPE GetServerIndex() override;
    LONG STDMETHODCALLTYPE RowFromPoint(LONG x, LONG y) override;
    LONGLONG STDMETHODCALLTYPE TimeFromX(LONG x) override;
    LONG STDMETHODCALLTYPE XFromTime(LONGLONG time) override;
    void STDMETHODCALLTYPE SetHighlightedRow(LONG row) override;
    LONG STDMETHODCALLTYPE GetHighlightedRow() override;
    BOOL STDMETHODCALLTYPE SetEventSink(IWindowEventSink* sink) override;

private:
    // The counted client reference, dropped after every member declared
    // below it is gone.
    class CClientReference {
    public:
        explicit CClientReference(ITarnClient* client);
        ~CClientReference();
        CClientReference(const CClientReference&) = delete;
        CClientReference& operator=(const CClientReference&) = delete;
        ITarnClient* Get() const { return m_client; }

    private:
        ITarnClient* m_client;
    };

    int32_t m_serverIndex;
    CClientReference m_client;
    std::unique_ptr<CArchMapBrowserLink> m_link;
    CArchMapPainter m_painter;
};
