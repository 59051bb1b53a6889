// The microphone's state record: one flag that nothing in the library sets
// yet, and its notifier, fired when a reset clears the flag.
#pragma once

#include "afx/afx_sync.h"
#include "runtime/notify/notify.h"

class CMicrophoneStatus {
public:
    CMicrophoneStatus() = default;
    CMicrophoneStatus(const CMicrophoneStatus&) = delete;
    CMicrophoneStatus& operator=(const CMicrophoneStatus&) = delete;

    void Reset();
    int GetFlag();
    CNotify& Notifier() { return m_changed; }

private:
    CCriticalSection m_lock;
    int m_flag = 0;
    CNotify m_changed;
};
