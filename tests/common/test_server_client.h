// The test program's side of the test recording server (tools/testserver):
// its director port takes one command a line and answers "ok ..." or
// "err ...". While a command waits for its answer the calling thread keeps
// pumping its window messages, so sockets owned by that thread go on working.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>
#include <string>
#include <vector>

// Thread messages (no window) that PumpMessages took off the queue, oldest first.
inline std::vector<MSG>& ThreadMessagesSeen() {
    static std::vector<MSG> seen;
    return seen;
}

// Runs the calling thread's pending window messages.
inline void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!msg.hwnd) {
            ThreadMessagesSeen().push_back(msg);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps messages until done() is true or timeoutMs has passed; returns done().
template <class Done>
bool PumpUntil(Done done, DWORD timeoutMs = 10000) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        PumpMessages();
    }
    return true;
}

// The CRC-32 the server reports (reflected polynomial 0xEDB88320, as zlib);
// pass the previous result to continue over more bytes.
inline uint32_t TestCrc32(const void* data, size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            table[i] = c;
        }
    }
    const BYTE* p = static_cast<const BYTE*>(data);
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline std::string HexOf(const void* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    const BYTE* p = static_cast<const BYTE*>(data);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s.empty() ? "-" : s;
}

// One recorded message as "records" lists it.
struct ServerRecord {
    int index = -1;
    double timeMs = 0;
    int type = -1;
    int length = -1;
    uint32_t crc = 0;
    std::string hex;
};

class TestServerDirector {
public:
    ~TestServerDirector() {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
    }

    // Connects to the server named by TARN_TEST_SERVER_PORT. Needs WSAStartup.
    bool Connect() {
        const char* text = getenv("TARN_TEST_SERVER_PORT");
        if (!text || !*text) {
            m_error = "TARN_TEST_SERVER_PORT is not set";
            return false;
        }
        m_videoPort = atoi(text);
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(m_videoPort + 2));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            m_error = "cannot reach the director port";
            return false;
        }
        return true;
    }

    int VideoPort() const { return m_videoPort; }
    int ControlPort() const { return m_videoPort + 1; }
    const std::string& LastError() const { return m_error; }

    // Sends one command; true with the text after "ok" (and any further lines
    // of "records" and "links") or false with the "err" line in LastError.
    bool Try(const std::string& line, std::string* reply, std::vector<std::string>* more = nullptr) {
        std::string out = line + "\n";
        if (send(m_socket, out.data(), static_cast<int>(out.size()), 0) != static_cast<int>(out.size())) {
            m_error = "director send failed";
            return false;
        }
        std::string first;
        if (!ReadLine(&first))
            return false;
        bool ok = first.compare(0, 2, "ok") == 0;
        std::string rest = first.size() > 3 ? first.substr(3) : std::string();
        if (ok && more) {
            more->clear();
            std::string word = line.substr(0, line.find(' '));
            if (word == "records" || word == "links" || word == "archive-frames") {
                int n = atoi(rest.c_str());
                for (int i = 0; i < n; ++i) {
                    std::string l;
                    if (!ReadLine(&l))
                        return false;
                    more->push_back(l);
                }
            }
        }
        if (!ok)
            m_error = line + " -> " + first;
        if (reply)
            *reply = rest;
        return ok;
    }

    // Try, with a test failure on "err".
    std::string Call(const std::string& line) {
        std::string reply;
        if (!Try(line, &reply))
            Fail(m_error);
        return reply;
    }

    int CallInt(const std::string& line) { return atoi(Call(line).c_str()); }

    std::vector<ServerRecord> Records(int link, int start = 0, int max = 1000000, int hexMax = 256) {
        char line[128];
        snprintf(line, sizeof(line), "records %d %d %d %d", link, start, max, hexMax);
        std::vector<std::string> lines;
        std::vector<ServerRecord> records;
        std::string reply;
        if (!Try(line, &reply, &lines)) {
            Fail(m_error);
            return records;
        }
        for (const std::string& l : lines) {
            ServerRecord r;
            char hex[600] = {};
            unsigned crc = 0;
            if (sscanf(l.c_str(), "msg %d %lf %d %d %x %599s", &r.index, &r.timeMs, &r.type, &r.length, &crc, hex) >= 5) {
                r.crc = crc;
                r.hex = hex;
                records.push_back(r);
            }
        }
        return records;
    }

    // Waits for the nth link of `kind` ("video", "control", "event") ever accepted.
    int WaitLink(const char* kind, int nth) {
        char line[64];
        snprintf(line, sizeof(line), "wait-link %s %d", kind, nth);
        return CallInt(line);
    }

    // Set by the test program so failures reach its framework.
    void (*m_fail)(const std::string&) = nullptr;
    // Whether waiting for an answer runs the thread's window messages.
    bool m_pump = true;

private:
    void Fail(const std::string& text) {
        if (m_fail)
            m_fail(text);
    }

    // Reads one reply line, pumping window messages while it waits.
    bool ReadLine(std::string* line) {
        DWORD start = GetTickCount();
        for (;;) {
            size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                *line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return true;
            }
            if (m_pump)
                PumpMessages();
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_socket, &readable);
            timeval wait = {0, 5000};
            int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready > 0) {
                char chunk[4096];
                int n = recv(m_socket, chunk, sizeof(chunk), 0);
                if (n <= 0) {
                    m_error = "director connection closed";
                    return false;
                }
                m_buffer.append(chunk, n);
            } else if (ready < 0 || GetTickCount() - start > 120000) {
                m_error = "no answer from the director";
                return false;
            }
        }
    }

    SOCKET m_socket = INVALID_SOCKET;
    int m_videoPort = 0;
    std::string m_buffer;
    std::string m_error;
};
