/* IAppLog: a log sink with one operation. The library attaches none, so it
 * writes no log; a plug-in may be handed one through IDllLogSink. */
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
    /* level: 25 plug-in loading, 0 sockets; source and extra may be NULL. Returns 1. */
    STDMETHOD_(int, Log)(THIS_ int level, const char* text, const char* source, const char* extra) PURE;
};
#undef INTERFACE

#endif /* TARN_APP_LOG_H */
