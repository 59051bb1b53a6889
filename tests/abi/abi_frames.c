/* Frames and the frame allocator as a host in C sees them. */
#include "abi_check.h"
#include "abi_shim.h"

#include <stdio.h>

/* {4138C085-B3DA-4B5A-B037-71275D3CE26D} */
static const AbiGuid iid_frame = {0x4138C085, 0xB3DA, 0x4B5A, {0xB0, 0x37, 0x71, 0x27, 0x5D, 0x3C, 0xE2, 0x6D}};
/* {A504CF0D-3FAB-40AE-96FB-038EFFE8028F}: the description and the plane table share it. */
static const AbiGuid iid_frame_meta = {0xA504CF0D, 0x3FAB, 0x40AE, {0x96, 0xFB, 0x03, 0x8E, 0xFF, 0xE8, 0x02, 0x8F}};
/* {C494BC85-95F4-4017-846B-FCB7A4A03E08} */
static const AbiGuid iid_frame_allocator = {0xC494BC85, 0x95F4, 0x4017, {0x84, 0x6B, 0xFC, 0xB7, 0xA4, 0xA0, 0x3E, 0x08}};
/* An IID nothing answers. */
static const AbiGuid iid_other = {0x99999999, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};


/* IFrame: 3 GetData, 4 GetSize, 5 GetCapacity, 6 GetRaw, 7 GetMeta, 8 deleting destructor. */
typedef uint8_t*(ABI_CALL* FrameGetData)(void*);
typedef int32_t(ABI_CALL* FrameGetInt)(void*);
typedef void*(ABI_CALL* FrameGetObject)(void*);
#define FRAME_GET_DATA(f) ((FrameGetData)ABI_SLOT(f, 3))(f)
#define FRAME_GET_SIZE(f) ((FrameGetInt)ABI_SLOT(f, 4))(f)
#define FRAME_GET_CAPACITY(f) ((FrameGetInt)ABI_SLOT(f, 5))(f)
#define FRAME_GET_RAW(f) ((FrameGetObject)ABI_SLOT(f, 6))(f)
#define FRAME_GET_META(f) ((FrameGetObject)ABI_SLOT(f, 7))(f)

/* IFrameMeta: 3 SetWidth, 4 SetHeight, 5 SetChannel, 6 SetTime (int64), 7 SetCodec, 8 SetType,
 * 9 SetValueA, 10 SetFlags (8-bit), 11 SetValueB, 12 SetValueC, 13 GetTime, 14 GetChannel,
 * 15 GetCodec, 16 GetType, 17 GetWidth, 18 GetHeight, 19 GetValueA, 20 GetFlags, 21 GetValueB,
 * 22 GetValueC, 23 CopyFrom, 24 deleting destructor. */
typedef int32_t(ABI_CALL* MetaSetInt)(void*, int32_t);
typedef int32_t(ABI_CALL* MetaSetTime)(void*, int64_t);
typedef uint8_t(ABI_CALL* MetaSetFlags)(void*, uint8_t);
typedef int64_t(ABI_CALL* MetaGetTime)(void*);
typedef int32_t(ABI_CALL* MetaGetInt)(void*);
typedef uint8_t(ABI_CALL* MetaGetFlags)(void*);
typedef int32_t(ABI_CALL* CopyFromFn)(void*, void*);
enum {
    META_SET_WIDTH = 3, META_SET_HEIGHT, META_SET_CHANNEL, META_SET_TIME, META_SET_CODEC, META_SET_TYPE,
    META_SET_VALUE_A, META_SET_FLAGS, META_SET_VALUE_B, META_SET_VALUE_C, META_GET_TIME, META_GET_CHANNEL,
    META_GET_CODEC, META_GET_TYPE, META_GET_WIDTH, META_GET_HEIGHT, META_GET_VALUE_A, META_GET_FLAGS,
    META_GET_VALUE_B, META_GET_VALUE_C, META_COPY_FROM
};
#define META_SET(m, slot, v) ((MetaSetInt)ABI_SLOT(m, slot))(m, v)
#define META_GET(m, slot) ((MetaGetInt)ABI_SLOT(m, slot))(m)

/* IFrameRaw: 3 SetPlane (index, offset), 4 GetPlane (index), 5 SetPitch (index, pitch),
 * 6 GetPitch (index), 7 CopyFrom, 8 deleting destructor. */
typedef uint32_t(ABI_CALL* RawSet)(void*, uint32_t, int32_t);
typedef int32_t(ABI_CALL* RawGet)(void*, uint32_t);
#define RAW_SET_PLANE(r, i, v) ((RawSet)ABI_SLOT(r, 3))(r, i, v)
#define RAW_GET_PLANE(r, i) ((RawGet)ABI_SLOT(r, 4))(r, i)
#define RAW_SET_PITCH(r, i, v) ((RawSet)ABI_SLOT(r, 5))(r, i, v)
#define RAW_GET_PITCH(r, i) ((RawGet)ABI_SLOT(r, 6))(r, i)
#define RAW_COPY_FROM(r, s) ((CopyFromFn)ABI_SLOT(r, 7))(r, s)

/* IFrameAllocator: 3 AllocFrame (int32), 4 CreateFrameRef (frame), 5 GetInUseCount,
 * 6 GetFreeCount, 7 GetPooledBytes, 8 Cleanup, 9 deleting destructor. */
typedef void*(ABI_CALL* AllocFrameFn)(void*, int32_t);
typedef void*(ABI_CALL* CreateFrameRefFn)(void*, void*);
typedef int32_t(ABI_CALL* AllocatorGetInt)(void*);
typedef void(ABI_CALL* DeletingDestructorFn)(void*, uint32_t);
#define ALLOC_FRAME(a, size) ((AllocFrameFn)ABI_SLOT(a, 3))(a, size)
#define CREATE_FRAME_REF(a, f) ((CreateFrameRefFn)ABI_SLOT(a, 4))(a, f)
#define GET_IN_USE_COUNT(a) ((AllocatorGetInt)ABI_SLOT(a, 5))(a)
#define GET_FREE_COUNT(a) ((AllocatorGetInt)ABI_SLOT(a, 6))(a)
#define GET_POOLED_BYTES(a) ((AllocatorGetInt)ABI_SLOT(a, 7))(a)
#define CLEANUP(a) ((AllocatorGetInt)ABI_SLOT(a, 8))(a)
#define DELETE_OBJECT(o, slot) ((DeletingDestructorFn)ABI_SLOT(o, slot))(o, 1)

static void check_allocator_identity(void* allocator) {
    CHECK_QUERY("allocator QueryInterface(IFrameAllocator)", allocator, &iid_frame_allocator, ABI_S_OK, allocator);
    CHECK_QUERY("allocator QueryInterface(IUnknown)", allocator, &abi_iid_unknown, ABI_S_OK, allocator);
    CHECK_QUERY("allocator QueryInterface(other)", allocator, &iid_other, ABI_E_NOINTERFACE, SENTINEL);
    CHECK_INT("allocator AddRef", ABI_ADDREF(allocator), 1);
    CHECK_INT("allocator Release", ABI_RELEASE(allocator), 1);
}

static void check_meta(void* frame) {
    void* meta = FRAME_GET_META(frame);
    CHECK_TRUE("GetMeta", meta != NULL);
    CHECK_TRUE("GetMeta is inside the frame, not the frame", meta != frame);
    CHECK_QUERY("meta QueryInterface(IFrameMeta)", meta, &iid_frame_meta, ABI_S_OK, meta);
    CHECK_QUERY("meta QueryInterface(IFrame)", meta, &iid_frame, ABI_E_NOINTERFACE, SENTINEL);
    CHECK_INT("meta AddRef", ABI_ADDREF(meta), 1);
    CHECK_INT("meta Release", ABI_RELEASE(meta), 1);

    CHECK_INT("SetWidth", META_SET(meta, META_SET_WIDTH, 704), 704);
    CHECK_INT("SetHeight", META_SET(meta, META_SET_HEIGHT, 576), 576);
    CHECK_INT("SetChannel", META_SET(meta, META_SET_CHANNEL, 37), 37);
    CHECK_INT("SetTime returns the low 32 bits",
              ((MetaSetTime)ABI_SLOT(meta, META_SET_TIME))(meta, 0x01CB1BB355667788LL), 0x55667788);
    CHECK_INT("SetCodec", META_SET(meta, META_SET_CODEC, 5), 5);
    CHECK_INT("SetType", META_SET(meta, META_SET_TYPE, 1), 1);
    CHECK_INT("SetValueA", META_SET(meta, META_SET_VALUE_A, -3), -3);
    CHECK_INT("SetFlags", ((MetaSetFlags)ABI_SLOT(meta, META_SET_FLAGS))(meta, 0x80), 0x80);
    CHECK_INT("SetValueB", META_SET(meta, META_SET_VALUE_B, 320), 320);
    CHECK_INT("SetValueC", META_SET(meta, META_SET_VALUE_C, 16000), 16000);
    CHECK_INT("GetTime", ((MetaGetTime)ABI_SLOT(meta, META_GET_TIME))(meta), 0x01CB1BB355667788LL);
    CHECK_INT("GetChannel", META_GET(meta, META_GET_CHANNEL), 37);
    CHECK_INT("GetCodec", META_GET(meta, META_GET_CODEC), 5);
    CHECK_INT("GetType", META_GET(meta, META_GET_TYPE), 1);
    CHECK_INT("GetWidth", META_GET(meta, META_GET_WIDTH), 704);
    CHECK_INT("GetHeight", META_GET(meta, META_GET_HEIGHT), 576);
    CHECK_INT("GetValueA", META_GET(meta, META_GET_VALUE_A), -3);
    CHECK_INT("GetFlags", ((MetaGetFlags)ABI_SLOT(meta, META_GET_FLAGS))(meta), 0x80);
    CHECK_INT("GetValueB", META_GET(meta, META_GET_VALUE_B), 320);
    CHECK_INT("GetValueC", META_GET(meta, META_GET_VALUE_C), 16000);
    CHECK_INT("meta CopyFrom(NULL)", ((CopyFromFn)ABI_SLOT(meta, META_COPY_FROM))(meta, NULL), 0);
}

static void check_raw(void* frame) {
    void* raw = FRAME_GET_RAW(frame);
    CHECK_TRUE("GetRaw", raw != NULL && raw != FRAME_GET_META(frame));
    CHECK_QUERY("raw QueryInterface(IFrameRaw)", raw, &iid_frame_meta, ABI_S_OK, raw);
    CHECK_INT("raw Release", ABI_RELEASE(raw), 1);
    CHECK_INT("SetPlane", RAW_SET_PLANE(raw, 0, 0), 0);
    CHECK_INT("SetPlane", RAW_SET_PLANE(raw, 1, 704 * 576), 1);
    CHECK_INT("SetPlane", RAW_SET_PLANE(raw, 2, 704 * 576 * 5 / 4), 2);
    CHECK_INT("SetPitch", RAW_SET_PITCH(raw, 0, 704), 0);
    CHECK_INT("SetPitch", RAW_SET_PITCH(raw, 2, 352), 2);
    CHECK_INT("SetPlane(3) returns the index", RAW_SET_PLANE(raw, 3, 77), 3);
    CHECK_INT("GetPlane(1)", RAW_GET_PLANE(raw, 1), 704 * 576);
    CHECK_INT("GetPlane(2)", RAW_GET_PLANE(raw, 2), 704 * 576 * 5 / 4);
    CHECK_INT("GetPitch(0)", RAW_GET_PITCH(raw, 0), 704);
    CHECK_INT("GetPitch(2)", RAW_GET_PITCH(raw, 2), 352);
    CHECK_INT("GetPlane(3)", RAW_GET_PLANE(raw, 3), 0);
    CHECK_INT("GetPitch(3)", RAW_GET_PITCH(raw, 3), 0);
    CHECK_INT("raw CopyFrom(NULL)", RAW_COPY_FROM(raw, NULL), 0);
}

static void check_frame_ref(void* allocator, void* frame) {
    void* ref = CREATE_FRAME_REF(allocator, frame);
    void* meta;
    void* raw;
    CHECK_TRUE("CreateFrameRef", ref != NULL);
    if (!ref)
        return;
    CHECK_PTR("ref GetData is the source's", FRAME_GET_DATA(ref), FRAME_GET_DATA(frame));
    CHECK_INT("ref GetSize", FRAME_GET_SIZE(ref), 3000);
    CHECK_INT("ref GetCapacity", FRAME_GET_CAPACITY(ref), 5000);
    meta = FRAME_GET_META(ref);
    raw = FRAME_GET_RAW(ref);
    CHECK_TRUE("ref has its own description", meta != FRAME_GET_META(frame));
    CHECK_INT("ref description copied", META_GET(meta, META_GET_WIDTH), 704);
    CHECK_INT("ref plane table copied", RAW_GET_PITCH(raw, 2), 352);
    META_SET(meta, META_SET_WIDTH, 176);
    CHECK_INT("source description unchanged", META_GET(FRAME_GET_META(frame), META_GET_WIDTH), 704);
    CHECK_INT("in use with the reference", GET_IN_USE_COUNT(allocator), 2);
    CHECK_INT("ref Release", ABI_RELEASE(ref), 0);
    CHECK_INT("CreateFrameRef(NULL)", (intptr_t)CREATE_FRAME_REF(allocator, NULL), 0);
}

void abi_frames_suite(void) {
    void* allocator = abi_new_frame_allocator();
    void* frame;
    CHECK_TRUE("a frame allocator", allocator != NULL);
    if (!allocator)
        return;
    check_allocator_identity(allocator);
    CHECK_INT("Cleanup of a new allocator", CLEANUP(allocator), 0);

    frame = ALLOC_FRAME(allocator, 3000);
    CHECK_TRUE("AllocFrame(3000)", frame != NULL);
    if (!frame) {
        DELETE_OBJECT(allocator, 9);
        return;
    }
    CHECK_INT("GetInUseCount", GET_IN_USE_COUNT(allocator), 1);
    CHECK_INT("GetFreeCount", GET_FREE_COUNT(allocator), 0);
    CHECK_INT("GetPooledBytes", GET_POOLED_BYTES(allocator), 5000);
    CHECK_TRUE("GetData", FRAME_GET_DATA(frame) != NULL);
    CHECK_INT("GetSize", FRAME_GET_SIZE(frame), 3000);
    CHECK_INT("GetCapacity", FRAME_GET_CAPACITY(frame), 5000);
    memset(FRAME_GET_DATA(frame), 0x5A, 5000 + 4096);

    CHECK_QUERY("frame QueryInterface(IFrame)", frame, &iid_frame, ABI_S_OK, frame);
    CHECK_INT("frame AddRef after QueryInterface", ABI_ADDREF(frame), 3);
    CHECK_INT("frame Release", ABI_RELEASE(frame), 2);
    CHECK_INT("frame Release", ABI_RELEASE(frame), 1);
    CHECK_QUERY("frame QueryInterface(IFrameMeta)", frame, &iid_frame_meta, ABI_E_NOINTERFACE, SENTINEL);

    check_meta(frame);
    check_raw(frame);
    check_frame_ref(allocator, frame);

    CHECK_INT("last frame Release", ABI_RELEASE(frame), 0);
    CHECK_INT("GetInUseCount after release", GET_IN_USE_COUNT(allocator), 0);
    CHECK_INT("GetFreeCount after release (frame and reference)", GET_FREE_COUNT(allocator), 2);

    frame = ALLOC_FRAME(allocator, 4000);
    CHECK_TRUE("the same frame again", frame != NULL);
    if (frame) {
        CHECK_INT("reused frame zeroed", FRAME_GET_DATA(frame)[4999], 0);
        CHECK_INT("reused description zeroed", META_GET(FRAME_GET_META(frame), META_GET_WIDTH), 0);
        CHECK_INT("release again", ABI_RELEASE(frame), 0);
    }
    CHECK_INT("AllocFrame(-1)", (intptr_t)ALLOC_FRAME(allocator, -1), 0);
    CHECK_INT("first Cleanup only measures", CLEANUP(allocator), 0);
    CHECK_INT("second Cleanup frees the idle reference", CLEANUP(allocator), 1);
    CHECK_INT("GetFreeCount after Cleanup", GET_FREE_COUNT(allocator), 1);

    DELETE_OBJECT(allocator, 9);
}
