/*
 * Guards a dome value and a count of pending commands with one lock, and notifies when the value
 * changes.
 */
#include "engine/camera/dome_state.h"

#include "runtime/app/object_block.h"

void STDMETHODCALLTYPE CDomeState::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void STDMETHODCALLTYPE CDomeState::SetValue(int value) {
    CCriticalSectionLock hold(m_lock);
    if (value == m_value)
        return;
    m_value = value;
    m_valueNotify.FireValue(value);
}

int STDMETHODCALLTYPE CDomeState::GetValue() {
    CCriticalSectionLock hold(m_lock);
    return m_value;
}

void CDomeState::AddPending() {
    CCriticalSectionLock hold(m_lock);
    ++m_pending;
}

void CDomeState::ReleasePending() {
    CCriticalSectionLock hold(m_lock);
    // Stopping at 0 absorbs a confirmation that arrives after Reset has cleared the count.
    if (m_pending > 0)
        --m_pending;
}

int CDomeState::GetPending() {
    CCriticalSectionLock hold(m_lock);
    return m_pending;
}

void CDomeState::Reset() {
    CCriticalSectionLock hold(m_lock);
    m_pending = 0;
    // SetValue enters the lock again on the same thread, which a Windows critical section allows.
    SetValue(0);
}
