/* The AVI writer, walked by slot number, with a file sink written here in C.
 *
 * The writer comes from a client's CreateAviWriter (slot 6); the file goes
 * to the program's folder. */
#include "abi_check.h"
#include "abi_shim.h"

#include <windows.h>
#include <oleauto.h>

/* {6D4BFFB3-2BE6-491D-9A29-F1F459D4B0B7} */
static const AbiGuid iid_avi_writer = {0x6D4BFFB3, 0x2BE6, 0x491D, {0x9A, 0x29, 0xF1, 0xF4, 0x59, 0xD4, 0xB0, 0xB7}};
static const AbiGuid iid_other = {0x0DEADBEE, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

/* The settings record as a host declares it: 14 fields, 56 bytes. */
typedef struct AbiAviSettings {
    int32_t captionEnabled;
    const char* captionText;
    int32_t waitKeyFrame;
    int32_t reencode;
    int32_t videoEnabled;
    int32_t audioEnabled;
    int32_t audioChannel;
    int32_t videoChannel;
    int32_t frameRate;
    int32_t videoShift;
    int32_t quality;
    int32_t width;
    int32_t height;
    int32_t maxGap;
} AbiAviSettings;

typedef void(ABI_CALL* AbiSetLong)(void* self, int32_t value);
typedef int32_t(ABI_CALL* AbiGetLong)(void* self);
typedef void(ABI_CALL* AbiSetText)(void* self, const wchar_t* text);
typedef void(ABI_CALL* AbiGetText)(void* self, wchar_t** out);
typedef int32_t(ABI_CALL* AbiStart)(void* self, const wchar_t* path);
typedef int32_t(ABI_CALL* AbiFrameOp)(void* self, void* frame);
typedef long long(ABI_CALL* AbiGetLongLong)(void* self);
typedef void(ABI_CALL* AbiVoid)(void* self);
typedef void(ABI_CALL* AbiSetPtr)(void* self, void* value);
typedef int32_t(ABI_CALL* AbiStartEx)(void* self, const wchar_t* path, const AbiAviSettings* settings);
typedef int32_t(ABI_CALL* AbiCreateAviWriter)(void* self, void** out);

enum {
    W_SET_AUDIO_CHANNEL = 3, W_SET_VIDEO_CHANNEL, W_GET_AUDIO_CHANNEL, W_GET_VIDEO_CHANNEL, W_SET_AUDIO_ENABLED,
    W_SET_VIDEO_ENABLED, W_GET_VIDEO_ENABLED, W_GET_AUDIO_ENABLED, W_SET_FRAME_RATE, W_GET_FRAME_RATE,
    W_SET_VIDEO_SHIFT, W_GET_VIDEO_SHIFT, W_SET_WAIT_KEY, W_GET_WAIT_KEY, W_SET_REENCODE, W_GET_REENCODE,
    W_SET_QUALITY, W_GET_QUALITY, W_SET_WIDTH, W_SET_HEIGHT, W_GET_WIDTH, W_GET_HEIGHT, W_SET_CAPTION,
    W_GET_CAPTION, W_SET_CAPTION_ENABLED, W_GET_CAPTION_ENABLED, W_SET_MAX_GAP, W_GET_MAX_GAP, W_START,
    W_IS_COMPATIBLE, W_WRITE_FRAME, W_BYTES_WRITTEN, W_IS_OPEN, W_STOP, W_DELETE, W_SET_FILE_SINK, W_START_EX,
    W_NDQI
};

/* The host's file sink: a table of four slots and a count. */
typedef struct CSink CSink;
typedef struct CSinkTable {
    int32_t(ABI_CALL* QueryInterface)(CSink* self, const AbiGuid* iid, void** out);
    uint32_t(ABI_CALL* AddRef)(CSink* self);
    uint32_t(ABI_CALL* Release)(CSink* self);
    int32_t(ABI_CALL* OnFileOpened)(CSink* self, int32_t a, const char* name, int32_t b, int32_t c);
} CSinkTable;
struct CSink {
    const CSinkTable* table;
    int32_t refs;
    int32_t calls;
    int32_t queries;
    int32_t zeros;
    char last[MAX_PATH];
};

static int32_t ABI_CALL sink_query(CSink* self, const AbiGuid* iid, void** out) {
    (void)iid;
    ++self->queries;
    *out = NULL;
    return ABI_E_NOINTERFACE;
}
static uint32_t ABI_CALL sink_add_ref(CSink* self) {
    return (uint32_t)++self->refs;
}
static uint32_t ABI_CALL sink_release(CSink* self) {
    return (uint32_t)--self->refs;
}
static int32_t ABI_CALL sink_on_file_opened(CSink* self, int32_t a, const char* name, int32_t b, int32_t c) {
    ++self->calls;
    self->zeros = self->zeros && a == 0 && b == 0 && c == 0;
    lstrcpynA(self->last, name ? name : "", MAX_PATH);
    return 0;
}
static const CSinkTable sink_table = {sink_query, sink_add_ref, sink_release, sink_on_file_opened};

#define SET(slot, value) ((AbiSetLong)ABI_SLOT(writer, slot))(writer, value)
#define GET(slot) ((AbiGetLong)ABI_SLOT(writer, slot))(writer)

static void walk_settings(void* writer) {
    wchar_t* text = (wchar_t*)SENTINEL;
    CHECK_INT("GetAudioChannel (5)", GET(W_GET_AUDIO_CHANNEL), -1);
    SET(W_SET_AUDIO_CHANNEL, 4);
    CHECK_INT("SetAudioChannel (3)", GET(W_GET_AUDIO_CHANNEL), 4);
    SET(W_SET_AUDIO_CHANNEL, -1);
    SET(W_SET_VIDEO_CHANNEL, 2);
    CHECK_INT("SetVideoChannel (4)", GET(W_GET_VIDEO_CHANNEL), 2);
    SET(W_SET_VIDEO_CHANNEL, -1);
    SET(W_SET_AUDIO_ENABLED, 1);
    CHECK_INT("SetAudioEnabled (7)", GET(W_GET_AUDIO_ENABLED), 1);
    SET(W_SET_VIDEO_ENABLED, 0);
    CHECK_INT("SetVideoEnabled (8)", GET(W_GET_VIDEO_ENABLED), 0);
    SET(W_SET_VIDEO_ENABLED, 1);
    SET(W_SET_FRAME_RATE, 0);
    CHECK_INT("SetFrameRate(0) (11)", GET(W_GET_FRAME_RATE), 1);
    SET(W_SET_FRAME_RATE, 30);
    SET(W_SET_VIDEO_SHIFT, 120);
    CHECK_INT("SetVideoShift (13)", GET(W_GET_VIDEO_SHIFT), 120);
    SET(W_SET_WAIT_KEY, 0);
    CHECK_INT("SetWaitKeyFrame (15)", GET(W_GET_WAIT_KEY), 0);
    SET(W_SET_REENCODE, 1);
    CHECK_INT("SetReencode (17)", GET(W_GET_REENCODE), 1);
    SET(W_SET_REENCODE, 0);
    SET(W_SET_QUALITY, 150);
    CHECK_INT("SetQuality(150) (19)", GET(W_GET_QUALITY), 100);
    SET(W_SET_WIDTH, 352);
    SET(W_SET_HEIGHT, 288);
    CHECK_INT("SetWidth (21)", GET(W_GET_WIDTH), 352);
    CHECK_INT("SetHeight (22)", GET(W_GET_HEIGHT), 288);
    ((AbiSetText)ABI_SLOT(writer, W_SET_CAPTION))(writer, L"Yard");
    ((AbiGetText)ABI_SLOT(writer, W_GET_CAPTION))(writer, NULL);
    ((AbiGetText)ABI_SLOT(writer, W_GET_CAPTION))(writer, &text);
    CHECK_TRUE("GetCaptionText (26)", text != SENTINEL && text && lstrcmpW(text, L"Yard") == 0);
    if (text != SENTINEL)
        SysFreeString(text);
    SET(W_SET_CAPTION_ENABLED, 0);
    CHECK_INT("SetCaptionEnabled (27)", GET(W_GET_CAPTION_ENABLED), 0);
    SET(W_SET_MAX_GAP, 5);
    CHECK_INT("SetMaxGap (29)", GET(W_GET_MAX_GAP), 5);
}

static void walk_writer(void* writer, const wchar_t* path, void* frames) {
    CSink sink = {&sink_table, 1, 0, 0, 1, ""};
    AbiAviSettings settings = {1, "text", 1, 0, 1, 1, -1, -1, 25, 300, 90, 0, 0, 2};
    void* out = SENTINEL;
    void* pcm;

    CHECK_INT("sizeof AVI_WRITER_SETTINGS", sizeof(AbiAviSettings), 56);
    CHECK_QUERY("QI IUnknown", writer, &abi_iid_unknown, ABI_S_OK, writer);
    CHECK_QUERY("QI own IID", writer, &iid_avi_writer, ABI_S_OK, writer);
    CHECK_QUERY("QI other", writer, &iid_other, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("Release of a query's reference", ABI_RELEASE(writer), 2);
    CHECK_INT("Release of the other", ABI_RELEASE(writer), 1);
    walk_settings(writer);

    ((AbiSetPtr)ABI_SLOT(writer, W_SET_FILE_SINK))(writer, &sink);
    CHECK_INT("SetFileSink (38) counts the sink", sink.refs, 2);
    ((AbiSetPtr)ABI_SLOT(writer, W_SET_FILE_SINK))(writer, &sink);
    CHECK_INT("... the same sink again", sink.refs, 2);
    CHECK_INT("IsOpen (35) before a start", ((AbiGetLong)ABI_SLOT(writer, W_IS_OPEN))(writer), 0);
    CHECK_INT("WriteFrame(NULL) (33) without a file", ((AbiFrameOp)ABI_SLOT(writer, W_WRITE_FRAME))(writer, NULL), 0);
    CHECK_INT("Start (31)", ((AbiStart)ABI_SLOT(writer, W_START))(writer, path), 1);
    CHECK_INT("... the sink told", sink.calls, 1);
    CHECK_TRUE("... with zeros around the name", sink.zeros);
    CHECK_INT("... no IID asked", sink.queries, 0);
    CHECK_INT("IsOpen (35)", ((AbiGetLong)ABI_SLOT(writer, W_IS_OPEN))(writer), 1);
    CHECK_INT("IsCompatible(NULL) (32)", ((AbiFrameOp)ABI_SLOT(writer, W_IS_COMPATIBLE))(writer, NULL), 1);
    CHECK_INT("WriteFrame(NULL) (33)", ((AbiFrameOp)ABI_SLOT(writer, W_WRITE_FRAME))(writer, NULL), 1);
    pcm = abi_new_pcm_frame(frames, 0, 134116992000000000LL, 16000, 160);
    CHECK_TRUE("a sound frame", pcm != NULL);
    if (pcm) {
        CHECK_INT("WriteFrame (33) sound", ((AbiFrameOp)ABI_SLOT(writer, W_WRITE_FRAME))(writer, pcm), 1);
        CHECK_INT("GetBytesWritten (34)", ((AbiGetLongLong)ABI_SLOT(writer, W_BYTES_WRITTEN))(writer), 320);
        ABI_RELEASE(pcm);
    }
    ((AbiVoid)ABI_SLOT(writer, W_STOP))(writer);
    CHECK_INT("Stop (36)", ((AbiGetLong)ABI_SLOT(writer, W_IS_OPEN))(writer), 0);
    CHECK_INT("GetBytesWritten (34) after Stop", ((AbiGetLongLong)ABI_SLOT(writer, W_BYTES_WRITTEN))(writer), 0);
    CHECK_TRUE("the file exists", GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES);

    CHECK_INT("StartEx (39) NULL settings", ((AbiStartEx)ABI_SLOT(writer, W_START_EX))(writer, path, NULL), 0);
    CHECK_INT("StartEx (39) NULL path", ((AbiStartEx)ABI_SLOT(writer, W_START_EX))(writer, NULL, &settings), 0);
    CHECK_INT("StartEx (39)", ((AbiStartEx)ABI_SLOT(writer, W_START_EX))(writer, path, &settings), 1);
    CHECK_INT("... the sink told again", sink.calls, 2);
    settings.captionText = NULL;   /* copied by the writer: the record may go */
    ((AbiVoid)ABI_SLOT(writer, W_STOP))(writer);

    CHECK_INT("NonDelegatingQueryInterface (40)",
              ((AbiQueryInterface)ABI_SLOT(writer, W_NDQI))(writer, &iid_avi_writer, &out), ABI_S_OK);
    CHECK_PTR("... the writer", out, writer);
    CHECK_INT("... with a reference", ABI_RELEASE(writer), 1);
    ((AbiSetPtr)ABI_SLOT(writer, W_SET_FILE_SINK))(writer, NULL);
    CHECK_INT("SetFileSink(NULL) (38) releases the sink", sink.refs, 1);
    ((AbiSetPtr)ABI_SLOT(writer, W_SET_FILE_SINK))(writer, &sink);
    CHECK_INT("last Release", ABI_RELEASE(writer), 0);
    CHECK_INT("... releases the sink", sink.refs, 1);
}

void abi_avi_writer_suite(void) {
    void* services = abi_new_client_services();
    void* client = NULL;
    void* writer = SENTINEL;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    while (n > 0 && path[n - 1] != L'\\')
        --n;
    path[n] = 0;
    lstrcatW(path, L"abi_host_writer.avi");
    CHECK_TRUE("services", services != NULL);
    if (!services)
        return;
    CHECK_INT("a client", abi_new_client(services, &client), 1);
    if (client) {
        CHECK_INT("CreateAviWriter (6)", ((AbiCreateAviWriter)ABI_SLOT(client, 6))(client, &writer), 1);
        CHECK_TRUE("... a writer", writer != NULL && writer != SENTINEL);
        if (writer && writer != SENTINEL)
            walk_writer(writer, path, abi_client_services_frames(services));
        CHECK_INT("the client's last Release", ABI_RELEASE(client), 0);
    }
    abi_free_client_services(services);
}
