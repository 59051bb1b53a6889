/*
 * Keeps one input's flags, name and values consistent under one lock and tells subscribers about
 * changes. The flag and name setters compare, store and then fire, so a repeated report stays
 * silent and the new value is already in place when a notifier fires. SetValues skips the compare.
 */
#include "engine/inout/input_status.h"

#include "runtime/settings/time_utils.h"

CInputStatus::CInputStatus() {
    Reset();
}

void CInputStatus::SetName(const std::string& name) {
    CCriticalSectionLock hold(m_lock);
    if (m_name == name) return;
    m_name = name;
    m_anyChanged.Fire();
}

void CInputStatus::SetAlarm(int alarm) {
    CCriticalSectionLock hold(m_lock);
    // Taken before the equality test, so a repeated report of the same non-zero alarm still moves
    // the time on. A report of 0 keeps the time of the last alarm.
    if (alarm) m_alarmTime = GetLocalNow();
    if (m_alarm == alarm) return;
    // Reports of 1, 0 and 2 leave the alarm at 2 but the latch at 3, because clearing an alarm
    // does not clear its latched bits; Reset does.
    m_latch |= alarm;
    m_alarm = alarm;
    m_alarmChanged.Fire();
    m_anyChanged.Fire();
}

void CInputStatus::SetActive(int active) {
    CCriticalSectionLock hold(m_lock);
    if (m_active == active) return;
    m_active = active;
    m_activeChanged.Fire();
    m_anyChanged.Fire();
}

void CInputStatus::SetPresent(int present) {
    CCriticalSectionLock hold(m_lock);
    if (m_present == present) return;
    m_present = present;
    m_anyChanged.Fire();
}

void CInputStatus::SetValues(const LONGLONG values[kValueCount]) {
    CCriticalSectionLock hold(m_lock);
    for (int i = 0; i < kValueCount; ++i) m_values[i] = values[i];
    m_valuesChanged.Fire();
}

void CInputStatus::Reset() {
    CCriticalSectionLock hold(m_lock);
    if (m_alarm) {
        m_alarm = 0;
        m_alarmChanged.Fire();
    }
    if (m_active) {
        m_active = 0;
        m_activeChanged.Fire();
    }
    // A non-zero alarm has also set the latch, so resetting an active alarm passes through here
    // and fires any-change as well.
    if (m_present || !m_name.empty() || m_latch) {
        m_present = 0;
        m_name.clear();
        m_latch = 0;
        m_anyChanged.Fire();
    }
    m_alarmTime = 0;
    bool anyValue = false;
    for (LONGLONG& value : m_values) {
        // Remembers whether one of the values was non-zero before it is wiped, so that the
        // notifier fires once, after the whole array is zero.
        anyValue = anyValue || value != 0;
        value = 0;
    }
    if (anyValue) m_valuesChanged.Fire();
}

std::string CInputStatus::GetName() {
    CCriticalSectionLock hold(m_lock);
    return m_name;
}

int CInputStatus::GetAlarm() {
    CCriticalSectionLock hold(m_lock);
    return m_alarm;
}

int CInputStatus::GetActive() {
    CCriticalSectionLock hold(m_lock);
    return m_active;
}

int CInputStatus::GetPresent() {
    CCriticalSectionLock hold(m_lock);
    return m_present;
}

int CInputStatus::GetLatch() {
    CCriticalSectionLock hold(m_lock);
    return m_latch;
}

LONGLONG CInputStatus::GetAlarmTime() {
    CCriticalSectionLock hold(m_lock);
    return m_alarmTime;
}

void CInputStatus::GetValues(LONGLONG out[kValueCount]) {
    CCriticalSectionLock hold(m_lock);
    for (int i = 0; i < kValueCount; ++i) out[i] = m_values[i];
}
