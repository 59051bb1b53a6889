/* Events that recording servers push to the client (ITarnServerEvents): the
 * listener's settings, the last 21 events and their notifiers; one event as
 * an object of its own (ITarnServerEvent).
 *
 * Servers connect to the client's event port once listening is enabled and
 * send events addressed to the client's identity. Reference counts of the
 * events object go to the client; an event object handed out by GetEvent
 * belongs to the caller (one reference).
 */
#ifndef TARN_EVENTS_H
#define TARN_EVENTS_H

#include "tarn_com.h"
#include "notify.h"

/* {6DE86E86-E7C4-4567-B997-0F7657E87FA6} */
DEFINE_GUID(IID_ITarnServerEvents, 0x6DE86E86, 0xE7C4, 0x4567, 0xB9, 0x97, 0x0F, 0x76, 0x57, 0xE8, 0x7F, 0xA6);
/* {C99D9F06-8C51-4BB8-992D-4E595240EEF3} */
DEFINE_GUID(IID_ITarnServerEvent, 0xC99D9F06, 0x8C51, 0x4BB8, 0x99, 0x2D, 0x4E, 0x59, 0x52, 0x40, 0xEE, 0xF3);

#define TARN_EVENTS_MAX 21

#undef INTERFACE
#define INTERFACE ITarnServerEvent
DECLARE_INTERFACE_(ITarnServerEvent, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* The event's own texts, valid while the caller holds the event; never
     * NULL (an absent text is empty). */
    STDMETHOD_(const WCHAR*, GetTextA)(THIS) PURE;
    /* The address of the server connection the event came on. */
    STDMETHOD_(const WCHAR*, GetPeerAddress)(THIS) PURE;
    STDMETHOD_(const WCHAR*, GetTextD)(THIS) PURE;
    STDMETHOD_(const WCHAR*, GetTextC)(THIS) PURE;
    STDMETHOD_(const WCHAR*, GetTextB)(THIS) PURE;
    STDMETHOD_(int, GetValueB)(THIS) PURE;
    STDMETHOD_(int, GetValueA)(THIS) PURE;
};
#undef INTERFACE

#undef INTERFACE
#define INTERFACE ITarnServerEvents
DECLARE_INTERFACE_(ITarnServerEvents, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* Starts (non-zero: again from scratch, dropping the connections) or
     * stops listening; the listener changes shortly after the call returns.
     * Result: whether the request reached the listener's thread. */
    STDMETHOD_(BOOL, SetEnabled)(THIS_ BOOL on) PURE;
    STDMETHOD_(BOOL, GetEnabled)(THIS) PURE;
    /* The event port (8000 unless set); takes effect at the next enable. */
    STDMETHOD_(void, SetPort)(THIS_ int port) PURE;
    STDMETHOD_(int, GetPort)(THIS) PURE;
    /* Events are accepted only when addressed exactly (case-sensitive) to
     * this identity. */
    STDMETHOD_(void, SetIdentity)(THIS_ const WCHAR* identity) PURE;
    /* A new BSTR the caller frees; nothing for a NULL out pointer. */
    STDMETHOD_(void, GetIdentity)(THIS_ BSTR* out) PURE;
    /* Forgets every stored event; fires the cleared notifier. */
    STDMETHOD_(void, Clear)(THIS) PURE;
    /* 0..TARN_EVENTS_MAX */
    STDMETHOD_(int, GetCount)(THIS) PURE;
    /* Index 0 is the oldest stored event. 1 with a new event (the caller's
     * only reference) when out is given; 0 for a NULL out or an index outside
     * 0..count - 1 (out untouched). */
    STDMETHOD_(int, GetEvent)(THIS_ int index, ITarnServerEvent** out) PURE;
    /* Fired with the new event's index as its value (x4). */
    STDMETHOD_(INotifyCallbackEx*, GetEventAddedNotifier)(THIS) PURE;
    STDMETHOD_(INotifyCallbackEx*, GetClearedNotifier)(THIS) PURE;
};
#undef INTERFACE

#endif /* TARN_EVENTS_H */
