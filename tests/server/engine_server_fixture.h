// The engine tree against the test recording server: a fixture that builds
// and starts a whole tree with recording stand-ins, connects servers of it
// to the test server and reads the links the server accepted.
#pragma once

#include "../link/connection_test_util.h"
#include "../link/server_link_fixture.h"
#include "director_fixture.h"
#include "engine_test_util.h"

class EngineServerTest : public DirectorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConnectDirectorAndResetLogins());
        m_firstLink = MaxLinkId() + 1;
        tree.reset(new EngineTree());
        tree->Start();
    }

    void TearDown() override {
        for (int i = 0; i < 16; ++i) Server(i)->Disconnect();
        tree.reset();
        WriteSessionTimeout(-1);
    }

    ITarnServer* Server(int i) { return tree->Server(i)->GetInterface(); }
    CAppcCoreConnection* Connection(int i) { return tree->Server(i); }
    CRecordingParts* Parts(int i) { return tree->Parts(i); }

    void PlainLogins(const std::string& extra = "pv=25") {
        director.Call("login video plain user=operator password=secret " + extra);
        director.Call("login control plain user=operator password=secret " + extra);
    }

    void Connect(int i, int modeFlags = 2, const char* user = "operator") {
        CTestBstr host("127.0.0.1"), name(user), password("secret");
        Server(i)->Connect(host, director.VideoPort(), name, password, modeFlags, 0);
    }

    bool WaitState(int i, int state, DWORD ms = 10000) {
        return PumpUntil([&] { return Server(i)->GetState() == state; }, ms);
    }

    void ConnectAndWait(int i, int modeFlags = 2) {
        Connect(i, modeFlags);
        ASSERT_TRUE(WaitState(i, TARN_SERVER_CONNECTED))
            << "server " << i << ": got state " << Server(i)->GetState() << " error "
            << Connection(i)->GetStatus().GetError() << ", expected connected";
    }

    // Links of this test, of one kind ("video", "control"), in accepting order.
    std::vector<int> Links(const std::string& kind) {
        std::vector<int> ids;
        for (const std::string& l : LinkLines()) {
            int id = 0;
            char k[32] = {};
            if (sscanf(l.c_str(), "link %d %31s", &id, k) == 2 && id >= m_firstLink && kind == k) ids.push_back(id);
        }
        return ids;
    }

    // The server's records of one link, of one message type.
    std::vector<ServerRecord> RecordsOfType(int link, int type) {
        std::vector<ServerRecord> out;
        for (const ServerRecord& r : director.Records(link))
            if (r.type == type) out.push_back(r);
        return out;
    }

    // Pumps the test thread (the UI scheduler's) for ms milliseconds.
    static void PumpFor(DWORD ms) {
        PumpUntil([] { return false; }, ms);
    }

    std::unique_ptr<EngineTree> tree;

private:
    int MaxLinkId() {
        int most = 0;
        for (const std::string& l : LinkLines()) {
            int id = 0;
            if (sscanf(l.c_str(), "link %d", &id) == 1 && id > most) most = id;
        }
        return most;
    }
    int m_firstLink = 1;
};
