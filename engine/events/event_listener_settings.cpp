/*
 * Guards the listener's settings with one lock, held for a single read or write. Two calls in a
 * row are not one step: a reader may see a new port together with the old identity.
 */
#include "engine/events/event_listener_settings.h"

void CEventListenerSettings::SetEnabled(int enabled) {
    CCriticalSectionLock hold(m_lock);
    m_enabled = enabled;
}

int CEventListenerSettings::GetEnabled() {
    CCriticalSectionLock hold(m_lock);
    return m_enabled;
}

void CEventListenerSettings::SetPort(int port) {
    CCriticalSectionLock hold(m_lock);
    m_port = port;
}

int CEventListenerSettings::GetPort() {
    CCriticalSectionLock hold(m_lock);
    return m_port;
}

void CEventListenerSettings::SetIdentity(const std::string& identity) {
    CCriticalSectionLock hold(m_lock);
    m_identity = identity;
}

std::string CEventListenerSettings::GetIdentity() {
    CCriticalSectionLock hold(m_lock);
    // The copy is made before the guard releases the lock.
    return m_identity;
}
