/* A stress host in C: uses the library only through include/ and the one
 * export, against the test recording server scripted through its director
 * port, and prints figures for misbehaving servers:
 *
 *   accept N        N event connections at once: time until each event got
 *                   its acknowledgement, accepts per second.
 *   flood S         S seconds of every kind of status report as fast as the
 *                   links take them, with the host subscribed to every state
 *                   record through the UI queue: latency of calls the host
 *                   posts to the UI queue meanwhile (median, max), the UI
 *                   calls the subscriptions got, the time to the next
 *                   connection after the server dropped the links.
 *   memory DIR      private memory outside the frame pools after a good run, after
 *                   fuzzed messages then a good run, and after one big picture
 *                   per camera then a good run (pictures in DIR: small.jpg
 *                   704 x 576, big.jpg 3360 x 3360).
 *
 *   tarn_stress.exe <director port> <scenario> [argument]
 */
#define COBJMACROS
#include <initguid.h>
#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarn/audio.h>
#include <tarn/camera.h>
#include <tarn/client.h>
#include <tarn/events.h>
#include <tarn/frames.h>
#include <tarn/inout.h>
#include <tarn/notify.h>
#include <tarn/server.h>
#include <tarn/tasks.h>

/* ---- time ---- */

static double NowMs(void) {
    static LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

static void Pump(DWORD ms) {
    double end = NowMs() + ms;
    do {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
    } while (NowMs() < end);
}

/* ---- director ---- */

typedef struct {
    SOCKET s;
    char buffer[1 << 16];
    int have;
} Director;

static int DirectorOpen(Director* d, int port) {
    struct sockaddr_in a;
    memset(d, 0, sizeof(*d));
    d->s = socket(AF_INET, SOCK_STREAM, 0);
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons((u_short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(d->s, (struct sockaddr*)&a, sizeof(a)) != 0) return 0;
    {
        BOOL on = TRUE;   /* one command a round trip, not one per delayed ACK */
        setsockopt(d->s, IPPROTO_TCP, TCP_NODELAY, (const char*)&on, sizeof(on));
    }
    return 1;
}

/* One command; its first reply line (after "ok" or "err") into reply. 1 for ok. */
static int DirectorCall(Director* d, const char* line, char* reply, int size) {
    int length = (int)strlen(line);
    char* framed = malloc((size_t)length + 1);
    memcpy(framed, line, (size_t)length);
    framed[length] = '\n';
    send(d->s, framed, length + 1, 0);
    free(framed);
    for (;;) {
        char* end = memchr(d->buffer, '\n', (size_t)d->have);
        if (end) {
            int n = (int)(end - d->buffer);
            int ok = n >= 2 && strncmp(d->buffer, "ok", 2) == 0;
            if (reply && size > 0) {
                int skip = ok ? (n > 2 ? 3 : 2) : 0;
                int copy = n - skip < size - 1 ? n - skip : size - 1;
                memcpy(reply, d->buffer + skip, (size_t)(copy > 0 ? copy : 0));
                reply[copy > 0 ? copy : 0] = 0;
            }
            memmove(d->buffer, end + 1, (size_t)(d->have - n - 1));
            d->have -= n + 1;
            return ok;
        }
        int got = recv(d->s, d->buffer + d->have, (int)sizeof(d->buffer) - d->have - 1, 0);
        if (got <= 0) return 0;
        d->have += got;
    }
}

static int DirectorInt(Director* d, const char* line) {
    char reply[256];
    if (!DirectorCall(d, line, reply, sizeof(reply))) {
        printf("director: %s: %s\n", line, reply);
        return -1;
    }
    return atoi(reply);
}

/* ---- a counting callback ---- */

typedef struct {
    ICallbackEx iface;
    volatile LONG calls;
} Counter;

static HRESULT STDMETHODCALLTYPE CounterQuery(ICallbackEx* self, REFIID iid, void** out) {
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_ICallbackEx)) {
        *out = self;
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}
static ULONG STDMETHODCALLTYPE CounterAddRef(ICallbackEx* self) { (void)self; return 2; }
static ULONG STDMETHODCALLTYPE CounterRelease(ICallbackEx* self) { (void)self; return 1; }
static LONG STDMETHODCALLTYPE CounterInvoke(ICallbackEx* self, IUnknown* c, LONGLONG k, IUnknown* a, DWORD a5,
                                            DWORD a6, DWORD a7, DWORD a8) {
    (void)c; (void)k; (void)a; (void)a5; (void)a6; (void)a7; (void)a8;
    InterlockedIncrement(&((Counter*)self)->calls);
    return 0;
}
static ICallbackExVtbl counterTable = {CounterQuery, CounterAddRef, CounterRelease, CounterInvoke};

/* ---- the probe: calls posted to the UI queue, timed until they run ---- */

#define MAX_SAMPLES 100000
typedef struct {
    ICallbackEx iface;
    double latencies[MAX_SAMPLES];
    volatile LONG count;
    volatile LONG stop;
    ITaskScheduler* queue;
} Probe;

/* Timed calls scheduled 100 ms ahead: how late they run. */
typedef struct {
    ICallbackEx iface;
    double lateness[MAX_SAMPLES];
    volatile LONG count;
} TimerProbe;

static LONG STDMETHODCALLTYPE TimerProbeInvoke(ICallbackEx* self, IUnknown* c, LONGLONG key, IUnknown* a,
                                               DWORD a5, DWORD a6, DWORD a7, DWORD a8) {
    TimerProbe* p = (TimerProbe*)self;
    double due;
    (void)c; (void)a; (void)a5; (void)a6; (void)a7; (void)a8;
    memcpy(&due, &key, sizeof(due));
    if (p->count < MAX_SAMPLES) p->lateness[p->count++] = NowMs() - due;
    return 0;
}
static ICallbackExVtbl timerProbeTable = {CounterQuery, CounterAddRef, CounterRelease, TimerProbeInvoke};
static TimerProbe timerProbe;

static TARN_TIME UtcNow(void) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ((TARN_TIME)now.dwHighDateTime << 32) | now.dwLowDateTime;
}

static LONG STDMETHODCALLTYPE ProbeInvoke(ICallbackEx* self, IUnknown* c, LONGLONG key, IUnknown* a, DWORD a5,
                                          DWORD a6, DWORD a7, DWORD a8) {
    Probe* p = (Probe*)self;
    double posted;
    (void)c; (void)a; (void)a5; (void)a6; (void)a7; (void)a8;
    memcpy(&posted, &key, sizeof(posted));
    if (p->count < MAX_SAMPLES) p->latencies[p->count++] = NowMs() - posted;
    return 0;
}
static ICallbackExVtbl probeTable = {CounterQuery, CounterAddRef, CounterRelease, ProbeInvoke};

static DWORD WINAPI ProbeThread(void* param) {
    Probe* p = (Probe*)param;
    while (!p->stop) {
        double now = NowMs();
        LONGLONG key;
        memcpy(&key, &now, sizeof(key));
        p->queue->lpVtbl->Post(p->queue, NULL, key, &p->iface, TRUE);
        if (p->count % 10 == 0) {
            double due = now + 100;
            memcpy(&key, &due, sizeof(key));
            p->queue->lpVtbl->Schedule(p->queue, UtcNow() + 100 * 10000, NULL, key, &timerProbe.iface, TRUE);
        }
        Sleep(20);
    }
    return 0;
}

static int CompareDoubles(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* ---- heap ---- */

/* Committed private memory of the process: every heap (large blocks
 * included, which a heap walk does not show everywhere), stacks and the
 * frame pools. */
static double PrivateBytes(void) {
    MEMORY_BASIC_INFORMATION info;
    const char* at = NULL;
    double bytes = 0;
    while (VirtualQuery(at, &info, sizeof(info)) == sizeof(info)) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) bytes += (double)info.RegionSize;
        if ((const char*)info.BaseAddress + info.RegionSize <= at) break;
        at = (const char*)info.BaseAddress + info.RegionSize;
    }
    return bytes;
}

/* ---- the library ---- */

static ITarnClientFactory* factory;
static ITarnClient* client;
static ITarnServer* server;
static Director director;
static int nthVideo, nthControl;
static int videoLink, controlLink;

static int StartLibrary(void) {
    HMODULE library = LoadLibraryA("tarn_sdk.dll");
    PFN_GetTarnClientFactory get;
    if (!library) return 0;
    get = (PFN_GetTarnClientFactory)(void*)GetProcAddress(library, "GetTarnClientFactory");
    factory = get ? get() : NULL;
    if (!factory || !factory->lpVtbl->Init(factory, NULL, NULL, NULL, NULL)) return 0;
    factory->lpVtbl->CreateClient(factory, &client);
    if (!client) return 0;
    server = client->lpVtbl->GetServer(client, 0);
    return server != NULL;
}

static void StopLibrary(void) {
    server->lpVtbl->Disconnect(server);
    Pump(200);
    client->lpVtbl->Release(client);
    factory->lpVtbl->Shutdown(factory);
}

static double OutsidePools(void) {
    IFrameAllocator* allocator = factory->lpVtbl->GetFrameAllocator(factory);
    double pooled = allocator ? allocator->lpVtbl->GetPooledBytes(allocator) : 0;
    return PrivateBytes() - pooled;
}

static int WaitState(int state, DWORD ms) {
    double end = NowMs() + ms;
    while (server->lpVtbl->GetState(server) != state) {
        if (NowMs() > end) return 0;
        Pump(10);
    }
    return 1;
}

/* Connects (or waits for the reconnection) and learns the new links. */
static int Connect(int first) {
    char line[128];
    if (first) {
        BSTR host = SysAllocString(L"127.0.0.1"), user = SysAllocString(L"op"), password = SysAllocString(L"pw");
        char ports[64];
        DirectorCall(&director, "ports", ports, sizeof(ports));
        server->lpVtbl->Connect(server, host, atoi(ports), user, password, 0, 0);
        SysFreeString(host);
        SysFreeString(user);
        SysFreeString(password);
    }
    if (!WaitState(TARN_SERVER_CONNECTED, 60000)) return 0;
    snprintf(line, sizeof(line), "wait-link video %d", ++nthVideo);
    videoLink = DirectorInt(&director, line);
    snprintf(line, sizeof(line), "wait-link control %d", ++nthControl);
    controlLink = DirectorInt(&director, line);
    if (videoLink <= 0 || controlLink <= 0) return 0;
    /* Status once a second, as a server sends it, keeps the link alive. */
    snprintf(line, sizeof(line), "chatter %d 1000 43 %056d", controlLink, 0);
    DirectorCall(&director, line, NULL, 0);
    return 1;
}

static void Logins(void) {
    const char* fields = "plain name=stress live=0xffffffff inputs=0xffffffff outputs=0xffffffff audio=0xffffffff";
    char line[256];
    snprintf(line, sizeof(line), "login video %s", fields);
    DirectorCall(&director, line, NULL, 0);
    snprintf(line, sizeof(line), "login control %s", fields);
    DirectorCall(&director, line, NULL, 0);
}

/* ---- accept ---- */

static int Accept(int count) {
    ITarnServerEvents* events = client->lpVtbl->GetServerEvents(client);
    char* reply = malloc(1 << 16);
    char line[256];
    char* cursor;
    int links[4096], n = 0, i;
    double start, connected, served;
    int port = 20000 + (int)(GetCurrentProcessId() % 20000);
    events->lpVtbl->SetPort(events, port);
    events->lpVtbl->SetIdentity(events, L"desk");
    events->lpVtbl->SetEnabled(events, TRUE);
    Sleep(300);
    start = NowMs();
    snprintf(line, sizeof(line), "event-burst %d %d", port, count);
    if (!DirectorCall(&director, line, reply, 1 << 16)) {
        printf("event-burst: %s\n", reply);
        return 1;
    }
    connected = NowMs();
    for (cursor = strtok(reply, " "); cursor && n < 4096; cursor = strtok(NULL, " ")) links[n++] = atoi(cursor);
    for (i = 0; i < n; ++i) {
        snprintf(line, sizeof(line), "event-send %d addressee=desk", links[i]);
        DirectorCall(&director, line, NULL, 0);
    }
    for (i = 0; i < n; ++i) {
        snprintf(line, sizeof(line), "wait-msg %d 2 1 60000", links[i]);
        if (!DirectorCall(&director, line, NULL, 0)) printf("no ack on link %d\n", links[i]);
    }
    served = NowMs();
    printf("accept: %d connections, connects done in %.0f ms, all served in %.0f ms, %.0f accepts/s\n", n,
           connected - start, served - start, n * 1000.0 / (served - start));
    free(reply);
    return 0;
}

/* ---- flood ---- */

typedef struct {
    int port;
    int seconds;
    char* command;
    volatile LONG sent;
    volatile LONG done;
} FloodJob;

static DWORD WINAPI FloodThread(void* param) {
    FloodJob* job = (FloodJob*)param;
    Director own;
    char reply[64];
    if (DirectorOpen(&own, job->port) && DirectorCall(&own, job->command, reply, sizeof(reply)))
        job->sent = atoi(reply);
    closesocket(own.s);
    job->done = 1;
    return 0;
}

static void AppendHex(char* out, const BYTE* bytes, int n) {
    static const char digits[] = "0123456789abcdef";
    int i;
    out += strlen(out);
    for (i = 0; i < n; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
    }
    *out = 0;
}

static void AddSpec(char* command, int link, int type, const BYTE* payload, int n) {
    sprintf(command + strlen(command), " %d:%d:", link, type);
    AppendHex(command, payload, n);
}

static int Flood(int port, int seconds) {
    static Counter counters[128];
    INotifyCallbackEx* notifiers[128];
    static Probe probe;
    ITaskScheduler* ui = factory->lpVtbl->GetUiQueue(factory);
    FloodJob job;
    HANDLE probeThread, floodThread;
    BYTE payload[96];
    LONG deliveries = 0;
    double start, reset, back;
    int i, n = 0, index;
    char* command = malloc(1 << 20);

    Logins();
    if (!Connect(1)) return 1;
    Pump(1000);
    for (i = 0; i < 32; ++i) {
        ITarnVideoChannel* camera = server->lpVtbl->GetVideoChannel(server, i);
        ITarnInput* input = server->lpVtbl->GetInput(server, i);
        ITarnOutput* output = server->lpVtbl->GetOutput(server, i);
        ITarnAudioChannel* audio = server->lpVtbl->GetAudioChannel(server, i);
        notifiers[n++] = camera->lpVtbl->GetStateNotifier(camera);
        notifiers[n++] = input->lpVtbl->GetStateNotifier(input);
        notifiers[n++] = output->lpVtbl->GetOnNotifier(output);
        notifiers[n++] = audio->lpVtbl->GetStateNotifier(audio);
    }
    for (i = 0; i < n; ++i) {
        counters[i].iface.lpVtbl = &counterTable;
        notifiers[i]->lpVtbl->RegisterEx(notifiers[i], &counters[i].iface, NULL, 0, (ITaskQueue*)ui, TRUE);
    }

    sprintf(command, "flood %d", seconds);
    memset(payload, 0, sizeof(payload));
    memset(payload, 0xFF, 20);
    AddSpec(command, controlLink, 43, payload, 28);
    memset(payload, 0, sizeof(payload));
    AddSpec(command, controlLink, 43, payload, 28);
    for (index = 0; index < 32; ++index) {
        static const DWORD codes[] = {10, 11, 12, 13, 20, 21, 22, 23};
        int c;
        for (c = 0; c < 8; ++c) {
            memset(payload, 0, sizeof(payload));
            memcpy(payload, &codes[c], 4);
            memcpy(payload + 4, &index, 4);
            AddSpec(command, controlLink, 10, payload, 8);
        }
        memset(payload, 0, sizeof(payload));
        payload[0] = (BYTE)index;
        AddSpec(command, controlLink, 33, payload, 85);
        for (c = 0; c < 2; ++c) {
            const char* name = c ? "West" : "East";
            memset(payload, 0, sizeof(payload));
            payload[0] = (BYTE)index;
            payload[1] = c ? 0 : 8;
            memcpy(payload + 5, name, 4);
            AddSpec(command, videoLink, 6, payload, 35);
            memset(payload, 0, sizeof(payload));
            payload[0] = (BYTE)index;
            memcpy(payload + 1, name, 4);
            AddSpec(command, videoLink, 8, payload, 31);
            AddSpec(command, videoLink, 9, payload, 31);
        }
    }
    memset(payload, 0xFF, 8);
    AddSpec(command, videoLink, 7, payload, 8);
    memset(payload, 0, 8);
    AddSpec(command, videoLink, 7, payload, 8);

    probe.iface.lpVtbl = &probeTable;
    timerProbe.iface.lpVtbl = &timerProbeTable;
    probe.queue = ui;
    memset(&job, 0, sizeof(job));
    job.port = port;
    job.seconds = seconds;
    job.command = command;
    start = NowMs();
    floodThread = CreateThread(NULL, 0, FloodThread, &job, 0, NULL);
    CloseHandle(floodThread);
    probeThread = CreateThread(NULL, 0, ProbeThread, &probe, 0, NULL);
    while (!job.done) Pump(50);
    probe.stop = 1;
    WaitForSingleObject(probeThread, INFINITE);
    Pump(200);
    for (i = 0; i < n; ++i) deliveries += counters[i].calls;
    qsort(probe.latencies, (size_t)probe.count, sizeof(double), CompareDoubles);
    qsort(timerProbe.lateness, (size_t)timerProbe.count, sizeof(double), CompareDoubles);
    printf("flood: timed calls: %ld ran, median %.1f ms late, max %.1f ms late\n", timerProbe.count,
           timerProbe.count ? timerProbe.lateness[timerProbe.count / 2] : -1.0,
           timerProbe.count ? timerProbe.lateness[timerProbe.count - 1] : -1.0);
    printf("flood: %ld reports in %.1f s; %ld UI calls for %d subscriptions; probe: %ld samples, median %.1f ms, "
           "max %.1f ms\n",
           job.sent, (NowMs() - start) / 1000.0, deliveries, n, probe.count,
           probe.count ? probe.latencies[probe.count / 2] : -1.0,
           probe.count ? probe.latencies[probe.count - 1] : -1.0);

    /* The server drops both links; the client's next connection. */
    {
        char line[64];
        snprintf(line, sizeof(line), "reset %d", videoLink);
        DirectorCall(&director, line, NULL, 0);
        snprintf(line, sizeof(line), "reset %d", controlLink);
        DirectorCall(&director, line, NULL, 0);
    }
    reset = NowMs();
    while (server->lpVtbl->GetState(server) == TARN_SERVER_CONNECTED && NowMs() - reset < 60000) Pump(5);
    if (!Connect(0)) {
        printf("flood: no reconnection within 60 s\n");
        return 1;
    }
    back = NowMs();
    printf("flood: reconnected %.0f ms after the reset\n", back - reset);
    for (i = 0; i < n; ++i) notifiers[i]->lpVtbl->Unregister(notifiers[i], &counters[i].iface, NULL, 0);
    free(command);
    return 0;
}

/* ---- memory ---- */

static Counter decoded[32];
static INotifyCallbackEx* decodedNotifiers[32];

static void WatchCameras(void) {
    int i;
    for (i = 0; i < 32; ++i) {
        ITarnVideoChannel* camera = server->lpVtbl->GetVideoChannel(server, i);
        if (decodedNotifiers[i] || !camera) continue;
        decoded[i].iface.lpVtbl = &counterTable;
        decodedNotifiers[i] = camera->lpVtbl->GetDecodedFrameNotifier(camera);
        decodedNotifiers[i]->lpVtbl->Register(decodedNotifiers[i], &decoded[i].iface, NULL, i);
        camera->lpVtbl->Enable(camera);
    }
}

static LONG DecodedSum(void) {
    LONG sum = 0;
    int i;
    for (i = 0; i < 32; ++i) sum += decoded[i].calls;
    return sum;
}

/* Sends `count` pictures to each of the first `cameras` cameras and waits
 * until they were decoded. */
static void SendPictures(const char* file, int width, int height, int cameras, int count) {
    char line[600];
    LONG before = DecodedSum();
    double end;
    int round, c;
    for (round = 0; round < count; ++round) {
        for (c = 0; c < cameras; ++c) {
            snprintf(line, sizeof(line), "send-picture %d %d %d %d %s", videoLink, c, width, height, file);
            DirectorCall(&director, line, NULL, 0);
        }
        Pump(40);
    }
    end = NowMs() + 30000;
    while (DecodedSum() - before < (LONG)cameras * count && NowMs() < end) Pump(20);
}

static void Disconnect(void) {
    server->lpVtbl->Disconnect(server);
    WaitState(TARN_SERVER_IDLE, 10000);
    Pump(500);
}

static double GoodRun(const char* small) {
    Logins();
    if (!Connect(1)) {
        printf("memory: no connection\n");
        return -1;
    }
    WatchCameras();
    SendPictures(small, 704, 576, 4, 10);   /* a good server with four cameras */
    Disconnect();
    Pump(2000);
    return OutsidePools();
}

static int Memory(const char* folder) {
    char small[400], big[400], line[600];
    double good1, good2, fuzz, large;
    int rounds, sent = 0;
    snprintf(small, sizeof(small), "%s/small.jpg", folder);
    snprintf(big, sizeof(big), "%s/big.jpg", folder);

    good1 = GoodRun(small);
    good2 = GoodRun(small);
    printf("memory: good run %.2f MB, again %.2f MB (outside the frame pools)\n", good1 / 1048576, good2 / 1048576);

    /* Fuzzed messages on both links; a link the client closes is replaced by
     * its next connection. */
    for (rounds = 0; rounds < 20; ++rounds) {
        int got;
        Logins();
        if (!Connect(1)) break;
        snprintf(line, sizeof(line), "fuzz %d %d 2000 %s", videoLink, 1000 + rounds, small);
        got = DirectorInt(&director, line);
        sent += got > 0 ? got : 0;
        snprintf(line, sizeof(line), "fuzz %d %d 2000", controlLink, 5000 + rounds);
        got = DirectorInt(&director, line);
        sent += got > 0 ? got : 0;
        Pump(100);
        Disconnect();
    }
    fuzz = GoodRun(small);
    printf("memory: %d fuzzed messages in %d connections, then a good run: %.2f MB (%+.2f MB)\n", sent, rounds,
           fuzz / 1048576, (fuzz - good2) / 1048576);

    Logins();
    if (Connect(1)) {
        WatchCameras();
        LONG before = DecodedSum();
        SendPictures(big, 3360, 3360, 32, 1);
        printf("memory: with one 3360 x 3360 picture per camera (%ld decoded, state %d): %.2f MB\n",
               DecodedSum() - before, server->lpVtbl->GetState(server), OutsidePools() / 1048576);
        Disconnect();
    }
    large = GoodRun(small);
    printf("memory: big pictures, then a good run: %.2f MB (%+.2f MB)\n", large / 1048576, (large - good2) / 1048576);
    return 0;
}

int main(int argc, char** argv) {
    WSADATA data;
    int port, result = 2;
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc < 3) {
        printf("usage: tarn_stress <director port> accept N | flood S | memory DIR\n");
        return 2;
    }
    port = atoi(argv[1]);
    WSAStartup(MAKEWORD(2, 2), &data);
    if (!DirectorOpen(&director, port)) {
        printf("no director on %d\n", port);
        return 1;
    }
    if (!StartLibrary()) {
        printf("the library did not start\n");
        return 1;
    }
    if (strcmp(argv[2], "accept") == 0)
        result = Accept(argc > 3 ? atoi(argv[3]) : 200);
    else if (strcmp(argv[2], "flood") == 0)
        result = Flood(port, argc > 3 ? atoi(argv[3]) : 20);
    else if (strcmp(argv[2], "memory") == 0)
        result = Memory(argc > 3 ? argv[3] : ".");
    StopLibrary();
    return result;
}
