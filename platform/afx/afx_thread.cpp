#include "afx_thread.h"

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
    if (m_hThread)
        CloseHandle(m_hThread);
    if (m_hStarted)
        CloseHandle(m_hStarted);
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
    if (m_hThread)
        return FALSE;
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!started)
        return FALSE;
    m_hStarted = started;
    DWORD id = 0;
    HANDLE thread = ::CreateThread(security, stackSize, &CWinThread::ThreadEntry, this, CREATE_SUSPENDED, &id);
    if (!thread) {
        DWORD error = GetLastError();
        m_hStarted = nullptr;
        CloseHandle(started);
        SetLastError(error);
        return FALSE;
    }
    m_hThread = thread;
    m_nThreadID = id;
    if (flags & CREATE_SUSPENDED)
        return TRUE;
    // From the resume on, an auto-deleting thread may end and free this
    // object at any time: only locals are touched afterwards.
    ::ResumeThread(thread);
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    return TRUE;
}

DWORD CWinThread::ResumeThread() {
    HANDLE started = m_hStarted;
    DWORD previous = ::ResumeThread(m_hThread);
    if (started && previous == 1) {
        WaitForSingleObject(started, INFINITE);
        CloseHandle(started);
    }
    return previous;
}

DWORD CWinThread::SuspendThread() {
    return ::SuspendThread(m_hThread);
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

DWORD WINAPI CWinThread::ThreadEntry(void* param) {
    CWinThread* self = static_cast<CWinThread*>(param);
    MSG msg;
    // Peeking makes the system create this thread's message queue.
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HANDLE started = self->m_hStarted;
    self->m_hStarted = nullptr;
    SetEvent(started);   // the creator closes it

    int code = 0;
    // No C++ exception leaves a thread procedure.
    try {
        if (self->InitInstance())
            code = self->Run();
        else
            code = self->ExitInstance();
    } catch (...) {
        code = -1;
    }
    if (self->m_bAutoDelete)
        delete self;
    return static_cast<DWORD>(code);
}

BOOL CWinThread::PumpMessage() {
    MSG msg;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
        m_exitCode = got == 0 ? static_cast<int>(msg.wParam) : -1;
        return FALSE;
    }
    if (PreTranslateMessage(&msg))
        return TRUE;
    if (!msg.hwnd && OnThreadMessage(msg.message, msg.wParam, msg.lParam))
        return TRUE;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return TRUE;
}

int CWinThread::Run() {
    while (PumpMessage()) {
    }
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWinThread::OnThreadMessage(UINT, WPARAM, LPARAM) {
    return FALSE;
}
