/* IWindowEventSink written in C for the view walks: slots 0-2 IUnknown,
 * 3 OnWindowMessage. It counts its references and the WM_DESTROY it sees,
 * keeps the last view and window it was given, and consumes one message of
 * the host's own (WM_APP + 7). */
#ifndef ABI_WINDOW_SINK_H
#define ABI_WINDOW_SINK_H

#include "abi_check.h"

#include <windows.h>

#define ABI_SINK_CONSUMED_MESSAGE (WM_APP + 7)

typedef struct AbiWindowEvent {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    LONG x;
    LONG y;
} AbiWindowEvent;

typedef struct AbiSink AbiSink;
typedef struct AbiSinkTable {
    int32_t(ABI_CALL* QueryInterface)(AbiSink* self, const AbiGuid* iid, void** out);
    uint32_t(ABI_CALL* AddRef)(AbiSink* self);
    uint32_t(ABI_CALL* Release)(AbiSink* self);
    int32_t(ABI_CALL* OnWindowMessage)(AbiSink* self, void* view, AbiWindowEvent* record);
} AbiSinkTable;
struct AbiSink {
    const AbiSinkTable* table;
    LONG refs;   /* 1: the host's own */
    int messages;
    int destroys;
    int consumedApp;
    void* lastView;
    HWND lastWindow;
};

void abi_sink_init(AbiSink* sink);

#endif /* ABI_WINDOW_SINK_H */
