// Server sound at real pace: a thread of its own, with a director connection
// of its own, has the test recording server send one sound packet every 40 ms
// on a control link (two 20-ms G.722.1 frames per part, from a fixture file
// beside the program) until it is stopped.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <string>
#include <thread>

#include "test_server_client.h"

class CSoundFeed {
public:
    // parts: the send-sound parts of every packet, for example "0:1-2 3:11-12".
    CSoundFeed(int controlLink, const std::string& fixture, const std::string& parts)
        : m_command("send-sound " + std::to_string(controlLink) + " " + fixture + " " + parts) {}
    ~CSoundFeed() { Stop(); }
    CSoundFeed(const CSoundFeed&) = delete;
    CSoundFeed& operator=(const CSoundFeed&) = delete;

    bool Start() {
        m_director.m_pump = false;
        if (!m_director.Connect())
            return false;
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    int Sent() const { return m_sent; }
    int Failed() const { return m_failed; }

private:
    void Run() {
        timeBeginPeriod(1);   // Sleep(1) sleeps about 1 ms
        LARGE_INTEGER frequency, start, now;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        double due = 0;   // seconds since start
        while (!m_stop) {
            std::string reply;
            if (m_director.Try(m_command, &reply))
                ++m_sent;
            else
                ++m_failed;
            due += 0.040;
            for (;;) {
                QueryPerformanceCounter(&now);
                const double elapsed = static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
                // Far behind (a stalled machine): go on from now, no burst.
                if (elapsed > due + 0.040)
                    due = elapsed;
                if (elapsed >= due || m_stop)
                    break;
                Sleep(1);
            }
        }
        timeEndPeriod(1);
    }

    std::string m_command;
    TestServerDirector m_director;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::atomic<int> m_failed{0};
};
