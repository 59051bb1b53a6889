/*
 * Keeps a bounded queue whose changes and notifications share one lock hold, so the index Add
 * reports is still right when it fires.
 */
#include "engine/events/server_event_list.h"

void CServerEventList::Add(const CServerEventRecord& record) {
    CCriticalSectionLock hold(m_lock);
    // When full, the other records move down one place and the new one gets index 20 again.
    if (static_cast<int>(m_records.size()) >= kMaxRecords) m_records.pop_front();
    m_records.push_back(record);
    m_added.FireValue(static_cast<int>(m_records.size()) - 1);
}

void CServerEventList::Clear() {
    CCriticalSectionLock hold(m_lock);
    m_records.clear();
    m_cleared.Fire();
}

int CServerEventList::GetCount() {
    CCriticalSectionLock hold(m_lock);
    return static_cast<int>(m_records.size());
}

bool CServerEventList::Get(int index, CServerEventRecord* out) {
    CCriticalSectionLock hold(m_lock);
    if (index < 0 || index >= static_cast<int>(m_records.size())) return false;
    // A null out just tests the index.
    if (out) *out = m_records[static_cast<size_t>(index)];
    return true;
}
