/* Task hand-over between threads: the call (ICallbackEx), queues that run
 * calls now (ITaskQueue) or at a due time (ITaskScheduler), and the cancel
 * notice an argument object may offer (ITaskCancelNotify).
 *
 * A call is identified by its context and 64-bit key (both chosen by the
 * poster, compared by Cancel) and its callback; arg travels with the call and
 * a5..a8 are passed through unchanged. A queue holds one reference on context,
 * arg and callback while the call waits. A queue with limit N accepts N + 1
 * unforced posts; forced posts ignore the limit.
 *
 * Due times are UTC in 100-ns units since 1601-01-01 (TARN_TIME).
 */
#ifndef TARN_TASKS_H
#define TARN_TASKS_H

#include "tarn_com.h"

/* {721EADE3-93DD-4121-AC1D-9CFAC20C6B15} */
DEFINE_GUID(IID_ICallbackEx, 0x721EADE3, 0x93DD, 0x4121, 0xAC, 0x1D, 0x9C, 0xFA, 0xC2, 0x0C, 0x6B, 0x15);
/* {9FDF1D7F-9DFD-4EEC-8D8E-E14DB2684608} */
DEFINE_GUID(IID_ITaskQueue, 0x9FDF1D7F, 0x9DFD, 0x4EEC, 0x8D, 0x8E, 0xE1, 0x4D, 0xB2, 0x68, 0x46, 0x08);
/* {88AEAE01-B21D-4CB2-AF32-6087D11CB231} */
DEFINE_GUID(IID_ITaskScheduler, 0x88AEAE01, 0xB21D, 0x4CB2, 0xAF, 0x32, 0x60, 0x87, 0xD1, 0x1C, 0xB2, 0x31);
/* {8C009646-A94E-4525-8C52-51FC2A5E6C61} */
DEFINE_GUID(IID_ITaskCancelNotify, 0x8C009646, 0xA94E, 0x4525, 0x8C, 0x52, 0x51, 0xFC, 0x2A, 0x5E, 0x6C, 0x61);

#undef INTERFACE
#define INTERFACE ICallbackEx
DECLARE_INTERFACE_(ICallbackEx, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* The result is read by no queue. */
    STDMETHOD_(LONG, Invoke)(THIS_ IUnknown* context, LONGLONG key, IUnknown* arg,
                             DWORD a5, DWORD a6, DWORD a7, DWORD a8) PURE;
};

#undef INTERFACE
#define INTERFACE ITaskQueue
DECLARE_INTERFACE_(ITaskQueue, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* PostEx with arg NULL and a5..a8 = 0. */
    STDMETHOD_(BOOL, Post)(THIS_ IUnknown* context, LONGLONG key, ICallbackEx* callback, BOOL force) PURE;
    STDMETHOD_(BOOL, PostEx)(THIS_ IUnknown* context, LONGLONG key, IUnknown* arg,
                             DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                             ICallbackEx* callback, BOOL force) PURE;
    /* Drops the waiting calls with this callback, key and context (pointer
     * and whole-key equality); a call already taken out still runs. */
    STDMETHOD_(void, Cancel)(THIS_ IUnknown* context, LONGLONG key, ICallbackEx* callback) PURE;
    /* Drops every waiting call of this callback. */
    STDMETHOD_(void, CancelAll)(THIS_ ICallbackEx* callback) PURE;
};

#undef INTERFACE
#define INTERFACE ITaskScheduler
DECLARE_INTERFACE_(ITaskScheduler, ITaskQueue)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(BOOL, Post)(THIS_ IUnknown* context, LONGLONG key, ICallbackEx* callback, BOOL force) PURE;
    STDMETHOD_(BOOL, PostEx)(THIS_ IUnknown* context, LONGLONG key, IUnknown* arg,
                             DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                             ICallbackEx* callback, BOOL force) PURE;
    STDMETHOD_(void, Cancel)(THIS_ IUnknown* context, LONGLONG key, ICallbackEx* callback) PURE;
    STDMETHOD_(void, CancelAll)(THIS_ ICallbackEx* callback) PURE;
    /* ScheduleEx with arg NULL and a5..a8 = 0. */
    STDMETHOD_(BOOL, Schedule)(THIS_ TARN_TIME due, IUnknown* context, LONGLONG key,
                               ICallbackEx* callback, BOOL force) PURE;
    STDMETHOD_(BOOL, ScheduleEx)(THIS_ TARN_TIME due, IUnknown* context, LONGLONG key, IUnknown* arg,
                                 DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                                 ICallbackEx* callback, BOOL force) PURE;
};

/* Offered by a call's arg object: the queues call OnTaskCancelled (slot 8,
 * result ignored) once when they drop the call, or when a full FIFO refuses
 * it. Slots 3-7 are never called. */
#undef INTERFACE
#define INTERFACE ITaskCancelNotify
DECLARE_INTERFACE_(ITaskCancelNotify, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, Unused3)(THIS) PURE;
    STDMETHOD_(void, Unused4)(THIS) PURE;
    STDMETHOD_(void, Unused5)(THIS) PURE;
    STDMETHOD_(void, Unused6)(THIS) PURE;
    STDMETHOD_(void, Unused7)(THIS) PURE;
    STDMETHOD_(void, OnTaskCancelled)(THIS) PURE;
};
#undef INTERFACE

#endif /* TARN_TASKS_H */
