/*
 * Puts one connection's archive playback behind an interface: the playback calls go to m_browser,
 * while the server and the archive flag come from the connection. Bind hands the readers their
 * queue and the browser its cameras, and has to run before OnConnected, which attaches the
 * readers, opens the browser and loads the map of the current day. CloseIfOpen ends that, and the
 * destructor calls it as well.
 */
#include "engine/archive/tarn_arch_browser.h"

#include "engine/camera/appc_core_video.h"
#include "engine/server/appc_connection_parts.h"
#include "engine/server/appc_core_connection.h"
#include "runtime/settings/time_utils.h"

CTarnArchBrowser::CTarnArchBrowser(CAppcCoreConnection* connection) : m_connection(connection) {
    // Counts go to the connection's server interface; QueryInterface stays ours.
    if (connection) SetOuter(connection->GetInterface(), FALSE);
}

CTarnArchBrowser::~CTarnArchBrowser() {
    // The connection's shut-down has normally closed it; closed, the timer
    // thread no longer calls the readers while they go.
    CloseIfOpen();
}

ITarnServer* STDMETHODCALLTYPE CTarnArchBrowser::GetServer() {
    return m_connection ? m_connection->GetInterface() : nullptr;
}

int STDMETHODCALLTYPE CTarnArchBrowser::GetArchiveFlag() {
    return m_connection ? m_connection->GetArchiveFlag() : 0;
}

int STDMETHODCALLTYPE CTarnArchBrowser::GetPlayState() {
    return m_browser.GetPlayState();
}

int STDMETHODCALLTYPE CTarnArchBrowser::IsBusy() {
    return m_browser.IsBusy();
}

// Returns 1 whatever becomes of the request, as do LoadMap, Play, PlayDoubleSpeed, PlayFastest and
// Stop.
int STDMETHODCALLTYPE CTarnArchBrowser::Seek(int camera, LONGLONG time) {
    m_browser.Seek(camera, time);
    return 1;
}

LONGLONG STDMETHODCALLTYPE CTarnArchBrowser::GetPosition() {
    return m_browser.GetPosition();
}

// The bin count is fixed, so callers choose only the range; OnConnected loads with the same count.
int STDMETHODCALLTYPE CTarnArchBrowser::LoadMap(LONGLONG from, LONGLONG to) {
    m_browser.LoadMap(from, to, kMapBins);
    return 1;
}

LONGLONG STDMETHODCALLTYPE CTarnArchBrowser::GetMapFrom() {
    return m_browser.GetMapFrom();
}

LONGLONG STDMETHODCALLTYPE CTarnArchBrowser::GetMapTo() {
    return m_browser.GetMapTo();
}

int STDMETHODCALLTYPE CTarnArchBrowser::Play() {
    m_browser.Play();
    return 1;
}

int STDMETHODCALLTYPE CTarnArchBrowser::PlayDoubleSpeed() {
    m_browser.PlayDoubleSpeed();
    return 1;
}

int STDMETHODCALLTYPE CTarnArchBrowser::PlayFastest() {
    m_browser.PlayFastest();
    return 1;
}

int STDMETHODCALLTYPE CTarnArchBrowser::Stop() {
    m_browser.Stop();
    return 1;
}

INotifyCallbackEx* STDMETHODCALLTYPE CTarnArchBrowser::GetPositionNotifier() {
    return m_browser.PositionNotifier().GetCallbackExNotifier();
}

INotifyCallbackEx* STDMETHODCALLTYPE CTarnArchBrowser::GetStateNotifier() {
    return m_browser.StateNotifier().GetCallbackExNotifier();
}

INotifyCallbackEx* STDMETHODCALLTYPE CTarnArchBrowser::GetProgressNotifier() {
    return m_browser.ProgressNotifier().GetCallbackExNotifier();
}

void CTarnArchBrowser::Bind() {
    if (!m_connection) return;
    // Both readers send on the one video queue and keep a bare pointer to it, so it must outlive
    // their use of it.
    m_mediaReader.SetQueue(&m_connection->GetVideoQueue());
    m_mapReader.SetQueue(&m_connection->GetVideoQueue());
    m_browser.SetCameras(m_connection->GetParts().GetVideoNode());
}

void CTarnArchBrowser::OnConnected() {
    if (!m_connection || !m_connection->GetArchiveFlag()) return;
    // A reconnect can find the browser still open; it is closed before the readers are attached
    // again.
    if (m_browser.IsOpen()) m_browser.Close();
    CAppcCoreVideo* cameras = m_connection->GetParts().GetVideoNode();
    m_browser.Attach(cameras ? cameras->GetCameraMask() : 0, CAppcCoreVideo::kCameraCount, &m_mediaReader,
                     &m_mapReader);
    m_browser.Open();
    // Open forgot the shown cameras: the cameras tell them again.
    m_connection->GetParts().UpdateArchiveCameraMask();
    // One reading of the clock serves both ends, so the range stays a single day even when
    // midnight passes between the two calls.
    const TARN_TIME now = GetLocalNow();
    m_browser.LoadMap(StartOfDay(now), EndOfDay(now), kMapBins);
}

// Testing first lets the destructor call this after a shut-down that has already closed the
// browser.
void CTarnArchBrowser::CloseIfOpen() {
    if (m_browser.IsOpen()) m_browser.Close();
}
