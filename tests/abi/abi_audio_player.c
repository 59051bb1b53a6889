/* The audio player as a host in C sees it: made by the client's creator
 * (slot 5) and walked by slot number. The client is the shim's, over
 * services of its own; its servers are not connected. */
#include "abi_check.h"
#include "abi_shim.h"

#include <windows.h>

/* {6288DF06-6F94-4109-9609-39EC3F7EF4CB} */
static const AbiGuid iid_audio_player = {0x6288DF06, 0x6F94, 0x4109, {0x96, 0x09, 0x39, 0xEC, 0x3F, 0x7E, 0xF4, 0xCB}};
/* {49648AD0-76A3-46C0-9A15-A246B90D654D} */
static const AbiGuid iid_client = {0x49648AD0, 0x76A3, 0x46C0, {0x9A, 0x15, 0xA2, 0x46, 0xB9, 0x0D, 0x65, 0x4D}};

typedef int32_t(ABI_CALL* CreateAudioPlayer)(void* self, void** out, void* window);
typedef int32_t(ABI_CALL* GetLong)(void* self);
typedef void*(ABI_CALL* GetPointer)(void* self);
typedef void(ABI_CALL* SetPair)(void* self, int32_t a, int32_t b);
typedef void(ABI_CALL* SetOne)(void* self, int32_t a);
typedef void(ABI_CALL* Plain)(void* self);

/* ITarnAudioPlayer: 3 GetClient, 4 SetSource, 5 GetServer, 6 GetCamera, 7 ResetPlayback,
 * 8 SetVolume, 9 GetVolume; class slots 10 deleting destructor, 11 NonDelegatingQueryInterface. */
enum { P_CLIENT = 3, P_SET_SOURCE, P_SERVER, P_CAMERA, P_RESET, P_SET_VOLUME, P_VOLUME, P_DELETE, P_NDQI };
/* ITarnClient slots used here. */
enum { C_AUDIO_PLAYER = 5, C_REF_COUNT = 11 };

#define LONG_SLOT(o, slot) ((GetLong)ABI_SLOT(o, slot))(o)

void abi_audio_player_suite(void) {
    void* services = abi_new_client_services();
    void* client = SENTINEL;
    void* player = SENTINEL;
    void* out;
    int32_t clientCount;
    if (!services) {
        CHECK_TRUE("services", 0);
        return;
    }
    CHECK_INT("a client", abi_new_client(services, &client), 1);
    if (!client || client == SENTINEL) {
        abi_free_client_services(services);
        return;
    }
    CHECK_INT("CreateAudioPlayer(NULL out) (5)",
              ((CreateAudioPlayer)ABI_SLOT(client, C_AUDIO_PLAYER))(client, NULL, NULL), 0);
    CHECK_INT("... leaves the client's count", LONG_SLOT(client, C_REF_COUNT), 1);
    CHECK_INT("CreateAudioPlayer (5)", ((CreateAudioPlayer)ABI_SLOT(client, C_AUDIO_PLAYER))(client, &player, NULL), 1);
    CHECK_TRUE("... a player", player != NULL && player != SENTINEL);
    if (!player || player == SENTINEL) {
        ABI_RELEASE(client);
        abi_free_client_services(services);
        return;
    }
    clientCount = LONG_SLOT(client, C_REF_COUNT);
    CHECK_INT("the player holds its client", clientCount, 2);

    CHECK_QUERY("QI IUnknown", player, &abi_iid_unknown, ABI_S_OK, player);
    ABI_RELEASE(player);
    CHECK_QUERY("QI ITarnAudioPlayer", player, &iid_audio_player, ABI_S_OK, player);
    CHECK_INT("Release of the query's reference", ABI_RELEASE(player), 1);
    CHECK_QUERY("QI ITarnClient", player, &iid_client, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("AddRef", ABI_ADDREF(player), 2);
    CHECK_INT("Release", ABI_RELEASE(player), 1);

    CHECK_PTR("GetClient (3)", ((GetPointer)ABI_SLOT(player, P_CLIENT))(player), client);
    CHECK_INT("GetServer (5) before a source", LONG_SLOT(player, P_SERVER), -1);
    CHECK_INT("GetCamera (6) before a source", LONG_SLOT(player, P_CAMERA), -1);
    ((SetPair)ABI_SLOT(player, P_SET_SOURCE))(player, 2, 7);
    CHECK_INT("GetServer (5)", LONG_SLOT(player, P_SERVER), 2);
    CHECK_INT("GetCamera (6)", LONG_SLOT(player, P_CAMERA), 7);
    CHECK_INT("the channel held counts on the client", LONG_SLOT(client, C_REF_COUNT), clientCount + 1);
    ((SetPair)ABI_SLOT(player, P_SET_SOURCE))(player, -1, -1);
    CHECK_INT("detached: the channel released", LONG_SLOT(client, C_REF_COUNT), clientCount);
    CHECK_INT("GetVolume (9) at first", LONG_SLOT(player, P_VOLUME), 5000);
    ((SetOne)ABI_SLOT(player, P_SET_VOLUME))(player, 12000);
    CHECK_INT("SetVolume (8) 12000", LONG_SLOT(player, P_VOLUME), 10000);
    ((SetOne)ABI_SLOT(player, P_SET_VOLUME))(player, -1);
    CHECK_INT("SetVolume (8) -1", LONG_SLOT(player, P_VOLUME), 0);
    ((Plain)ABI_SLOT(player, P_RESET))(player);
    CHECK_INT("ResetPlayback (7) keeps the volume", LONG_SLOT(player, P_VOLUME), 0);

    out = SENTINEL;
    CHECK_INT("NonDelegatingQueryInterface (11)",
              ((AbiQueryInterface)ABI_SLOT(player, P_NDQI))(player, &iid_audio_player, &out), ABI_S_OK);
    CHECK_PTR("... the player", out, player);
    ABI_RELEASE(player);
    CHECK_INT("last Release", ABI_RELEASE(player), 0);
    CHECK_INT("the client's count back", LONG_SLOT(client, C_REF_COUNT), 1);

    /* The deleting destructor (10), called as an owner would: the player
     * goes and releases its client. */
    player = SENTINEL;
    ((CreateAudioPlayer)ABI_SLOT(client, C_AUDIO_PLAYER))(client, &player, NULL);
    if (player && player != SENTINEL) {
        CHECK_INT("a second player", LONG_SLOT(client, C_REF_COUNT), 2);
        ((SetOne)ABI_SLOT(player, P_DELETE))(player, 1);
        CHECK_INT("deleting destructor (10)", LONG_SLOT(client, C_REF_COUNT), 1);
    }
    CHECK_INT("client's last Release", ABI_RELEASE(client), 0);
    abi_free_client_services(services);
}
