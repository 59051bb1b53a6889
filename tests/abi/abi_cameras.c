/* Cameras as a host in C sees them: the camera (ITarnVideoChannel), its
 * state view (ICameraStateView) and its PTZ control (ITarnPTZ, IDomeDevice
 * and the dome state), called by slot number. */
#include "abi_camera_shim.h"
#include "abi_check.h"

#include <windows.h>
#include <oleauto.h>
#include <wchar.h>

/* {6191184E-DF8D-4AA5-8340-09399E9BE8A1} */
static const AbiGuid iid_video_channel = {0x6191184E, 0xDF8D, 0x4AA5, {0x83, 0x40, 0x09, 0x39, 0x9E, 0x9B, 0xE8, 0xA1}};
/* {994E910A-DA2B-4478-9185-281AFEEFFB04} */
static const AbiGuid iid_state_view = {0x994E910A, 0xDA2B, 0x4478, {0x91, 0x85, 0x28, 0x1A, 0xFE, 0xEF, 0xFB, 0x04}};
/* {9CFFD1A1-5027-4725-9DF8-5933590662CE} */
static const AbiGuid iid_ptz = {0x9CFFD1A1, 0x5027, 0x4725, {0x9D, 0xF8, 0x59, 0x33, 0x59, 0x06, 0x62, 0xCE}};
/* {376613A5-2D00-4129-8A19-B8DC3023448C} */
static const AbiGuid iid_dome_device = {0x376613A5, 0x2D00, 0x4129, {0x8A, 0x19, 0xB8, 0xDC, 0x30, 0x23, 0x44, 0x8C}};
/* {FA3709A5-3471-4DE6-8EEF-E22FC59A5058} */
static const AbiGuid iid_notify = {0xFA3709A5, 0x3471, 0x4DE6, {0x8E, 0xEF, 0xE2, 0x2F, 0xC5, 0x9A, 0x50, 0x58}};
/* {A3304AA0-78E1-41A4-A1D4-CEF38A086447} */
static const AbiGuid iid_notify_callback_ex = {0xA3304AA0, 0x78E1, 0x41A4, {0xA1, 0xD4, 0xCE, 0xF3, 0x8A, 0x08, 0x64, 0x47}};
static const AbiGuid iid_other = {0x99999999, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

typedef int32_t(ABI_CALL* GetIntFn)(void*);
typedef void(ABI_CALL* SetIntFn)(void*, int32_t);
typedef int32_t(ABI_CALL* GetStreamFn)(void*, uint32_t);
typedef void(ABI_CALL* SetStreamFn)(void*, uint32_t, int32_t);
typedef void*(ABI_CALL* GetPtrFn)(void*);
typedef void(ABI_CALL* GetNameFn)(void*, BSTR*);
typedef void(ABI_CALL* VoidFn)(void*);
typedef int32_t(ABI_CALL* GetFrameFn)(void*, void**);
#define GET_INT(o, slot) ((GetIntFn)ABI_SLOT(o, slot))(o)
#define SET_INT(o, slot, v) ((SetIntFn)ABI_SLOT(o, slot))(o, v)
#define GET_PTR(o, slot) ((GetPtrFn)ABI_SLOT(o, slot))(o)
#define CALL_VOID(o, slot) ((VoidFn)ABI_SLOT(o, slot))(o)

/* Takes the next message the cameras sent; its type, or -1 for none. */
static int take(void* cameras, unsigned char* payload, int* length) {
    int type = -1;
    *length = abi_cameras_take_message(cameras, &type, payload, 256);
    return *length < 0 ? -1 : type;
}

/* A string the library handed out must be a new, empty one; frees it. */
static void check_empty_bstr(const char* what, BSTR text) {
    CHECK_TRUE(what, text != (BSTR)SENTINEL && text != NULL);
    if (text == (BSTR)SENTINEL || !text)
        return;
    CHECK_INT(what, SysStringLen(text), 0);
    SysFreeString(text);
}

static uint32_t word(const unsigned char* p, int index) {
    uint32_t v;
    memcpy(&v, p + 4 * index, 4);
    return v;
}

/* ITarnVideoChannel: 3 GetIndex, 4 GetServer, 5 GetName, 6-8 GetStatusA-C, 9 IsPresent,
 * 10 GetStateNotifier, 11 SetStreamSize, 12 GetStreamSize, 13 SetStreamValue2, 14 GetStreamValue2,
 * 15 SetStreamValue4, 16 SetStreamValue5, 17 GetStreamValue4, 18 GetStreamValue5, 19 SetStreamValue3,
 * 20 GetStreamValue3, 21 SetStreamLevel, 22 GetStreamLevel, 23 ApplySettings, 24 GetPTZ,
 * 25 SendCameraCommand, 26 GetStatusD, 27 SetLevelA, 28 GetLevelA, 29 SetFlags, 30 GetFlags,
 * 31 SetValueC, 32 GetValueC, 33 Enable, 34 Disable, 35 GetFrameNotifier, 36 GetDecodedFrameNotifier,
 * 37 GetFrame. */
static void check_channel(void* cameras) {
    void* camera = abi_camera_channel(cameras, 9);
    unsigned char payload[256];
    int length;
    static const int streamTypes[] = {43, 41, 42, 44, 45};
    BSTR name = (BSTR)SENTINEL;
    void* out = SENTINEL;
    void* notifier;
    size_t i;

    CHECK_QUERY("camera QueryInterface(ITarnVideoChannel)", camera, &iid_video_channel, ABI_S_OK, camera);
    CHECK_QUERY("camera QueryInterface(IUnknown)", camera, &abi_iid_unknown, ABI_S_OK, camera);
    CHECK_QUERY("camera QueryInterface(other)", camera, &iid_other, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("camera Release (counted on the parent)", ABI_RELEASE(camera), 1);
    CHECK_INT("camera Release", ABI_RELEASE(camera), 0);
    CHECK_INT("GetIndex", GET_INT(camera, 3), 9);
    CHECK_PTR("GetServer without a server object", GET_PTR(camera, 4), NULL);
    ((GetNameFn)ABI_SLOT(camera, 5))(camera, &name);
    check_empty_bstr("GetName of a camera without a name", name);
    CHECK_INT("GetStatusA", GET_INT(camera, 6), 0);
    CHECK_INT("GetStatusB", GET_INT(camera, 7), 1);
    CHECK_INT("GetStatusC", GET_INT(camera, 8), 0);
    CHECK_INT("IsPresent", GET_INT(camera, 9), 0);
    notifier = GET_PTR(camera, 10);
    CHECK_QUERY("GetStateNotifier is an INotifyCallbackEx", notifier, &iid_notify_callback_ex, ABI_S_OK, notifier);
    ABI_RELEASE(notifier);

    ((SetStreamFn)ABI_SLOT(camera, 15))(camera, 1, 250);
    CHECK_INT("SetStreamValue4(1, 250) stores 100", ((GetStreamFn)ABI_SLOT(camera, 17))(camera, 1), 100);
    ((SetStreamFn)ABI_SLOT(camera, 21))(camera, 0, -1);
    CHECK_INT("SetStreamLevel(0, -1) stores 0", ((GetStreamFn)ABI_SLOT(camera, 22))(camera, 0), 0);
    CHECK_INT("GetStreamValue5(3) reads the default", ((GetStreamFn)ABI_SLOT(camera, 18))(camera, 3), 95);
    ((SetStreamFn)ABI_SLOT(camera, 11))(camera, 2, 3);
    CHECK_INT("Get/SetStreamSize", ((GetStreamFn)ABI_SLOT(camera, 12))(camera, 2), 3);
    ((SetStreamFn)ABI_SLOT(camera, 13))(camera, 2, 51);
    CHECK_INT("Get/SetStreamValue2 (clamped)", ((GetStreamFn)ABI_SLOT(camera, 14))(camera, 2), 50);
    ((SetStreamFn)ABI_SLOT(camera, 16))(camera, 2, 70);
    CHECK_INT("Get/SetStreamValue5", ((GetStreamFn)ABI_SLOT(camera, 18))(camera, 2), 70);
    ((SetStreamFn)ABI_SLOT(camera, 19))(camera, 2, 8);
    CHECK_INT("Get/SetStreamValue3", ((GetStreamFn)ABI_SLOT(camera, 20))(camera, 2), 8);
    CHECK_INT("setters send nothing", take(cameras, payload, &length), -1);

    CALL_VOID(camera, 23);   /* ApplySettings: record 2 of the small-view mode */
    for (i = 0; i < sizeof(streamTypes) / sizeof(streamTypes[0]); ++i) {
        CHECK_INT("ApplySettings message", take(cameras, payload, &length), streamTypes[i]);
        CHECK_INT("ApplySettings message camera", word(payload, 0), 9);
        if (streamTypes[i] == 44) {
            CHECK_INT("size code 3: width", word(payload, 1), 320);
            CHECK_INT("size code 3: height", word(payload, 2), 240);
        }
        if (streamTypes[i] == 42)
            CHECK_INT("value2", word(payload, 1), 50);
    }
    CHECK_INT("nothing more", take(cameras, payload, &length), -1);

    CHECK_TRUE("GetPTZ", GET_PTR(camera, 24) != NULL);
    SET_INT(camera, 25, 77);
    CHECK_INT("SendCameraCommand", take(cameras, payload, &length), 48);
    CHECK_INT("SendCameraCommand length", length, 20);
    CHECK_INT("SendCameraCommand words", word(payload, 0) == 1 && word(payload, 1) == 9 && word(payload, 2) == 77, 1);
    CHECK_INT("GetStatusD", GET_INT(camera, 26), 0);
    SET_INT(camera, 27, 23);
    CHECK_INT("SetLevelA(23) keeps one digit", GET_INT(camera, 28), 3);
    SET_INT(camera, 29, 0x41);
    CHECK_INT("Get/SetFlags", GET_INT(camera, 30), 0x41);
    SET_INT(camera, 31, -4);
    CHECK_INT("Get/SetValueC", GET_INT(camera, 32), -4);
    CHECK_INT("Enable", GET_INT(camera, 33), 1);
    CHECK_INT("Enable again", GET_INT(camera, 33), 2);
    CHECK_INT("Disable", GET_INT(camera, 34), 1);
    CHECK_INT("Disable again", GET_INT(camera, 34), 0);
    CHECK_TRUE("GetFrameNotifier", GET_PTR(camera, 35) != NULL);
    CHECK_TRUE("two frame notifiers", GET_PTR(camera, 36) != NULL && GET_PTR(camera, 36) != GET_PTR(camera, 35));
    CHECK_INT("GetFrame without a picture", ((GetFrameFn)ABI_SLOT(camera, 37))(camera, &out), 1);
    CHECK_PTR("GetFrame stores NULL", out, NULL);
    CHECK_INT("GetFrame(NULL)", ((GetFrameFn)ABI_SLOT(camera, 37))(camera, NULL), 0);
}

/* ICameraStateView: 3 GetModeNotifier, 4 GetFlagANotifier, 5 GetSizeNotifier, 6 GetFlagBNotifier,
 * 7 GetAnyChangeNotifier, 8 AddView, 9 RemoveView, 10 SetFlagB, 11 SetFlagA, 12 SetSize, 13 GetFlagB,
 * 14 GetSize (SIZE* out, returns out), 15 GetFlagA, 16 GetMode, 17 deleting destructor,
 * 18 NonDelegatingQueryInterface. */
typedef int64_t(ABI_CALL* AddViewFn)(void*);
typedef int32_t(ABI_CALL* ViewFn)(void*, int64_t);
typedef int32_t(ABI_CALL* ViewFlagFn)(void*, int64_t, int32_t);
typedef int32_t(ABI_CALL* ViewSizeFn)(void*, int64_t, int32_t, int32_t);
typedef SIZE*(ABI_CALL* GetSizeFn)(void*, SIZE*);
typedef int32_t(ABI_CALL* QueryFn)(void*, const AbiGuid*, void**);

static void check_state_view(void* cameras) {
    void* view = abi_camera_state_view(cameras, 4);
    int64_t entry;
    SIZE size = {-1, -1};
    int slot;
    void* out = SENTINEL;

    CHECK_QUERY("view QueryInterface(ICameraStateView)", view, &iid_state_view, ABI_S_OK, view);
    CHECK_QUERY("view QueryInterface(other)", view, &iid_other, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("view Release", ABI_RELEASE(view), 0);
    CHECK_INT("view AddRef", ABI_ADDREF(view), 1);
    CHECK_INT("view Release never frees", ABI_RELEASE(view), 0);
    for (slot = 3; slot <= 7; ++slot) {
        void* notifier = GET_PTR(view, slot);
        CHECK_QUERY("a view notifier is an INotify", notifier, &iid_notify, ABI_S_OK, notifier);
        ABI_RELEASE(notifier);
    }
    CHECK_TRUE("five notifiers", GET_PTR(view, 3) != GET_PTR(view, 7) && GET_PTR(view, 4) != GET_PTR(view, 5));
    CHECK_INT("NonDelegatingQueryInterface", ((QueryFn)ABI_SLOT(view, 18))(view, &iid_state_view, &out), ABI_S_OK);
    CHECK_PTR("NonDelegatingQueryInterface answers the view", out, view);
    ABI_RELEASE(view);

    CHECK_INT("GetMode of the camera's own entry alone", GET_INT(view, 16), 2);
    entry = ((AddViewFn)ABI_SLOT(view, 8))(view);
    CHECK_INT("AddView: a sign-extended address", entry, (int64_t)(int32_t)entry);
    CHECK_INT("SetSize 440 x 362", ((ViewSizeFn)ABI_SLOT(view, 12))(view, entry, 440, 362), 1);
    CHECK_PTR("GetSize returns its out pointer", ((GetSizeFn)ABI_SLOT(view, 14))(view, &size), &size);
    CHECK_INT("GetSize width", size.cx, 440);
    CHECK_INT("GetSize height", size.cy, 362);
    CHECK_INT("mode 2 at the limits of 1280 x 1024", GET_INT(view, 16), 2);
    ((ViewSizeFn)ABI_SLOT(view, 12))(view, entry, 441, 362);
    CHECK_INT("mode 1 past them", GET_INT(view, 16), 1);
    CHECK_INT("GetFlagB after the recompute", GET_INT(view, 13), 1);
    CHECK_INT("SetFlagA", ((ViewFlagFn)ABI_SLOT(view, 11))(view, entry, 1), 1);
    CHECK_INT("GetFlagA", GET_INT(view, 15), 1);
    CHECK_INT("mode 0 with flag A", GET_INT(view, 16), 0);
    CHECK_INT("SetFlagB", ((ViewFlagFn)ABI_SLOT(view, 10))(view, entry, 0), 1);
    CHECK_INT("GetFlagB", GET_INT(view, 13), 0);
    CHECK_INT("unknown handle", ((ViewFlagFn)ABI_SLOT(view, 10))(view, entry + 8, 1), 0);
    CHECK_INT("RemoveView", ((ViewFn)ABI_SLOT(view, 9))(view, entry), 1);
    CHECK_INT("RemoveView twice", ((ViewFn)ABI_SLOT(view, 9))(view, entry), 0);
    CHECK_INT("mode back to 2", GET_INT(view, 16), 2);
    CHECK_INT("GetFlagA back to 0", GET_INT(view, 15), 0);
}

/* ITarnPTZ: 3 IsPtzCapable, 4 Command1 (a, b), 5 Command6 (a), 6 Command8 (a), 7 Command7 (a),
 * 8 Command9, 9 Command10, 10-12 Command11-13 (32-bit), 13 GetCapabilityB, 14 Command25 (a, b),
 * 15 Command24 (a, b), 16 Command28 (a), 17 CommandExt (preset, a), 18 IsCommandAvailable (code),
 * 19 GetCommandEntry (code, BSTR*, int*). */
typedef void(ABI_CALL* TwoFn)(void*, double, double);
typedef void(ABI_CALL* OneFn)(void*, double);
typedef void(ABI_CALL* WordFn)(void*, uint32_t);
typedef void(ABI_CALL* ExtFn)(void*, uint32_t, double);
typedef int32_t(ABI_CALL* AvailableFn)(void*, uint32_t);
typedef void(ABI_CALL* EntryFn)(void*, uint32_t, BSTR*, int32_t*);
typedef const wchar_t*(ABI_CALL* NameFn)(void*);
typedef void*(ABI_CALL* QueryObjectFn)(void*, int32_t);

/* The next message must be MsgPtzCommand {camera 6, code, a, b, 0, 0, 0, 0}. */
static void expect_ptz(void* cameras, const char* what, int code, double a, double b) {
    unsigned char payload[256];
    int length, type, i;
    double parameters[6];
    uint16_t camera, command;
    type = take(cameras, payload, &length);
    CHECK_INT(what, type, 24);
    if (type != 24)
        return;
    CHECK_INT(what, length, 52);
    memcpy(&camera, payload, 2);
    memcpy(&command, payload + 2, 2);
    memcpy(parameters, payload + 4, sizeof(parameters));
    CHECK_INT(what, camera, 6);
    CHECK_INT(what, command, code);
    CHECK_TRUE(what, parameters[0] == a && parameters[1] == b);
    for (i = 2; i < 6; ++i)
        CHECK_TRUE(what, parameters[i] == 0.0);
}

static void check_ptz(void* cameras) {
    void* camera = abi_camera_channel(cameras, 6);
    void* ptz = GET_PTR(camera, 24);
    void* device = SENTINEL;
    void* state;
    unsigned char payload[256];
    int length;
    BSTR name = (BSTR)SENTINEL;
    int32_t value2 = (int32_t)0xdeadbeef;
    void* out;

    CHECK_QUERY("PTZ QueryInterface(ITarnPTZ)", ptz, &iid_ptz, ABI_S_OK, ptz);
    ABI_QUERY_INTERFACE(ptz, &iid_dome_device, &device);
    CHECK_TRUE("PTZ QueryInterface(IDomeDevice)", device != SENTINEL && device != NULL && device != ptz);
    CHECK_QUERY("device QueryInterface(ITarnPTZ)", device, &iid_ptz, ABI_S_OK, ptz);
    CHECK_QUERY("device QueryInterface(IUnknown)", device, &abi_iid_unknown, ABI_S_OK, device);
    CHECK_INT("one count for both tables", ABI_ADDREF(ptz), 5);
    CHECK_INT("Release", ABI_RELEASE(device), 4);
    ABI_RELEASE(ptz);
    ABI_RELEASE(ptz);
    ABI_RELEASE(device);
    CHECK_INT("Release never frees", ABI_RELEASE(ptz), 0);

    CHECK_INT("IsPtzCapable", GET_INT(ptz, 3), 0);
    CHECK_INT("GetCapabilityB", GET_INT(ptz, 13), 0);
    ((TwoFn)ABI_SLOT(ptz, 4))(ptz, 1.5, -2.25);
    expect_ptz(cameras, "PTZ Command1", 1, 1.5, -2.25);
    ((OneFn)ABI_SLOT(ptz, 5))(ptz, 0.5);
    expect_ptz(cameras, "PTZ Command6", 6, 0.5, 0.0);
    ((OneFn)ABI_SLOT(ptz, 6))(ptz, 0.5);
    expect_ptz(cameras, "PTZ Command8", 8, 0.5, 0.0);
    ((OneFn)ABI_SLOT(ptz, 7))(ptz, 0.5);
    expect_ptz(cameras, "PTZ Command7", 7, 0.5, 0.0);
    CALL_VOID(ptz, 8);
    expect_ptz(cameras, "PTZ Command9", 9, 0.0, 0.0);
    CALL_VOID(ptz, 9);
    expect_ptz(cameras, "PTZ Command10", 10, 0.0, 0.0);
    ((WordFn)ABI_SLOT(ptz, 10))(ptz, 0xFFFFFFFFu);
    expect_ptz(cameras, "PTZ Command11(-1)", 11, 4294967295.0, 0.0);
    ((WordFn)ABI_SLOT(ptz, 11))(ptz, 12);
    expect_ptz(cameras, "PTZ Command12", 12, 12.0, 0.0);
    ((WordFn)ABI_SLOT(ptz, 12))(ptz, 13);
    expect_ptz(cameras, "PTZ Command13", 13, 13.0, 0.0);
    ((TwoFn)ABI_SLOT(ptz, 14))(ptz, 3.0, 4.0);
    expect_ptz(cameras, "PTZ Command25", 25, 3.0, 4.0);
    ((TwoFn)ABI_SLOT(ptz, 15))(ptz, 3.0, 4.0);
    expect_ptz(cameras, "PTZ Command24", 24, 3.0, 4.0);
    ((OneFn)ABI_SLOT(ptz, 16))(ptz, 2.0);
    expect_ptz(cameras, "PTZ Command28", 28, 2.0, 0.0);
    ((ExtFn)ABI_SLOT(ptz, 17))(ptz, 5, 2.5);
    expect_ptz(cameras, "PTZ CommandExt(5)", 51, 2.5, 0.0);
    ((ExtFn)ABI_SLOT(ptz, 17))(ptz, 200, 1.0);
    expect_ptz(cameras, "PTZ CommandExt(200)", 246, 1.0, 0.0);
    ((ExtFn)ABI_SLOT(ptz, 17))(ptz, 0xFFFFFFFFu, 1.0);
    CHECK_INT("CommandExt past 16 bits sends nothing", take(cameras, payload, &length), -1);
    CHECK_INT("IsCommandAvailable(3)", ((AvailableFn)ABI_SLOT(ptz, 18))(ptz, 3), 1);
    CHECK_INT("IsCommandAvailable(60)", ((AvailableFn)ABI_SLOT(ptz, 18))(ptz, 60), 0);
    CHECK_INT("IsCommandAvailable(142)", ((AvailableFn)ABI_SLOT(ptz, 18))(ptz, 142), 0);
    ((EntryFn)ABI_SLOT(ptz, 19))(ptz, 142, &name, &value2);
    CHECK_PTR("GetCommandEntry(142) leaves the name", name, SENTINEL);
    CHECK_INT("GetCommandEntry(142) leaves the value", value2, (int32_t)0xdeadbeef);
    ((EntryFn)ABI_SLOT(ptz, 19))(ptz, 60, &name, &value2);
    CHECK_INT("GetCommandEntry(60) value 2 of a preset", value2, 1);
    check_empty_bstr("GetCommandEntry(60) name", name);

    /* IDomeDevice by slot: the no-op slots, the 99 slots, a command of each form. */
    CHECK_INT("device IsPtzCapable", GET_INT(device, 4), 0);
    CHECK_INT("device slot 8", GET_INT(device, 8), 0);
    CHECK_INT("device slot 10", GET_INT(device, 10), 0);
    CHECK_INT("device slot 11", GET_INT(device, 11), 0);
    CHECK_INT("device slot 57", GET_INT(device, 57), 0);
    CHECK_INT("device slot 24", GET_INT(device, 24), 99);
    CHECK_INT("device slot 29", GET_INT(device, 29), 99);
    CHECK_INT("device slot 34", GET_INT(device, 34), 99);
    ((WordFn)ABI_SLOT(device, 3))(device, 1);
    ((WordFn)ABI_SLOT(device, 7))(device, 1);
    ((WordFn)ABI_SLOT(device, 9))(device, 1);
    CALL_VOID(device, 62);
    CHECK_INT("the no-op slots send nothing", take(cameras, payload, &length), -1);
    ((TwoFn)ABI_SLOT(device, 17))(device, 7.0, 8.0);
    expect_ptz(cameras, "device Command2", 2, 7.0, 8.0);
    ((OneFn)ABI_SLOT(device, 18))(device, 9.0);
    expect_ptz(cameras, "device Command45", 45, 9.0, 0.0);
    ((WordFn)ABI_SLOT(device, 30))(device, 1234);
    expect_ptz(cameras, "device Command19 sends no parameter", 19, 0.0, 0.0);
    ((WordFn)ABI_SLOT(device, 31))(device, 1234);
    expect_ptz(cameras, "device Command20 sends no parameter", 20, 0.0, 0.0);
    ((WordFn)ABI_SLOT(device, 37))(device, 1234);
    expect_ptz(cameras, "device Command18 sends no parameter", 18, 0.0, 0.0);
    ((WordFn)ABI_SLOT(device, 35))(device, 0xFFFFFFFFu);
    expect_ptz(cameras, "device Command16", 16, 4294967295.0, 0.0);
    CALL_VOID(device, 45);
    expect_ptz(cameras, "device Command38", 38, 0.0, 0.0);
    ((OneFn)ABI_SLOT(device, 47))(device, 1.0);
    expect_ptz(cameras, "device Command30", 30, 1.0, 0.0);
    CALL_VOID(device, 53);
    expect_ptz(cameras, "device Command15", 15, 0.0, 0.0);
    ((ExtFn)ABI_SLOT(device, 54))(device, 95, 0.25);
    expect_ptz(cameras, "device CommandExt(95)", 141, 0.25, 0.0);
    CHECK_INT("device IsCommandAvailable(0)", ((AvailableFn)ABI_SLOT(device, 55))(device, 0), 1);
    CHECK_TRUE("GetClientName", wcscmp(((NameFn)ABI_SLOT(device, 58))(device), L"KEL-C") == 0);
    state = GET_PTR(device, 61);
    CHECK_TRUE("GetDomeState", state != NULL);
    CHECK_PTR("QueryObject(102) is the dome state", ((QueryObjectFn)ABI_SLOT(device, 59))(device, 102), state);
    CHECK_PTR("QueryObject(101)", ((QueryObjectFn)ABI_SLOT(device, 59))(device, 101), NULL);
    out = SENTINEL;
    CHECK_INT("NonDelegatingQueryInterface(ITarnPTZ)", ((QueryFn)ABI_SLOT(device, 63))(device, &iid_ptz, &out),
              ABI_S_OK);
    CHECK_PTR("NonDelegatingQueryInterface answers the PTZ table", out, ptz);
    ABI_RELEASE(ptz);

    /* IDomeState: 0 deleting destructor, 1 GetNotifier, 2 SetValue, 3 GetValue. */
    if (state) {
        void* notifier = GET_PTR(state, 1);
        CHECK_QUERY("the dome state's notifier is an INotify", notifier, &iid_notify, ABI_S_OK, notifier);
        ABI_RELEASE(notifier);
        CHECK_INT("dome GetValue", GET_INT(state, 3), 0);
        SET_INT(state, 2, 1);
        CHECK_INT("dome SetValue", GET_INT(state, 3), 1);
    }
}

void abi_cameras_suite(void) {
    void* cameras = abi_new_cameras();
    CHECK_TRUE("a server's cameras", cameras != NULL);
    if (!cameras)
        return;
    CHECK_PTR("no camera 32", abi_camera_channel(cameras, 32), NULL);
    check_channel(cameras);
    check_state_view(cameras);
    check_ptz(cameras);
    abi_delete_cameras(cameras);
}
