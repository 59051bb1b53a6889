/* Notifier subscriptions.
 *
 * An event is five 32-bit values x1..x5: x1 an IUnknown pointer or 0 (an
 * argument object such as a frame), x2 a parameter, x3 a further value, x4
 * and x5 the low and high halves of a signed 64-bit value. ICallbackEx
 * subscribers get Invoke(context, key, x1, x2, x3, x4, x5), called at once on
 * the firing thread, or posted (forced) to the subscription's ITaskQueue.
 */
#ifndef TARN_NOTIFY_H
#define TARN_NOTIFY_H

#include "tarn_com.h"
#include "tasks.h"

/* {FA3709A5-3471-4DE6-8EEF-E22FC59A5058} */
DEFINE_GUID(IID_INotify, 0xFA3709A5, 0x3471, 0x4DE6, 0x8E, 0xEF, 0xE2, 0x2F, 0xC5, 0x9A, 0x50, 0x58);
/* {A3304AA0-78E1-41A4-A1D4-CEF38A086447} */
DEFINE_GUID(IID_INotifyCallbackEx, 0xA3304AA0, 0x78E1, 0x41A4, 0xA1, 0xD4, 0xCE, 0xF3, 0x8A, 0x08, 0x64, 0x47);
/* {C2D844E4-F6D5-4E81-A1FC-2CDE1FC67C77} */
DEFINE_GUID(IID_INotifyCallback, 0xC2D844E4, 0xF6D5, 0x4E81, 0xA1, 0xFC, 0x2C, 0xDE, 0x1F, 0xC6, 0x7C, 0x77);
/* {98C57349-E569-436C-918E-E7A0C5BB7404} */
DEFINE_GUID(IID_INotifyMessage, 0x98C57349, 0xE569, 0x436C, 0x91, 0x8E, 0xE7, 0xA0, 0xC5, 0xBB, 0x74, 0x04);

#undef INTERFACE
#define INTERFACE INotifyCallbackEx
DECLARE_INTERFACE_(INotifyCallbackEx, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* RegisterEx with dispatcher NULL and cancelOnUnregister 0. */
    STDMETHOD_(BOOL, Register)(THIS_ ICallbackEx* target, IUnknown* context, LONGLONG key) PURE;
    /* dispatcher NULL: the target is called at once on the firing thread.
     * Takes one reference on target, context and dispatcher; 0 for a NULL
     * target. */
    STDMETHOD_(BOOL, RegisterEx)(THIS_ ICallbackEx* target, IUnknown* context, LONGLONG key,
                                 ITaskQueue* dispatcher, BOOL cancelOnUnregister) PURE;
    /* Removes one subscription of this target and key (context is not
     * compared); with cancelOnUnregister its calls still waiting in the
     * dispatcher are cancelled. 0 when there was none. */
    STDMETHOD_(BOOL, Unregister)(THIS_ ICallbackEx* target, IUnknown* context, LONGLONG key) PURE;
};

/* Implemented by hosts only: called as Invoke(x1, key, x2, x3, x4, x5). */
#undef INTERFACE
#define INTERFACE ICallback
DECLARE_INTERFACE_(ICallback, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, Invoke)(THIS_ IUnknown* x1, LONGLONG key, DWORD x2, DWORD x3, DWORD x4, DWORD x5) PURE;
};

/* Subscriptions of ICallback targets; no reference is taken on a target. */
#undef INTERFACE
#define INTERFACE INotifyCallback
DECLARE_INTERFACE_(INotifyCallback, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(BOOL, Register)(THIS_ ICallback* target, LONGLONG key) PURE;
    STDMETHOD_(BOOL, Unregister)(THIS_ ICallback* target, LONGLONG key) PURE;
};

/* Window-message subscriptions: each event posts message to the window with
 * the registered wParam and lParam, unless the event carries its own. */
#undef INTERFACE
#define INTERFACE INotifyMessage
DECLARE_INTERFACE_(INotifyMessage, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(BOOL, Register)(THIS_ HWND window, UINT message, WPARAM wParam, LPARAM lParam) PURE;
    STDMETHOD_(BOOL, Unregister)(THIS_ HWND window, UINT message, WPARAM wParam, LPARAM lParam) PURE;
};

/* The three notifiers of one event source; the getters hand out the embedded
 * notifiers without taking a reference. */
#undef INTERFACE
#define INTERFACE INotify
DECLARE_INTERFACE_(INotify, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(INotifyMessage*, GetMessageNotifier)(THIS) PURE;
    STDMETHOD_(INotifyCallback*, GetCallbackNotifier)(THIS) PURE;
    STDMETHOD_(INotifyCallbackEx*, GetCallbackExNotifier)(THIS) PURE;
};
#undef INTERFACE

#endif /* TARN_NOTIFY_H */
