#include "engine/appc_connection_record_parts.h"

#include "engine/appc_core_connection_state.h"

bool CAppcConnectionRecordParts::IsCameraPresent(int camera) {
    return m_state->IsCameraPresent(camera) != 0;
}

void CAppcConnectionRecordParts::SetCameraStreamStateCode(int camera, int code) {
    m_state->SetCameraStreamState(camera, code);
}

void CAppcConnectionRecordParts::VideoResetAll() {
    m_state->ResetRecords();
}
