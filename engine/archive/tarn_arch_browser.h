// The archive side of one server connection as the host sees it
// (ITarnArchBrowser): the archive browser and both archive readers, embedded
// in the connection, which calls Bind at start, OnConnected once connected
// and CloseIfOpen whenever it goes down.
//
// Reference counts go to the connection's ITarnServer (so a host's reference
// keeps the client alive); QueryInterface answers for itself; Release never
// frees it: it lives exactly as long as its connection.
#pragma once

#include <tarn/arch_browser.h>
#include <tarn/server.h>

#include "engine/archive/arch_browser.h"
#include "engine/archive/arch_map_reader2.h"
#include "engine/archive/arch_media_reader20.h"
#include "runtime/app/object_block.h"

class CAppcCoreConnection;

class CTarnArchBrowser : public CUnknownObject<CTarnArchBrowser, ITarnArchBrowser> {
public:
    static REFIID Iid() { return IID_ITarnArchBrowser; }
    // Bins of every map the host asks for.
    static const int kMapBins = 500;

    // Builds the browser (its timer thread starts) and the readers; the
    // connection (NULL in tests) also becomes the outer object.
    explicit CTarnArchBrowser(CAppcCoreConnection* connection);
    ~CTarnArchBrowser();

    ITarnServer* STDMETHODCALLTYPE GetServer() override;
    int STDMETHODCALLTYPE GetArchiveFlag() override;
    int STDMETHODCALLTYPE GetPlayState() override;
    int STDMETHODCALLTYPE IsBusy() override;
    int STDMETHODCALLTYPE Seek(int camera, LONGLONG time) override;
    LONGLONG STDMETHODCALLTYPE GetPosition() override;
    int STDMETHODCALLTYPE LoadMap(LONGLONG from, LONGLONG to) override;
    LONGLONG STDMETHODCALLTYPE GetMapFrom() override;
    LONGLONG STDMETHODCALLTYPE GetMapTo() override;
    int STDMETHODCALLTYPE Play() override;
    int STDMETHODCALLTYPE PlayDoubleSpeed() override;
    int STDMETHODCALLTYPE PlayFastest() override;
    int STDMETHODCALLTYPE Stop() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetPositionNotifier() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetStateNotifier() override;
    INotifyCallbackEx* STDMETHODCALLTYPE GetProgressNotifier() override;

    // The connection's milestones.
    void Bind();
    void OnConnected();
    void CloseIfOpen();

    CArchBrowser& Browser() { return m_browser; }
    const CArchBrowser& Browser() const { return m_browser; }
    CArchMediaReader20& MediaReader() { return m_mediaReader; }
    CArchMapReader2& MapReader() { return m_mapReader; }

private:
    CAppcCoreConnection* m_connection;
    CArchBrowser m_browser;
    CArchMediaReader20 m_mediaReader;
    CArchMapReader2 m_mapReader;
};
