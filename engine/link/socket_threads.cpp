#include "engine/link/socket_threads.h"

#include "afx/afx_thread.h"
#include "runtime/settings/settings.h"

SILENCE_VERDICT JudgeSilence(DWORD nowTick, DWORD lastReceiveTick, int aliveTimeout) {
    SILENCE_VERDICT verdict = {false, 1, false};
    if (aliveTimeout <= 0) return verdict;
    DWORD silence = (nowTick - lastReceiveTick) / 1000;
    verdict.judged = true;
    verdict.alive = silence <= static_cast<DWORD>(aliveTimeout) ? 1 : 0;
    verdict.sendKeepAlive = silence > 2;
    return verdict;
}

int ReadAliveTimeout() {
    return GetKelcInt(settings::kSessionTimeoutSec, settings::kSessionTimeoutSecDefault);
}

void StopSocketThread(CWinThread* thread) {
    if (!thread) return;
    thread->PostThreadMessage(WM_QUIT, 0, 0);
    if (thread->m_hThread && WaitForSingleObject(thread->m_hThread, 30000) == WAIT_TIMEOUT) {
        // A thread stuck past the stop timeout still uses the object and the
        // connection's queues and state: wait until it has really ended.
        WaitForSingleObject(thread->m_hThread, INFINITE);
    }
    delete thread;
}
