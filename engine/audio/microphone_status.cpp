#include "engine/audio/microphone_status.h"

void CMicrophoneStatus::Reset() {
    CCriticalSectionLock hold(m_lock);
    if (!m_flag) return;
    m_flag = 0;
    m_changed.Fire();
}

int CMicrophoneStatus::GetFlag() {
    CCriticalSectionLock hold(m_lock);
    return m_flag;
}
