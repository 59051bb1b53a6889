// The archive browser's thread: sleeps on an auto-reset waitable timer and
// calls the browser's OnTimer each time it fires. Wake arms the timer once,
// relative to now; a later Wake replaces an earlier due time.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <functional>

#include "runtime/tasks/base_thread1.h"

// The one operation the timer thread calls.
class CArchBrowserTimerIf {
public:
    virtual void STDMETHODCALLTYPE OnTimer() = 0;
};

class CArchBrowserTimer : public CBaseThread1 {
public:
    // Longest wait the browser arms: 4 s in 100-ns units.
    static const int64_t kMaxDue = 40000000;

    explicit CArchBrowserTimer(CArchBrowserTimerIf* browser);
    ~CArchBrowserTimer() override;

    int Run() override;
    // Arms the timer `due` 100-ns units from now, clamped to 0..4 s.
    void Wake(int64_t due);
    // Test seam: sees every clamped due time Wake arms (under the caller's locks).
    void SetWakeObserver(std::function<void(int64_t)> observer) { m_observer = std::move(observer); }

private:
    CArchBrowserTimerIf* m_browser;
    CHandle m_timer;   // auto-reset waitable timer
    std::function<void(int64_t)> m_observer;
};
