#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "engine/wire/app_protocol_handler.h"
#include "engine/wire/app_protocols.h"
#include "engine/wire/net_socket.h"

namespace {

// A protocol that claims a range (or a chosen set within it) and records what it hears.
class FakeProtocol : public INetProtocol {
public:
    FakeProtocol(std::string name, int first, int last, std::set<int> claims, std::vector<std::string>* log)
        : name(std::move(name)), first(first), last(last), claims(std::move(claims)), log(log) {}

    void STDMETHODCALLTYPE OnConnectionEvent(const WCHAR* user, UINT value, UINT pv) override {
        log->push_back(name + " login " + std::to_string(user ? user[0] : 0) + " " + std::to_string(value) + " " +
                       std::to_string(pv));
    }
    int STDMETHODCALLTYPE OnMessage(int type, const BYTE*, int length) override {
        log->push_back(name + " msg " + std::to_string(type) + " " + std::to_string(length));
        return result;
    }
    int STDMETHODCALLTYPE IsBusy() override { return busy; }
    int STDMETHODCALLTYPE GetFirstCode() override { return first; }
    int STDMETHODCALLTYPE GetLastCode() override { return last; }
    int STDMETHODCALLTYPE HandlesCode(int code) override {
        ++asked;
        return claims.empty() || claims.count(code) ? 1 : 0;
    }
    void STDMETHODCALLTYPE Reserved() override { log->push_back(name + " reserved"); }
    void STDMETHODCALLTYPE Release() override { ++released; }

    std::string name;
    int first, last;
    std::set<int> claims;   // empty: every code of the range
    std::vector<std::string>* log;
    int result = 0;
    int busy = 0;
    int asked = 0;
    int released = 0;
};

class FakeFactory : public INetProtocolFactory {
public:
    explicit FakeFactory(INetProtocol* product) : product(product) {}
    INetProtocol* STDMETHODCALLTYPE CreateProtocol(INetSocket* s) override {
        sockets.push_back(s);
        return product;
    }
    void STDMETHODCALLTYPE Release() override { ++released; }
    INetProtocol* product;
    std::vector<INetSocket*> sockets;
    int released = 0;
};

struct Handler {
    explicit Handler(const std::vector<INetProtocol*>& p) : h(new CAppProtocolHandler(p)) {}
    ~Handler() { h->DeletingDestructor(1); }
    CAppProtocolHandler* operator->() { return h; }
    CAppProtocolHandler* h;
};

TEST(ProtocolDispatch, AnEmptyDispatcherLetsEverythingThrough) {
    Handler h({});
    EXPECT_EQ(0, h->Dispatch(14, nullptr, 0));
    EXPECT_EQ(0, h->AnyBusy());
    h->Broadcast(L"u", 1, 2);
}

TEST(ProtocolDispatch, AClaimedCodeIsDecidedByItsProtocol) {
    std::vector<std::string> log;
    FakeProtocol claimer("claimer", 1, 2000, {14}, &log);
    FakeProtocol listener("listener", 0, 5, {}, &log);
    claimer.result = 1234;
    listener.result = 99;
    Handler h({&claimer, nullptr, &listener});
    EXPECT_EQ(1234, h->Dispatch(14, nullptr, 3)) << "the claimer's result closes the connection";
    EXPECT_EQ(0, h->Dispatch(15, nullptr, 4)) << "a catch-all protocol cannot stop the connection";
    EXPECT_EQ(0, h->Dispatch(-1, nullptr, 0));
    EXPECT_EQ(0, h->Dispatch(5000, nullptr, 0));
    std::vector<std::string> want = {"claimer msg 14 3", "listener msg 15 4", "listener msg -1 0",
                                     "listener msg 5000 0"};
    EXPECT_EQ(want, log);
}

TEST(ProtocolDispatch, ALaterProtocolTakesASharedCode) {
    std::vector<std::string> log;
    FakeProtocol first("first", 10, 20, {}, &log);
    FakeProtocol second("second", 15, 15, {}, &log);
    Handler h({&first, &second});
    h->Dispatch(15, nullptr, 0);
    h->Dispatch(16, nullptr, 0);
    std::vector<std::string> want = {"second msg 15 0", "first msg 16 0"};
    EXPECT_EQ(want, log);
}

TEST(ProtocolDispatch, BadRangesMakeCatchAllProtocols) {
    std::vector<std::string> log;
    FakeProtocol zeroFirst("zero", 0, 5, {}, &log);
    FakeProtocol reversed("reversed", 9, 3, {}, &log);
    FakeProtocol negative("negative", 1, -1, {}, &log);
    Handler h({&zeroFirst, &reversed, &negative});
    EXPECT_EQ(0, h->Dispatch(4, nullptr, 0));
    std::vector<std::string> want = {"zero msg 4 0", "reversed msg 4 0", "negative msg 4 0"};
    EXPECT_EQ(want, log);
    EXPECT_EQ(0, zeroFirst.asked + reversed.asked + negative.asked) << "catch-all protocols are not asked per code";
}

TEST(ProtocolDispatch, AHugeRangeIsAskedOnlyForCodesThatCanArrive) {
    std::vector<std::string> log;
    FakeProtocol wide("wide", 1990, 0x7FFFFFFF, {1995}, &log);
    Handler h({&wide});
    EXPECT_EQ(11, wide.asked) << "codes 1990..2000";
    wide.result = 7;
    EXPECT_EQ(7, h->Dispatch(1995, nullptr, 0));
}

TEST(ProtocolDispatch, BroadcastBusyAndRelease) {
    std::vector<std::string> log;
    FakeProtocol a("a", 1, 1, {}, &log), b("b", 0, 0, {}, &log);
    {
        Handler h({&a, &b});
        h->Broadcast(L"Z", 5, 25);
        EXPECT_EQ(0, h->AnyBusy());
        b.busy = 1;
        EXPECT_EQ(1, h->AnyBusy());
        std::vector<std::string> want = {"a login 90 5 25", "b login 90 5 25"};
        EXPECT_EQ(want, log);
        EXPECT_EQ(0, a.released);
    }
    EXPECT_EQ(1, a.released) << "the dispatcher releases each protocol once";
    EXPECT_EQ(1, b.released);
}

class DummySocket : public INetSocket {
public:
    void STDMETHODCALLTYPE Send(int, const void*, int) override {}
    void STDMETHODCALLTYPE WantSendReady() override {}
    int STDMETHODCALLTYPE GetPendingBytes() override { return 0; }
};

TEST(ProtocolRegistry, FactoriesServeSocketsMadeAfterTheyRegistered) {
    std::vector<std::string> log;
    FakeProtocol p1("p1", 3, 3, {}, &log), p2("p2", 4, 4, {}, &log);
    FakeFactory f1(&p1), f2(&p2), empty(nullptr);
    DummySocket s1, s2;
    {
        CAppProtocols registry;
        registry.Register(nullptr);
        registry.Register(&f1);
        CAppProtocolHandler* h1 = registry.CreateHandler(&s1);
        registry.Register(&empty);
        registry.Register(&f2);
        CAppProtocolHandler* h2 = registry.CreateHandler(&s2);
        ASSERT_NE(nullptr, h1);
        ASSERT_NE(nullptr, h2);
        EXPECT_EQ(0, h1->Dispatch(4, nullptr, 0)) << "p2 came after the first socket";
        h2->Dispatch(3, nullptr, 0);
        h2->Dispatch(4, nullptr, 0);
        std::vector<std::string> want = {"p1 msg 3 0", "p2 msg 4 0"};
        EXPECT_EQ(want, log);
        EXPECT_EQ((std::vector<INetSocket*>{&s1, &s2}), f1.sockets);
        EXPECT_EQ((std::vector<INetSocket*>{&s2}), f2.sockets);
        EXPECT_EQ((std::vector<INetSocket*>{&s2}), empty.sockets);
        h1->DeletingDestructor(1);
        h2->DeletingDestructor(1);
        EXPECT_EQ(2, p1.released) << "one protocol object was handed to two dispatchers";
        EXPECT_EQ(0, f1.released);
    }
    EXPECT_EQ(1, f1.released);
    EXPECT_EQ(1, f2.released);
    EXPECT_EQ(1, empty.released);
}

TEST(ProtocolRegistry, InterfaceSlotsAreInOrder) {
    // IAppProtocols: 0 Register, 1 deleting destructor.
    CAppProtocols* registry = new CAppProtocols;
    IAppProtocols* itf = registry;
    void** table = *reinterpret_cast<void***>(itf);
    typedef void(STDMETHODCALLTYPE * RegisterFn)(IAppProtocols*, INetProtocolFactory*);
    typedef void(STDMETHODCALLTYPE * DeleteFn)(IAppProtocols*, UINT);
    std::vector<std::string> log;
    FakeProtocol p("p", 1, 1, {}, &log);
    FakeFactory f(&p);
    reinterpret_cast<RegisterFn>(table[0])(itf, &f);
    reinterpret_cast<DeleteFn>(table[1])(itf, 1);
    EXPECT_EQ(1, f.released) << "the deleting destructor released the registered factory";
}

}  // namespace
