// One I/O completion port, closed by its owner's destruction.
#pragma once

#include <afx/afx_sync.h>

class CIoCompletionPort {
public:
    // A concurrency value of 1000: the port never holds a worker back.
    CIoCompletionPort() { Create(); }

    HANDLE Handle() const { return m_port.Get(); }
    // A new port in place of the old one (which is closed).
    BOOL Create() {
        m_port.Attach(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1000));
        return m_port.Get() != nullptr;
    }
    void Close() { m_port.Close(); }

private:
    CHandle m_port;
};
