/* The video view as a host in C sees it: made by the client's creator
 * (slot 3) as a child of a window of the host, walked by slot number, with a
 * window event sink written in C (abi_window_sink.c). No pattern file lies beside this
 * program: the view has its two single-cell layouts. */
#include "abi_check.h"
#include "abi_shim.h"
#include "abi_window_sink.h"

#include <windows.h>

/* {5C2A718E-1DF9-4FDB-BA78-466662AC660E} */
static const AbiGuid iid_video_view = {0x5C2A718E, 0x1DF9, 0x4FDB, {0xBA, 0x78, 0x46, 0x66, 0x62, 0xAC, 0x66, 0x0E}};

/* Signatures for the slots called below, with the object passed explicitly as first argument. One
   type serves every slot of the same shape, and each call casts the slot to it, so the compiler
   cannot notice a slot paired with the wrong signature. */
typedef int32_t(ABI_CALL* CreateVideoView)(void* self, void** out, HWND parent, int32_t type, HBITMAP icons);
typedef int32_t(ABI_CALL* GetLong)(void* self);
typedef int32_t(ABI_CALL* LongOfLong)(void* self, int32_t a);
typedef int32_t(ABI_CALL* LongOfPair)(void* self, int32_t a, int32_t b);
typedef void*(ABI_CALL* GetPointer)(void* self);
typedef void(ABI_CALL* SetTriple)(void* self, int32_t a, int32_t b, int32_t c);
typedef int32_t(ABI_CALL* CellRect)(void* self, int32_t cell, RECT* out);
typedef void(ABI_CALL* SetRect6)(void* self, int32_t s, int32_t c, int32_t l, int32_t t, int32_t r, int32_t b);
typedef void(ABI_CALL* GetRect3)(void* self, int32_t s, int32_t c, RECT* out);

/* ITarnVideoView: 3 GetHwnd ... 23 SetEventSink; class slots 24 deleting destructor, 25 NDQI. */
enum {
    /* Only the first name has a value and the rest count up from it: V_CLIENT is 4, V_SET_SINK 23,
       V_NDQI 25. Inserting or moving a name shifts every slot after it. */
    V_HWND = 3, V_CLIENT, V_LAYOUT_COUNT, V_SET_LAYOUT, V_LAYOUT, V_LAYOUT_NOTIFIER, V_SELECT, V_SEL_SERVER,
    V_SEL_CAMERA, V_SEL_NOTIFIER, V_MAX_CELLS, V_SET_CELL, V_CELL_CAMERA, V_CELL_SERVER, V_CELL_RECT, V_FIND_CELL,
    V_CELL_AT, V_SEL_CELL, V_SET_RECT, V_GET_RECT, V_SET_SINK, V_DELETE, V_NDQI
};
enum { C_VIDEO_VIEW = 3 };

/* Evaluates o twice, once to find the slot and once as the object argument, so pass a plain
   variable. */
#define LONG_SLOT(o, slot) ((GetLong)ABI_SLOT(o, slot))(o)

/* The checks build on each other: the layout, the selected channel and the contents of cell 0 set
   by one line are what later lines read back. Moving a call changes the values expected after it. */
void abi_video_view_suite(void) {
    AbiViewHost host;
    void* client;
    /* A start value that is neither null nor a view shows whether the creator wrote its out
       parameter at all. */
    void* view = SENTINEL;
    HWND parent, hwnd;
    RECT r;
    AbiSink sink;
    abi_sink_init(&sink);
    if (!abi_view_host_open(&host, 300, 200))
        return;
    client = host.client;
    parent = host.parent;
    CHECK_INT("CreateVideoView (3)",
              ((CreateVideoView)ABI_SLOT(client, C_VIDEO_VIEW))(client, &view, parent, 5, NULL), 1);
    /* The helper has already abandoned the host when it returns 0, so closing it here would
       release the client twice. */
    if (!abi_check_view_made(&host, view, &iid_video_view, "ITarnVideoView"))
        return;

    /* Kept in a local because the window is still asked about after the view is gone. */
    hwnd = (HWND)((GetPointer)ABI_SLOT(view, V_HWND))(view);
    CHECK_TRUE("GetHwnd (3): a window", IsWindow(hwnd));
    CHECK_PTR("... a child of the host's", GetParent(hwnd), parent);
    /* The rectangle and hit checks below depend on this size: at 300 by 200 the right edge passes
       200, the bottom passes 100, and point (100, 80) lies in the cell. */
    MoveWindow(hwnd, 0, 0, 300, 200, TRUE);
    CHECK_PTR("GetClient (4)", ((GetPointer)ABI_SLOT(view, V_CLIENT))(view), client);
    CHECK_INT("GetLayoutCount (5)", LONG_SLOT(view, V_LAYOUT_COUNT), 2);
    CHECK_INT("SetLayout (6)", ((LongOfLong)ABI_SLOT(view, V_SET_LAYOUT))(view, 1), 1);
    CHECK_INT("GetLayout (7)", LONG_SLOT(view, V_LAYOUT), 1);
    CHECK_TRUE("GetLayoutNotifier (8)", ((GetPointer)ABI_SLOT(view, V_LAYOUT_NOTIFIER))(view) != NULL);
    CHECK_INT("GetSelectedServer (10) at first", LONG_SLOT(view, V_SEL_SERVER), 0);
    CHECK_INT("GetSelectedCamera (11) at first", LONG_SLOT(view, V_SEL_CAMERA), 0);
    CHECK_INT("SelectChannel (9)", ((LongOfPair)ABI_SLOT(view, V_SELECT))(view, 1, 3), 1);
    CHECK_INT("GetSelectedServer (10)", LONG_SLOT(view, V_SEL_SERVER), 1);
    CHECK_INT("GetSelectedCamera (11)", LONG_SLOT(view, V_SEL_CAMERA), 3);
    /* Comparing the two notifiers as well catches a slot that hands out the layout's object in
       place of the selection's. */
    CHECK_TRUE("GetSelectionNotifier (12)",
               ((GetPointer)ABI_SLOT(view, V_SEL_NOTIFIER))(view) != NULL &&
                   ((GetPointer)ABI_SLOT(view, V_SEL_NOTIFIER))(view) !=
                       ((GetPointer)ABI_SLOT(view, V_LAYOUT_NOTIFIER))(view));
    CHECK_INT("GetMaxCells (13)", LONG_SLOT(view, V_MAX_CELLS), 64);
    ((SetTriple)ABI_SLOT(view, V_SET_CELL))(view, 0, 2, 5);
    /* SetCell took cell 0, then 2, then 5; reading camera 5 and server 2 proves that the server
       comes before the camera. */
    CHECK_INT("GetCellCamera (15)", ((LongOfLong)ABI_SLOT(view, V_CELL_CAMERA))(view, 0), 5);
    CHECK_INT("GetCellServer (16)", ((LongOfLong)ABI_SLOT(view, V_CELL_SERVER))(view, 0), 2);
    /* With 64 cells the last valid index is 63, so 64 tests the first one past the end. */
    CHECK_INT("GetCellCamera (15) of cell 64", ((LongOfLong)ABI_SLOT(view, V_CELL_CAMERA))(view, 64), -1);
    CHECK_INT("GetCellRect (17)", ((CellRect)ABI_SLOT(view, V_CELL_RECT))(view, 0, &r), 1);
    CHECK_TRUE("... the whole window less the edge", r.left == 1 && r.top == 1 && r.right > 200 && r.bottom > 100);
    CHECK_INT("GetCellRect (17) of cell -1", ((CellRect)ABI_SLOT(view, V_CELL_RECT))(view, -1, &r), 0);
    /* Here 0 is the index of the cell that was filled above, not a failure. */
    CHECK_INT("FindCellOfChannel (18)", ((LongOfPair)ABI_SLOT(view, V_FIND_CELL))(view, 2, 5), 0);
    CHECK_INT("CellFromPoint (19)", ((LongOfPair)ABI_SLOT(view, V_CELL_AT))(view, 100, 80), 0);
    CHECK_INT("CellFromPoint (19) outside", ((LongOfPair)ABI_SLOT(view, V_CELL_AT))(view, -3, 80), -1);
    /* Server 1 and camera 3 were selected above, and 1 * 32 + 3 = 35. Filling cell 0 with another
       channel has not moved the selection. */
    CHECK_INT("GetSelectedCell (20): the layout holds channel 35 in cell 35", LONG_SLOT(view, V_SEL_CELL), 35);
    ((SetRect6)ABI_SLOT(view, V_SET_RECT))(view, 0, 0, 500, 600, 100, 200);
    /* The rectangle went in with its corners reversed, l 500 and t 600 against r 100 and b 200,
       and must come back ordered. The -7 in each field exposes one that the getter leaves
       unwritten. */
    r.left = r.top = r.right = r.bottom = -7;
    ((GetRect3)ABI_SLOT(view, V_GET_RECT))(view, 0, 0, &r);
    CHECK_TRUE("GetChannelRect (22) after SetChannelRect (21)",
               r.left == 100 && r.top == 200 && r.right == 500 && r.bottom == 600);

    abi_check_view_sink(view, V_SET_SINK, "SetEventSink (23)", hwnd, &sink);
    /* Must follow the sink check, since it expects the sink to be attached and then let go. The
       view pointer is dead afterwards. */
    abi_check_view_last_release(view, V_NDQI, "NonDelegatingQueryInterface (25)", &iid_video_view, hwnd, &sink);

    /* The deleting destructor (24), as an owner would call it. */
    view = SENTINEL;
    ((CreateVideoView)ABI_SLOT(client, C_VIDEO_VIEW))(client, &view, parent, 5, NULL);
    if (view && view != SENTINEL) {
        /* Read before the destructor runs, because afterwards the view can no longer be asked for
           its window. */
        hwnd = (HWND)((GetPointer)ABI_SLOT(view, V_HWND))(view);
        ((LongOfLong)ABI_SLOT(view, V_DELETE))(view, 1);
        CHECK_TRUE("deleting destructor (24) destroys the window", !IsWindow(hwnd));
    }
    /* Both views are gone by now, so a client reference that either had kept would show as a
       nonzero count here. */
    abi_view_host_close(&host);
}
