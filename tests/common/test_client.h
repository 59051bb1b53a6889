// A whole client of the library (CTarnClient with its engine of 16 server
// connections) over services of its own: a frame allocator, a UI-thread task
// queue on the test's thread and a started worker pool. Test programs that
// link the library's code use it where a host would call the factory; the
// test's thread must pump messages while it waits (PumpUntil).
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "client/factory/tarn_client.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/tasks/tarn_task_queue.h"
#include "runtime/tasks/task_thread_pool.h"
#include "test_server_client.h"

class CTestClient {
public:
    explicit CTestClient(int workers = 4) : m_pool(nullptr, workers, 20000) {
        m_pool.Start();
        CreateAndHandOver(&client, IID_ITarnClient,
                          [this] { return new (std::nothrow) CTarnClient(&m_frames, &m_ui, &m_pool); });
    }
    ~CTestClient() {
        Release();
        m_pool.Stop();
    }
    CTestClient(const CTestClient&) = delete;
    CTestClient& operator=(const CTestClient&) = delete;

    // Drops the test's reference (the client goes when nothing else holds it).
    void Release() {
        if (client)
            client->Release();
        client = nullptr;
    }

    CTarnClient* Object() const { return static_cast<CTarnClient*>(client); }
    ITarnServer* Server(int i) const { return client ? client->GetServer(i) : nullptr; }
    CFrameAllocator& Frames() { return m_frames; }

    // Plain logins on both links (any further reply fields such as
    // "audio=0x9"), then Connect; true once the server is connected.
    bool Connect(TestServerDirector& director, int server, const std::string& fields = "") {
        const std::string login = " plain user=operator password=secret pv=25 " + fields;
        director.Call("login video" + login);
        director.Call("login control" + login);
        StartConnect(director, server);
        return PumpUntil([&] { return Server(server)->GetState() == 3; }, 20000);
    }

    // Connect without waiting.
    void StartConnect(TestServerDirector& director, int server) {
        BSTR host = SysAllocString(L"127.0.0.1");
        BSTR user = SysAllocString(L"operator");
        BSTR password = SysAllocString(L"secret");
        Server(server)->Connect(host, director.VideoPort(), user, password, 2, 0);
        SysFreeString(host);
        SysFreeString(user);
        SysFreeString(password);
    }

    ITarnClient* client = nullptr;

private:
    CFrameAllocator m_frames;
    CTarnTaskQueue m_ui{nullptr};
    CTaskThreadPool m_pool;
};

// The id of the newest link of `kind` the server accepted, 0 for none.
inline int NewestLink(TestServerDirector& director, const char* kind) {
    std::string reply;
    std::vector<std::string> lines;
    director.Try("links", &reply, &lines);
    int newest = 0;
    for (const std::string& l : lines) {
        int id = 0;
        char k[32] = {};
        if (sscanf(l.c_str(), "link %d %31s", &id, k) == 2 && std::string(kind) == k && id > newest)
            newest = id;
    }
    return newest;
}
