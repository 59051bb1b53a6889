/*
 * Registers subscribers with the notifiers, fires them, and checks who is called, in what order,
 * with which values and with how many references held. A callback registration with a dispatcher
 * is posted to that queue and runs when the queue is drained or pumped; without one it is called
 * directly inside Fire. Window registrations turn into posted messages that the tests read back.
 * Much of the checking is on reference counts: a test object starts at 1 for its own reference, so
 * a count of 1 at the end means the notifier has let go of it.
 */
#include <gtest/gtest.h>

#include "runtime/notify/notify.h"
#include "runtime/tasks/task_thread_pool.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "task_test_objects.h"

namespace {

// One ICallbackEx per subscriber, all logging into one shared order.
struct DeliveryLog {
    std::vector<std::string> order;
};

class NamedCallback : public CTestCallback {
public:
    NamedCallback(DeliveryLog* log, std::string name) : log(log), name(std::move(name)) {
        // The default action logs the name, so the log shows the delivery order. It captures this,
        // so the object must stay at its address while the action is in use.
        action = [this](LONGLONG) { this->log->order.push_back(this->name); };
    }
    DeliveryLog* log;
    std::string name;
};

TEST(NotifyCallbackEx, InlineSlotsFirstThenTheSetAndAFreedSlotIsReused) {
    CNotifyCallbackEx notifier;
    DeliveryLog log;
    NamedCallback a(&log, "a"), b(&log, "b"), c(&log, "c"), d(&log, "d"), e(&log, "e");
    // d goes to the set; e, registered later, takes the freed inline slot 1.
    ASSERT_TRUE(notifier.Register(&a, nullptr, 0));
    ASSERT_TRUE(notifier.Register(&b, nullptr, 0));
    ASSERT_TRUE(notifier.Register(&c, nullptr, 0));
    ASSERT_TRUE(notifier.Register(&d, nullptr, 0));
    EXPECT_EQ(4, notifier.Count());
    notifier.Fire(nullptr, 0, 0, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), log.order);

    // Frees the middle slot. If e were appended or put in the set, the order would be a, c and
    // then d and e; a reused slot puts e second.
    ASSERT_TRUE(notifier.Unregister(&b, nullptr, 0));
    ASSERT_TRUE(notifier.Register(&e, nullptr, 0));
    log.order.clear();
    notifier.Fire(nullptr, 0, 0, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"a", "e", "c", "d"}), log.order) << "e took inline slot 1";
    EXPECT_EQ(1, b.refs.load()) << "b holds only its own reference again";
    // Locals are destroyed in reverse order, so the callbacks go before the notifier. Taking them
    // out here means it holds none of them by then.
    for (NamedCallback* s : {&a, &c, &d, &e})
        notifier.Unregister(s, nullptr, 0);
}

TEST(NotifyCallbackEx, RegisterTakesReferencesOnlyForWhatItStores) {
    CNotifyCallbackEx notifier;
    CTestCallback fill1, fill2, fill3, target;
    CTestUnknown context;
    CTaskThreadPool dispatcher(nullptr, 1, 10);
    // These three use up the inline slots, so the target below is stored in the set, where equal
    // entries are merged.
    notifier.Register(&fill1, nullptr, 0);
    notifier.Register(&fill2, nullptr, 0);
    notifier.Register(&fill3, nullptr, 0);

    // The refusal has to come before any reference is taken; otherwise the context and the
    // dispatcher would keep a count that nothing releases.
    EXPECT_FALSE(notifier.RegisterEx(nullptr, &context, 1, &dispatcher, TRUE)) << "NULL target";
    EXPECT_EQ(1, context.refs.load());
    EXPECT_EQ(0, dispatcher.RefCount());
    EXPECT_EQ(3, notifier.Count());

    // A stored entry holds one reference on each of its three objects: target and context go from
    // 1 to 2, the dispatcher from 0 to 1.
    EXPECT_TRUE(notifier.RegisterEx(&target, &context, 7, &dispatcher, TRUE));
    EXPECT_EQ(2, target.refs.load());
    EXPECT_EQ(2, context.refs.load());
    EXPECT_EQ(1, dispatcher.RefCount());
    EXPECT_EQ(4, notifier.Count());

    // A duplicate in the set reports success but adds nothing. References taken for the attempt
    // must be given back, or the single Unregister below would leave the counts too high.
    EXPECT_TRUE(notifier.RegisterEx(&target, &context, 7, &dispatcher, TRUE)) << "already in the set";
    EXPECT_EQ(2, target.refs.load()) << "the set keeps one entry and holds nothing more";
    EXPECT_EQ(2, context.refs.load());
    EXPECT_EQ(1, dispatcher.RefCount());
    EXPECT_EQ(4, notifier.Count());

    // Registered with &context but removed with nullptr: target and key alone select the entry.
    EXPECT_TRUE(notifier.Unregister(&target, nullptr, 7));
    EXPECT_FALSE(notifier.Unregister(&target, nullptr, 7)) << "one entry only";
    EXPECT_EQ(1, target.refs.load());
    EXPECT_EQ(1, context.refs.load());
    EXPECT_EQ(0, dispatcher.RefCount());
    EXPECT_EQ(3, notifier.Count());
}

TEST(NotifyCallbackEx, EqualRegistrationsInInlineSlotsStayTwoEntries) {
    CNotifyCallbackEx notifier;
    CTestCallback target;
    EXPECT_TRUE(notifier.Register(&target, nullptr, 5));
    // Inline slots are not searched for equal entries, unlike the set. The target's count becomes
    // 1 + 2 = 3, and each Unregister removes one of the two entries.
    EXPECT_TRUE(notifier.Register(&target, nullptr, 5));
    EXPECT_EQ(3, target.refs.load());
    notifier.Fire(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(2, target.count.load());
    EXPECT_TRUE(notifier.Unregister(&target, nullptr, 5));
    // The first Fire made two calls and this one makes one, for a total of 3.
    notifier.Fire(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(3, target.count.load()) << "one entry left";
    EXPECT_TRUE(notifier.Unregister(&target, nullptr, 5));
    EXPECT_FALSE(notifier.Unregister(&target, nullptr, 5));
    EXPECT_EQ(1, target.refs.load());
    notifier.Fire(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(3, target.count.load()) << "nothing registered: nothing called";
}

TEST(NotifyCallbackEx, OneTargetWithTwoKeysIsCalledWithEachKeyAndItsContext) {
    CNotifyCallbackEx notifier;
    CTestCallback target;
    CTestUnknown c1, c2;
    notifier.Register(&target, &c1, 1);
    notifier.Register(&target, &c2, 2);
    CTestUnknown x1;
    // Five different values, so a swapped or dropped argument would show up in the records.
    notifier.Fire(&x1, 22, 33, 44, 55);
    auto calls = target.Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(1, calls[0].key);
    EXPECT_EQ(&c1, calls[0].context);
    EXPECT_EQ(2, calls[1].key);
    EXPECT_EQ(&c2, calls[1].context);
    // The fired arguments are the same for both registrations; only key and context come from the
    // subscription.
    for (const CallRecord& c : calls) {
        EXPECT_EQ(&x1, c.arg);
        EXPECT_EQ(22u, c.a5);
        EXPECT_EQ(33u, c.a6);
        EXPECT_EQ(44u, c.a7);
        EXPECT_EQ(55u, c.a8);
    }
}

TEST(NotifyCallbackEx, UnregisterIgnoresTheContextAndNullIsRefused) {
    CNotifyCallbackEx notifier;
    CTestCallback target;
    CTestUnknown registered, other;
    notifier.Register(&target, &registered, 3);
    // The first two attempts fail on the null target and the wrong key and leave the entry in
    // place, which the third then removes in spite of its different context.
    EXPECT_FALSE(notifier.Unregister(nullptr, &registered, 3));
    EXPECT_FALSE(notifier.Unregister(&target, &registered, 4));
    EXPECT_TRUE(notifier.Unregister(&target, &other, 3));
    EXPECT_EQ(1, registered.refs.load());
    EXPECT_EQ(0, notifier.Count());
}

// What a dispatcher saw; kept outside it, since it is freed by the test.
struct DispatcherLog {
    int alive = 0;
    int posts = 0;
    // Starts true and is ANDed with each post's flag, so a single unforced post turns it false for
    // good. With no posts it stays true, so the number of posts is checked too.
    bool forced = true;
    IUnknown* cancelContext = nullptr;
    LONGLONG cancelKey = 0;
    ICallbackEx* cancelCallback = nullptr;
    // The live count copied during Cancel, which shows afterwards whether the dispatcher still
    // existed at that moment.
    int aliveAtCancel = 0;
};

// A task queue that runs nothing: it notes what PostEx and Cancel were given. Constructor and
// destructor keep the live count in the outside log, which stays readable after the dispatcher is
// freed.
class RecordingDispatcher : public CUnknownObject<RecordingDispatcher, ITaskQueue> {
public:
    static REFIID Iid() { return IID_ITaskQueue; }
    explicit RecordingDispatcher(DispatcherLog* log) : log(log) { ++log->alive; }
    ~RecordingDispatcher() { --log->alive; }
    BOOL STDMETHODCALLTYPE Post(IUnknown*, LONGLONG, ICallbackEx*, BOOL) override { return TRUE; }
    BOOL STDMETHODCALLTYPE PostEx(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD, ICallbackEx*,
                                  BOOL force) override {
        ++log->posts;
        log->forced = log->forced && force;
        return TRUE;
    }
    void STDMETHODCALLTYPE Cancel(IUnknown* context, LONGLONG key, ICallbackEx* callback) override {
        log->cancelContext = context;
        log->cancelKey = key;
        log->cancelCallback = callback;
        // Copied while the call is running, because by the time the test looks the dispatcher has
        // been destroyed.
        log->aliveAtCancel = log->alive;
    }
    void STDMETHODCALLTYPE CancelAll(ICallbackEx*) override {}
    DispatcherLog* log;
};

TEST(NotifyCallbackEx, UnregisterCancelsWithTheStoredContextWhileTheDispatcherLives) {
    DispatcherLog log;
    RecordingDispatcher* dispatcher = nullptr;
    AttachNewObject(dispatcher, new RecordingDispatcher(&log));
    CNotifyCallbackEx notifier;
    CTestCallback target;
    CTestUnknown stored, passed;
    // The key needs more than 32 bits; cut to its low half it would be 1, and the check on
    // cancelKey would fail.
    ASSERT_TRUE(notifier.RegisterEx(&target, &stored, 0x700000001LL, dispatcher, TRUE));
    notifier.Fire(nullptr, 1, 2, 3, 4);
    EXPECT_EQ(1, log.posts);
    EXPECT_TRUE(log.forced) << "notifier posts are forced";
    dispatcher->Release();   // the subscription now holds the only reference
    ASSERT_EQ(1, log.alive);

    // Passes a different context on purpose. Cancel must get the stored one, since queued calls
    // carry that and would not match this one.
    ASSERT_TRUE(notifier.Unregister(&target, &passed, 0x700000001LL));
    EXPECT_EQ(1, log.aliveAtCancel) << "the dispatcher lives until its Cancel returns";
    EXPECT_EQ(0, log.alive) << "and is released afterwards";
    EXPECT_EQ(&stored, log.cancelContext) << "the calls were posted with the stored context";
    EXPECT_EQ(0x700000001LL, log.cancelKey);
    EXPECT_EQ(static_cast<ICallbackEx*>(&target), log.cancelCallback);
    EXPECT_EQ(1, stored.refs.load());
    EXPECT_EQ(1, target.refs.load());
}

// The flag given at registration, and how many of the target's two queued calls still run after it
// is unregistered.
struct CancelFlagCase {
    BOOL cancelOnUnregister;
    int runAfterUnregister;
};

class NotifyCancelFlagTest : public ::testing::TestWithParam<CancelFlagCase> {};

TEST_P(NotifyCancelFlagTest, QueuedCallsAreDroppedOnlyWithTheFlag) {
    CTaskThreadPool dispatcher(nullptr, 1, 100);   // stopped: posted calls wait
    CNotifyCallbackEx notifier;
    CTestCallback target, other;
    CTestUnknown context;
    // Both subscribers share context and key, so a cancel that ignored the callback would also
    // drop the calls of other.
    notifier.RegisterEx(&target, &context, 9, &dispatcher, GetParam().cancelOnUnregister);
    notifier.RegisterEx(&other, &context, 9, &dispatcher, TRUE);
    notifier.Fire(nullptr, 0, 0, 0, 0);
    notifier.Fire(nullptr, 0, 0, 0, 0);
    // Two subscribers times two firings gives four queued calls. With the flag the target's two
    // are removed and 2 remain; without it all 4 remain.
    EXPECT_EQ(4u, dispatcher.Fifo().Count());
    notifier.Unregister(&target, nullptr, 9);
    EXPECT_EQ(UINT(2 + GetParam().runAfterUnregister), dispatcher.Fifo().Count());
    // Runs the queued calls on this thread until RunOne reports that none is left.
    while (dispatcher.Fifo().RunOne()) {
    }
    EXPECT_EQ(GetParam().runAfterUnregister, target.count.load());
    EXPECT_EQ(2, other.count.load());
    // Queued calls hold references of their own, so the count is back at 1 only after both the
    // subscription and its calls, run or cancelled, have let go.
    EXPECT_EQ(1, target.refs.load());
}

INSTANTIATE_TEST_SUITE_P(Flags, NotifyCancelFlagTest,
                         ::testing::Values(CancelFlagCase{TRUE, 0}, CancelFlagCase{FALSE, 2}));

TEST(NotifyCallbackEx, DefaultDispatcherServesRegistrationsWithoutOne) {
    CTaskThreadPool dispatcher(nullptr, 1, 100);
    {
        // The inner scope destroys the notifier before the dispatcher, so the last check can see
        // that its reference was returned.
        CNotifyCallbackEx notifier(&dispatcher);
        EXPECT_EQ(1, dispatcher.RefCount());
        CTestCallback target;
        notifier.Register(&target, nullptr, 1);
        // Register names no dispatcher, so the call goes to the notifier's default one: the
        // target's count stays 0 until RunOne.
        notifier.Fire(nullptr, 0, 0, 0, 0);
        EXPECT_EQ(0, target.count.load());
        EXPECT_EQ(1u, dispatcher.Fifo().Count());
        dispatcher.Fifo().RunOne();
        EXPECT_EQ(1, target.count.load());
        notifier.Unregister(&target, nullptr, 1);
    }
    EXPECT_EQ(0, dispatcher.RefCount());
}

// Subscribers that change the registrations while the walk is on them.
TEST(NotifyCallbackEx, SubscribersMayUnregisterThemselvesAndOthersDuringDelivery) {
    CNotifyCallbackEx notifier;
    DeliveryLog log;
    std::vector<std::unique_ptr<NamedCallback>> subs;
    for (const char* name : {"s0", "s1", "s2", "s3", "s4", "s5", "s6"})
        subs.emplace_back(new NamedCallback(&log, name));
    // With three inline slots, s0 to s2 are inline and s3 to s6 go to the set.
    for (auto& s : subs)
        notifier.Register(s.get(), nullptr, 0);
    // s0 removes itself and s1 (inline); s3 (first in the set by address order
    // is whatever it is) removes every other set entry and itself.
    subs[0]->action = [&](LONGLONG) {
        log.order.push_back("s0");
        // The entry being delivered and the next one are both removed, so the walk must reread its
        // slots and not deliver to s1 from an earlier copy.
        notifier.Unregister(subs[0].get(), nullptr, 0);
        notifier.Unregister(subs[1].get(), nullptr, 0);
    };
    std::vector<NamedCallback*> inSet = {subs[3].get(), subs[4].get(), subs[5].get(), subs[6].get()};
    // All keys are 0, so the set orders these entries by address. Sorting the pointers predicts
    // which one the walk reaches first, whatever the heap returned.
    std::sort(inSet.begin(), inSet.end());
    NamedCallback* firstInSet = inSet[0];
    // Removes all four set entries, its own included, while the walk stands on one of them. A walk
    // that kept a position in the set would be left with an invalid one.
    firstInSet->action = [&, firstInSet](LONGLONG) {
        log.order.push_back(firstInSet->name);
        for (NamedCallback* s : inSet)
            notifier.Unregister(s, nullptr, 0);
    };
    notifier.Fire(nullptr, 0, 0, 0, 0);
    // s1 was removed by s0, and the other set entries by the first of them, so three of the seven
    // are called.
    EXPECT_EQ((std::vector<std::string>{"s0", "s2", firstInSet->name}), log.order);
    EXPECT_EQ(1, notifier.Count()) << "s2 is left";
    for (auto& s : subs) {
        // s2 is still registered and so holds one reference more; the rest must be back to their
        // own.
        if (s.get() != subs[2].get()) {
            EXPECT_EQ(1, s->refs.load()) << s->name;
        }
    }
    notifier.Unregister(subs[2].get(), nullptr, 0);
}

// A heap subscriber whose only lasting reference is the subscription's.
class SelfDroppingSubscriber : public CUnknownObject<SelfDroppingSubscriber, ICallbackEx> {
public:
    static REFIID Iid() { return IID_ICallbackEx; }
    SelfDroppingSubscriber(CNotifyCallbackEx* notifier, int* alive) : notifier(notifier), alive(alive) { ++*alive; }
    ~SelfDroppingSubscriber() { --*alive; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG key, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        ++calls;
        // The walk has to hold its own reference during the call. Without it, this line would free
        // the object while its Invoke is still running.
        notifier->Unregister(this, nullptr, key);   // drops the last lasting reference
        return 0;                                    // touches nothing of itself afterwards
    }
    CNotifyCallbackEx* notifier;
    int* alive;
    int calls = 0;
};

TEST(NotifyCallbackEx, ASubscriberThatDropsTheLastReferenceToItselfSurvivesItsCall) {
    CNotifyCallbackEx notifier;
    int alive = 0;
    CTestCallback fill1, fill2, fill3;
    notifier.Register(&fill1, nullptr, 0);   // the inline slots taken: the others go to the set
    std::vector<SelfDroppingSubscriber*> subs;
    // fill1 has slot 0, so keys 0 and 1 take the remaining inline slots and keys 2 and 3 go to the
    // set. Both kinds of storage are tested for an entry that vanishes during its own call.
    for (int i = 0; i < 4; ++i) {
        SelfDroppingSubscriber* s = nullptr;
        AttachNewObject(s, new SelfDroppingSubscriber(&notifier, &alive));
        notifier.Register(s, nullptr, i);
        s->Release();   // now only the subscription holds it
        // These pointers dangle after Fire; the test relies on the alive counter and does not
        // follow them.
        subs.push_back(s);
    }
    // Registered last, with the inline slots full, so it lands in the set beside subscribers that
    // disappear during the walk.
    notifier.Register(&fill2, nullptr, 0);
    ASSERT_EQ(4, alive);
    notifier.Fire(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(0, alive) << "each was freed after its own call returned";
    EXPECT_EQ(2, notifier.Count());
    EXPECT_EQ(1, fill2.count.load()) << "the walk went on after the frees";
    notifier.Unregister(&fill1, nullptr, 0);
    notifier.Unregister(&fill2, nullptr, 0);
}

// ICallback targets: called with (x1, key, x2, x3, x4, x5).
class RecordingCallback : public ICallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void STDMETHODCALLTYPE Invoke(IUnknown* x1, LONGLONG key, DWORD x2, DWORD x3, DWORD x4, DWORD x5) override {
        // The four values x2 to x5 land in a5 to a8, so the same record type serves both kinds of
        // callback.
        calls.push_back({x1, key, nullptr, x2, x3, x4, x5, 0});
        if (action)
            action();
    }
    std::vector<CallRecord> calls;
    std::function<void()> action;
};

TEST(NotifyCallback, RegistrationsAreUniqueAndCalledInKeyOrder) {
    CNotifyCallback notifier;
    RecordingCallback a, b;
    EXPECT_FALSE(notifier.Register(nullptr, 1));
    EXPECT_TRUE(notifier.Register(&a, 5));
    EXPECT_FALSE(notifier.Register(&a, 5)) << "equal registration";
    EXPECT_TRUE(notifier.Register(&b, -3));
    EXPECT_TRUE(notifier.Register(&a, 2));
    // The walk order is -3, 2, 5. While b is called for -3 it removes a's entry for 2, so a is
    // called once, with key 5.
    b.action = [&] { notifier.Unregister(&a, 2); };   // removes the next one in the walk
    notifier.Fire(nullptr, 1, 2, 3, 4);
    ASSERT_EQ(1u, b.calls.size());
    ASSERT_EQ(1u, a.calls.size());
    EXPECT_EQ(-3, b.calls[0].key);
    EXPECT_EQ(5, a.calls[0].key);
    EXPECT_EQ(1u, a.calls[0].a5);
    EXPECT_EQ(4u, a.calls[0].a8);
    // Already removed by b during delivery, so a second removal has to report failure.
    EXPECT_FALSE(notifier.Unregister(&a, 2));
    EXPECT_TRUE(notifier.Unregister(&a, 5));
}

// Window registrations are read back from this thread's queue.
class NotifyMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A message-only window of the built-in STATIC class needs no class registration and is
        // not shown. It belongs to this thread, so posted messages wait here until Take removes
        // them.
        window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override { DestroyWindow(window); }
    std::vector<MSG> Take(UINT message) {
        std::vector<MSG> taken;
        MSG msg;
        // The filter has the same lower and upper bound, so other messages stay queued. Nothing is
        // dispatched: the raw wParam and lParam are what the tests compare.
        while (PeekMessageA(&msg, window, message, message, PM_REMOVE))
            taken.push_back(msg);
        return taken;
    }
    HWND window = nullptr;
};

TEST_F(NotifyMessageTest, RegistrationRulesAndParameterReplacement) {
    CNotifyMessage notifier;
    EXPECT_FALSE(notifier.Register(nullptr, WM_APP + 5, 1, 2));
    EXPECT_TRUE(notifier.Register(window, WM_APP + 5, 11, 22));
    // An equal registration is refused, which is why the post below yields exactly one message.
    EXPECT_FALSE(notifier.Register(window, WM_APP + 5, 11, 22));
    notifier.PostParam(99);
    auto msgs = Take(WM_APP + 5);
    ASSERT_EQ(1u, msgs.size());
    EXPECT_EQ(99u, msgs[0].wParam) << "FireParam replaces only wParam";
    EXPECT_EQ(22, msgs[0].lParam);
    // Still found under its original 11, so the 99 was used for that one post and not stored.
    EXPECT_TRUE(notifier.Unregister(window, WM_APP + 5, 11, 22));
    EXPECT_FALSE(notifier.Unregister(window, WM_APP + 5, 11, 22));
    notifier.Post();
    EXPECT_TRUE(Take(WM_APP + 5).empty());
}

// One firing and what must arrive: x2, x4 and x5 for the callbacks, wParam and lParam for the
// window. x3 has no field because it is expected to be 0 in all cases.
struct FireCase {
    const char* name;
    int op;   // 0 Fire, 1 FireParam, 2 FireValue, 3 FireParamValue
    int param, value;
    DWORD x2, x4, x5;
    WPARAM wParam;
    LPARAM lParam;
};

// Takes the window from the base fixture and adds the parameter, so each case starts with an empty
// message queue of its own.
class NotifyFireTest : public NotifyMessageTest, public ::testing::WithParamInterface<FireCase> {};

TEST_P(NotifyFireTest, EachFiringFillsTheFiveValuesAndTheMessage) {
    const FireCase& c = GetParam();
    CNotify notify;
    CTestCallback ex;
    RecordingCallback plain;
    ASSERT_EQ(static_cast<INotifyCallbackEx*>(&notify.CallbackEx()), notify.GetCallbackExNotifier());
    // One subscriber of each kind, with keys 3 and 4 and message parameters 1000 and 2000, so a
    // value from the wrong registration is recognisable.
    notify.GetCallbackExNotifier()->Register(&ex, nullptr, 3);
    notify.GetCallbackNotifier()->Register(&plain, 4);
    notify.GetMessageNotifier()->Register(window, WM_APP + 9, 1000, 2000);
    switch (c.op) {
    case 0: notify.Fire(); break;
    case 1: notify.FireParam(c.param); break;
    case 2: notify.FireValue(c.value); break;
    default: notify.FireParamValue(c.param, c.value); break;
    }
    auto calls = ex.Calls();
    ASSERT_EQ(1u, calls.size()) << c.name;
    EXPECT_EQ(nullptr, calls[0].arg);
    EXPECT_EQ(c.x2, calls[0].a5) << c.name;
    EXPECT_EQ(0u, calls[0].a6);
    EXPECT_EQ(c.x4, calls[0].a7) << c.name;
    EXPECT_EQ(c.x5, calls[0].a8) << c.name;
    ASSERT_EQ(1u, plain.calls.size());
    EXPECT_EQ(4, plain.calls[0].key);
    EXPECT_EQ(c.x2, plain.calls[0].a5);
    EXPECT_EQ(c.x4, plain.calls[0].a7);
    EXPECT_EQ(c.x5, plain.calls[0].a8);
    auto msgs = Take(WM_APP + 9);
    ASSERT_EQ(1u, msgs.size());
    EXPECT_EQ(c.wParam, msgs[0].wParam) << c.name;
    EXPECT_EQ(c.lParam, msgs[0].lParam) << c.name;
    // The callback is destroyed before notify at the end of the test, so its registration must be
    // gone by then.
    notify.GetCallbackExNotifier()->Unregister(&ex, nullptr, 3);
}

// The value travels as 64 bits, low half in x4 and sign-extended high half in x5: 5 gives 5 and 0,
// -2 gives 0xFFFFFFFE and 0xFFFFFFFF. A parameter replaces wParam and a value replaces lParam;
// what is not fired keeps the registered 1000 or 2000.
INSTANTIATE_TEST_SUITE_P(
    Firings, NotifyFireTest,
    ::testing::Values(FireCase{"Fire", 0, 0, 0, 0, 0, 0, 1000, 2000},
                      FireCase{"FireParam", 1, 17, 0, 17, 0, 0, 17, 2000},
                      FireCase{"FireValue -1", 2, 0, -1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1000, -1},
                      FireCase{"FireValue 5", 2, 0, 5, 0, 5, 0, 1000, 5},
                      FireCase{"FireParamValue", 3, 8, -2, 8, 0xFFFFFFFEu, 0xFFFFFFFFu, 8, -2}));

TEST(Notify, GettersHandOutTheEmbeddedNotifiersWithoutAReference) {
    CNotify notify;
    EXPECT_EQ(static_cast<INotifyMessage*>(&notify.Message()), notify.GetMessageNotifier());
    EXPECT_EQ(static_cast<INotifyCallback*>(&notify.Callback()), notify.GetCallbackNotifier());
    // The embedded notifiers are members of CNotify, so a caller of the getters has nothing to
    // release.
    EXPECT_EQ(0, notify.CallbackEx().RefCount());
    // Preset so that the comparison below proves QueryInterface wrote the pointer.
    INotifyCallbackEx* ex = reinterpret_cast<INotifyCallbackEx*>(kSentinel);
    ASSERT_EQ(S_OK, notify.GetCallbackExNotifier()->QueryInterface(IID_INotifyCallbackEx, reinterpret_cast<void**>(&ex)));
    EXPECT_EQ(notify.GetCallbackExNotifier(), ex);
    // QueryInterface, unlike the getter, takes a reference, and this gives it back.
    ex->Release();
    INotify* self = nullptr;
    ASSERT_EQ(S_OK, notify.QueryInterface(IID_INotify, reinterpret_cast<void**>(&self)));
    self->Release();
}

TEST(NotifyCallbackEx, PostedDeliveryFromAnotherThreadRunsOnTheQueuesThread) {
    CTarnTaskQueue queue(nullptr);
    CNotifyCallbackEx notifier;
    CTestCallback target;
    CEvent ran;
    target.SignalAt(ran.Get(), 1);
    notifier.RegisterEx(&target, nullptr, 4, &queue, FALSE);
    // The firing thread has ended before this thread starts pumping. The posted call must
    // therefore wait in the queue and run here, on the thread that created the queue.
    std::thread firer([&] { notifier.Fire(nullptr, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF); });
    firer.join();
    ASSERT_TRUE(PumpUntil(ran.Get()));
    auto calls = target.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(GetCurrentThreadId(), calls[0].thread);
    EXPECT_EQ(4, calls[0].key);
    EXPECT_EQ(0xFFFFFFFFu, calls[0].a7);
    notifier.Unregister(&target, nullptr, 4);
}

}  // namespace
