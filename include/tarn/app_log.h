/* The log sink: one operation taking a numeric level, the text, and two
 * optional texts naming where the line comes from. The library attaches no
 * sink anywhere, so it writes no log of its own.
 */
#ifndef TARN_APP_LOG_H
#define TARN_APP_LOG_H

#include "tarn_com.h"

/* {439AEC4C-DEEB-4075-9438-CF3F972A6A63} */
DEFINE_GUID(IID_IAppLog, 0x439AEC4C, 0xDEEB, 0x4075, 0x94, 0x38, 0xCF, 0x3F, 0x97, 0x2A, 0x6A, 0x63);

#undef INTERFACE
#define INTERFACE IAppLog
DECLARE_INTERFACE_(IAppLog, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* source and extra may be NULL; returns 1. */
    STDMETHOD_(int, Log)(THIS_ int level, const char* text, const char* source, const char* extra) PURE;
};
#undef INTERFACE

#endif /* TARN_APP_LOG_H */
