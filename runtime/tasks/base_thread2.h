// Base of the long-lived threads that run a message loop (the event-listening
// threads). Starting returns once the thread's message queue exists, so Stop's
// quit message always arrives. The owner keeps the object until Stop, which
// deletes it.
#pragma once

#include <afx/afx_thread.h>

class CBaseThread2 : public CWinThread {
public:
    CBaseThread2() { m_bAutoDelete = FALSE; }

    BOOL InitInstance() override { return TRUE; }

    // From the owner's thread, never the thread itself: posts WM_QUIT (the loop
    // ends and ExitInstance runs on the thread), waits for the thread to end
    // and deletes this object.
    void Stop();
};
