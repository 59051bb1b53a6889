/*
 * Walks the stack of the thread that calls Dump from a second thread. Dump keeps the start frame
 * and a handle to its own thread in members, starts the walker and blocks on m_done; Walk suspends
 * that thread, formats its frames for OnLine, resumes it and sets the event. CDbgCallStackDump
 * sends those lines to a file. The members hold the state of one walk, so one object must not run
 * two Dumps at once.
 */
#include "runtime/reports/call_stack_dump.h"

#include <stdio.h>
#include <string.h>

#include "runtime/app/object_block.h"

CDebugCallStackDump::CDebugCallStackDump()
    : m_done(CreateEventA(nullptr, FALSE, FALSE, nullptr)), m_thread(nullptr), m_start() {
    SymInitialize(GetCurrentProcess(), nullptr, TRUE);
}

CDebugCallStackDump::~CDebugCallStackDump() {
    SymCleanup(GetCurrentProcess());
    if (m_done)
        CloseHandle(m_done);
}

void CDebugCallStackDump::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

STACKFRAME CDebugCallStackDump::StartFrameFromContext(const CONTEXT& context) {
    STACKFRAME frame;
    memset(&frame, 0, sizeof frame);
    frame.AddrPC.Offset = context.Eip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrStack.Mode = AddrModeFlat;
    return frame;
}

void CDebugCallStackDump::Dump(const STACKFRAME& start) {
    m_start = start;
    HANDLE process = GetCurrentProcess();
    // GetCurrentThread gives a pseudo-handle that would mean the walker itself when used there, so
    // a real handle is made.
    if (!DuplicateHandle(process, GetCurrentThread(), process, &m_thread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return;
    HANDLE walker = m_done ? CreateThread(nullptr, 0, WalkerThread, this, 0, nullptr) : nullptr;
    if (walker) {
        WaitForSingleObject(m_done, INFINITE);
        CloseHandle(walker);
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
}

DWORD WINAPI CDebugCallStackDump::WalkerThread(void* self) {
    static_cast<CDebugCallStackDump*>(self)->Walk();
    return 0;
}

void CDebugCallStackDump::Walk() {
    SuspendThread(m_thread);
    OnBegin();
    STACKFRAME frame = m_start;
    HANDLE process = GetCurrentProcess();
    // A corrupt stack can chain frames into a loop; the cap keeps the failing
    // thread from waiting for ever.
    for (int frames = 0; frames < kMaxFrames && StackWalk(IMAGE_FILE_MACHINE_I386, process, m_thread, &frame, nullptr, nullptr,
                     SymFunctionTableAccess, SymGetModuleBase, nullptr); ++frames) {
        // A zero frame pointer is taken as the end of the chain, and that frame is not reported.
        if (frame.AddrFrame.Offset == 0)
            break;
        char line[96];
        snprintf(line, sizeof line, " AddrPC %lx AddrReturn %lx AddrStack %lx ",
                 static_cast<unsigned long>(frame.AddrPC.Offset),
                 static_cast<unsigned long>(frame.AddrReturn.Offset),
                 static_cast<unsigned long>(frame.AddrStack.Offset));
        OnLine(line);
    }
    OnEnd();
    // Resuming comes before the event: once that is set, Dump closes m_thread and may return, so
    // Walk must touch no member afterwards.
    ResumeThread(m_thread);
    SetEvent(m_done);
}

void CDbgCallStackDump::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

// The write result is ignored, so a failed write does not stop the walk.
void CDbgCallStackDump::OnLine(const char* text) {
    m_file->WriteLine(text);
}
