#include "engine/archive/arch_browser_timer.h"

CArchBrowserTimer::CArchBrowserTimer(CArchBrowserTimerIf* browser)
    : m_browser(browser), m_timer(CreateWaitableTimerA(nullptr, FALSE, nullptr)) {}

CArchBrowserTimer::~CArchBrowserTimer() = default;

int CArchBrowserTimer::Run() {
    const HANDLE handles[2] = {m_stopEvent.Get(), m_timer.Get()};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0 + 1) break;   // the stop event, or a failed wait
        m_browser->OnTimer();
    }
    return ExitInstance();
}

void CArchBrowserTimer::Wake(int64_t due) {
    if (due < 0) due = 0;
    if (due > kMaxDue) due = kMaxDue;
    if (m_observer) m_observer(due);
    LARGE_INTEGER when;
    when.QuadPart = -due;   // negative: relative to now
    SetWaitableTimer(m_timer.Get(), &when, 0, nullptr, nullptr, FALSE);
}
