/*
 * Adds the camera node and the archive facade to the audio and inout parts of the base class.
 * Camera operations go to m_video, which is present for the object's whole life, while archive
 * operations go through m_connection, which may be null and then makes them do nothing.
 */
#include "engine/server/appc_connection_video_parts.h"

#include "engine/server/appc_core_connection.h"
#include "runtime/settings/text_utils.h"

// The base is built first, so the inout and audio nodes exist before the video node. m_link has to
// be declared ahead of m_video in the class, since its pointer is passed on here; without a
// connection that pointer is null.
CAppcConnectionVideoParts::CAppcConnectionVideoParts(CAppcCoreConnectionState* state,
                                                     CAppcCoreConnection* connection, CAppEnvironment* env)
    : CAppcConnectionRecordParts(state),
      m_connection(connection),
      m_link(connection ? new CAppcCoreConnectionLink(connection) : nullptr),
      m_video(new CAppcCoreVideo(state, m_link.get(), env)) {}

// The video node goes first, while m_link, whose pointer it was given, still exists: members are
// destroyed after this body, and the base then deletes audio and inout.
CAppcConnectionVideoParts::~CAppcConnectionVideoParts() {
    CAppObjectEx::DeleteNode(m_video);
}

CAppcConnectionParts* CAppcConnectionVideoParts::Create(CAppcCoreConnectionState* state,
                                                        CAppcCoreConnection* connection, CAppEnvironment* env) {
    // The caller owns the result and can delete it through the base pointer, whose destructor is
    // virtual.
    return new CAppcConnectionVideoParts(state, connection, env);
}

CAppObjectEx* CAppcConnectionVideoParts::GetNode(int which) {
    return which == kVideo ? m_video : CAppcConnectionRecordParts::GetNode(which);
}

void CAppcConnectionVideoParts::VideoResync() {
    m_video->Resync();
}

void CAppcConnectionVideoParts::VideoResetAll() {
    m_video->ResetAll();
}

void CAppcConnectionVideoParts::SendVideoEnable(int on) {
    m_video->SendVideoEnable(on);
}

void CAppcConnectionVideoParts::UpdateArchiveCameraMask() {
    m_video->UpdateArchiveCameraMask();
}

int CAppcConnectionVideoParts::GetCameraCount() {
    return m_video->GetCameraCount();
}

bool CAppcConnectionVideoParts::HasCamera(int camera) {
    return m_video->GetCamera(camera) != nullptr;
}

bool CAppcConnectionVideoParts::IsCameraPresent(int camera) {
    return m_video->IsCameraPresent(camera);
}

void CAppcConnectionVideoParts::SetCameraStreamStateCode(int camera, int code) {
    m_video->SetStreamState(camera, code);
}

void CAppcConnectionVideoParts::SetCameraDataFlag(int camera, int fresh) {
    // Any non-zero value is passed on as 1.
    if (CAppcCoreVideoCamera* target = m_video->GetCamera(camera))
        target->GetState().SetDataFlag(fresh ? 1 : 0, TRUE);
}

ITarnVideoChannel* CAppcConnectionVideoParts::GetVideoChannel(int camera) {
    // No null check is needed: converting a null camera pointer to its interface base keeps it
    // null.
    return m_video->GetCamera(camera);
}

void CAppcConnectionVideoParts::PostCameraStatusText(int camera, int code, const wchar_t* text) {
    CAppcCoreVideoCamera* target = m_video->GetCamera(camera);
    if (!target || !text)
        return;
    // The narrowed temporary lives until the call returns, and PostStatusText copies the text into
    // its own string.
    target->GetVideoProcess().PostStatusText(code, NarrowString(text).c_str());
}

void CAppcConnectionVideoParts::ArchiveBind() {
    if (m_connection) m_connection->GetArchFacade().Bind();
}

void CAppcConnectionVideoParts::ArchiveCloseIfOpen() {
    if (m_connection) m_connection->GetArchFacade().CloseIfOpen();
}

void CAppcConnectionVideoParts::ArchiveOnConnected() {
    if (m_connection) m_connection->GetArchFacade().OnConnected();
}

ITarnArchBrowser* CAppcConnectionVideoParts::GetArchBrowser() {
    return m_connection ? &m_connection->GetArchFacade() : nullptr;
}
