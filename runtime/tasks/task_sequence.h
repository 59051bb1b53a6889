// A queue whose calls run one at a time, in posting order, on the threads of
// another queue (its target): at most one run of the sequence is queued on or
// running in the target at any time. Each camera decodes through one, with the
// worker pool as target.
#pragma once

#include <afx/afx_sync.h>

#include "runtime/app/object_block.h"
#include "runtime/tasks/task_fifo.h"

class CTaskSequence : public CUnknownObject<CTaskSequence, ITaskQueue>, public ICallbackEx {
public:
    static REFIID Iid() { return IID_ITaskQueue; }

    // Takes a reference on `target`; `limit` bounds the own FIFO.
    CTaskSequence(ITaskQueue* target, UINT limit);
    // Releases the queued calls without notice, then the target.
    ~CTaskSequence();

    // The ICallbackEx side shares the object's block.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return CUnknownObject::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CUnknownObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CUnknownObject::Release(); }

    BOOL STDMETHODCALLTYPE Post(IUnknown* context, LONGLONG key, ICallbackEx* callback, BOOL force) override;
    BOOL STDMETHODCALLTYPE PostEx(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6,
                                  DWORD a7, DWORD a8, ICallbackEx* callback, BOOL force) override;
    // Act on the own FIFO only; a run already on the target finds the next call.
    void STDMETHODCALLTYPE Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) override;
    void STDMETHODCALLTYPE CancelAll(ICallbackEx* callback) override;

    // One run: the next call of the own FIFO (called by the target).
    LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6,
                                  DWORD a7, DWORD a8) override;

    // Withdraws the queued run from the target and drops every queued call
    // (with cancel notices). Calls posted afterwards run again.
    void Clear();

    UINT QueuedCalls() { return m_fifo.Count(); }

private:
    ICallbackEx* RunCallback() { return static_cast<ICallbackEx*>(this); }
    // Under m_lock: queues one run on the target (forced, never refused for
    // the target's limit), tagged with the current run ticket.
    void PostRun();

    CCriticalSection m_lock;
    BOOL m_runPending = FALSE;   // a run is queued on the target or executing
    ITaskQueue* m_target;
    CTaskFifo m_fifo;
    // A run carries the ticket current when it was queued (as a5). Clear
    // starts a new ticket when no run is executing, so a withdrawn run that
    // the target had already taken out finds itself stale and does nothing,
    // and the sequence can queue a fresh run without two ever overlapping.
    DWORD m_ticket = 0;
    BOOL m_executing = FALSE;    // a run is between its start and its end
};
