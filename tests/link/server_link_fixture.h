// A server connection's two socket threads against the test recording
// server: the fixture owns the connection state and both send queues, starts
// and stops the threads as the server connection does, and talks to the
// server through its director port.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "connection_test_util.h"
#include "engine/server/appc_core_connection_state.h"
#include "engine/link/socket_base_buffer.h"
#include "engine/link/socket_control_thread.h"
#include "engine/link/socket_threads.h"
#include "engine/link/socket_video_thread.h"
#include "recording_reports.h"
#include "runtime/settings/settings.h"
#include "tarn_test_util.h"
#include "director_fixture.h"

#include <tlhelp32.h>

// Threads of this process (Toolhelp snapshot).
inline int CountProcessThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    int count = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++count;
    CloseHandle(snapshot);
    return count;
}

// Polls until done() holds or timeoutMs passes; returns done().
template <class Done>
bool WaitUntil(Done done, DWORD timeoutMs = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return done();
        Sleep(10);
    }
    return true;
}

// The fields of a "decode" answer: "key=value" words, URL-escaped values.
inline std::string DecodedField(const std::string& decoded, const std::string& key) {
    const std::string wanted = key + "=";
    size_t at = 0;
    while (at < decoded.size()) {
        size_t end = decoded.find(' ', at);
        if (end == std::string::npos) end = decoded.size();
        std::string word = decoded.substr(at, end - at);
        if (word.compare(0, wanted.size(), wanted) == 0) {
            std::string value, escaped = word.substr(wanted.size());
            for (size_t i = 0; i < escaped.size(); ++i) {
                if (escaped[i] == '%' && i + 2 < escaped.size()) {
                    value.push_back(static_cast<char>(strtol(escaped.substr(i + 1, 2).c_str(), nullptr, 16)));
                    i += 2;
                } else {
                    value.push_back(escaped[i]);
                }
            }
            return value;
        }
        at = end + 1;
    }
    return "<no " + key + ">";
}

// URL-escapes a director value.
inline std::string Escaped(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '.' || c == '-' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Writes the [KELC] session_timeout_sec the socket threads read, into the
// settings file beside this test program (which has a folder of its own);
// a negative value removes the file.
inline void WriteSessionTimeout(int seconds) {
    const std::string path = GetKelsIniPath();
    if (seconds < 0) {
        DeleteFileA(path.c_str());
        return;
    }
    char text[32];
    snprintf(text, sizeof(text), "%d", seconds);
    WritePrivateProfileStringA("KELC", "session_timeout_sec", text, path.c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());   // flush the profile cache
}

class ServerLinkTest : public DirectorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConnectDirectorAndResetLogins());
        params.host = "127.0.0.1";
        params.portText = std::to_string(director.VideoPort());
        params.user = "operator";
        params.password = "secret";
        CountEarlierLinks();
        status().StateNotifier().GetCallbackExNotifier()->Register(&states, nullptr, 0);
        status().AliveNotifier().GetCallbackExNotifier()->Register(&alive, nullptr, 0);
    }

    void TearDown() override {
        Stop();
        status().StateNotifier().GetCallbackExNotifier()->Unregister(&states, nullptr, 0);
        status().AliveNotifier().GetCallbackExNotifier()->Unregister(&alive, nullptr, 0);
    }

    CConnectionStatus& status() { return state.GetStatus(); }

    // Between the rounds of a table test: threads stopped, records and the
    // server's logins back to their start, this round's links numbered anew.
    void NextRound() {
        Stop();
        status().Reset();
        reports.Reset();
        director.Call("login-reset");
        CountEarlierLinks();
        states.Clear();
        alive.Clear();
    }

    // What the server connection does on Connect: parameters stored, state
    // connecting, both queues cleared, video thread then control thread.
    void Start() {
        status().SetConnectParams(params, 0);
        status().SetConnecting();
        videoQueue.Clear();
        controlQueue.Clear();
        video = new CSocketVideoThread(params, &videoQueue, &state);
        control = new CSocketControlThread(params, &controlQueue, &state);
        ASSERT_TRUE(video->CreateThread());
        ASSERT_TRUE(control->CreateThread());
    }

    void Stop() {
        StopSocketThread(video);
        StopSocketThread(control);
        video = nullptr;
        control = nullptr;
    }

    // Plain logins on both links.
    void PlainLogins(const std::string& videoExtra = "", const std::string& controlExtra = "") {
        director.Call("login video plain user=operator password=secret pv=25 " + videoExtra);
        director.Call("login control plain user=operator password=secret pv=25 " + controlExtra);
    }

    bool WaitState(int wanted, DWORD ms = 10000) {
        return WaitUntil([&] { return status().GetState() == wanted; }, ms);
    }

    void StartConnected() {
        Start();
        ASSERT_TRUE(WaitState(CConnectionStatus::kConnected))
            << "got state " << status().GetState() << " error " << status().GetError() << ", expected connected";
    }

    // The link of `kind` that this test's threads opened first (nth = 1) and so on.
    int Link(const char* kind, int nth = 1) {
        char line[96];
        snprintf(line, sizeof(line), "wait-link %s %d", kind, ServerNth(kind, nth));
        return director.CallInt(line);
    }
    // The number the server gives the nth link of `kind` of this test among
    // all links of that kind it ever accepted.
    int ServerNth(const char* kind, int nth) { return m_kindCounts[kind] + nth; }
    int VideoLink() { return Link("video"); }
    int ControlLink() { return Link("control"); }

    // Waits until the link has received `count` messages of `type`.
    void WaitMessages(int link, int type, int count, int ms = 10000) {
        char line[96];
        snprintf(line, sizeof(line), "wait-msg %d %d %d %d", link, type, count, ms);
        director.Call(line);
    }

    std::vector<ServerRecord> Records(int link) { return director.Records(link); }
    std::vector<ServerRecord> RecordsOfType(int link, int type) {
        std::vector<ServerRecord> out;
        for (const ServerRecord& r : Records(link))
            if (r.type == type) out.push_back(r);
        return out;
    }
    std::string Decode(int link, int index) {
        return director.Call("decode " + std::to_string(link) + " " + std::to_string(index));
    }
    void SendMsg(int link, const std::string& rest) { director.Call("send-msg " + std::to_string(link) + " " + rest); }

    ConnectParams params;
    CAppcCoreConnectionState state;
    CRecordingReports reports{state};   // what the threads hand the state's objects
    CSocketVideoBuffer videoQueue;
    CSocketControlBuffer controlQueue;
    CSocketVideoThread* video = nullptr;
    CSocketControlThread* control = nullptr;
    CRecordingCallback states, alive;
    int firstNewLink = 1;   // link ids from here on belong to this test

private:
    // Links of earlier tests: this test's links are numbered after them.
    void CountEarlierLinks() { m_kindCounts = LinkCountsByKind(&firstNewLink); }
    std::map<std::string, int> m_kindCounts;
};
