/* The server-event listener and one event as a host in C sees them. */
#include "abi_check.h"
#include "abi_shim.h"

#include <windows.h>
#include <oleauto.h>

/* {6DE86E86-E7C4-4567-B997-0F7657E87FA6} */
static const AbiGuid iid_server_events = {0x6DE86E86, 0xE7C4, 0x4567, {0xB9, 0x97, 0x0F, 0x76, 0x57, 0xE8, 0x7F, 0xA6}};
/* {C99D9F06-8C51-4BB8-992D-4E595240EEF3} */
static const AbiGuid iid_server_event = {0xC99D9F06, 0x8C51, 0x4BB8, {0x99, 0x2D, 0x4E, 0x59, 0x52, 0x40, 0xEE, 0xF3}};

typedef int32_t(ABI_CALL* IntGetter)(void*);
typedef int32_t(ABI_CALL* IntSetter)(void*, int32_t);
typedef void(ABI_CALL* VoidIntCall)(void*, int32_t);
typedef void(ABI_CALL* TextSetter)(void*, const WCHAR*);
typedef void(ABI_CALL* BstrGetter)(void*, BSTR*);
typedef void(ABI_CALL* VoidCall)(void*);
typedef int32_t(ABI_CALL* GetEventCall)(void*, int32_t, void**);
typedef const WCHAR*(ABI_CALL* TextGetter)(void*);
typedef void*(ABI_CALL* PointerGetter)(void*);
#define INT_SLOT(o, slot) ((IntGetter)ABI_SLOT(o, slot))(o)
#define TEXT_SLOT(o, slot) ((TextGetter)ABI_SLOT(o, slot))(o)
#define POINTER_SLOT(o, slot) ((PointerGetter)ABI_SLOT(o, slot))(o)

static int same_text(const WCHAR* got, const WCHAR* expected) {
    return got != NULL && lstrcmpW(got, expected) == 0;
}

void abi_server_events_suite(void) {
    void* events = abi_new_server_events();
    void* event = SENTINEL;
    BSTR identity = (BSTR)SENTINEL;

    /* ITarnServerEvents: 3 SetEnabled, 4 GetEnabled, 5 SetPort, 6 GetPort, 7 SetIdentity,
     * 8 GetIdentity, 9 Clear, 10 GetCount, 11 GetEvent, 12 GetEventAddedNotifier,
     * 13 GetClearedNotifier. */
    CHECK_QUERY("events: IUnknown", events, &abi_iid_unknown, ABI_S_OK, events);
    ABI_RELEASE(events);
    CHECK_QUERY("events: ITarnServerEvents", events, &iid_server_events, ABI_S_OK, events);
    ABI_RELEASE(events);
    CHECK_QUERY("events: not one event", events, &iid_server_event, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("GetPort by default", INT_SLOT(events, 6), 8000);
    ((VoidIntCall)ABI_SLOT(events, 5))(events, 1234);
    CHECK_INT("GetPort", INT_SLOT(events, 6), 1234);
    CHECK_INT("SetEnabled(0) reaches the thread", ((IntSetter)ABI_SLOT(events, 3))(events, 0), 1);
    CHECK_INT("GetEnabled", INT_SLOT(events, 4), 0);
    ((TextSetter)ABI_SLOT(events, 7))(events, L"desk");
    ((BstrGetter)ABI_SLOT(events, 8))(events, NULL);
    ((BstrGetter)ABI_SLOT(events, 8))(events, &identity);
    CHECK_TRUE("GetIdentity", identity != (BSTR)SENTINEL && same_text(identity, L"desk"));
    if (identity != (BSTR)SENTINEL)
        SysFreeString(identity);
    CHECK_TRUE("event-added notifier", POINTER_SLOT(events, 12) != NULL);
    CHECK_TRUE("cleared notifier", POINTER_SLOT(events, 13) != POINTER_SLOT(events, 12));
    CHECK_INT("GetCount", INT_SLOT(events, 10), 1);
    CHECK_INT("GetEvent past the end", ((GetEventCall)ABI_SLOT(events, 11))(events, 1, &event), 0);
    CHECK_PTR("out untouched", event, SENTINEL);
    CHECK_INT("GetEvent", ((GetEventCall)ABI_SLOT(events, 11))(events, 0, &event), 1);

    /* ITarnServerEvent: 3 GetTextA, 4 GetPeerAddress, 5 GetTextD, 6 GetTextC, 7 GetTextB,
     * 8 GetValueB, 9 GetValueA. */
    if (event && event != SENTINEL) {
        CHECK_QUERY("event: ITarnServerEvent", event, &iid_server_event, ABI_S_OK, event);
        CHECK_INT("event: count after QueryInterface", ABI_RELEASE(event), 1);
        CHECK_TRUE("event: GetTextA", same_text(TEXT_SLOT(event, 3), L"A"));
        CHECK_TRUE("event: GetPeerAddress", same_text(TEXT_SLOT(event, 4), L"10.0.0.1"));
        CHECK_TRUE("event: GetTextD", same_text(TEXT_SLOT(event, 5), L"D"));
        CHECK_TRUE("event: GetTextC", same_text(TEXT_SLOT(event, 6), L"C"));
        CHECK_TRUE("event: GetTextB", same_text(TEXT_SLOT(event, 7), L"B"));
        CHECK_INT("event: GetValueB", INT_SLOT(event, 8), -2);
        CHECK_INT("event: GetValueA", INT_SLOT(event, 9), 7);
        CHECK_INT("event: the caller's only reference", ABI_RELEASE(event), 0);
    }
    ((VoidCall)ABI_SLOT(events, 9))(events);
    CHECK_INT("GetCount after Clear", INT_SLOT(events, 10), 0);
    abi_delete_server_events(events);
}
