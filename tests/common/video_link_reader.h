// The test program's stand-in for a server's video connection: a blocking
// loopback socket to the test server's video port and a thread that reads the
// framed messages (8-byte header: type and length, little-endian 32-bit) and
// hands each message 14 to a handler by its camera byte at +14.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <vector>

class CVideoLinkReader {
public:
    // handler(camera, payload, length) runs on the reader thread.
    typedef std::function<void(int, const BYTE*, int)> Handler;

    explicit CVideoLinkReader(Handler handler) : m_handler(std::move(handler)) {}
    ~CVideoLinkReader() { Stop(); }
    CVideoLinkReader(const CVideoLinkReader&) = delete;
    CVideoLinkReader& operator=(const CVideoLinkReader&) = delete;

    bool Connect(int port) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_socket == INVALID_SOCKET || connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
            return false;
        m_thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        return m_thread != nullptr;
    }

    void Stop() {
        if (m_socket != INVALID_SOCKET) {
            shutdown(m_socket, SD_BOTH);
            closesocket(m_socket);
            m_socket = INVALID_SOCKET;
        }
        if (m_thread) {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
            m_thread = nullptr;
        }
    }

    LONG Messages() const { return m_messages; }

private:
    static DWORD WINAPI Run(void* self) {
        static_cast<CVideoLinkReader*>(self)->Loop();
        return 0;
    }

    void Loop() {
        std::vector<BYTE> buffer;
        char chunk[65536];
        for (;;) {
            int n = recv(m_socket, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            buffer.insert(buffer.end(), chunk, chunk + n);
            size_t pos = 0;
            while (buffer.size() - pos >= 8) {
                const BYTE* h = buffer.data() + pos;
                int type = static_cast<int>(h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<unsigned>(h[3]) << 24));
                int length = static_cast<int>(h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<unsigned>(h[7]) << 24));
                if (type < 0 || type > 2000 || length < 0 || length > 2000000)
                    return;   // the connection would be closed
                if (buffer.size() - pos - 8 < static_cast<size_t>(length))
                    break;
                const BYTE* payload = h + 8;
                if (type == 14 && length >= 21) {
                    InterlockedIncrement(&m_messages);
                    m_handler(payload[14], payload, length);
                }
                pos += 8 + length;
            }
            buffer.erase(buffer.begin(), buffer.begin() + pos);
        }
    }

    Handler m_handler;
    SOCKET m_socket = INVALID_SOCKET;
    HANDLE m_thread = nullptr;
    volatile LONG m_messages = 0;
};
