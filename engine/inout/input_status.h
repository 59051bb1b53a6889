// The state record of one alarm input: alarm, active and present flags, the
// alarm latch, the name, the ten values of the input-values message and the
// time of the last alarm report.
//
// Lock: every accessor takes the record's own lock, and the notifiers fire
// while it is held (lock order: record, notifier, task queue). Notifiers
// carry no values.
#pragma once

#include <windows.h>

#include <string>

#include "afx/afx_sync.h"
#include "runtime/notify/notify.h"

class CInputStatus {
public:
    static const int kValueCount = 10;

    // Ends as a reset does (nothing to fire yet).
    CInputStatus();
    CInputStatus(const CInputStatus&) = delete;
    CInputStatus& operator=(const CInputStatus&) = delete;

    // Case-sensitive compare; fires any-change.
    void SetName(const std::string& name);
    // Non-zero: the alarm time becomes local now (also when unchanged). A
    // change ORs the value into the latch and fires alarm, then any-change.
    void SetAlarm(int alarm);
    // Fires active, then any-change.
    void SetActive(int active);
    // Fires any-change.
    void SetPresent(int present);
    // Copies all ten and fires the values notifier, also when none changed.
    void SetValues(const LONGLONG values[kValueCount]);
    // Every field back to its initial value, firing what changed.
    void Reset();

    std::string GetName();
    int GetAlarm();
    int GetActive();
    int GetPresent();
    int GetLatch();
    LONGLONG GetAlarmTime();   // local time, 100-ns units; 0 before any alarm
    void GetValues(LONGLONG out[kValueCount]);

    CNotify& AlarmNotifier() { return m_alarmChanged; }
    CNotify& ActiveNotifier() { return m_activeChanged; }
    CNotify& AnyNotifier() { return m_anyChanged; }
    CNotify& ValuesNotifier() { return m_valuesChanged; }

private:
    CCriticalSection m_lock;
    int m_alarm = 0;
    int m_active = 0;
    int m_present = 0;
    int m_latch = 0;   // OR of every alarm value since the last reset
    std::string m_name;
    LONGLONG m_values[kValueCount] = {};
    LONGLONG m_alarmTime = 0;
    CNotify m_alarmChanged{CNotify::kState};
    CNotify m_activeChanged{CNotify::kState};
    CNotify m_anyChanged{CNotify::kState};
    CNotify m_valuesChanged{CNotify::kState};
};
