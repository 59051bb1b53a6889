/*
 * Supplies a COM event sink built by hand in C, and the set-up, checks and teardown that surround
 * a view in a host window. The sink is caller-owned memory whose counters the checks read after
 * driving the view. A walk opens the host, has the new view checked, attaches the sink, checks the
 * last release and closes the host. The view enters the sink check holding only its creator's
 * reference, and the last-release check uses that one up.
 */
#include "abi_window_sink.h"

#include "abi_shim.h"

/* Refuses every interface, IUnknown included, and clears the out pointer first as COM expects of a
   failed query. */
static int32_t ABI_CALL sink_query(AbiSink* self, const AbiGuid* iid, void** out) {
    (void)self;
    (void)iid;
    if (out)
        *out = NULL;
    return ABI_E_NOINTERFACE;
}
static uint32_t ABI_CALL sink_addref(AbiSink* self) { return (uint32_t)InterlockedIncrement(&self->refs); }
/* Reaching zero frees nothing, as the memory belongs to whoever called abi_sink_init. */
static uint32_t ABI_CALL sink_release(AbiSink* self) { return (uint32_t)InterlockedDecrement(&self->refs); }
/* A return of 1 marks the message as consumed. WM_DESTROY is only counted and still returns 0. */
static int32_t ABI_CALL sink_message(AbiSink* self, void* view, AbiWindowEvent* record) {
    ++self->messages;
    self->lastView = view;
    self->lastWindow = record->window;
    if (record->message == WM_DESTROY)
        ++self->destroys;
    if (record->message == ABI_SINK_CONSUMED_MESSAGE) {
        ++self->consumedApp;
        return 1;
    }
    return 0;
}
/* The order here is the slot order the view calls by. */
static const AbiSinkTable sink_table = {sink_query, sink_addref, sink_release, sink_message};

void abi_sink_init(AbiSink* sink) {
    memset(sink, 0, sizeof *sink);
    sink->table = &sink_table;
    sink->refs = 1;
}

int abi_view_host_open(AbiViewHost* host, int width, int height) {
    host->services = abi_new_client_services();
    host->client = SENTINEL;
    host->parent = NULL;
    if (!host->services) {
        CHECK_TRUE("services", 0);
        return 0;
    }
    CHECK_INT("a client", abi_new_client(host->services, &host->client), 1);
    /* STATIC is a class the system registers, so no window procedure is needed, and without
       WS_VISIBLE the window stays hidden. */
    host->parent =
        CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, width, height, NULL, NULL, NULL, NULL);
    CHECK_TRUE("the host's window", host->parent != NULL);
    if (!host->client || host->client == SENTINEL || !host->parent) {
        abi_free_client_services(host->services);
        return 0;
    }
    return 1;
}

void abi_view_host_abandon(AbiViewHost* host) {
    ABI_RELEASE(host->client);
    DestroyWindow(host->parent);
    abi_free_client_services(host->services);
}

void abi_view_host_close(AbiViewHost* host) {
    CHECK_INT("client's last Release", ABI_RELEASE(host->client), 0);
    DestroyWindow(host->parent);
    abi_free_client_services(host->services);
}

int abi_check_view_made(AbiViewHost* host, void* view, const AbiGuid* iid, const char* name) {
    char what[64];
    CHECK_TRUE("... a view", view != NULL && view != SENTINEL);
    if (!view || view == SENTINEL) {
        abi_view_host_abandon(host);
        return 0;
    }
    CHECK_QUERY("QI IUnknown", view, &abi_iid_unknown, ABI_S_OK, view);
    /* Gives back the reference the IUnknown query added; the checked Release below then finds just
       the creator's. */
    ABI_RELEASE(view);
    snprintf(what, sizeof what, "QI %s", name);
    CHECK_QUERY(what, view, iid, ABI_S_OK, view);
    CHECK_INT("Release of the query's reference", ABI_RELEASE(view), 1);
    return 1;
}

typedef int32_t(ABI_CALL* SetSinkSlot)(void* self, void* sink);

void abi_check_view_sink(void* view, int setSinkSlot, const char* setSinkName, HWND hwnd, AbiSink* sink) {
    CHECK_INT(setSinkName, ((SetSinkSlot)ABI_SLOT(view, setSinkSlot))(view, sink), 1);
    CHECK_INT("... the view holds the C sink", sink->refs, 2);
    /* SendMessageA returns after the window has handled the message, so the sink's fields can be
       read straight away. */
    CHECK_INT("a message the sink consumes gives 0", (int32_t)SendMessageA(hwnd, ABI_SINK_CONSUMED_MESSAGE, 0, 0), 0);
    CHECK_INT("... it saw it", sink->consumedApp, 1);
    CHECK_PTR("... with the view's own interface", sink->lastView, view);
    CHECK_PTR("... and the window", sink->lastWindow, hwnd);
}

void abi_check_view_last_release(void* view, int ndqiSlot, const char* ndqiName, const AbiGuid* iid, HWND hwnd,
                                 AbiSink* sink) {
    void* out = SENTINEL;
    CHECK_INT(ndqiName, ((AbiQueryInterface)ABI_SLOT(view, ndqiSlot))(view, iid, &out), ABI_S_OK);
    CHECK_PTR("... the view", out, view);
    /* Returns the reference from the query above, leaving the creator's for the checked Release to
       end. */
    ABI_RELEASE(view);
    CHECK_INT("last Release", ABI_RELEASE(view), 0);
    CHECK_TRUE("the window is gone", !IsWindow(hwnd));
    CHECK_INT("the sink saw WM_DESTROY", sink->destroys, 1);
    /* Back to the count set by abi_sink_init, so the view dropped what it took. */
    CHECK_INT("the sink is released", sink->refs, 1);
}
