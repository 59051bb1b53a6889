#include "engine/server/appc_core_connection_link.h"

#include "engine/server/appc_core_connection.h"

ITarnServer* CAppcCoreConnectionLink::GetServer() {
    return m_connection->GetInterface();
}

int CAppcCoreConnectionLink::GetProtocolVersion() {
    return m_connection->GetStatus().GetProtocolVersion();
}

int CAppcCoreConnectionLink::GetModeFlags() {
    return m_connection->GetStatus().GetConnectParams().modeFlags;
}

void CAppcCoreConnectionLink::SendVideo(int type, const void* data, int length) {
    m_connection->SendVideo(type, data, length);
}

void CAppcCoreConnectionLink::SendControl(int type, const void* data, int length) {
    m_connection->SendControl(type, data, length);
}

void CAppcCoreConnectionLink::SendStream(int camera, int type, const void* data, int length) {
    if (CSocketVideoBuffer* queue = m_connection->GetConnectionState().GetCameraQueue(camera))
        queue->Queue(type, data, length);
}

void CAppcCoreConnectionLink::SetArchiveCameraMask(DWORD mask) {
    m_connection->GetArchFacade().Browser().SetCameraMask(mask);
}
