/* The client factory and the client, walked by slot number.
 *
 * The factory comes from tarn_sdk.dll's export, as a host gets it; without
 * Init it has no services. The client is built by the shim over services of
 * its own (a client needs a started library otherwise). */
#include "abi_check.h"
#include "abi_shim.h"

#include <windows.h>

/* {B4041BE8-B1E6-485F-AD3D-BF79FDDFFD3B} */
static const AbiGuid iid_factory = {0xB4041BE8, 0xB1E6, 0x485F, {0xAD, 0x3D, 0xBF, 0x79, 0xFD, 0xDF, 0xFD, 0x3B}};
/* {49648AD0-76A3-46C0-9A15-A246B90D654D} */
static const AbiGuid iid_client = {0x49648AD0, 0x76A3, 0x46C0, {0x9A, 0x15, 0xA2, 0x46, 0xB9, 0x0D, 0x65, 0x4D}};
/* An IID that walk_unknown expects the factory and the client to refuse, so one query there can
   fail on purpose. */
static const AbiGuid iid_other = {0x0DEADBEE, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

/* C has no hidden this, so the slot types below name the object as their first parameter. With
   __stdcall on 32-bit x86 the callee pops the arguments, so a wrong parameter list here would
   unbalance the stack as well as pass wrong values. */
typedef void*(ABI_CALL* AbiGetFactory)(void);
typedef int32_t(ABI_CALL* AbiCreateClient)(void* self, void** out);
typedef void(ABI_CALL* AbiVoid)(void* self);
typedef void*(ABI_CALL* AbiGetPtr)(void* self);
typedef int32_t(ABI_CALL* AbiGetLong)(void* self);
typedef void*(ABI_CALL* AbiGetPtrAt)(void* self, int32_t index);
typedef int32_t(ABI_CALL* AbiCreateVideoView)(void* self, void** out, void* parent, int32_t type, void* icons);
typedef int32_t(ABI_CALL* AbiCreateArchMapView)(void* self, void** out, int32_t server, void* parent);
typedef int32_t(ABI_CALL* AbiCreateAudioPlayer)(void* self, void** out, void* window);
typedef int32_t(ABI_CALL* AbiCreateAviWriter)(void* self, void** out);

/* Factory slots. */
enum { F_INIT = 3, F_CREATE_CLIENT, F_SHUTDOWN, F_HOST, F_POOL, F_UI, F_FRAMES, F_DELETE, F_NDQI };
/* Client slots. */
enum {
    /* The values count up from 3, so position is meaning: C_SERVER_COUNT is 7, C_CONNECTION 13 and
       C_NDQI 14. A name inserted or moved shifts all later slots and makes the calls below reach
       other functions. */
    C_VIDEO_VIEW = 3, C_ARCH_MAP_VIEW, C_AUDIO_PLAYER, C_AVI_WRITER, C_SERVER_COUNT, C_SERVER,
    C_SERVER_EVENTS, C_UI_QUEUE, C_REF_COUNT, C_DELETE, C_CONNECTION, C_NDQI
};

/* Slots 0-2: IUnknown and the own IID give the object, another IID E_NOINTERFACE
 * and NULL; the counts move from `count` (what the object holds before) and
 * come back to it. */
static void walk_unknown(void* object, const AbiGuid* own, uint32_t count) {
    /* Both successful queries leave a reference behind. With count 1 the object then stands at 3,
       the two releases report 2 and 1, and the AddRef and Release pair goes to 2 and back to 1. */
    CHECK_QUERY("QI IUnknown", object, &abi_iid_unknown, ABI_S_OK, object);
    CHECK_QUERY("QI own IID", object, own, ABI_S_OK, object);
    /* A refused query must not add a reference; if it did, the next Release would report count +
       2. */
    CHECK_QUERY("QI other", object, &iid_other, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("Release of a query's reference", ABI_RELEASE(object), count + 1);
    CHECK_INT("Release of the other", ABI_RELEASE(object), count);
    CHECK_INT("AddRef", ABI_ADDREF(object), count + 1);
    CHECK_INT("Release", ABI_RELEASE(object), count);
}

static void walk_factory(void) {
    HMODULE library = LoadLibraryA("tarn_sdk.dll");
    AbiGetFactory get;
    void* factory;
    void* out;
    CHECK_TRUE("tarn_sdk.dll loads", library != NULL);
    if (!library)
        return;
    /* The cast passes through void* because FARPROC and the getter's type are unrelated function
       pointer types. */
    get = (AbiGetFactory)(void*)GetProcAddress(library, "GetTarnClientFactory");
    CHECK_TRUE("the export", get != NULL);
    if (!get) {
        FreeLibrary(library);
        return;
    }
    factory = get();
    /* Neither call to the getter may add a reference, since the walk of slots 0 to 2 below starts
       from a count of 0. */
    CHECK_PTR("the same factory twice", get(), factory);
    /* The resources of the library's windows travel in the DLL. */
    CHECK_TRUE("dialog 107 in tarn_sdk.dll", FindResourceA(library, MAKEINTRESOURCEA(107), (LPCSTR)RT_DIALOG) != NULL);
    CHECK_TRUE("bitmap 101 in tarn_sdk.dll", FindResourceA(library, MAKEINTRESOURCEA(101), (LPCSTR)RT_BITMAP) != NULL);

    /* The static factory counts down to 0 and stays. */
    walk_unknown(factory, &iid_factory, 0);

    /* The four getters give NULL here because Init has not been called on this factory. */
    CHECK_PTR("GetHostObject (6)", ((AbiGetPtr)ABI_SLOT(factory, F_HOST))(factory), NULL);
    CHECK_PTR("GetWorkerPool (7)", ((AbiGetPtr)ABI_SLOT(factory, F_POOL))(factory), NULL);
    CHECK_PTR("GetUiQueue (8)", ((AbiGetPtr)ABI_SLOT(factory, F_UI))(factory), NULL);
    CHECK_PTR("GetFrameAllocator (9)", ((AbiGetPtr)ABI_SLOT(factory, F_FRAMES))(factory), NULL);
    CHECK_INT("CreateClient(NULL) (4)", ((AbiCreateClient)ABI_SLOT(factory, F_CREATE_CLIENT))(factory, NULL), 0);
    out = SENTINEL;
    /* The result is 1 even though no client is made, so a host has to look at the pointer too. The
       preset SENTINEL proves that the NULL was really written. */
    CHECK_INT("CreateClient (4) before Init", ((AbiCreateClient)ABI_SLOT(factory, F_CREATE_CLIENT))(factory, &out), 1);
    CHECK_PTR("... no client", out, NULL);
    out = SENTINEL;
    CHECK_INT("NonDelegatingQueryInterface (11)",
              ((AbiQueryInterface)ABI_SLOT(factory, F_NDQI))(factory, &iid_factory, &out), ABI_S_OK);
    CHECK_PTR("... the factory", out, factory);
    /* Gives back the reference taken by slot 11. It has to happen while the DLL is loaded, because
       the table and the code behind it live there. */
    ABI_RELEASE(factory);
    ((AbiVoid)ABI_SLOT(factory, F_SHUTDOWN))(factory);
    /* The factory pointer and the getter belong to the module, so nothing may call through them
       after this. */
    CHECK_INT("FreeLibrary", FreeLibrary(library), 1);
}

static void walk_client(void) {
    /* The services are made before the client and freed after its last Release, so they outlive it
       on every path through this function. */
    void* services = abi_new_client_services();
    void* client = SENTINEL;
    void* out;
    int32_t servers;
    CHECK_TRUE("services", services != NULL);
    if (!services)
        return;
    CHECK_INT("a client", abi_new_client(services, &client), 1);
    CHECK_TRUE("... given", client != NULL && client != SENTINEL);
    if (!client || client == SENTINEL) {
        abi_free_client_services(services);
        return;
    }
    CHECK_INT("GetRefCount (11): the only reference", ((AbiGetLong)ABI_SLOT(client, C_REF_COUNT))(client), 1);
    walk_unknown(client, &iid_client, 1);

    servers = ((AbiGetLong)ABI_SLOT(client, C_SERVER_COUNT))(client);
    /* With 16 servers the valid indexes are 0 to 15, which is why both ends are tried below, as
       well as -1 and 16 just outside. */
    CHECK_INT("GetServerCount (7)", servers, 16);
    CHECK_TRUE("GetServer(0) (8)", ((AbiGetPtrAt)ABI_SLOT(client, C_SERVER))(client, 0) != NULL);
    CHECK_TRUE("GetServer(15) (8)", ((AbiGetPtrAt)ABI_SLOT(client, C_SERVER))(client, 15) != NULL);
    CHECK_TRUE("GetConnection(0) (13)", ((AbiGetPtrAt)ABI_SLOT(client, C_CONNECTION))(client, 0) != NULL);
    CHECK_PTR("GetServer(-1) (8)", ((AbiGetPtrAt)ABI_SLOT(client, C_SERVER))(client, -1), NULL);
    CHECK_PTR("GetServer(16) (8)", ((AbiGetPtrAt)ABI_SLOT(client, C_SERVER))(client, 16), NULL);
    CHECK_PTR("GetConnection(-1) (13)", ((AbiGetPtrAt)ABI_SLOT(client, C_CONNECTION))(client, -1), NULL);
    CHECK_PTR("GetConnection(16) (13)", ((AbiGetPtrAt)ABI_SLOT(client, C_CONNECTION))(client, 16), NULL);
    CHECK_TRUE("GetServerEvents (9)", ((AbiGetPtr)ABI_SLOT(client, C_SERVER_EVENTS))(client) != NULL);
    CHECK_PTR("GetUiQueue (10)", ((AbiGetPtr)ABI_SLOT(client, C_UI_QUEUE))(client), abi_client_services_ui_queue(services));

    out = SENTINEL;
    /* Server 16 is one past the last. The call returns 0 and leaves the out pointer alone, unlike
       the factory's CreateClient, which overwrites it with NULL. */
    CHECK_INT("CreateArchMapView(16) (4)",
              ((AbiCreateArchMapView)ABI_SLOT(client, C_ARCH_MAP_VIEW))(client, &out, 16, NULL), 0);
    CHECK_PTR("... out untouched", out, SENTINEL);
    CHECK_INT("CreateVideoView(NULL) (3)",
              ((AbiCreateVideoView)ABI_SLOT(client, C_VIDEO_VIEW))(client, NULL, NULL, 0, NULL), 0);
    out = SENTINEL;
    /* A result of 1 promises only that the out pointer was written. It may still be NULL, so the
       release below needs both conditions. */
    CHECK_INT("CreateAudioPlayer (5)", ((AbiCreateAudioPlayer)ABI_SLOT(client, C_AUDIO_PLAYER))(client, &out, NULL), 1);
    CHECK_TRUE("... out written", out != SENTINEL);
    if (out && out != SENTINEL)
        ABI_RELEASE(out);
    CHECK_INT("CreateAviWriter(NULL) (6)", ((AbiCreateAviWriter)ABI_SLOT(client, C_AVI_WRITER))(client, NULL), 0);

    out = SENTINEL;
    CHECK_INT("NonDelegatingQueryInterface (14)",
              ((AbiQueryInterface)ABI_SLOT(client, C_NDQI))(client, &iid_client, &out), ABI_S_OK);
    CHECK_PTR("... the client", out, client);
    /* One reference from creation and one from the query just made. The next Release drops the
       query's, so the last one can be expected to return 0. */
    CHECK_INT("... with a reference", ((AbiGetLong)ABI_SLOT(client, C_REF_COUNT))(client), 2);
    ABI_RELEASE(client);
    CHECK_INT("last Release", ABI_RELEASE(client), 0);
    abi_free_client_services(services);
}

/* The walks share no state: when the DLL fails to load, walk_factory returns early and the client
   is still walked. */
void abi_client_suite(void) {
    walk_factory();
    walk_client();
}
