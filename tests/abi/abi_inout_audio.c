/* A server's audio channel, input and output as a host in C sees them. */
#include "abi_check.h"
#include "abi_shim.h"

#include <windows.h>
#include <oleauto.h>

/* {221DDF6F-E352-45EC-BB4F-44A212826A1A} */
static const AbiGuid iid_audio_channel = {0x221DDF6F, 0xE352, 0x45EC, {0xBB, 0x4F, 0x44, 0xA2, 0x12, 0x82, 0x6A, 0x1A}};
/* {DC334C16-9F39-490F-B13F-8D1366584C44} */
static const AbiGuid iid_input = {0xDC334C16, 0x9F39, 0x490F, {0xB1, 0x3F, 0x8D, 0x13, 0x66, 0x58, 0x4C, 0x44}};
/* {2C1A63BE-C3E7-46B4-8B99-2AE60616B584} */
static const AbiGuid iid_output = {0x2C1A63BE, 0xC3E7, 0x46B4, {0x8B, 0x99, 0x2A, 0xE6, 0x06, 0x16, 0xB5, 0x84}};

typedef int32_t(ABI_CALL* IntGetter)(void*);
typedef void*(ABI_CALL* PointerGetter)(void*);
typedef void(ABI_CALL* NameGetter)(void*, BSTR*);
typedef void(ABI_CALL* SetStateCall)(void*, uint8_t);
#define INT_SLOT(o, slot) ((IntGetter)ABI_SLOT(o, slot))(o)
#define POINTER_SLOT(o, slot) ((PointerGetter)ABI_SLOT(o, slot))(o)

/* The name getter at `slot`: nothing for a NULL out, else a new BSTR. */
static void check_name(const char* what, void* object, int slot, const WCHAR* expected) {
    BSTR name = (BSTR)SENTINEL;
    ((NameGetter)ABI_SLOT(object, slot))(object, NULL);
    ((NameGetter)ABI_SLOT(object, slot))(object, &name);
    CHECK_TRUE(what, name != (BSTR)SENTINEL && name != NULL && lstrcmpW(name, expected) == 0);
    if (name != (BSTR)SENTINEL)
        SysFreeString(name);
}

/* Slots in [first, last] hand out distinct non-NULL notifiers. */
static void check_notifiers(const char* what, void* object, int first, int last) {
    void* seen[4] = {0};
    int slot, k;
    for (slot = first; slot <= last; ++slot) {
        void* notifier = POINTER_SLOT(object, slot);
        CHECK_TRUE(what, notifier != NULL);
        for (k = 0; k < slot - first; ++k)
            CHECK_TRUE(what, seen[k] != notifier);
        seen[slot - first] = notifier;
    }
}

void abi_inout_audio_suite(void) {
    AbiInoutAudio objects;
    void* channel;
    void* input;
    void* output;
    abi_new_inout_audio(&objects);
    channel = objects.audioChannel;
    input = objects.input;
    output = objects.output;

    /* ITarnAudioChannel: 3 GetIndex, 4 GetServer, 5 GetName, 6 IsPresent, 7 GetStatusA,
     * 8 GetStatusB, 9 IsInUse, 10 GetStateNotifier, 11 Enable, 12 Disable,
     * 13 GetFrameNotifier, 14 GetDecodedFrameNotifier. */
    CHECK_QUERY("channel: IUnknown", channel, &abi_iid_unknown, ABI_S_OK, channel);
    ABI_RELEASE(channel);
    CHECK_QUERY("channel: ITarnAudioChannel", channel, &iid_audio_channel, ABI_S_OK, channel);
    ABI_RELEASE(channel);
    CHECK_QUERY("channel: not an input", channel, &iid_input, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("channel: GetIndex", INT_SLOT(channel, 3), 3);
    CHECK_PTR("channel: GetServer without a connection", POINTER_SLOT(channel, 4), NULL);
    check_name("channel: GetName", channel, 5, L"Hall");
    CHECK_INT("channel: IsPresent", INT_SLOT(channel, 6), 1);
    CHECK_INT("channel: GetStatusA", INT_SLOT(channel, 7), 1);
    CHECK_INT("channel: GetStatusB", INT_SLOT(channel, 8), 0);
    CHECK_INT("channel: IsInUse", INT_SLOT(channel, 9), 0);
    CHECK_INT("channel: Enable", INT_SLOT(channel, 11), 1);
    CHECK_INT("channel: IsInUse after Enable", INT_SLOT(channel, 9), 1);
    CHECK_INT("channel: Disable", INT_SLOT(channel, 12), 0);
    check_notifiers("channel: notifiers", channel, 13, 14);
    CHECK_TRUE("channel: state notifier", POINTER_SLOT(channel, 10) != NULL);

    /* ITarnInput: 3 GetIndex, 4 GetServer, 5 GetName, 6 GetAlarm, 7 IsActive, 8 IsPresent,
     * 9 GetAlarmNotifier, 10 GetActiveNotifier, 11 GetStateNotifier. */
    CHECK_QUERY("input: ITarnInput", input, &iid_input, ABI_S_OK, input);
    ABI_RELEASE(input);
    CHECK_QUERY("input: not an output", input, &iid_output, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("input: GetIndex", INT_SLOT(input, 3), 2);
    CHECK_PTR("input: GetServer", POINTER_SLOT(input, 4), NULL);
    check_name("input: GetName", input, 5, L"Door");
    CHECK_INT("input: GetAlarm", INT_SLOT(input, 6), 1);
    CHECK_INT("input: IsActive", INT_SLOT(input, 7), 0);
    CHECK_INT("input: IsPresent", INT_SLOT(input, 8), 1);
    check_notifiers("input: notifiers", input, 9, 11);

    /* ITarnOutput: 3 GetIndex, 4 GetServer, 5 SetState, 6 GetName, 7 IsOn, 8 IsPresent,
     * 9 GetOnNotifier, 10 GetPresentNotifier. */
    CHECK_QUERY("output: ITarnOutput", output, &iid_output, ABI_S_OK, output);
    ABI_RELEASE(output);
    CHECK_INT("output: GetIndex", INT_SLOT(output, 3), 5);
    CHECK_PTR("output: GetServer", POINTER_SLOT(output, 4), NULL);
    ((SetStateCall)ABI_SLOT(output, 5))(output, 0);
    CHECK_INT("output: SetState leaves IsOn until the server reports", INT_SLOT(output, 7), 1);
    check_name("output: GetName", output, 6, L"Siren");
    CHECK_INT("output: IsPresent", INT_SLOT(output, 8), 1);
    check_notifiers("output: notifiers", output, 9, 10);

    abi_delete_inout_audio(&objects);
}
