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

/* What a view walk makes its views in: the client services, a client and a
 * window of the host to be their parent. */
typedef struct AbiViewHost {
    void* services;
    void* client;
    HWND parent;
} AbiViewHost;

/* Makes the three, checking each; 1 when all are there. On 0 nothing is left
 * to free but the window, if it was made. */
int abi_view_host_open(AbiViewHost* host, int width, int height);
/* Releases the client without checking the count, destroys the window and
 * frees the services: the way out when no view was made. */
void abi_view_host_abandon(AbiViewHost* host);
/* Checks the client's Release is its last, destroys the window and frees the
 * services. */
void abi_view_host_close(AbiViewHost* host);

/* Checks a creator handed out a view answering IUnknown and its own IID
 * (name names it in the messages); 1 when it did. On 0 the host is
 * abandoned. */
int abi_check_view_made(AbiViewHost* host, void* view, const AbiGuid* iid, const char* name);

/* Gives the view the sink through its SetEventSink slot and checks the view
 * holds it and hands it a message of the host's, with the view's own
 * interface and window. */
void abi_check_view_sink(void* view, int setSinkSlot, const char* setSinkName, HWND hwnd, AbiSink* sink);
/* Checks NonDelegatingQueryInterface, then that the view's last Release
 * destroys its window and lets the sink go. */
void abi_check_view_last_release(void* view, int ndqiSlot, const char* ndqiName, const AbiGuid* iid, HWND hwnd,
                                 AbiSink* sink);

#endif /* ABI_WINDOW_SINK_H */
