// The class library's thread object: one Win32 thread with a message queue,
// started by CreateThread and run through InitInstance, Run and ExitInstance.
//
// These objects never cross the binary interface (no host reads their table),
// so they use an ordinary virtual destructor: deleting a thread object through
// a base pointer runs the whole chain.
#pragma once

#include <windows.h>
#include "afx_sync.h"

class CWinThread {
public:
    CWinThread();
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread. Returns once the new thread has its message queue,
    // so a thread message posted right afterwards (WM_QUIT among them) is never
    // lost. With CREATE_SUSPENDED in `flags` the thread waits until
    // ResumeThread, which then returns once the queue exists. FALSE when the
    // thread could not be created; the object is then not deleted.
    BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
    DWORD ResumeThread();
    DWORD SuspendThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Runs on the new thread, once its message queue exists. FALSE ends the
    // thread after ExitInstance.
    virtual BOOL InitInstance() { return TRUE; }
    // The thread's work; the default is the message loop, which ends on
    // WM_QUIT and returns ExitInstance's result as the exit code.
    virtual int Run();
    virtual int ExitInstance() { return m_exitCode; }
    // Sees every message the loop takes before it is dispatched; TRUE when it
    // was handled here.
    virtual BOOL PreTranslateMessage(MSG* message);
    // The thread's message map: messages posted to the thread itself (no
    // window). TRUE when handled.
    virtual BOOL OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HANDLE m_hThread = nullptr;      // owned; closed by the destructor
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;       // the thread deletes this object when it ends

protected:
    // One round of the message loop: FALSE when WM_QUIT arrived.
    BOOL PumpMessage();
    int m_exitCode = 0;              // wParam of the WM_QUIT that ended the loop

private:
    static DWORD WINAPI ThreadEntry(void* self);
    HANDLE m_hStarted = nullptr;     // set by the new thread once its queue exists
};
