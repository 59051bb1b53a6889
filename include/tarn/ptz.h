/* Pan-tilt-zoom control of one camera: the full dome device (IDomeDevice),
 * the public subset a host gets from ITarnVideoChannel::GetPTZ (ITarnPTZ),
 * and the dome state record both hand out (IDomeState).
 *
 * Command operations send one PTZ command (a command code and six double
 * parameters) to the server and return nothing. Parameter forms: "two" takes
 * (a, b) as parameters 1 and 2, "one" takes a as parameter 1, "int" takes a
 * 32-bit value sent as the unsigned number it holds (-1 travels as
 * 4294967295.0); every other parameter is 0.0. Codes 0..45 are the basic
 * commands and 46..141 presets 0..95; CommandExt sends 46 + preset for any
 * preset whose code fits 16 bits. None of these operations changes the
 * class library's module state.
 *
 * The dome device and its PTZ side share one reference count; the camera owns
 * the object and Release never frees it.
 */
#ifndef TARN_PTZ_H
#define TARN_PTZ_H

#include "tarn_com.h"
#include "notify.h"

/* {376613A5-2D00-4129-8A19-B8DC3023448C} */
DEFINE_GUID(IID_IDomeDevice, 0x376613A5, 0x2D00, 0x4129, 0x8A, 0x19, 0xB8, 0xDC, 0x30, 0x23, 0x44, 0x8C);
/* {9CFFD1A1-5027-4725-9DF8-5933590662CE} */
DEFINE_GUID(IID_ITarnPTZ, 0x9CFFD1A1, 0x5027, 0x4725, 0x9D, 0xF8, 0x59, 0x33, 0x59, 0x06, 0x62, 0xCE);

/* Command codes 0..141 have table entries; presets start at code 46. */
#define PTZ_COMMAND_COUNT 142
#define PTZ_PRESET_BASE 46
/* IDomeDevice::QueryObject id of the dome state. */
#define PTZ_OBJECT_DOME_STATE 102

/* The dome state: a value the server reports per camera (message 6 bit 1,
 * state events 18/19), with its notifier. A plain table without IUnknown;
 * the camera owns it. */
#undef INTERFACE
#define INTERFACE IDomeState
DECLARE_INTERFACE(IDomeState)
{
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE;
    /* Fired with the new value as its value word on every change; borrowed. */
    STDMETHOD_(INotify*, GetNotifier)(THIS) PURE;
    STDMETHOD_(void, SetValue)(THIS_ int value) PURE;
    STDMETHOD_(int, GetValue)(THIS) PURE;
};

#undef INTERFACE
#define INTERFACE IDomeDevice
DECLARE_INTERFACE_(IDomeDevice, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(void, Unused3)(THIS_ DWORD ignored) PURE;
    STDMETHOD_(BOOL, IsPtzCapable)(THIS) PURE;
    /* Fired with no values when a capability flag changes; borrowed. */
    STDMETHOD_(INotify*, GetCapabilityNotifier)(THIS) PURE;
    STDMETHOD_(void, Unused6)(THIS_ DWORD ignored1, DWORD ignored2) PURE;
    STDMETHOD_(void, Unused7)(THIS_ DWORD ignored) PURE;
    STDMETHOD_(int, Unused8)(THIS) PURE;                         /* 0 */
    STDMETHOD_(void, Unused9)(THIS_ DWORD ignored) PURE;
    STDMETHOD_(int, Unused10)(THIS) PURE;                        /* 0 */
    STDMETHOD_(int, Unused11)(THIS) PURE;                        /* 0 */
    STDMETHOD_(BOOL, GetCapabilityB)(THIS) PURE;
    STDMETHOD_(void, Command1)(THIS_ double a, double b) PURE;   /* 13 */
    STDMETHOD_(void, Command8)(THIS_ double a) PURE;
    STDMETHOD_(void, Command6)(THIS_ double a) PURE;
    STDMETHOD_(void, Command7)(THIS_ double a) PURE;
    STDMETHOD_(void, Command2)(THIS_ double a, double b) PURE;
    STDMETHOD_(void, Command45)(THIS_ double a) PURE;
    STDMETHOD_(void, Command25)(THIS_ double a, double b) PURE;
    STDMETHOD_(void, Command24)(THIS_ double a, double b) PURE;  /* 20 */
    STDMETHOD_(void, Command28)(THIS_ double a) PURE;
    STDMETHOD_(void, Command10)(THIS) PURE;
    STDMETHOD_(void, Command9)(THIS) PURE;
    STDMETHOD_(int, Unused24)(THIS) PURE;                        /* 99, sends nothing */
    STDMETHOD_(void, Command11)(THIS_ DWORD value) PURE;         /* 25 */
    STDMETHOD_(void, Command12)(THIS_ DWORD value) PURE;
    STDMETHOD_(void, Command13)(THIS_ DWORD value) PURE;
    STDMETHOD_(void, Command22)(THIS) PURE;
    STDMETHOD_(int, Unused29)(THIS) PURE;                        /* 99, sends nothing */
    STDMETHOD_(void, Command19)(THIS_ DWORD ignored) PURE;       /* 30: all parameters 0.0 */
    STDMETHOD_(void, Command20)(THIS_ DWORD ignored) PURE;       /* all parameters 0.0 */
    STDMETHOD_(void, Command21)(THIS) PURE;
    STDMETHOD_(void, Command23)(THIS) PURE;
    STDMETHOD_(int, Unused34)(THIS) PURE;                        /* 99, sends nothing */
    STDMETHOD_(void, Command16)(THIS_ DWORD value) PURE;         /* 35 */
    STDMETHOD_(void, Command17)(THIS) PURE;
    STDMETHOD_(void, Command18)(THIS_ DWORD ignored) PURE;       /* all parameters 0.0 */
    STDMETHOD_(void, Command31)(THIS_ DWORD value) PURE;
    STDMETHOD_(void, Command32)(THIS_ DWORD value) PURE;
    STDMETHOD_(void, Command33)(THIS) PURE;                      /* 40 */
    STDMETHOD_(void, Command34)(THIS) PURE;
    STDMETHOD_(void, Command35)(THIS) PURE;
    STDMETHOD_(void, Command36)(THIS) PURE;
    STDMETHOD_(void, Command37)(THIS) PURE;
    STDMETHOD_(void, Command38)(THIS) PURE;                      /* 45 */
    STDMETHOD_(void, Command39)(THIS_ double a) PURE;
    STDMETHOD_(void, Command30)(THIS_ double a) PURE;
    STDMETHOD_(void, Command41)(THIS_ double a) PURE;
    STDMETHOD_(void, Command42)(THIS_ double a) PURE;
    STDMETHOD_(void, Command43)(THIS_ double a) PURE;            /* 50 */
    STDMETHOD_(void, Command44)(THIS_ double a) PURE;
    STDMETHOD_(void, Command14)(THIS) PURE;
    STDMETHOD_(void, Command15)(THIS) PURE;
    /* Code 46 + preset, parameter 1 = a. */
    STDMETHOD_(void, CommandExt)(THIS_ UINT preset, double a) PURE;
    /* 0 for codes above 141. */
    STDMETHOD_(BOOL, IsCommandAvailable)(THIS_ UINT code) PURE;   /* 55 */
    /* A new system string with the entry's name (the caller frees it) and
     * its second value; codes above 141 leave both outputs untouched, and a
     * NULL output is skipped. */
    STDMETHOD_(void, GetCommandEntry)(THIS_ UINT code, BSTR* name, int* value2) PURE;
    STDMETHOD_(int, Unused57)(THIS) PURE;                        /* 0 */
    /* "KEL-C"; owned by the library. */
    STDMETHOD_(const wchar_t*, GetClientName)(THIS) PURE;
    /* The dome state for PTZ_OBJECT_DOME_STATE, else NULL; no reference. */
    STDMETHOD_(void*, QueryObject)(THIS_ int id) PURE;
    STDMETHOD_(void, DeletingDestructor)(THIS_ UINT flags) PURE; /* 60 */
    STDMETHOD_(IDomeState*, GetDomeState)(THIS) PURE;            /* borrowed */
    STDMETHOD_(void, Unused62)(THIS) PURE;
    STDMETHOD(NonDelegatingQueryInterface)(THIS_ REFIID iid, void** out) PURE;
};

/* Every operation forwards to the IDomeDevice operation of the same name. */
#undef INTERFACE
#define INTERFACE ITarnPTZ
DECLARE_INTERFACE_(ITarnPTZ, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    STDMETHOD_(BOOL, IsPtzCapable)(THIS) PURE;
    STDMETHOD_(void, Command1)(THIS_ double a, double b) PURE;
    STDMETHOD_(void, Command6)(THIS_ double a) PURE;             /* 5 */
    STDMETHOD_(void, Command8)(THIS_ double a) PURE;
    STDMETHOD_(void, Command7)(THIS_ double a) PURE;
    STDMETHOD_(void, Command9)(THIS) PURE;
    STDMETHOD_(void, Command10)(THIS) PURE;
    STDMETHOD_(void, Command11)(THIS_ DWORD value) PURE;         /* 10 */
    STDMETHOD_(void, Command12)(THIS_ DWORD value) PURE;
    STDMETHOD_(void, Command13)(THIS_ DWORD value) PURE;
    STDMETHOD_(BOOL, GetCapabilityB)(THIS) PURE;
    STDMETHOD_(void, Command25)(THIS_ double a, double b) PURE;
    STDMETHOD_(void, Command24)(THIS_ double a, double b) PURE;  /* 15 */
    STDMETHOD_(void, Command28)(THIS_ double a) PURE;
    STDMETHOD_(void, CommandExt)(THIS_ UINT preset, double a) PURE;
    STDMETHOD_(BOOL, IsCommandAvailable)(THIS_ UINT code) PURE;
    STDMETHOD_(void, GetCommandEntry)(THIS_ UINT code, BSTR* name, int* value2) PURE;
};
#undef INTERFACE

#endif /* TARN_PTZ_H */
