// Helpers of the camera tests: a firing-order recorder for notifiers, a
// server connection that records what the cameras queue, and a pump for the
// UI-thread scheduler on the test's thread.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "afx/afx_sync.h"
#include "engine/server/core_connection.h"
#include "runtime/notify/notify.h"
#include "runtime/settings/time_utils.h"
#include "tarn_test_util.h"

// Records the names of the notifiers that fired, in firing order, with the
// event's parameter and value words. Each subscription's key indexes the
// name table. Lives on the test's stack; reference counts free nothing.
class CFiringRecorder : public ICallbackEx {
public:
    struct Firing {
        std::string name;
        DWORD param;
        LONGLONG value;
    };

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG key, IUnknown*, DWORD param, DWORD, DWORD low,
                                  DWORD high) override {
        CCriticalSectionLock hold(m_lock);
        LONGLONG value = static_cast<LONGLONG>((static_cast<ULONGLONG>(high) << 32) | low);
        m_firings.push_back({m_names[static_cast<size_t>(key)], param, value});
        return 0;
    }

    // Subscribes at once (no dispatcher) under `name`.
    void Watch(CNotify& notify, const std::string& name) {
        m_names.push_back(name);
        m_watched.push_back({&notify, static_cast<LONGLONG>(m_names.size() - 1)});
        notify.CallbackEx().Register(this, nullptr, m_watched.back().key);
    }
    void UnwatchAll() {
        for (const Watched& w : m_watched)
            w.notify->CallbackEx().Unregister(this, nullptr, w.key);
        m_watched.clear();
    }
    ~CFiringRecorder() { UnwatchAll(); }

    std::vector<std::string> Names() {
        CCriticalSectionLock hold(m_lock);
        std::vector<std::string> names;
        for (const Firing& f : m_firings)
            names.push_back(f.name);
        return names;
    }
    std::vector<Firing> Firings() {
        CCriticalSectionLock hold(m_lock);
        return m_firings;
    }
    void Clear() {
        CCriticalSectionLock hold(m_lock);
        m_firings.clear();
    }
    LONG Refs() const { return m_refs; }

private:
    struct Watched {
        CNotify* notify;
        LONGLONG key;
    };
    volatile LONG m_refs = 0;
    CCriticalSection m_lock;
    std::vector<std::string> m_names;
    std::vector<Watched> m_watched;
    std::vector<Firing> m_firings;
};

// "a, b, c" for failure messages.
inline std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "(nothing)" : out;
}

// A server connection that keeps every message the cameras queue, in order.
class CRecordingConnection : public ICoreConnection {
public:
    enum Link { kVideo, kControl, kStream };
    struct Message {
        Link link;
        int camera;   // stream link only, else -1
        int type;
        std::vector<BYTE> payload;
    };

    int version = 25;
    int modeFlags = 2;
    bool connected = true;
    DWORD archiveMask = 0xdeadbeef;
    int archiveMaskCalls = 0;

    ITarnServer* GetServer() override { return reinterpret_cast<ITarnServer*>(this); }
    int GetProtocolVersion() override { return version; }
    int GetModeFlags() override { return modeFlags; }
    void SendVideo(int type, const void* data, int length) override {
        if (connected)
            Keep(kVideo, -1, type, data, length);
    }
    void SendControl(int type, const void* data, int length) override {
        if (connected)
            Keep(kControl, -1, type, data, length);
    }
    void SendStream(int camera, int type, const void* data, int length) override {
        Keep(kStream, camera, type, data, length);
    }
    void SetArchiveCameraMask(DWORD mask) override {
        CCriticalSectionLock hold(m_lock);
        archiveMask = mask;
        ++archiveMaskCalls;
    }

    std::vector<Message> Messages() {
        CCriticalSectionLock hold(m_lock);
        return m_messages;
    }
    std::vector<Message> Take() {
        CCriticalSectionLock hold(m_lock);
        std::vector<Message> out;
        out.swap(m_messages);
        return out;
    }
    void Clear() {
        CCriticalSectionLock hold(m_lock);
        m_messages.clear();
    }

private:
    void Keep(Link link, int camera, int type, const void* data, int length) {
        CCriticalSectionLock hold(m_lock);
        const BYTE* bytes = static_cast<const BYTE*>(data);
        m_messages.push_back({link, camera, type, std::vector<BYTE>(bytes, bytes + (length > 0 ? length : 0))});
    }

    CCriticalSection m_lock;
    std::vector<Message> m_messages;
};

// The little-endian 32-bit words of a payload.
inline std::vector<uint32_t> Words(const std::vector<BYTE>& payload) {
    std::vector<uint32_t> words;
    for (size_t at = 0; at + 4 <= payload.size(); at += 4)
        words.push_back(static_cast<uint32_t>(payload[at]) | (static_cast<uint32_t>(payload[at + 1]) << 8) |
                        (static_cast<uint32_t>(payload[at + 2]) << 16) |
                        (static_cast<uint32_t>(payload[at + 3]) << 24));
    return words;
}

// Runs the window messages of this thread (the UI-thread scheduler's calls)
// for `ms` milliseconds.
inline void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

// Pumps until done() holds or timeoutMs passes; returns done().
template <class Done>
bool PumpUntil(Done done, DWORD timeoutMs = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return done();
        PumpFor(10);
    }
    return true;
}
