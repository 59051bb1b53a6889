#include "abi_window_sink.h"

static int32_t ABI_CALL sink_query(AbiSink* self, const AbiGuid* iid, void** out) {
    (void)self;
    (void)iid;
    if (out)
        *out = NULL;
    return ABI_E_NOINTERFACE;
}
static uint32_t ABI_CALL sink_addref(AbiSink* self) { return (uint32_t)InterlockedIncrement(&self->refs); }
static uint32_t ABI_CALL sink_release(AbiSink* self) { return (uint32_t)InterlockedDecrement(&self->refs); }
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
static const AbiSinkTable sink_table = {sink_query, sink_addref, sink_release, sink_message};

void abi_sink_init(AbiSink* sink) {
    memset(sink, 0, sizeof *sink);
    sink->table = &sink_table;
    sink->refs = 1;
}
