/* Walks the plug-in's tables by slot number, in C, as a host that has only
 * the binary contract would: no C++ declarations are used here. */
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <tarn/codec_plugin.h>

typedef void* (__stdcall *EntryFn)(void);
typedef ULONG (__stdcall *CountFn)(void*);
typedef HRESULT (__stdcall *QueryFn)(void*, REFIID, void**);
typedef BOOL (__stdcall *BoolFn)(void*);
typedef void (__stdcall *VoidFn)(void*);
typedef void* (__stdcall *GetInterfaceFn)(void*, REFIID);
typedef const WCHAR* (__stdcall *NameFn)(void*);
typedef int (__stdcall *IntFn)(void*);
typedef int (__stdcall *IntIntFn)(void*, int);
typedef void* (__stdcall *CreateFn)(void*, int, int);
typedef BOOL (__stdcall *RateFn)(void*, int, int);
typedef BOOL (__stdcall *DecodeFn)(void*, int, const BYTE*, int, short*, int*, int);
typedef BOOL (__stdcall *EncodeFn)(void*, int, int, const short*, int, BYTE*, int*, int);

static void* Slot(void* object, int slot) {
    return (*(void***)object)[slot];
}

#define CHECK(cond, ...)                                   \
    do {                                                   \
        if (!(cond)) {                                     \
            snprintf(failure, size, __VA_ARGS__);          \
            return 1;                                      \
        }                                                  \
    } while (0)

/* 0 when every slot answered as the contract says; else 1 with the reason. */
int WalkPluginSlots(HMODULE module, char* failure, int size) {
    EntryFn entry = (EntryFn)(void*)GetProcAddress(module, "GetDllIfBase");
    CHECK(entry != NULL, "no export GetDllIfBase");
    void* base = entry();
    CHECK(base != NULL && base == entry(), "GetDllIfBase gave %p", base);

    CHECK(((BoolFn)Slot(base, 3))(base) == TRUE, "slot 3 Initialize did not return 1");
    const WCHAR* name = ((NameFn)Slot(base, 6))(base);
    CHECK(name && wcscmp(name, L"G7221 SOUND") == 0, "slot 6 GetName gave another text");

    void* version = ((GetInterfaceFn)Slot(base, 5))(base, &IID_IDllVersion);
    CHECK(version != NULL, "slot 5 GetInterface(IDllVersion) gave NULL");
    CHECK(((IntFn)Slot(version, 3))(version) == 3, "IDllVersion slot 3 GetKind is not 3");
    CHECK(((IntFn)Slot(version, 4))(version) == 1, "IDllVersion slot 4 GetVersion is not 1");
    CHECK(((GetInterfaceFn)Slot(base, 5))(base, &IID_IDllBase) == NULL, "GetInterface(IDllBase) is not NULL");

    void* factory = ((GetInterfaceFn)Slot(base, 5))(base, &IID_ISoundFactory);
    CHECK(factory != NULL, "slot 5 GetInterface(ISoundFactory) gave NULL");
    CHECK(((IntFn)Slot(factory, 3))(factory) == 3, "ISoundFactory slot 3 GetTypeCount is not 3");
    static const int types[][2] = {{0, 15}, {1, 16}, {2, 17}, {3, 15}, {-1, 15}};
    for (int i = 0; i < 5; ++i) {
        int got = ((IntIntFn)Slot(factory, 4))(factory, types[i][0]);
        CHECK(got == types[i][1], "GetTypeAt(%d): got %d, expected %d", types[i][0], got, types[i][1]);
    }
    CHECK(((RateFn)Slot(factory, 7))(factory, 15, 16000) == TRUE, "slot 7 IsSampleRateSupported(16000) is 0");
    CHECK(((RateFn)Slot(factory, 7))(factory, 15, 8000) == FALSE, "slot 7 IsSampleRateSupported(8000) is 1");

    /* The factory side's IUnknown reaches the object: QueryInterface for
     * IDllBase gives the entry pointer itself. */
    void* asked = (void*)(UINT_PTR)0xdeadbeef;
    CHECK(((QueryFn)Slot(factory, 0))(factory, &IID_IDllBase, &asked) == S_OK && asked == base,
          "QueryInterface(IDllBase) on the factory side gave %p", asked);
    ((CountFn)Slot(asked, 2))(asked);

    void* decoder = ((CreateFn)Slot(factory, 5))(factory, 16, 16000);
    CHECK(decoder != NULL, "slot 5 CreateDecoder(16, 16000) gave NULL");
    CHECK(((IntFn)Slot(decoder, 3))(decoder) == 16, "VSoundDecoder slot 3 GetType is not 16");
    BYTE coded[120];
    memset(coded, 0xFF, sizeof(coded));
    short pcm[640];
    int samples = (int)0xdeadbeef;
    BOOL all = ((DecodeFn)Slot(decoder, 4))(decoder, 16000, coded, 120, pcm, &samples, 640);
    CHECK(all == TRUE && samples == 640, "Decode of two 24000 bit/s frames: got %d samples, result %d", samples, all);
    CHECK(((CountFn)Slot(decoder, 1))(decoder) == 2, "decoder AddRef after creation is not 2");
    CHECK(((CountFn)Slot(decoder, 2))(decoder) == 1, "decoder Release is not 1");
    CHECK(((CountFn)Slot(decoder, 2))(decoder) == 0, "last decoder Release is not 0");

    void* encoder = ((CreateFn)Slot(factory, 6))(factory, 15, 16000);
    CHECK(encoder != NULL, "slot 6 CreateEncoder(15, 16000) gave NULL");
    CHECK(((IntFn)Slot(encoder, 3))(encoder) == 15, "VSoundEncoder slot 3 GetType is not 15");
    CHECK(((IntFn)Slot(encoder, 4))(encoder) == 320, "VSoundEncoder slot 4 GetFrameSamples is not 320");
    memset(pcm, 0, sizeof(pcm));
    int bytes = (int)0xdeadbeef;
    all = ((EncodeFn)Slot(encoder, 5))(encoder, 0, 0, pcm, 320, coded, &bytes, 120);
    CHECK(all == TRUE && bytes == 40, "Encode of 320 samples at 16000 bit/s: got %d bytes, result %d", bytes, all);
    CHECK(((CountFn)Slot(encoder, 2))(encoder) == 0, "encoder Release is not 0");

    CHECK(((CreateFn)Slot(factory, 5))(factory, 15, 8000) == NULL, "CreateDecoder at 8000 Hz gave an object");

    ((VoidFn)Slot(base, 4))(base);   /* Uninitialize */
    return 0;
}
