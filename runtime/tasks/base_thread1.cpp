#include "runtime/tasks/base_thread1.h"

CBaseThread1::CBaseThread1() : m_stopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    m_bAutoDelete = FALSE;
}

int CBaseThread1::Run() {
    WaitForSingleObject(m_stopEvent.Get(), INFINITE);
    return ExitInstance();
}

void CBaseThread1::Stop() {
    SetEvent(m_stopEvent.Get());
    WaitForSingleObject(m_hThread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(m_hThread, &code);
    delete this;
}
