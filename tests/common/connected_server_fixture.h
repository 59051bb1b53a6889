// One server connection of the engine (CAppcCoreConnection, without a
// network above it) against the test recording server: a UI-thread task
// queue on the test's thread, a frame allocator, and a director. Waiting for
// the server's answers pumps the thread's messages, so the connection's
// start-up steps run meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <vector>

#include "engine/server/app_environment.h"
#include "engine/server/appc_core_connection.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "director_fixture.h"

class ConnectedServerTest : public DirectorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConnectDirectorAndResetLogins());
        ui = new CTarnTaskQueue(nullptr);
        env.uiScheduler = ui;
        env.frameAllocator = &allocator;
        connection = new CAppcCoreConnection(0, nullptr, &env);
        connection->Start();
    }

    void TearDown() override {
        if (connection) {
            connection->Stop();
            CAppObjectEx::DeleteNode(connection);
        }
        delete ui;
    }

    // Plain logins on both links with protocol version pv (and reply fields
    // such as "inputs=0x22"), then Connect; waits for the connected state.
    // From here on Link() numbers this connection's links.
    void ConnectWith(int pv, const std::string& fields = "") {
        CountEarlierLinks();
        const std::string login = " plain user=operator password=secret pv=" + std::to_string(pv) + " " + fields;
        director.Call("login video" + login);
        director.Call("login control" + login);
        BSTR host = SysAllocString(L"127.0.0.1");
        BSTR user = SysAllocString(L"operator");
        BSTR password = SysAllocString(L"secret");
        connection->Connect(host, director.VideoPort(), user, password, 2, 0);
        SysFreeString(host);
        SysFreeString(user);
        SysFreeString(password);
        ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == TARN_SERVER_CONNECTED; }))
            << "got state " << connection->GetState() << ", expected connected";
        videoLink = Link("video");
        controlLink = Link("control");
    }

    int Link(const char* kind) {
        return director.CallInt(std::string("wait-link ") + kind + " " + std::to_string(m_kindCounts[kind] + 1));
    }

    // Waits (pumping) until the link has received `count` messages of `type`.
    void WaitMessages(int link, int type, int count) {
        director.Call("wait-msg " + std::to_string(link) + " " + std::to_string(type) + " " +
                      std::to_string(count));
    }

    // The link's records after the login, as "type:hex" texts.
    std::vector<std::string> Sent(int link) {
        std::vector<std::string> out;
        for (const ServerRecord& r : director.Records(link)) {
            if (r.type == 3 || r.type == 20 || r.type == 31 || r.type == 44 || r.type == 10 || r.type == 34)
                continue;   // logins and keep-alives
            out.push_back(std::to_string(r.type) + ":" + r.hex);
        }
        return out;
    }

    // Gives the connection's threads and the UI queue time to act.
    void Settle(DWORD ms = 300) {
        const DWORD start = GetTickCount();
        PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
    }

    CFrameAllocator allocator;
    CTarnTaskQueue* ui = nullptr;
    CAppEnvironment env;
    CAppcCoreConnection* connection = nullptr;
    int videoLink = 0;
    int controlLink = 0;

private:
    void CountEarlierLinks() { m_kindCounts = LinkCountsByKind(); }
    std::map<std::string, int> m_kindCounts;
};
