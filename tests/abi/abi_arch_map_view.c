/* The archive time map view as a host in C sees it: made by the client's
 * creator (slot 4) as a child of a window of the host, walked by slot number,
 * with a window event sink written in C (abi_window_sink.c). No server is connected: the
 * view shows the browser's empty map of today. */
#include "abi_check.h"
#include "abi_shim.h"
#include "abi_window_sink.h"

#include <windows.h>

/* {AA0CC61F-7D6E-4A6A-9D1B-6D7E51975652} */
static const AbiGuid iid_arch_map_view = {0xAA0CC61F, 0x7D6E, 0x4A6A, {0x9D, 0x1B, 0x6D, 0x7E, 0x51, 0x97, 0x56, 0x52}};

/* Each typedef spells out the signature of a slot, with the object as an explicit first argument.
   They are named by shape, so slots of the same shape share one: GetLong calls both GetServerIndex
   and GetHighlightedRow. */
typedef int32_t(ABI_CALL* CreateArchMapView)(void* self, void** out, int32_t server, HWND parent);
typedef int32_t(ABI_CALL* GetLong)(void* self);
typedef int32_t(ABI_CALL* LongOfLong)(void* self, int32_t a);
typedef int32_t(ABI_CALL* LongOfPair)(void* self, int32_t a, int32_t b);
typedef int64_t(ABI_CALL* TimeOfLong)(void* self, int32_t x);
typedef int32_t(ABI_CALL* LongOfTime)(void* self, int64_t t);
typedef void(ABI_CALL* SetLong)(void* self, int32_t a);
typedef void*(ABI_CALL* GetPointer)(void* self);

/* ITarnArchMapView: 3 GetHwnd ... 11 SetEventSink; class slots 12 deleting destructor, 13 NDQI. */
enum {
    /* Counted up from 3 in table order, so M_SET_SINK is 11 and M_NDQI 13; a name added in the
       middle would shift every slot after it. */
    M_HWND = 3, M_CLIENT, M_SERVER_INDEX, M_ROW_AT, M_TIME_AT, M_X_OF, M_SET_HIGHLIGHT, M_HIGHLIGHT, M_SET_SINK,
    M_DELETE, M_NDQI
};
enum { C_ARCH_MAP_VIEW = 4 };

/* Tries the refused creations first, then takes one view through its getters, sink and last
   release, and ends a second view by its deleting destructor. */
void abi_arch_map_view_suite(void) {
    AbiViewHost host;
    void* client;
    void* view = SENTINEL;
    void* out;
    HWND parent, hwnd;
    RECT r;
    int32_t x;
    AbiSink sink;
    abi_sink_init(&sink);
    if (!abi_view_host_open(&host, 500, 200))
        return;
    client = host.client;
    parent = host.parent;
    out = SENTINEL;
    /* A server index of -1 returns 0 and must not write to out; SENTINEL tells an untouched
       pointer from one set to NULL. */
    CHECK_INT("CreateArchMapView(-1) (4)", ((CreateArchMapView)ABI_SLOT(client, C_ARCH_MAP_VIEW))(client, &out, -1, parent), 0);
    CHECK_PTR("... out untouched", out, SENTINEL);
    /* Here the call returns 1 although no view is made, so a host has to test the pointer as well
       as the result. Since out still holds SENTINEL, the NULL found below must have been written
       by this call. */
    CHECK_INT("CreateArchMapView on a parent that is no window (4)",
              ((CreateArchMapView)ABI_SLOT(client, C_ARCH_MAP_VIEW))(client, &out, 0, (HWND)0x1234), 1);
    CHECK_PTR("... no view", out, NULL);
    CHECK_INT("CreateArchMapView(3) (4)", ((CreateArchMapView)ABI_SLOT(client, C_ARCH_MAP_VIEW))(client, &view, 3, parent), 1);
    if (!abi_check_view_made(&host, view, &iid_arch_map_view, "ITarnArchMapView"))
        return;

    hwnd = (HWND)((GetPointer)ABI_SLOT(view, M_HWND))(view);
    CHECK_TRUE("GetHwnd (3): a window", IsWindow(hwnd));
    CHECK_PTR("... a child of the host's", GetParent(hwnd), parent);
    /* A client rectangle starts at 0, 0, so right and bottom are the width and height. */
    GetClientRect(hwnd, &r);
    CHECK_TRUE("... 400 x 100", r.right == 400 && r.bottom == 100);
    CHECK_PTR("GetClient (4)", ((GetPointer)ABI_SLOT(view, M_CLIENT))(view), client);
    CHECK_INT("GetServerIndex (5)", ((GetLong)ABI_SLOT(view, M_SERVER_INDEX))(view), 3);
    CHECK_INT("RowFromPoint (6): no camera shown yet", ((LongOfPair)ABI_SLOT(view, M_ROW_AT))(view, 10, 10), -1);
    /* Takes pixel 200 to a time and back. Rounding may lose one pixel on the way, so 199 passes
       too, but 201 does not. */
    x = ((LongOfTime)ABI_SLOT(view, M_X_OF))(view, ((TimeOfLong)ABI_SLOT(view, M_TIME_AT))(view, 200));
    CHECK_TRUE("XFromTime (8) of TimeFromX (7)", x == 199 || x == 200);
    /* The largest 64-bit time must give the largest 32-bit value; merely cutting it to its low 32
       bits would give -1. */
    CHECK_INT("XFromTime (8) far after the view", ((LongOfTime)ABI_SLOT(view, M_X_OF))(view, 0x7FFFFFFFFFFFFFFFLL),
              0x7FFFFFFF);
    CHECK_INT("GetHighlightedRow (10) at first", ((GetLong)ABI_SLOT(view, M_HIGHLIGHT))(view), -1);
    ((SetLong)ABI_SLOT(view, M_SET_HIGHLIGHT))(view, 4);
    /* Row 4 is expected back although no camera is shown, so the setter must keep a row that the
       map does not have. */
    CHECK_INT("GetHighlightedRow (10) after SetHighlightedRow (9)", ((GetLong)ABI_SLOT(view, M_HIGHLIGHT))(view), 4);

    abi_check_view_sink(view, M_SET_SINK, "SetEventSink (11)", hwnd, &sink);
    /* Ends the first view, so the variable is set afresh before the next creation. */
    abi_check_view_last_release(view, M_NDQI, "NonDelegatingQueryInterface (13)", &iid_arch_map_view, hwnd, &sink);

    /* The deleting destructor (12), as an owner would call it. */
    view = SENTINEL;
    ((CreateArchMapView)ABI_SLOT(client, C_ARCH_MAP_VIEW))(client, &view, 0, parent);
    /* Both values mean there is nothing to delete: NULL is a creation without a view, SENTINEL a
       pointer never written. */
    if (view && view != SENTINEL) {
        /* The handle is read first because the view cannot be asked for it once it is deleted. */
        hwnd = (HWND)((GetPointer)ABI_SLOT(view, M_HWND))(view);
        ((LongOfLong)ABI_SLOT(view, M_DELETE))(view, 1);
        CHECK_TRUE("deleting destructor (12) destroys the window", !IsWindow(hwnd));
    }
    abi_view_host_close(&host);
}
