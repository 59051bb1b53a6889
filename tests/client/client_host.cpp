// A host program that uses the library the way a customer's host does: it
// loads tarn_sdk.dll from its own folder, takes the factory from the export
// and goes through the published interfaces only. The test copies it into a
// scratch folder with the plug-ins a case needs and reads what it prints:
// one "FAIL ..." line per failed check and "checks=<n> failed=<m>" at the end.
//   tarn_client_host.exe factory|defaults [mjpeg]|hostpool|novideo
#include <initguid.h>
#include <tarn/client.h>
#include <tarn/server.h>

#include <tlhelp32.h>

#include <stdio.h>
#include <string.h>

namespace {

int g_checks = 0;
int g_failed = 0;

void CheckInt(int line, const char* what, long long got, long long expected) {
    ++g_checks;
    if (got != expected) {
        ++g_failed;
        printf("FAIL line %d: %s: got %lld, expected %lld\n", line, what, got, expected);
    }
}
void CheckPtr(int line, const char* what, const void* got, const void* expected) {
    ++g_checks;
    if (got != expected) {
        ++g_failed;
        printf("FAIL line %d: %s: got %p, expected %p\n", line, what, got, expected);
    }
}
void CheckTrue(int line, const char* what, bool condition) {
    ++g_checks;
    if (!condition) {
        ++g_failed;
        printf("FAIL line %d: %s: got false, expected true\n", line, what);
    }
}
#define CHECK_INT(what, got, expected) CheckInt(__LINE__, what, (long long)(got), (long long)(expected))
#define CHECK_PTR(what, got, expected) CheckPtr(__LINE__, what, (const void*)(got), (const void*)(expected))
#define CHECK_TRUE(what, condition) CheckTrue(__LINE__, what, (condition))

void* const kSentinel = reinterpret_cast<void*>(0xdeadbeef);

// {0DEADBEE-0000-4000-8000-000000000001}: no interface of the library.
const GUID kOtherIid = {0x0DEADBEE, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

int ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// Threads end a moment after they are told to; wait for the count to reach
// `expected`, at most a few seconds.
int ThreadsSettleTo(int expected) {
    int count = ThreadsOfThisProcess();
    for (int i = 0; i < 100 && count != expected; ++i) {
        Sleep(50);
        count = ThreadsOfThisProcess();
    }
    return count;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool FileExistsHere(const char* name) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* slash = strrchr(path, '\\');
    if (!slash)
        return false;
    strcpy(slash + 1, name);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Counts its references, so a test sees what the library took and gave back.
class CCountingUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
    volatile LONG refs = 1;
};

class CCountingQueue : public ITaskQueue {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
    BOOL STDMETHODCALLTYPE Post(IUnknown*, LONGLONG, ICallbackEx*, BOOL) override { return TRUE; }
    BOOL STDMETHODCALLTYPE PostEx(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD, ICallbackEx*,
                                  BOOL) override {
        return TRUE;
    }
    void STDMETHODCALLTYPE Cancel(IUnknown*, LONGLONG, ICallbackEx*) override {}
    void STDMETHODCALLTYPE CancelAll(ICallbackEx*) override {}
    volatile LONG refs = 1;
};

// A call that, with key 1, holds its worker until `release` is set; key 0
// calls only count.
class CGateCall : public ICallbackEx {
public:
    CGateCall() : release(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~CGateCall() { CloseHandle(release); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG key, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        if (key == 1) {
            InterlockedIncrement(&held);
            WaitForSingleObject(release, 30000);
        }
        InterlockedIncrement(&ran);
        return 0;
    }
    HANDLE release;
    volatile LONG held = 0;
    volatile LONG ran = 0;
};

struct Library {
    HMODULE module = nullptr;
    ITarnClientFactory* factory = nullptr;
};

Library LoadTarn() {
    Library library;
    library.module = LoadLibraryA("tarn_sdk.dll");
    CHECK_TRUE("tarn_sdk.dll loads", library.module != nullptr);
    if (!library.module)
        return library;
    auto get = reinterpret_cast<PFN_GetTarnClientFactory>(
        reinterpret_cast<void*>(GetProcAddress(library.module, "GetTarnClientFactory")));
    auto byOrdinal = reinterpret_cast<PFN_GetTarnClientFactory>(
        reinterpret_cast<void*>(GetProcAddress(library.module, MAKEINTRESOURCEA(1))));
    CHECK_TRUE("export by name", get != nullptr);
    CHECK_PTR("export ordinal 1 is the same function", byOrdinal, get);
    if (get)
        library.factory = get();
    return library;
}

// The pool's thread count (one per processor) and its queue limit of 20000
// unforced calls (plus one), seen through its own interface.
void CheckDefaultPool(ITaskQueue* pool) {
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    LONG workers = system.dwNumberOfProcessors > 0 ? static_cast<LONG>(system.dwNumberOfProcessors) : 1;
    CGateCall gate;
    for (LONG i = 0; i < workers; ++i)
        CHECK_INT("post a holding call", pool->Post(nullptr, 1, &gate, TRUE), 1);
    for (int i = 0; i < 400 && gate.held < workers; ++i)
        Sleep(10);
    // Every worker holds a call now and the queue is empty: what it accepts
    // from here on is its limit (plus one).
    CHECK_INT("every worker busy", gate.held, workers);
    int accepted = 0;
    while (accepted < 30000 && pool->Post(nullptr, 0, &gate, FALSE))
        ++accepted;
    CHECK_INT("queued calls the pool accepted", accepted, 20001);
    CHECK_INT("a forced post passes the limit", pool->Post(nullptr, 0, &gate, TRUE), 1);
    SetEvent(gate.release);
    LONG expected = workers + 1 + accepted;   // the holding calls, the forced one, the queued ones
    for (int i = 0; i < 1000 && gate.ran < expected; ++i)
        Sleep(10);
    CHECK_INT("calls run", gate.ran, expected);
}

void CheckClient(ITarnClientFactory* factory) {
    int threadsBefore = ThreadsOfThisProcess();
    CHECK_INT("CreateClient without out", factory->CreateClient(nullptr), 0);
    CHECK_INT("threads after a client made for no one", ThreadsSettleTo(threadsBefore), threadsBefore);

    ITarnClient* client = static_cast<ITarnClient*>(kSentinel);
    CHECK_INT("CreateClient", factory->CreateClient(&client), 1);
    CHECK_TRUE("a client", client != nullptr && client != kSentinel);
    if (!client || client == kSentinel)
        return;
    CHECK_INT("the only reference", client->GetRefCount(), 1);
    void* out = kSentinel;
    CHECK_INT("QueryInterface ITarnClient", client->QueryInterface(IID_ITarnClient, &out), S_OK);
    CHECK_PTR("... gives the client", out, client);
    client->Release();
    out = kSentinel;
    CHECK_INT("QueryInterface IUnknown", client->QueryInterface(IID_IUnknown, &out), S_OK);
    CHECK_PTR("... gives the client", out, client);
    client->Release();
    out = kSentinel;
    CHECK_INT("QueryInterface other", client->QueryInterface(kOtherIid, &out), E_NOINTERFACE);
    CHECK_PTR("... gives NULL", out, nullptr);
    CHECK_INT("count after the queries", client->GetRefCount(), 1);

    CHECK_PTR("client's UI queue is the factory's", client->GetUiQueue(), factory->GetUiQueue());
    CHECK_INT("GetServerCount", client->GetServerCount(), 16);
    CHECK_PTR("GetServer(-1)", client->GetServer(-1), nullptr);
    CHECK_PTR("GetServer(16)", client->GetServer(16), nullptr);
    for (LONG i = 0; i < 16; ++i) {
        ITarnServer* server = client->GetServer(i);
        CHECK_TRUE("a server before any connection", server != nullptr);
        if (!server)
            continue;
        CHECK_INT("its index", server->GetIndex(), i);
        CHECK_PTR("its client", server->GetClient(), client);
        CHECK_INT("idle", server->GetState(), TARN_SERVER_IDLE);
    }
    CHECK_TRUE("the server events", client->GetServerEvents() != nullptr);
    CHECK_INT("the getters add no reference", client->GetRefCount(), 1);

    ITarnArchMapView* map = static_cast<ITarnArchMapView*>(kSentinel);
    CHECK_INT("CreateArchMapView(0)", client->CreateArchMapView(&map, 0, nullptr), 1);
    CHECK_TRUE("... out written", map != kSentinel);
    if (map && map != kSentinel)
        reinterpret_cast<IUnknown*>(map)->Release();
    map = static_cast<ITarnArchMapView*>(kSentinel);
    CHECK_INT("CreateArchMapView(16)", client->CreateArchMapView(&map, 16, nullptr), 0);
    CHECK_PTR("... leaves out untouched", map, kSentinel);
    CHECK_INT("CreateArchMapView(-1)", client->CreateArchMapView(&map, -1, nullptr), 0);
    CHECK_PTR("... leaves out untouched", map, kSentinel);

    ITarnVideoView* view = static_cast<ITarnVideoView*>(kSentinel);
    CHECK_INT("CreateVideoView", client->CreateVideoView(&view, nullptr, 0, nullptr), 1);
    if (view != kSentinel && view)
        reinterpret_cast<IUnknown*>(view)->Release();
    CHECK_INT("CreateVideoView without out", client->CreateVideoView(nullptr, nullptr, 0, nullptr), 0);
    ITarnAudioPlayer* player = static_cast<ITarnAudioPlayer*>(kSentinel);
    CHECK_INT("CreateAudioPlayer", client->CreateAudioPlayer(&player, nullptr), 1);
    CHECK_TRUE("... out written", player != kSentinel);
    if (player != kSentinel && player)
        reinterpret_cast<IUnknown*>(player)->Release();
    CHECK_INT("CreateAudioPlayer without out", client->CreateAudioPlayer(nullptr, nullptr), 0);
    IAviFrameWriterEx* writer = static_cast<IAviFrameWriterEx*>(kSentinel);
    CHECK_INT("CreateAviWriter", client->CreateAviWriter(&writer), 1);
    CHECK_TRUE("... out written", writer != kSentinel);
    CHECK_TRUE("... a writer", writer != nullptr);
    if (writer != kSentinel && writer)
        reinterpret_cast<IUnknown*>(writer)->Release();
    CHECK_INT("CreateAviWriter without out", client->CreateAviWriter(nullptr), 0);
    CHECK_INT("count after the creators", client->GetRefCount(), 1);

    // A server that refuses the connection: its socket threads run (and
    // re-connect) until the client goes.
    ITarnServer* server = client->GetServer(3);
    IUnknown* held = nullptr;
    CHECK_TRUE("the client's sound thread exists", ThreadsOfThisProcess() > threadsBefore);
    if (server) {
        int threadsIdle = ThreadsOfThisProcess();
        BSTR host = SysAllocString(L"127.0.0.1");
        BSTR user = SysAllocString(L"user");
        BSTR password = SysAllocString(L"password");
        server->Connect(host, 1, user, password, 0, 0);
        SysFreeString(host);
        SysFreeString(user);
        SysFreeString(password);
        CHECK_TRUE("Connect started socket threads", ThreadsOfThisProcess() >= threadsIdle + 2);
        CHECK_INT("cameras of a server", server->GetVideoChannelCount(), 32);
        held = reinterpret_cast<IUnknown*>(server->GetVideoChannel(0));
        CHECK_TRUE("a camera", held != nullptr);
        if (held)
            held->AddRef();
    }
    CHECK_INT("a held engine interface counts on the client", client->GetRefCount(), held ? 2 : 1);
    for (int i = 0; i < 10; ++i) {
        PumpMessages();
        Sleep(20);
    }
    ULONG left = client->Release();
    CHECK_INT("the client's own Release", left, held ? 1 : 0);
    if (held) {
        // The client is still there: its server answers.
        CHECK_INT("the server of a released client", server->GetIndex(), 3);
        CHECK_INT("the last Release", held->Release(), 0);
    }
    PumpMessages();
    // The client's sound thread and its engine's socket, event and archive
    // threads have all ended.
    CHECK_INT("threads after the client went", ThreadsSettleTo(threadsBefore), threadsBefore);
}

LONG WINAPI HostFilter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}

// The factory object itself, before any Init.
int RunFactory() {
    Library library = LoadTarn();
    ITarnClientFactory* factory = library.factory;
    if (!factory)
        return 1;
    auto get = reinterpret_cast<PFN_GetTarnClientFactory>(
        reinterpret_cast<void*>(GetProcAddress(library.module, "GetTarnClientFactory")));
    CHECK_PTR("same factory at every call", get(), factory);
    CHECK_INT("loading started no thread", ThreadsOfThisProcess(), 1);

    void* out = kSentinel;
    CHECK_INT("QueryInterface IUnknown", factory->QueryInterface(IID_IUnknown, &out), S_OK);
    CHECK_PTR("... gives the factory", out, factory);
    out = kSentinel;
    CHECK_INT("QueryInterface ITarnClientFactory", factory->QueryInterface(IID_ITarnClientFactory, &out), S_OK);
    CHECK_PTR("... gives the factory", out, factory);
    out = kSentinel;
    CHECK_INT("QueryInterface other", factory->QueryInterface(kOtherIid, &out), E_NOINTERFACE);
    CHECK_PTR("... gives NULL", out, nullptr);
    // Two queries took two references; release them and then some.
    CHECK_INT("Release", factory->Release(), 1);
    CHECK_INT("Release to 0", factory->Release(), 0);
    CHECK_INT("AddRef", factory->AddRef(), 1);
    CHECK_INT("Release to 0 again", factory->Release(), 0);
    CHECK_PTR("the factory still answers", factory->GetWorkerPool(), nullptr);

    CHECK_PTR("no host object", factory->GetHostObject(), nullptr);
    CHECK_PTR("no UI queue", factory->GetUiQueue(), nullptr);
    CHECK_PTR("no frame allocator", factory->GetFrameAllocator(), nullptr);
    // Before Init there are no services: no client over NULL queues.
    ITarnClient* client = static_cast<ITarnClient*>(kSentinel);
    CHECK_INT("CreateClient before Init", factory->CreateClient(&client), 1);
    CHECK_PTR("... gives no client", client, nullptr);
    CHECK_INT("CreateClient(NULL) before Init", factory->CreateClient(nullptr), 0);
    factory->Shutdown();   // nothing to undo
    CHECK_INT("FreeLibrary", FreeLibrary(library.module), 1);
    return 0;
}

// Init with four NULLs: the library makes its own services. `video` names the
// video plug-in beside the host.
int RunDefaults(const char* video) {
    SetErrorMode(0);
    SetUnhandledExceptionFilter(HostFilter);
    Library library = LoadTarn();
    ITarnClientFactory* factory = library.factory;
    if (!factory)
        return 1;
    CHECK_INT("Init with four NULLs", factory->Init(nullptr, nullptr, nullptr, nullptr), 1);
    CHECK_TRUE("a worker pool", factory->GetWorkerPool() != nullptr);
    CHECK_TRUE("a UI queue", factory->GetUiQueue() != nullptr);
    CHECK_TRUE("a frame allocator", factory->GetFrameAllocator() != nullptr);
    CHECK_PTR("no host object", factory->GetHostObject(), nullptr);
    CHECK_TRUE("the sound plug-in is loaded", GetModuleHandleA("kelx_sound_g7221.dll") != nullptr);
    CHECK_TRUE("the video plug-in is loaded", GetModuleHandleA(video) != nullptr);
    if (factory->GetWorkerPool())
        CheckDefaultPool(factory->GetWorkerPool());
    if (IFrameAllocator* frames = factory->GetFrameAllocator()) {
        IFrame* frame = frames->AllocFrame(1000);
        CHECK_TRUE("the frame allocator hands out frames", frame != nullptr);
        if (frame)
            frame->Release();
    }
    CheckClient(factory);

    factory->Shutdown();
    CHECK_PTR("Shutdown clears the pool", factory->GetWorkerPool(), nullptr);
    CHECK_PTR("... the UI queue", factory->GetUiQueue(), nullptr);
    CHECK_PTR("... the frame allocator", factory->GetFrameAllocator(), nullptr);
    CHECK_PTR("the sound plug-in is unloaded", GetModuleHandleA("kelx_sound_g7221.dll"), nullptr);
    CHECK_PTR("the video plug-in is unloaded", GetModuleHandleA(video), nullptr);
    CHECK_PTR("the host's exception filter is back", SetUnhandledExceptionFilter(HostFilter), HostFilter);
    CHECK_INT("the host's error mode is back", GetErrorMode(), 0);
    factory->Shutdown();
    CHECK_PTR("a second Shutdown keeps the host's filter", SetUnhandledExceptionFilter(HostFilter), HostFilter);
    ITarnClient* client = static_cast<ITarnClient*>(kSentinel);
    CHECK_INT("CreateClient after Shutdown", factory->CreateClient(&client), 1);
    CHECK_PTR("... gives no client", client, nullptr);
    CHECK_INT("FreeLibrary", FreeLibrary(library.module), 1);
    CHECK_INT("threads after unload", ThreadsSettleTo(1), 1);
    CHECK_TRUE("no crash report", !FileExistsHere("kelc_dump.txt"));
    return 0;
}

// Services of the host's own: the library stores them and makes no pool.
int RunHostPool() {
    CCountingQueue pool;
    CCountingUnknown host;
    Library library = LoadTarn();
    ITarnClientFactory* factory = library.factory;
    if (!factory)
        return 1;
    CHECK_INT("Init with the host's pool", factory->Init(nullptr, &pool, nullptr, &host), 1);
    CHECK_INT("the pool got one AddRef", pool.refs, 2);
    CHECK_INT("the host object got one AddRef", host.refs, 2);
    CHECK_PTR("GetWorkerPool is the host's", factory->GetWorkerPool(), &pool);
    CHECK_PTR("GetHostObject is the host's", factory->GetHostObject(), &host);
    CHECK_INT("the getters add no reference", pool.refs + host.refs, 4);
    CHECK_TRUE("a default UI queue", factory->GetUiQueue() != nullptr);
    CheckClient(factory);
    factory->Shutdown();
    CHECK_INT("Shutdown released the pool once", pool.refs, 1);
    CHECK_INT("the host object stays until unload", host.refs, 2);
    factory->Shutdown();
    CHECK_INT("a second Shutdown releases nothing", pool.refs, 1);
    CHECK_INT("FreeLibrary", FreeLibrary(library.module), 1);
    CHECK_INT("unloading released the host object", host.refs, 1);
    CHECK_TRUE("no crash report", !FileExistsHere("kelc_dump.txt"));
    return 0;
}

// No video plug-in beside the executable: Init fails, the sound plug-in
// stays loaded until Shutdown and no service is set.
int RunNoVideo() {
    Library library = LoadTarn();
    ITarnClientFactory* factory = library.factory;
    if (!factory)
        return 1;
    CHECK_INT("Init without a video plug-in", factory->Init(nullptr, nullptr, nullptr, nullptr), 0);
    CHECK_TRUE("the sound plug-in stays loaded", GetModuleHandleA("kelx_sound_g7221.dll") != nullptr);
    CHECK_PTR("no pool", factory->GetWorkerPool(), nullptr);
    CHECK_PTR("no UI queue", factory->GetUiQueue(), nullptr);
    CHECK_PTR("no frame allocator", factory->GetFrameAllocator(), nullptr);
    ITarnClient* client = static_cast<ITarnClient*>(kSentinel);
    CHECK_INT("CreateClient after a failed Init", factory->CreateClient(&client), 1);
    CHECK_PTR("... gives no client", client, nullptr);
    factory->Shutdown();
    CHECK_PTR("Shutdown unloaded the sound plug-in", GetModuleHandleA("kelx_sound_g7221.dll"), nullptr);
    CHECK_INT("FreeLibrary", FreeLibrary(library.module), 1);
    CHECK_TRUE("no crash report", !FileExistsHere("kelc_dump.txt"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    int result = 2;
    if (strcmp(mode, "factory") == 0)
        result = RunFactory();
    else if (strcmp(mode, "defaults") == 0)
        result = RunDefaults(argc > 2 && strcmp(argv[2], "mjpeg") == 0 ? "kelx_video_mjpeg.dll"
                                                                         : "kelx_video_fixture.dll");
    else if (strcmp(mode, "hostpool") == 0)
        result = RunHostPool();
    else if (strcmp(mode, "novideo") == 0)
        result = RunNoVideo();
    else
        printf("unknown mode '%s'\n", mode);
    printf("checks=%d failed=%d\n", g_checks, g_failed);
    fflush(stdout);
    return result != 0 ? result : (g_failed ? 1 : 0);
}
