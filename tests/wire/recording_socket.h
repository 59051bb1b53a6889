// A message socket for tests: it keeps every message it was handed, every
// close reason, and counts the notices it got.
#pragma once

#include <string.h>
#include <vector>
#include "engine/wire/msg_socket1.h"

class RecordingSocket final : public CMsgSocket1 {
public:
    struct Message {
        int type;
        std::vector<BYTE> payload;
    };

    explicit RecordingSocket(int closeParameter = 0, UINT closeMessage = 0)
        : CMsgSocket1(closeParameter, closeMessage) {}

    int HandleMessage(int type, const BYTE* payload, int length) override {
        messages.push_back({type, std::vector<BYTE>(payload, payload + length)});
        handlerThread = GetCurrentThreadId();
        return type == failType ? failResult : 0;
    }
    void Close(int reason) override {
        if (closes.empty())
            messagesAtFirstClose = static_cast<int>(messages.size());
        closes.push_back(reason);
        CMsgSocket1::Close(reason);
    }
    void OnCanSend() override { ++canSendNotices; }
    void STDMETHODCALLTYPE OnEvent(WPARAM w, LPARAM l) override {
        ++flushes;
        CMsgSocket1::OnEvent(w, l);
    }

    // Hands bytes to the framing as receives of at most `chunk` bytes would,
    // until the socket closes (a closed socket receives nothing more).
    void Feed(const std::vector<BYTE>& bytes, size_t chunk) {
        for (size_t at = 0; at < bytes.size() && closes.empty(); at += chunk) {
            size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
            OnData(bytes.data() + at, static_cast<int>(n));
        }
    }

    int connectError = static_cast<int>(0xdeadbeef);
    int connectNotices = 0;
    int closeNotices = 0;
    int receiveNotices = 0;

    std::vector<Message> messages;
    std::vector<int> closes;
    int messagesAtFirstClose = -1;
    int failType = -1;
    int failResult = 0;
    int canSendNotices = 0;
    int flushes = 0;
    DWORD handlerThread = 0;

protected:
    void OnConnect(int error) override {
        connectError = error;
        ++connectNotices;
    }
    void OnClose(int error) override {
        ++closeNotices;
        CMsgSocket1::OnClose(error);
    }
    void OnReceive(int error) override {
        ++receiveNotices;
        CMsgSocket1::OnReceive(error);
    }
};

// Frames a message for feeding: {type, length} little-endian, then the payload.
inline std::vector<BYTE> FrameBytes(int type, int length, const std::vector<BYTE>& payload) {
    std::vector<BYTE> v(8 + payload.size());
    for (int i = 0; i < 4; ++i) {
        v[i] = static_cast<BYTE>(static_cast<uint32_t>(type) >> (8 * i));
        v[4 + i] = static_cast<BYTE>(static_cast<uint32_t>(length) >> (8 * i));
    }
    if (!payload.empty())
        memcpy(v.data() + 8, payload.data(), payload.size());
    return v;
}

inline std::vector<BYTE> FrameBytes(int type, const std::vector<BYTE>& payload) {
    return FrameBytes(type, static_cast<int>(payload.size()), payload);
}
