// Base of the long-lived threads that wait on kernel objects: a stop event
// (manual reset, so it stays set once Stop has set it) that a derived Run
// watches. The owner keeps the object until Stop, which deletes it.
#pragma once

#include <afx/afx_thread.h>

class CBaseThread1 : public CWinThread {
public:
    CBaseThread1();

    BOOL InitInstance() override { return TRUE; }
    // Waits for the stop event; derived classes replace it and return soon
    // after the event is set.
    int Run() override;
    int ExitInstance() override { return 0; }

    // From the owner's thread, never the thread itself: sets the stop event,
    // waits for the thread to end and deletes this object.
    virtual void Stop();

    HANDLE StopEvent() const { return m_stopEvent.Get(); }

protected:
    CHandle m_stopEvent;   // manual reset, created not signalled
};
