/* Alarm inputs (ITarnInput) and switchable outputs (ITarnOutput) of a
 * recording server, as the server reports them.
 *
 * Reference counts go to the client that owns the server; the objects are
 * never freed by Release and the notifiers they hand out are borrowed.
 * Notifications carry no values: read the state in the callback.
 */
#ifndef TARN_INOUT_H
#define TARN_INOUT_H

#include "tarn_com.h"
#include "notify.h"

/* {DC334C16-9F39-490F-B13F-8D1366584C44} */
DEFINE_GUID(IID_ITarnInput, 0xDC334C16, 0x9F39, 0x490F, 0xB1, 0x3F, 0x8D, 0x13, 0x66, 0x58, 0x4C, 0x44);
/* {2C1A63BE-C3E7-46B4-8B99-2AE60616B584} */
DEFINE_GUID(IID_ITarnOutput, 0x2C1A63BE, 0xC3E7, 0x46B4, 0x8B, 0x99, 0x2A, 0xE6, 0x06, 0x16, 0xB5, 0x84);

#ifdef __cplusplus
struct ITarnServer;
#else
typedef struct ITarnServer ITarnServer;
#endif

#undef INTERFACE
#define INTERFACE ITarnInput
DECLARE_INTERFACE_(ITarnInput, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 0..31 */
    STDMETHOD_(int, GetIndex)(THIS) PURE;
    /* The owning server, without a reference; NULL without one. */
    STDMETHOD_(ITarnServer*, GetServer)(THIS) PURE;
    /* A new BSTR the caller frees; nothing for a NULL out pointer. */
    STDMETHOD_(void, GetName)(THIS_ BSTR* out) PURE;
    STDMETHOD_(int, GetAlarm)(THIS) PURE;
    STDMETHOD_(int, IsActive)(THIS) PURE;
    STDMETHOD_(int, IsPresent)(THIS) PURE;
    STDMETHOD_(INotifyCallbackEx*, GetAlarmNotifier)(THIS) PURE;
    STDMETHOD_(INotifyCallbackEx*, GetActiveNotifier)(THIS) PURE;
    /* Alarm, active, presence or name changed. */
    STDMETHOD_(INotifyCallbackEx*, GetStateNotifier)(THIS) PURE;
};
#undef INTERFACE

#undef INTERFACE
#define INTERFACE ITarnOutput
DECLARE_INTERFACE_(ITarnOutput, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 0..31 */
    STDMETHOD_(int, GetIndex)(THIS) PURE;
    STDMETHOD_(ITarnServer*, GetServer)(THIS) PURE;
    /* Asks the server to switch the output (sent only while connected); IsOn
     * changes when the server reports the new state. */
    STDMETHOD_(void, SetState)(THIS_ BYTE on) PURE;
    STDMETHOD_(void, GetName)(THIS_ BSTR* out) PURE;
    STDMETHOD_(int, IsOn)(THIS) PURE;
    STDMETHOD_(int, IsPresent)(THIS) PURE;
    STDMETHOD_(INotifyCallbackEx*, GetOnNotifier)(THIS) PURE;
    /* Presence or name changed. */
    STDMETHOD_(INotifyCallbackEx*, GetPresentNotifier)(THIS) PURE;
};
#undef INTERFACE

#endif /* TARN_INOUT_H */
