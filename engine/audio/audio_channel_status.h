// The state record of one audio channel: what the server reports (name,
// presence, two status flags), the data watchdog's alive flag and the host's
// use count.
//
// Lock: every accessor takes the record's own lock, and the notifiers fire
// while it is held (lock order: record, notifier, task queue). A setter fires
// only when the value changes; notifiers carry no values.
#pragma once

#include <windows.h>

#include <string>

#include "afx/afx_sync.h"
#include "runtime/notify/notify.h"

class CAudioChannelStatus {
public:
    CAudioChannelStatus() = default;
    CAudioChannelStatus(const CAudioChannelStatus&) = delete;
    CAudioChannelStatus& operator=(const CAudioChannelStatus&) = delete;

    // Case-sensitive compare; fires name, then any-change.
    void SetName(const std::string& name);
    // Fires present, then any-change.
    void SetPresent(int present);
    // a first (status A, any-change), then b (status B, any-change).
    void SetStatus(int a, int b);
    // Fires alive only.
    void SetAlive(int alive);
    // Use count + 1 / - 1, the new value; no notifier, no clamping.
    int AddUse();
    int ReleaseUse();
    // Name, presence and status back to empty and 0, alive to 1, each firing
    // what changed; the use count stays.
    void Reset();

    std::string GetName();
    int GetPresent();
    int GetStatusA();
    int GetStatusB();
    int GetAlive();
    int GetUseCount();

    CNotify& NameNotifier() { return m_nameChanged; }
    CNotify& StatusANotifier() { return m_statusAChanged; }
    CNotify& PresentNotifier() { return m_presentChanged; }
    CNotify& StatusBNotifier() { return m_statusBChanged; }
    CNotify& AliveNotifier() { return m_aliveChanged; }
    // Name, presence or status changed: the one handed to the host.
    CNotify& AnyNotifier() { return m_anyChanged; }

private:
    CCriticalSection m_lock;
    int m_useCount = 0;
    std::string m_name;
    int m_present = 0;
    int m_statusA = 0;
    int m_statusB = 0;
    int m_alive = 1;
    CNotify m_nameChanged{CNotify::kState};
    CNotify m_statusAChanged{CNotify::kState};
    CNotify m_presentChanged{CNotify::kState};
    CNotify m_statusBChanged{CNotify::kState};
    CNotify m_aliveChanged{CNotify::kState};
    CNotify m_anyChanged{CNotify::kState};
};
