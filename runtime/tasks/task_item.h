// The record of one queued call and what the containers do with it.
#pragma once

#include <tarn/tasks.h>

struct TaskItem {
    BOOL argHasCancelNotice = FALSE;   // arg answered ITaskCancelNotify when posted
    LONGLONG key = 0;
    DWORD a5 = 0, a6 = 0, a7 = 0, a8 = 0;
    void* contextRaw = nullptr;        // compared by Cancel and CancelAll
    void* callbackRaw = nullptr;
    IUnknown* context = nullptr;       // each of the three holds one reference
    IUnknown* arg = nullptr;
    ICallbackEx* callback = nullptr;

    // Fills the record and takes its three references.
    void Assign(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7,
                DWORD a8, ICallbackEx* callback);
    // Runs the call on this thread (no container lock may be held).
    void Invoke() const;
    // The drop notice: OnTaskCancelled of an arg that offered it at posting.
    void NotifyCancelled() const;
    // Gives the three references back and empties the record.
    void Release();
};

// Calls OnTaskCancelled when `arg` answers ITaskCancelNotify now.
void NotifyTaskCancelled(IUnknown* arg);
