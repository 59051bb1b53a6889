// The server-event listener against event connections that the test
// recording server opens to it: storing and acknowledging events, the
// list's limit of 21, the connections it closes, the port and the identity.
// Every test listens on a free port of its own, never on 8000.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>

#include <sstream>
#include <string>
#include <vector>

#include "counting_callback.h"
#include "engine/events/appc_core_network_events.h"
#include "tarn_test_util.h"
#include "director_fixture.h"

namespace {

// A loopback port nobody listens on right now.
int FreePort() {
    // Binding to port 0, left by the zeroed address, makes Windows pick a free port, and
    // getsockname reads it back. The socket is closed before the number is returned, so that the
    // listener can bind the port itself. Winsock must already be started.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int length = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    closesocket(s);
    return ntohs(a.sin_port);
}

// Gives each test a started listener and a link to the recording server, which plays the sending
// side on text commands. The usual path is Listen, which enables the listener and opens a first
// link, then Send, then WaitAck, after which the stored events and the counted notifications can
// be checked.
class EventListenerTest : public DirectorTest {
protected:
    void SetUp() override {
        // A fatal failure inside ConnectDirector ends only that function; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(ConnectDirector());
        director.m_pump = false;
        // Both callbacks are registered before Start, so that no notification can go uncounted.
        events.GetEventAddedNotifier()->Register(&added, nullptr, 0);
        events.GetClearedNotifier()->Register(&cleared, nullptr, 0);
        ASSERT_TRUE(events.Start());
        // The port is set before anything enables the listener, because a later change waits for
        // the next enable.
        port = FreePort();
        events.SetPort(port);
        events.SetIdentity(L"desk");
    }
    void TearDown() override {
        // The event thread is stopped before its callbacks are taken away. They must be
        // unregistered here, because added and cleared are declared after events and are therefore
        // destroyed before it.
        events.Stop();
        events.GetEventAddedNotifier()->Unregister(&added, nullptr, 0);
        events.GetClearedNotifier()->Unregister(&cleared, nullptr, 0);
    }

    // The server's new event link to `p` once the listener takes it; 0 when
    // nothing listens there within `ms`.
    int ConnectTo(int p, DWORD ms = 5000) {
        // Retries every 20 ms, because the listener may open its port some time after SetEnabled
        // returns. There is at least one attempt, even with ms = 0.
        const DWORD start = GetTickCount();
        for (;;) {
            std::string reply;
            if (director.Try("event-connect " + std::to_string(p), &reply)) return atoi(reply.c_str());
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 it is 32.
            if (GetTickCount() - start > ms) return 0;
            Sleep(20);
        }
    }
    // Uses EXPECT, since the ASSERT macros need a function that returns void. After a failure the
    // caller gets link 0.
    int Listen() {
        EXPECT_TRUE(events.SetEnabled(TRUE));
        const int link = ConnectTo(port);
        EXPECT_NE(0, link) << "nothing listens on " << port;
        return link;
    }
    // Fields are name=value pairs separated by blanks, so a blank within a value is written %20.
    void Send(int link, const std::string& fields) {
        director.Call("event-send " + std::to_string(link) + " " + fields);
    }
    // Waits for the nth acknowledgement on the link.
    void WaitAck(int link, int nth) {
        // The 2 is the message type of an acknowledgement.
        director.Call("wait-msg " + std::to_string(link) + " 2 " + std::to_string(nth));
    }
    // A generous deadline: on a loaded machine the listener thread may wait
    // seconds for its turn, and the close must still come.
    std::string ClosedBy(int link) { return director.Call("wait-closed " + std::to_string(link) + " 60000"); }
    // Counts whatever the server recorded on the link, so 0 shows that no acknowledgement arrived.
    int Records(int link) { return static_cast<int>(director.Records(link).size()); }

    CAppcCoreNetworkEvents events{nullptr};
    CCountingCallback added, cleared;
    int port = 0;
};

TEST_F(EventListenerTest, SettingsAndDefaults) {
    CAppcCoreNetworkEvents fresh(nullptr);
    EXPECT_EQ(8000, fresh.GetPort());
    EXPECT_EQ(0, fresh.GetEnabled());
    EXPECT_FALSE(fresh.SetEnabled(TRUE)) << "no event thread before Start";
    EXPECT_EQ(1, fresh.GetEnabled()) << "the flag is stored anyway";
    // Starts from a non-null sentinel to show that GetIdentity overwrites the pointer. The string
    // belongs to the caller, who frees it.
    BSTR identity = reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel));
    events.GetIdentity(&identity);
    EXPECT_STREQ(L"desk", identity);
    SysFreeString(identity);
    events.GetIdentity(nullptr);
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    ASSERT_EQ(S_OK, events.QueryInterface(IID_ITarnServerEvents, &out));
    EXPECT_EQ(static_cast<void*>(static_cast<ITarnServerEvents*>(&events)), out);
    // The count falls to 0 here, yet events is a member of the fixture and is used again in
    // TearDown, so reaching 0 must not destroy it.
    EXPECT_EQ(0u, events.Release());
}

TEST_F(EventListenerTest, StoresAndAcknowledgesEvents) {
    const int link = Listen();
    const std::string textD(128, 'd');
    // 4294967295 has all 32 bits set and is read back below as the signed value -1.
    Send(link, "addressee=desk text_a=Door%201 text_b=Bee text_c=Sea text_d=" + textD +
                   " value_a=9 value_b=4294967295");
    // The checks that follow do not wait again: they rely on the event being stored and notified
    // before its acknowledgement goes out.
    WaitAck(link, 1);
    const std::vector<ServerRecord> records = director.Records(link);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(2, records[0].type);
    EXPECT_EQ(4, records[0].length);
    EXPECT_EQ("00000000", records[0].hex) << "the ack is exactly {2, 4, 0}";
    ASSERT_EQ(1, events.GetCount());
    EXPECT_EQ(1, added.Calls());
    EXPECT_EQ(0, added.LastValue()) << "the notification carries the new record's index";

    // GetEvent hands the caller one reference. AddRef makes it 2, and the two releases bring it to
    // 0, so the list keeps no reference to the object it gave out.
    ITarnServerEvent* event = reinterpret_cast<ITarnServerEvent*>(static_cast<UINT_PTR>(kSentinel));
    ASSERT_EQ(1, events.GetEvent(0, &event));
    EXPECT_STREQ(L"Door 1", event->GetTextA());
    EXPECT_STREQ(L"Bee", event->GetTextB());
    EXPECT_STREQ(L"Sea", event->GetTextC());
    EXPECT_EQ(std::wstring(128, L'd'), event->GetTextD()) << "text D of exactly 128 bytes";
    EXPECT_STREQ(L"127.0.0.1", event->GetPeerAddress());
    EXPECT_EQ(9, event->GetValueA());
    EXPECT_EQ(-1, event->GetValueB());
    EXPECT_EQ(2u, event->AddRef());
    EXPECT_EQ(1u, event->Release());
    EXPECT_EQ(0u, event->Release()) << "the caller held the only reference";

    // An index out of range returns 0 and leaves the caller's pointer alone, which the sentinel
    // shows.
    ITarnServerEvent* untouched = reinterpret_cast<ITarnServerEvent*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(0, events.GetEvent(1, &untouched));
    EXPECT_EQ(0, events.GetEvent(-1, &untouched));
    EXPECT_EQ(reinterpret_cast<ITarnServerEvent*>(static_cast<UINT_PTR>(kSentinel)), untouched);
    EXPECT_EQ(0, events.GetEvent(0, nullptr));

    // The connection stays open for further events; absent texts are empty.
    Send(link, "addressee=desk");
    WaitAck(link, 2);
    ASSERT_EQ(1, events.GetEvent(1, &event));
    EXPECT_STREQ(L"", event->GetTextA());
    EXPECT_STREQ(L"", event->GetTextD());
    event->Release();
}

// Sends the values 0 to 21. The last one pushes out value 0 and moves the rest down, so index i
// then holds value i + 1: index 0 has 1 and index 20 has 21.
TEST_F(EventListenerTest, KeepsTheNewestTwentyOne) {
    const int link = Listen();
    for (int i = 0; i < 22; ++i) Send(link, "addressee=desk value_a=" + std::to_string(i));
    WaitAck(link, 22);
    EXPECT_EQ(21, events.GetCount());
    EXPECT_EQ(22, added.Calls());
    EXPECT_EQ(20, added.LastValue()) << "the last notification carried index 20";
    ITarnServerEvent* event = nullptr;
    ASSERT_EQ(1, events.GetEvent(0, &event));
    EXPECT_EQ(1, event->GetValueA()) << "the oldest was dropped";
    event->Release();
    ASSERT_EQ(1, events.GetEvent(20, &event));
    EXPECT_EQ(21, event->GetValueA());
    event->Release();
    ITarnServerEvent* untouched = reinterpret_cast<ITarnServerEvent*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(0, events.GetEvent(21, &untouched));
    EXPECT_EQ(reinterpret_cast<ITarnServerEvent*>(static_cast<UINT_PTR>(kSentinel)), untouched);

    events.Clear();
    EXPECT_EQ(0, events.GetCount());
    EXPECT_EQ(1, cleared.Calls());
    events.Clear();
    EXPECT_EQ(2, cleared.Calls()) << "Clear fires also on an empty list";
}

TEST_F(EventListenerTest, RefusedMessagesCloseWithoutAnAck) {
    // Called to enable the listener; its link stays idle, and each refused message gets a
    // connection of its own because the refusal closes it.
    Listen();
    // These are format strings: %d takes the link number, and %%20 comes out as %20, the encoded
    // blank. Sizes 395 and 397 are both refused, so the payload must be exactly 396 bytes.
    const char* refused[] = {
        "event-send %d addressee=Desk",            // differs only in letter case
        "event-send %d addressee=desk size=395",   // one byte short
        "event-send %d addressee=desk size=397",
        "event-send %d addressee=desk type=3",
        "event-send %d addressee=desk%%20",       // a trailing blank
        "send-header %d 1 397",                    // headers alone: closed before any payload
        "send-header %d 7 2000000",
        "send-header %d 1 395",
    };
    for (const char* command : refused) {
        SCOPED_TRACE(command);
        const int link = ConnectTo(port);
        ASSERT_NE(0, link);
        char line[128];
        snprintf(line, sizeof(line), command, link);
        director.Call(line);
        // Waiting for the close also makes sure that the listener has dealt with the message
        // before the records are counted.
        EXPECT_EQ("peer", ClosedBy(link));
        EXPECT_EQ(0, Records(link)) << "no ack";
    }
    EXPECT_EQ(0, events.GetCount()) << "nothing stored";
    EXPECT_EQ(0, added.Calls());

    // Other connections are unaffected.
    const int good = ConnectTo(port);
    Send(good, "addressee=desk");
    WaitAck(good, 1);
    EXPECT_EQ(1, events.GetCount());
}

// An empty identity is not a wildcard: "desk" is refused, and the second message is accepted
// because it names no addressee at all.
TEST_F(EventListenerTest, EmptyIdentityMatchesOnlyAnEmptyAddressee) {
    events.SetIdentity(L"");
    const int link = Listen();
    Send(link, "addressee=desk");
    EXPECT_EQ("peer", ClosedBy(link));
    const int second = ConnectTo(port);
    Send(second, "text_a=x");
    WaitAck(second, 1);
    EXPECT_EQ(1, events.GetCount());
}

TEST_F(EventListenerTest, ABurstOfConnectionsIsAcceptedAndServed) {
    Listen();
    // Far more connections at once than the listen backlog holds.
    const int kLinks = 60;
    std::vector<int> links;
    {
        // The reply lists the link numbers separated by blanks, and reading stops at the end of
        // the text.
        std::istringstream ids(director.Call("event-burst " + std::to_string(port) + " " + std::to_string(kLinks)));
        for (int id; ids >> id;) links.push_back(id);
    }
    ASSERT_EQ(static_cast<size_t>(kLinks), links.size());
    // Sends on all links before waiting for any acknowledgement, so the listener has many
    // connections with work at once.
    for (size_t i = 0; i < links.size(); ++i) Send(links[i], "addressee=desk value_a=" + std::to_string(i));
    for (int link : links) {
        SCOPED_TRACE(link);
        WaitAck(link, 1);
        EXPECT_EQ(1, Records(link)) << "one ack per event";
    }
    // Each of the 60 events is notified, although the list keeps just the last 21.
    EXPECT_EQ(kLinks, added.Calls());
    EXPECT_EQ(21, events.GetCount());
    for (int link : links) {
        // With a limit of 0 the command does not wait, so its failure means that the link is still
        // open.
        std::string reply;
        EXPECT_FALSE(director.Try("wait-closed " + std::to_string(link) + " 0", &reply))
            << "connection " << link << " stays open: " << reply;
    }
}

TEST_F(EventListenerTest, PortChangeTakesEffectAtTheNextEnable) {
    const int first = Listen();
    const int other = FreePort();
    events.SetPort(other);
    EXPECT_EQ(other, events.GetPort());
    const int stillOld = ConnectTo(port);
    EXPECT_NE(0, stillOld) << "the old port keeps listening";
    // Expecting silence costs the whole wait, so it is kept to 300 ms.
    EXPECT_EQ(0, ConnectTo(other, 300));
    // Enabling while already enabled restarts the listener, and only this makes it take up the
    // stored port.
    ASSERT_TRUE(events.SetEnabled(TRUE));
    const int moved = ConnectTo(other);
    ASSERT_NE(0, moved) << "the next enable listens on the new port";
    EXPECT_EQ("peer", ClosedBy(first)) << "enabling again drops the connections";
    EXPECT_EQ("peer", ClosedBy(stillOld));
    EXPECT_EQ(0, ConnectTo(port, 300));
    Send(moved, "addressee=desk");
    WaitAck(moved, 1);

    EXPECT_TRUE(events.SetEnabled(FALSE));
    EXPECT_EQ(0, events.GetEnabled());
    EXPECT_EQ("peer", ClosedBy(moved));
    // The port may still take connections for a moment after disabling, so this polls for up to 5
    // seconds until one fails, and the check below then confirms it.
    const DWORD start = GetTickCount();
    while (ConnectTo(other, 0) != 0 && GetTickCount() - start < 5000) Sleep(20);
    EXPECT_EQ(0, ConnectTo(other, 300)) << "nothing listens after disable";
    EXPECT_EQ(1, events.GetCount()) << "events survive the listener's changes";
}

}  // namespace
