#include "engine/audio/audio_channel_status.h"

void CAudioChannelStatus::SetName(const std::string& name) {
    CCriticalSectionLock hold(m_lock);
    if (m_name == name) return;
    m_name = name;
    m_nameChanged.Fire();
    m_anyChanged.Fire();
}

void CAudioChannelStatus::SetPresent(int present) {
    CCriticalSectionLock hold(m_lock);
    if (m_present == present) return;
    m_present = present;
    m_presentChanged.Fire();
    m_anyChanged.Fire();
}

void CAudioChannelStatus::SetStatus(int a, int b) {
    CCriticalSectionLock hold(m_lock);
    if (m_statusA != a) {
        m_statusA = a;
        m_statusAChanged.Fire();
        m_anyChanged.Fire();
    }
    if (m_statusB != b) {
        m_statusB = b;
        m_statusBChanged.Fire();
        m_anyChanged.Fire();
    }
}

void CAudioChannelStatus::SetAlive(int alive) {
    CCriticalSectionLock hold(m_lock);
    if (m_alive == alive) return;
    m_alive = alive;
    m_aliveChanged.Fire();
}

int CAudioChannelStatus::AddUse() {
    CCriticalSectionLock hold(m_lock);
    return ++m_useCount;
}

int CAudioChannelStatus::ReleaseUse() {
    CCriticalSectionLock hold(m_lock);
    return --m_useCount;
}

void CAudioChannelStatus::Reset() {
    CCriticalSectionLock hold(m_lock);
    SetName(std::string());
    SetPresent(0);
    SetStatus(0, 0);
    SetAlive(1);
}

std::string CAudioChannelStatus::GetName() {
    CCriticalSectionLock hold(m_lock);
    return m_name;
}

int CAudioChannelStatus::GetPresent() {
    CCriticalSectionLock hold(m_lock);
    return m_present;
}

int CAudioChannelStatus::GetStatusA() {
    CCriticalSectionLock hold(m_lock);
    return m_statusA;
}

int CAudioChannelStatus::GetStatusB() {
    CCriticalSectionLock hold(m_lock);
    return m_statusB;
}

int CAudioChannelStatus::GetAlive() {
    CCriticalSectionLock hold(m_lock);
    return m_alive;
}

int CAudioChannelStatus::GetUseCount() {
    CCriticalSectionLock hold(m_lock);
    return m_useCount;
}
