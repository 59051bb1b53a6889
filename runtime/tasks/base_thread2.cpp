#include "runtime/tasks/base_thread2.h"

void CBaseThread2::Stop() {
    ::PostThreadMessageA(m_nThreadID, WM_QUIT, 0, 0);
    WaitForSingleObject(m_hThread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(m_hThread, &code);
    delete this;
}
