// The state record of one switchable output: name, presence and on flag.
//
// Lock: every accessor takes the record's own lock, and the notifiers fire
// while it is held. Notifiers carry no values.
#pragma once

#include <string>

#include "afx/afx_sync.h"
#include "runtime/notify/notify.h"

class COutputStatus {
public:
    COutputStatus() = default;
    COutputStatus(const COutputStatus&) = delete;
    COutputStatus& operator=(const COutputStatus&) = delete;

    // Case-sensitive compare; fires the present notifier.
    void SetName(const std::string& name);
    // Fires the present notifier.
    void SetPresent(int present);
    // Fires the on notifier.
    void SetOn(int on);
    // On off (on notifier); presence and name cleared (present notifier).
    void Reset();

    std::string GetName();
    int GetPresent();
    int GetOn();

    CNotify& OnNotifier() { return m_onChanged; }
    // Presence or name changed.
    CNotify& PresentNotifier() { return m_presentChanged; }

private:
    CCriticalSection m_lock;
    std::string m_name;
    int m_present = 0;
    int m_on = 0;
    CNotify m_onChanged{CNotify::kState};
    CNotify m_presentChanged{CNotify::kState};
};
