/* Walks the tables of the task queues and notifiers by slot number, as a host
 * written in C does. The tables are declared here from the slot lists, not
 * taken from the library's headers, so a slip there is not mirrored here.
 * Our own C objects (a callback and an arg offering the cancel notice) are
 * handed to the library, which must call them in the right slots. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "abi_check.h"

/* A failed check prints its own text, then counts with the host's checks. */
#define CHECK(cond, ...)                                            \
    do {                                                            \
        int ok_ = (cond) != 0;                                      \
        if (!ok_) {                                                 \
            printf("FAILED line %d: ", __LINE__);                   \
            printf(__VA_ARGS__);                                    \
            printf("\n");                                           \
        }                                                           \
        abi_check_true(__FILE__, __LINE__, "task tables", ok_);     \
    } while (0)

static const GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const GUID kICallbackEx = {0x721EADE3, 0x93DD, 0x4121, {0xAC, 0x1D, 0x9C, 0xFA, 0xC2, 0x0C, 0x6B, 0x15}};
static const GUID kITaskQueue = {0x9FDF1D7F, 0x9DFD, 0x4EEC, {0x8D, 0x8E, 0xE1, 0x4D, 0xB2, 0x68, 0x46, 0x08}};
static const GUID kITaskScheduler = {0x88AEAE01, 0xB21D, 0x4CB2, {0xAF, 0x32, 0x60, 0x87, 0xD1, 0x1C, 0xB2, 0x31}};
static const GUID kITaskCancelNotify = {0x8C009646, 0xA94E, 0x4525, {0x8C, 0x52, 0x51, 0xFC, 0x2A, 0x5E, 0x6C, 0x61}};
static const GUID kINotify = {0xFA3709A5, 0x3471, 0x4DE6, {0x8E, 0xEF, 0xE2, 0x2F, 0xC5, 0x9A, 0x50, 0x58}};
static const GUID kINotifyCallbackEx = {0xA3304AA0, 0x78E1, 0x41A4, {0xA1, 0xD4, 0xCE, 0xF3, 0x8A, 0x08, 0x64, 0x47}};

/* Every table as an array of slots; each call casts its slot to its type. */
typedef struct Object { void** table; } Object;
#define SLOT(obj, n) (((Object*)(obj))->table[n])

typedef HRESULT(__stdcall* QueryInterfaceFn)(void*, const GUID*, void**);
typedef ULONG(__stdcall* CountFn)(void*);
/* ITaskQueue 3 Post, 4 PostEx, 5 Cancel, 6 CancelAll; ITaskScheduler 7 Schedule, 8 ScheduleEx */
typedef BOOL(__stdcall* PostFn)(void*, void* context, long long key, void* callback, BOOL force);
typedef BOOL(__stdcall* PostExFn)(void*, void* context, long long key, void* arg, DWORD a5, DWORD a6, DWORD a7,
                                  DWORD a8, void* callback, BOOL force);
typedef void(__stdcall* CancelFn)(void*, void* context, long long key, void* callback);
typedef void(__stdcall* CancelAllFn)(void*, void* callback);
typedef BOOL(__stdcall* ScheduleFn)(void*, long long due, void* context, long long key, void* callback, BOOL force);
typedef BOOL(__stdcall* ScheduleExFn)(void*, long long due, void* context, long long key, void* arg, DWORD a5,
                                      DWORD a6, DWORD a7, DWORD a8, void* callback, BOOL force);
/* INotify 5 GetCallbackExNotifier; INotifyCallbackEx 3 Register, 4 RegisterEx, 5 Unregister */
typedef void*(__stdcall* GetterFn)(void*);
typedef BOOL(__stdcall* RegisterFn)(void*, void* target, void* context, long long key);
typedef BOOL(__stdcall* UnregisterFn)(void*, void* target, void* context, long long key);
typedef BOOL(__stdcall* RegisterExFn)(void*, void* target, void* context, long long key, void* dispatcher,
                                      BOOL cancelOnUnregister);

void* AbiCreatePool(int threads, unsigned limit, int start);
void AbiStopPool(void* queue);
void* AbiCreateUiQueue(void);
void* AbiCreateNotify(void);
void AbiFireValue(void* notify, int value);

static ULONG AddRefOf(void* obj) { return ((CountFn)SLOT(obj, 1))(obj); }
static ULONG ReleaseOf(void* obj) { return ((CountFn)SLOT(obj, 2))(obj); }

/* ---- our callback: ICallbackEx, slot 3 Invoke ---- */
typedef struct Callback {
    void** table;
    LONG refs;
    LONG calls;
    void* context;
    long long key;
    void* arg;
    DWORD a5, a6, a7, a8;
    HANDLE done;
} Callback;

static HRESULT __stdcall CallbackQueryInterface(void* self, const GUID* iid, void** out) {
    if (!memcmp(iid, &kIUnknown, sizeof(GUID)) || !memcmp(iid, &kICallbackEx, sizeof(GUID))) {
        *out = self;
        InterlockedIncrement(&((Callback*)self)->refs);
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}
static ULONG __stdcall CallbackAddRef(void* self) { return InterlockedIncrement(&((Callback*)self)->refs); }
static ULONG __stdcall CallbackRelease(void* self) { return InterlockedDecrement(&((Callback*)self)->refs); }
static LONG __stdcall CallbackInvoke(void* self, void* context, long long key, void* arg, DWORD a5, DWORD a6,
                                     DWORD a7, DWORD a8) {
    Callback* c = (Callback*)self;
    c->context = context;
    c->key = key;
    c->arg = arg;
    c->a5 = a5;
    c->a6 = a6;
    c->a7 = a7;
    c->a8 = a8;
    InterlockedIncrement(&c->calls);
    if (c->done)
        SetEvent(c->done);
    return 0x1234; /* read by no queue */
}
static void* g_callbackTable[] = {(void*)CallbackQueryInterface, (void*)CallbackAddRef, (void*)CallbackRelease,
                                  (void*)CallbackInvoke};

static void InitCallback(Callback* c) {
    memset(c, 0, sizeof *c);
    c->table = g_callbackTable;
    c->refs = 1;
    c->done = CreateEventA(NULL, FALSE, FALSE, NULL);
}

/* ---- our arg: ITaskCancelNotify, only slot 8 may be called ---- */
typedef struct Arg {
    void** table;
    LONG refs;
    LONG notices;
    LONG wrongSlots;
} Arg;

static HRESULT __stdcall ArgQueryInterface(void* self, const GUID* iid, void** out) {
    if (!memcmp(iid, &kIUnknown, sizeof(GUID)) || !memcmp(iid, &kITaskCancelNotify, sizeof(GUID))) {
        *out = self;
        InterlockedIncrement(&((Arg*)self)->refs);
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}
static ULONG __stdcall ArgAddRef(void* self) { return InterlockedIncrement(&((Arg*)self)->refs); }
static ULONG __stdcall ArgRelease(void* self) { return InterlockedDecrement(&((Arg*)self)->refs); }
static void __stdcall ArgWrongSlot(void* self) { InterlockedIncrement(&((Arg*)self)->wrongSlots); }
static void __stdcall ArgOnTaskCancelled(void* self) { InterlockedIncrement(&((Arg*)self)->notices); }
static void* g_argTable[] = {(void*)ArgQueryInterface, (void*)ArgAddRef, (void*)ArgRelease,
                             (void*)ArgWrongSlot,      (void*)ArgWrongSlot, (void*)ArgWrongSlot,
                             (void*)ArgWrongSlot,      (void*)ArgWrongSlot, (void*)ArgOnTaskCancelled};

static void InitArg(Arg* a) {
    memset(a, 0, sizeof *a);
    a->table = g_argTable;
    a->refs = 1;
}

static int PumpUntil(HANDLE event, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0)
            return 1;
        if (GetTickCount() - start > ms)
            return 0;
        MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT);
    }
}

static void TestTaskQueue(void) {
    Callback callback;
    Arg arg;
    Callback context; /* any IUnknown serves as context */
    void* pool = AbiCreatePool(2, 100, 1);
    void* same = (void*)0xdeadbeef;
    InitCallback(&callback);
    InitArg(&arg);
    InitCallback(&context);

    CHECK(((QueryInterfaceFn)SLOT(pool, 0))(pool, &kITaskQueue, &same) == S_OK, "QueryInterface(ITaskQueue)");
    CHECK(same == pool, "QueryInterface gives the same table, got %p expected %p", same, pool);
    CHECK(ReleaseOf(same) == 1, "count back to 1 after the QueryInterface reference");
    CHECK(AddRefOf(pool) == 2 && ReleaseOf(pool) == 1, "AddRef/Release in slots 1 and 2");

    /* slot 3 Post */
    CHECK(((PostFn)SLOT(pool, 3))(pool, &context, 0x1122334455667788LL, &callback, FALSE), "Post accepted");
    CHECK(WaitForSingleObject(callback.done, 10000) == WAIT_OBJECT_0, "posted call ran");
    CHECK(callback.key == 0x1122334455667788LL, "64-bit key intact, got %08lx%08lx",
          (unsigned long)(callback.key >> 32), (unsigned long)callback.key);
    CHECK(callback.context == &context, "context passed through");
    CHECK(callback.arg == NULL && callback.a5 == 0 && callback.a8 == 0, "Post means arg NULL and a5..a8 0");

    /* slot 4 PostEx */
    CHECK(((PostExFn)SLOT(pool, 4))(pool, NULL, -2, &arg, 5, 6, 7, 0xFFFFFFFF, &callback, FALSE), "PostEx");
    CHECK(WaitForSingleObject(callback.done, 10000) == WAIT_OBJECT_0, "PostEx call ran");
    CHECK(callback.key == -2 && callback.arg == &arg, "key and arg of PostEx");
    CHECK(callback.a5 == 5 && callback.a6 == 6 && callback.a7 == 7 && callback.a8 == 0xFFFFFFFF, "a5..a8");
    AbiStopPool(pool);
    CHECK(ReleaseOf(pool) == 0, "last Release");
    CHECK(callback.refs == 1 && arg.refs == 1 && context.refs == 1, "references given back: %ld %ld %ld",
          callback.refs, arg.refs, context.refs);
    CHECK(arg.notices == 0, "a call that ran gets no notice");
}

static void TestCancelNoticeSlot8(void) {
    Callback callback;
    Arg arg;
    void* pool = AbiCreatePool(1, 0, 0); /* limit 0: one unforced call waits, not started */
    InitCallback(&callback);
    InitArg(&arg);

    CHECK(((PostExFn)SLOT(pool, 4))(pool, NULL, 1, &arg, 0, 0, 0, 0, &callback, FALSE), "first call accepted");
    CHECK(!((PostExFn)SLOT(pool, 4))(pool, NULL, 2, &arg, 0, 0, 0, 0, &callback, FALSE), "second refused");
    CHECK(arg.notices == 1, "the refusal called slot 8 once, got %ld", arg.notices);
    ((CancelFn)SLOT(pool, 5))(pool, NULL, 1 + (1LL << 32), &callback); /* high half differs */
    CHECK(arg.notices == 1, "Cancel with another key dropped nothing");
    ((CancelFn)SLOT(pool, 5))(pool, NULL, 1, &callback);
    CHECK(arg.notices == 2, "Cancel dropped the call and called slot 8, got %ld", arg.notices);
    CHECK(((PostExFn)SLOT(pool, 4))(pool, NULL, 3, &arg, 0, 0, 0, 0, &callback, FALSE), "third call accepted");
    ((CancelAllFn)SLOT(pool, 6))(pool, &callback);
    CHECK(arg.notices == 3, "CancelAll called slot 8, got %ld", arg.notices);
    CHECK(arg.wrongSlots == 0, "slots 3-7 of the arg were called %ld times", arg.wrongSlots);
    CHECK(arg.refs == 1 && callback.refs == 1, "references given back: %ld %ld", arg.refs, callback.refs);
    CHECK(callback.calls == 0, "no dropped call ran");
    CHECK(ReleaseOf(pool) == 0, "last Release");
}

static void TestTaskScheduler(void) {
    Callback callback;
    Arg arg;
    void* queue = AbiCreateUiQueue();
    void* asQueue = NULL;
    void* asScheduler = NULL;
    InitCallback(&callback);
    InitArg(&arg);

    CHECK(((QueryInterfaceFn)SLOT(queue, 0))(queue, &kITaskQueue, &asQueue) == S_OK, "QI ITaskQueue");
    CHECK(((QueryInterfaceFn)SLOT(queue, 0))(queue, &kITaskScheduler, &asScheduler) == S_OK, "QI ITaskScheduler");
    CHECK(asQueue == queue && asScheduler == queue, "one table for both");
    ReleaseOf(asQueue);
    ReleaseOf(asScheduler);

    /* slot 7 Schedule: a due time in the past runs at once */
    CHECK(((ScheduleFn)SLOT(queue, 7))(queue, 1, NULL, 77, &callback, FALSE), "Schedule");
    CHECK(PumpUntil(callback.done, 10000), "scheduled call ran");
    CHECK(callback.key == 77, "Schedule key");
    /* slot 8 ScheduleEx */
    CHECK(((ScheduleExFn)SLOT(queue, 8))(queue, 0, NULL, 1LL << 40, &arg, 1, 2, 3, 4, &callback, TRUE),
          "ScheduleEx");
    CHECK(PumpUntil(callback.done, 10000), "ScheduleEx call ran");
    CHECK(callback.key == (1LL << 40) && callback.arg == &arg && callback.a5 == 1 && callback.a8 == 4,
          "ScheduleEx values");
    /* slot 3 Post runs on this thread through its window */
    CHECK(((PostFn)SLOT(queue, 3))(queue, NULL, 5, &callback, FALSE), "Post");
    CHECK(PumpUntil(callback.done, 10000), "posted call ran");
    CHECK(callback.key == 5, "Post key");
    /* slot 5 Cancel of a timed call an hour ahead */
    {
        FILETIME now;
        long long due;
        GetSystemTimeAsFileTime(&now);
        due = (((long long)now.dwHighDateTime << 32) | now.dwLowDateTime) + 36000000000LL;
        CHECK(((ScheduleExFn)SLOT(queue, 8))(queue, due, NULL, 9, &arg, 0, 0, 0, 0, &callback, FALSE), "later");
        ((CancelFn)SLOT(queue, 5))(queue, NULL, 9, &callback);
        CHECK(arg.notices == 1, "the cancelled timed call's arg heard slot 8, got %ld", arg.notices);
    }
    CHECK(ReleaseOf(queue) == 0, "last Release");
    CHECK(arg.wrongSlots == 0 && arg.refs == 1 && callback.refs == 1, "arg slots and references");
}

static void TestNotifyCallbackEx(void) {
    Callback callback, queued;
    Callback context;
    void* notify = AbiCreateNotify();
    void* pool = AbiCreatePool(1, 100, 0); /* a dispatcher that holds the calls */
    void* ex;
    void* same = NULL;
    InitCallback(&callback);
    InitCallback(&queued);
    InitCallback(&context);

    CHECK(((QueryInterfaceFn)SLOT(notify, 0))(notify, &kINotify, &same) == S_OK && same == notify, "QI INotify");
    ReleaseOf(same);
    ex = ((GetterFn)SLOT(notify, 5))(notify); /* GetCallbackExNotifier */
    CHECK(ex != NULL, "INotify slot 5");
    CHECK(((QueryInterfaceFn)SLOT(ex, 0))(ex, &kINotifyCallbackEx, &same) == S_OK && same == ex,
          "QI INotifyCallbackEx");
    ReleaseOf(same);

    CHECK(!((RegisterFn)SLOT(ex, 3))(ex, NULL, NULL, 1), "Register refuses a NULL target");
    CHECK(((RegisterFn)SLOT(ex, 3))(ex, &callback, &context, 0x500000001LL), "Register");
    CHECK(((RegisterExFn)SLOT(ex, 4))(ex, &queued, NULL, 3, pool, TRUE), "RegisterEx with a dispatcher");
    CHECK(callback.refs == 2 && context.refs == 2 && queued.refs == 2, "subscriptions hold one reference each");

    AbiFireValue(notify, -1);
    CHECK(callback.calls == 1, "called at once");
    CHECK(callback.key == 0x500000001LL && callback.context == &context, "key and context of the subscription");
    CHECK(callback.arg == NULL && callback.a5 == 0 && callback.a6 == 0, "x1..x3 of FireValue");
    CHECK(callback.a7 == 0xFFFFFFFF && callback.a8 == 0xFFFFFFFF, "x4 and x5 of FireValue(-1): %08lx %08lx",
          callback.a7, callback.a8);
    CHECK(queued.calls == 0, "the dispatcher holds its call");

    CHECK(((UnregisterFn)SLOT(ex, 5))(ex, &queued, NULL, 3), "Unregister (slot 5)");
    CHECK(queued.refs == 1, "the cancelled call and the subscription gave their references back, %ld",
          queued.refs);
    CHECK(!((UnregisterFn)SLOT(ex, 5))(ex, &queued, NULL, 3), "nothing left to unregister");
    CHECK(((UnregisterFn)SLOT(ex, 5))(ex, &callback, NULL, 0x500000001LL), "Unregister with another context");
    CHECK(callback.refs == 1 && context.refs == 1, "references given back");

    CHECK(ReleaseOf(pool) == 0, "pool released");
    CHECK(ReleaseOf(notify) == 0, "notify released");
}

void abi_tasks_suite(void) {
    TestTaskQueue();
    TestCancelNoticeSlot8();
    TestTaskScheduler();
    TestNotifyCallbackEx();
}
