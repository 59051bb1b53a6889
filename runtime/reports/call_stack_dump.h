// Call-stack walker of the crash report. A thread cannot walk its own stack
// while it runs, so Dump starts a short-lived walker thread that suspends the
// calling thread, walks from the given start frame and reports frame by frame.
#pragma once

#include <windows.h>
#include <dbghelp.h>

#include "runtime/reports/dump_file.h"

class CDebugCallStackDump {
public:
    // Loads the symbols of every module of the process.
    CDebugCallStackDump();
    ~CDebugCallStackDump();

    virtual void DeletingDestructor(UINT flags);
    // Walker-thread callbacks, while the walked thread is suspended.
    virtual void OnBegin() {}
    virtual void OnLine(const char* text) { (void)text; }
    virtual void OnEnd() {}

    // Walks the calling thread's stack from `start`; returns when the walk is
    // done.
    void Dump(const STACKFRAME& start);

    // The report's start frame: program counter, frame and stack pointer of a
    // thread context, each in flat addressing mode, the rest zero.
    static STACKFRAME StartFrameFromContext(const CONTEXT& context);

    CDebugCallStackDump(const CDebugCallStackDump&) = delete;
    CDebugCallStackDump& operator=(const CDebugCallStackDump&) = delete;

    // Frame lines of one walk, at most.
    static constexpr int kMaxFrames = 1000;

private:
    static DWORD WINAPI WalkerThread(void* self);
    void Walk();

    HANDLE m_done;     // auto-reset, set by the walker when it has resumed the thread
    HANDLE m_thread;   // the walked thread, a duplicate valid during Dump
    STACKFRAME m_start;
};

// Writes each frame line, then CR LF, to a report file.
class CDbgCallStackDump : public CDebugCallStackDump {
public:
    explicit CDbgCallStackDump(CDumpFile* file) : m_file(file) {}
    ~CDbgCallStackDump() = default;

    void DeletingDestructor(UINT flags) override;
    void OnLine(const char* text) override;

private:
    CDumpFile* m_file;
};
