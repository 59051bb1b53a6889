/* The camera frame buffer as a host in C sees it. */
#include "abi_check.h"
#include "abi_shim.h"

/* {E1655BBA-9B16-4150-98BB-86A63723B295} */
static const AbiGuid iid_camera_buffer = {0xE1655BBA, 0x9B16, 0x4150, {0x98, 0xBB, 0x86, 0xA6, 0x37, 0x23, 0xB2, 0x95}};
static const AbiGuid iid_other = {0x99999999, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

/* ICameraBuffer: 3 LockRead, 4 Unlock, 5 GetTime, 6 GetFrameCount, 7 GetText, 8 GetFormat,
 * 9-11 GetPlane0..2, 12-14 GetPitch0..2, 15 GetFrame (out frame), 16 deleting destructor. */
typedef void(ABI_CALL* BufferVoid)(void*);
typedef int64_t(ABI_CALL* BufferInt64)(void*);
typedef const void*(ABI_CALL* BufferPointer)(void*);
typedef int32_t(ABI_CALL* BufferInt)(void*);
typedef int32_t(ABI_CALL* BufferGetFrame)(void*, void**);
#define BUFFER_VOID(b, slot) ((BufferVoid)ABI_SLOT(b, slot))(b)
#define BUFFER_INT64(b, slot) ((BufferInt64)ABI_SLOT(b, slot))(b)
#define BUFFER_POINTER(b, slot) ((BufferPointer)ABI_SLOT(b, slot))(b)
#define BUFFER_INT(b, slot) ((BufferInt)ABI_SLOT(b, slot))(b)
#define BUFFER_GET_FRAME(b, out) ((BufferGetFrame)ABI_SLOT(b, 15))(b, out)
enum { LOCK_READ = 3, UNLOCK, GET_TIME, GET_FRAME_COUNT, GET_TEXT, GET_FORMAT, GET_PLANE0, GET_PLANE1,
       GET_PLANE2, GET_PITCH0, GET_PITCH1, GET_PITCH2 };

/* IFrame slot 3 GetData; IFrameAllocator slot 9 deleting destructor. */
typedef uint8_t*(ABI_CALL* FrameGetData)(void*);
typedef void(ABI_CALL* DeletingDestructor)(void*, uint32_t);

/* The fields of a BITMAPINFOHEADER the buffer describes. */
typedef struct {
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bitCount;
    uint32_t compression, sizeImage;
} AbiBitmapHeader;

void abi_camera_buffer_suite(void) {
    void* buffer = abi_new_camera_buffer();
    void* allocator = abi_new_frame_allocator();
    void* frame;
    void* out;
    const AbiBitmapHeader* format;
    uint8_t* data;
    CHECK_TRUE("a buffer was made", buffer != NULL);
    if (!buffer || !allocator)
        return;

    CHECK_QUERY("IUnknown", buffer, &abi_iid_unknown, ABI_S_OK, buffer);
    CHECK_INT("count after QueryInterface", ABI_RELEASE(buffer), 1);
    CHECK_QUERY("ICameraBuffer", buffer, &iid_camera_buffer, ABI_S_OK, buffer);
    CHECK_INT("count after QueryInterface", ABI_RELEASE(buffer), 1);
    CHECK_QUERY("another IID", buffer, &iid_other, ABI_E_NOINTERFACE, NULL);

    CHECK_INT("GetFrame with a NULL out", BUFFER_GET_FRAME(buffer, NULL), 0);
    out = SENTINEL;
    CHECK_INT("GetFrame of an empty buffer", BUFFER_GET_FRAME(buffer, &out), 1);
    CHECK_PTR("no frame yet", out, NULL);
    CHECK_PTR("no text", BUFFER_POINTER(buffer, GET_TEXT), NULL);
    format = (const AbiBitmapHeader*)BUFFER_POINTER(buffer, GET_FORMAT);
    CHECK_INT("header size", format->size, 40);
    CHECK_INT("yv12 in lower case", format->compression, 0x32317679);
    CHECK_INT("empty picture", format->sizeImage, 0);

    frame = abi_camera_buffer_store_picture(buffer, allocator, 64, 48, 0x1122334455LL);
    CHECK_TRUE("a picture was stored", frame != NULL);
    data = ((FrameGetData)ABI_SLOT(frame, 3))(frame);
    BUFFER_VOID(buffer, LOCK_READ);
    CHECK_INT("time", BUFFER_INT64(buffer, GET_TIME), 0x1122334455LL);
    CHECK_INT("frame count", BUFFER_INT64(buffer, GET_FRAME_COUNT), 1);
    CHECK_INT("width", format->width, 64);
    CHECK_INT("image size", format->sizeImage, 64 * 48 * 3 / 2);
    CHECK_INT("bits", format->bitCount, 12);
    CHECK_PTR("plane 0", BUFFER_POINTER(buffer, GET_PLANE0), data);
    CHECK_PTR("plane 1", BUFFER_POINTER(buffer, GET_PLANE1), data + 64 * 48);
    CHECK_PTR("plane 2", BUFFER_POINTER(buffer, GET_PLANE2), data + 64 * 48 + 32 * 24);
    CHECK_INT("pitch 0", BUFFER_INT(buffer, GET_PITCH0), 64);
    CHECK_INT("pitch 1", BUFFER_INT(buffer, GET_PITCH1), 32);
    CHECK_INT("pitch 2", BUFFER_INT(buffer, GET_PITCH2), 32);
    BUFFER_VOID(buffer, UNLOCK);
    out = SENTINEL;
    CHECK_INT("GetFrame", BUFFER_GET_FRAME(buffer, &out), 1);
    CHECK_PTR("the stored frame", out, frame);
    CHECK_INT("the caller's reference and the buffer's", ABI_RELEASE(out), 1);

    CHECK_INT("the last Release frees the buffer", ABI_RELEASE(buffer), 0);
    ((DeletingDestructor)ABI_SLOT(allocator, 9))(allocator, 1);
}
