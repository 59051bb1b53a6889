/* ITarnServer as a host in C sees it: 25 slots, BSTRs in and out. */
#include "abi_check.h"
#include "abi_shim_server.h"

#include <windows.h>
#include <oleauto.h>
#include <stdio.h>
#include <wchar.h>

/* {C48B8E60-ABB7-4E86-8399-8E5EBE926EFA} */
static const AbiGuid iid_server = {0xC48B8E60, 0xABB7, 0x4E86, {0x83, 0x99, 0x8E, 0x5E, 0xBE, 0x92, 0x6E, 0xFA}};
/* {85CFA9D3-DF49-406E-992F-9DB1E82CA720} */
static const AbiGuid iid_arch_browser = {0x85CFA9D3, 0xDF49, 0x406E, {0x99, 0x2F, 0x9D, 0xB1, 0xE8, 0x2C, 0xA7, 0x20}};
static const AbiGuid iid_other = {0x99999999, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

/* 3 GetIndex, 4 GetClient, 5 Connect, 6 Disconnect, 7 GetHost, 8 GetPort, 9 GetUser,
 * 10 GetPassword, 11 GetArchiveFlag, 12 GetState, 13 GetStateNotifier, 14 GetServerName,
 * 15 GetSecondsLeft, 16 GetArchBrowser, 17 GetVideoChannelCount, 18 GetVideoChannel,
 * 19 GetInputCount, 20 GetInput, 21 GetOutputCount, 22 GetOutput, 23 GetAudioChannelCount,
 * 24 GetAudioChannel. */
enum {
    SRV_GET_INDEX = 3, SRV_GET_CLIENT, SRV_CONNECT, SRV_DISCONNECT, SRV_GET_HOST, SRV_GET_PORT, SRV_GET_USER,
    SRV_GET_PASSWORD, SRV_GET_ARCHIVE_FLAG, SRV_GET_STATE, SRV_GET_STATE_NOTIFIER, SRV_GET_SERVER_NAME,
    SRV_GET_SECONDS_LEFT, SRV_GET_ARCH_BROWSER, SRV_GET_VIDEO_COUNT, SRV_GET_VIDEO, SRV_GET_INPUT_COUNT,
    SRV_GET_INPUT, SRV_GET_OUTPUT_COUNT, SRV_GET_OUTPUT, SRV_GET_AUDIO_COUNT, SRV_GET_AUDIO
};
typedef int32_t(ABI_CALL* SrvGetInt)(void*);
typedef void*(ABI_CALL* SrvGetObject)(void*);
typedef void*(ABI_CALL* SrvGetIndexed)(void*, int32_t);
typedef void(ABI_CALL* SrvGetText)(void*, BSTR*);
typedef void(ABI_CALL* SrvConnect)(void*, BSTR, int32_t, BSTR, BSTR, int32_t, int32_t);
typedef void(ABI_CALL* SrvVoid)(void*);
#define SRV_INT(s, slot) ((SrvGetInt)ABI_SLOT(s, slot))(s)
#define SRV_OBJECT(s, slot) ((SrvGetObject)ABI_SLOT(s, slot))(s)
#define SRV_INDEXED(s, slot, i) ((SrvGetIndexed)ABI_SLOT(s, slot))(s, i)

/* ITarnArchBrowser: 3 GetServer, 4 GetArchiveFlag, 5 GetPlayState, 6 IsBusy, 7 Seek,
 * 8 GetPosition, 9 LoadMap, 10 GetMapFrom, 11 GetMapTo, 12 Play, 13 PlayDoubleSpeed,
 * 14 PlayFastest, 15 Stop, 16 GetPositionNotifier, 17 GetStateNotifier,
 * 18 GetProgressNotifier. */
enum {
    AB_GET_SERVER = 3, AB_GET_ARCHIVE_FLAG, AB_GET_PLAY_STATE, AB_IS_BUSY, AB_SEEK, AB_GET_POSITION, AB_LOAD_MAP,
    AB_GET_MAP_FROM, AB_GET_MAP_TO, AB_PLAY, AB_PLAY_DOUBLE, AB_PLAY_FASTEST, AB_STOP, AB_POSITION_NOTIFIER,
    AB_STATE_NOTIFIER, AB_PROGRESS_NOTIFIER
};
typedef int64_t(ABI_CALL* AbGetTime)(void*);
typedef int32_t(ABI_CALL* AbLoadMap)(void*, int64_t, int64_t);
#define AB_TIME(b, slot) ((AbGetTime)ABI_SLOT(b, slot))(b)

/* The server's archive browser, closed (no archive connection): every
 * operation forwards and returns at once; counts go to the server. */
static void check_arch_browser(void* server) {
    void* browser = SRV_OBJECT(server, SRV_GET_ARCH_BROWSER);
    void* notifiers[3];
    int k;
    CHECK_TRUE("GetArchBrowser", browser != NULL);
    if (!browser) return;
    CHECK_PTR("GetArchBrowser again", SRV_OBJECT(server, SRV_GET_ARCH_BROWSER), browser);
    CHECK_QUERY("browser QueryInterface(ITarnArchBrowser)", browser, &iid_arch_browser, ABI_S_OK, browser);
    CHECK_QUERY("browser QueryInterface(IUnknown)", browser, &abi_iid_unknown, ABI_S_OK, browser);
    CHECK_QUERY("browser QueryInterface(ITarnServer)", browser, &iid_server, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("browser AddRef counts on the server", ABI_ADDREF(browser), 3);
    CHECK_INT("server AddRef after it", ABI_ADDREF(server), 4);
    ABI_RELEASE(server);
    ABI_RELEASE(browser);
    ABI_RELEASE(browser);
    CHECK_INT("browser Release to 0 frees nothing", ABI_RELEASE(browser), 0);
    CHECK_PTR("GetServer", SRV_OBJECT(browser, AB_GET_SERVER), server);
    CHECK_INT("GetArchiveFlag", SRV_INT(browser, AB_GET_ARCHIVE_FLAG), 0);
    CHECK_INT("GetPlayState", SRV_INT(browser, AB_GET_PLAY_STATE), 0);
    CHECK_INT("IsBusy", SRV_INT(browser, AB_IS_BUSY), 0);
    CHECK_TRUE("GetPosition", AB_TIME(browser, AB_GET_POSITION) == 0);
    CHECK_INT("LoadMap", ((AbLoadMap)ABI_SLOT(browser, AB_LOAD_MAP))(browser, 20, 10), 1);
    CHECK_TRUE("GetMapFrom (swapped)", AB_TIME(browser, AB_GET_MAP_FROM) == 10);
    CHECK_TRUE("GetMapTo (swapped)", AB_TIME(browser, AB_GET_MAP_TO) == 20);
    CHECK_INT("Play", SRV_INT(browser, AB_PLAY), 1);
    CHECK_INT("GetPlayState after Play", SRV_INT(browser, AB_GET_PLAY_STATE), 1);
    CHECK_INT("PlayDoubleSpeed", SRV_INT(browser, AB_PLAY_DOUBLE), 1);
    CHECK_INT("GetPlayState after PlayDoubleSpeed", SRV_INT(browser, AB_GET_PLAY_STATE), 2);
    CHECK_INT("PlayFastest", SRV_INT(browser, AB_PLAY_FASTEST), 1);
    CHECK_INT("GetPlayState after PlayFastest", SRV_INT(browser, AB_GET_PLAY_STATE), 3);
    CHECK_INT("Stop", SRV_INT(browser, AB_STOP), 1);
    CHECK_INT("GetPlayState after Stop", SRV_INT(browser, AB_GET_PLAY_STATE), 0);
    for (k = 0; k < 3; ++k) {
        notifiers[k] = SRV_OBJECT(browser, AB_POSITION_NOTIFIER + k);
        CHECK_TRUE("notifier", notifiers[k] != NULL);
    }
    CHECK_TRUE("three notifiers", notifiers[0] != notifiers[1] && notifiers[1] != notifiers[2] &&
                                      notifiers[0] != notifiers[2]);
}

/* The text a BSTR getter hands out ("<null>" when it wrote none), freed. */
static const char* take_text(void* server, int slot, char* buffer, size_t size) {
    BSTR text = (BSTR)SENTINEL;
    ((SrvGetText)ABI_SLOT(server, slot))(server, &text);
    if (text == (BSTR)SENTINEL) return "<untouched>";
    if (!text) return "<null>";
    snprintf(buffer, size, "%ls", text);
    SysFreeString(text);
    return buffer;
}

static void check_text(const char* what, void* server, int slot, const char* expected) {
    char buffer[128];
    const char* got = take_text(server, slot, buffer, sizeof buffer);
    abi_check_true(__FILE__, __LINE__, what, strcmp(got, expected) == 0);
    if (strcmp(got, expected) != 0) printf("  %s: got \"%s\", expected \"%s\"\n", what, got, expected);
}

void abi_server_suite(void) {
    void* server = abi_new_server(5);
    BSTR host, user, password;
    int slot;
    CHECK_TRUE("abi_new_server", server != NULL);
    if (!server) return;

    CHECK_QUERY("server QueryInterface(ITarnServer)", server, &iid_server, ABI_S_OK, server);
    CHECK_QUERY("server QueryInterface(IUnknown)", server, &abi_iid_unknown, ABI_S_OK, server);
    CHECK_QUERY("server QueryInterface(other)", server, &iid_other, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("server AddRef (its own count without a client)", ABI_ADDREF(server), 3);
    CHECK_INT("server Release", ABI_RELEASE(server), 2);
    ABI_RELEASE(server);
    ABI_RELEASE(server);

    CHECK_INT("GetIndex", SRV_INT(server, SRV_GET_INDEX), 5);
    CHECK_PTR("GetClient without a client", SRV_OBJECT(server, SRV_GET_CLIENT), NULL);
    CHECK_INT("GetPort before Connect", SRV_INT(server, SRV_GET_PORT), 9000);
    check_text("GetHost before Connect", server, SRV_GET_HOST, "");
    CHECK_INT("GetState", SRV_INT(server, SRV_GET_STATE), 1);
    CHECK_TRUE("GetStateNotifier", SRV_OBJECT(server, SRV_GET_STATE_NOTIFIER) != NULL);
    check_text("GetServerName", server, SRV_GET_SERVER_NAME, "");
    CHECK_INT("GetSecondsLeft", SRV_INT(server, SRV_GET_SECONDS_LEFT), 0);
    CHECK_INT("GetVideoChannelCount", SRV_INT(server, SRV_GET_VIDEO_COUNT), 32);
    CHECK_INT("GetInputCount", SRV_INT(server, SRV_GET_INPUT_COUNT), 32);
    CHECK_INT("GetOutputCount", SRV_INT(server, SRV_GET_OUTPUT_COUNT), 32);
    CHECK_INT("GetAudioChannelCount", SRV_INT(server, SRV_GET_AUDIO_COUNT), 32);
    CHECK_PTR("GetVideoChannel(32)", SRV_INDEXED(server, SRV_GET_VIDEO, 32), NULL);
    CHECK_PTR("GetInput(-1)", SRV_INDEXED(server, SRV_GET_INPUT, -1), NULL);
    CHECK_PTR("GetOutput(32)", SRV_INDEXED(server, SRV_GET_OUTPUT, 32), NULL);
    CHECK_PTR("GetAudioChannel(-1)", SRV_INDEXED(server, SRV_GET_AUDIO, -1), NULL);
    check_arch_browser(server);
    /* NULL out pointers are left alone. */
    for (slot = SRV_GET_HOST; slot <= SRV_GET_SERVER_NAME; ++slot)
        if (slot == SRV_GET_HOST || slot == SRV_GET_USER || slot == SRV_GET_PASSWORD || slot == SRV_GET_SERVER_NAME)
            ((SrvGetText)ABI_SLOT(server, slot))(server, NULL);

    /* An empty host fails the attempt at once; the request is stored all the same. */
    host = SysAllocString(L"");
    user = SysAllocString(L"operator");
    password = SysAllocString(L"pa55");
    ((SrvConnect)ABI_SLOT(server, SRV_CONNECT))(server, host, 9123, user, password, 2, 1);
    SysFreeString(host);
    SysFreeString(user);
    SysFreeString(password);
    CHECK_INT("GetPort after Connect", SRV_INT(server, SRV_GET_PORT), 9123);
    check_text("GetUser", server, SRV_GET_USER, "operator");
    check_text("GetPassword", server, SRV_GET_PASSWORD, "pa55");
    CHECK_INT("GetArchiveFlag", SRV_INT(server, SRV_GET_ARCHIVE_FLAG), 1);
    ((SrvVoid)ABI_SLOT(server, SRV_DISCONNECT))(server);
    CHECK_INT("GetState after Disconnect", SRV_INT(server, SRV_GET_STATE), 1);
    CHECK_INT("GetPort after Disconnect", SRV_INT(server, SRV_GET_PORT), 9000);
    check_text("GetUser after Disconnect", server, SRV_GET_USER, "");
    CHECK_INT("GetArchiveFlag after Disconnect", SRV_INT(server, SRV_GET_ARCHIVE_FLAG), 0);

    abi_delete_server(server);
}
