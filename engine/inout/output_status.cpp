/*
 * Holds what the server reported about one output and fires a notifier only when a stored value
 * really changes. Setters and Reset store first and fire second, all under the record's lock.
 */
#include "engine/inout/output_status.h"

void COutputStatus::SetName(const std::string& name) {
    CCriticalSectionLock hold(m_lock);
    if (m_name == name) return;
    m_name = name;
    m_presentChanged.Fire();
}

void COutputStatus::SetPresent(int present) {
    CCriticalSectionLock hold(m_lock);
    if (m_present == present) return;
    m_present = present;
    m_presentChanged.Fire();
}

void COutputStatus::SetOn(int on) {
    CCriticalSectionLock hold(m_lock);
    // The whole int is compared, so 1 followed by 2 counts as a change although both mean on.
    if (m_on == on) return;
    m_on = on;
    m_onChanged.Fire();
}

void COutputStatus::Reset() {
    CCriticalSectionLock hold(m_lock);
    if (m_on) {
        m_on = 0;
        m_onChanged.Fire();
    }
    // Both fields are cleared before the single fire, so subscribers get one notification and
    // never find the output absent but still named.
    if (m_present || !m_name.empty()) {
        m_present = 0;
        m_name.clear();
        m_presentChanged.Fire();
    }
}

std::string COutputStatus::GetName() {
    CCriticalSectionLock hold(m_lock);
    return m_name;
}

int COutputStatus::GetPresent() {
    CCriticalSectionLock hold(m_lock);
    return m_present;
}

int COutputStatus::GetOn() {
    CCriticalSectionLock hold(m_lock);
    return m_on;
}
