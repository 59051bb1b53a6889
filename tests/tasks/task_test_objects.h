// Test doubles for the task and notifier tests: callbacks that record their
// calls, arg objects with or without a cancel notice, plain counted objects.
// All count their references and live on the test's stack unless noted.
#pragma once

#include <tarn/notify.h>
#include <tarn/tasks.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/app/object_block.h"
#include "tarn_test_util.h"

// IUnknown with a reference count and nothing else.
class CTestUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIidBytes(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    std::atomic<LONG> refs{1};
};

// An arg object; with `notice` it offers ITaskCancelNotify and counts the
// notices it gets.
class CTestArg : public ITaskCancelNotify {
public:
    explicit CTestArg(bool notice = true) : offersNotice(notice) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIidBytes(iid, IID_IUnknown) || (offersNotice && IsEqualIidBytes(iid, IID_ITaskCancelNotify))) {
            *out = static_cast<ITaskCancelNotify*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    void STDMETHODCALLTYPE Unused3() override { ++unusedCalls; }
    void STDMETHODCALLTYPE Unused4() override { ++unusedCalls; }
    void STDMETHODCALLTYPE Unused5() override { ++unusedCalls; }
    void STDMETHODCALLTYPE Unused6() override { ++unusedCalls; }
    void STDMETHODCALLTYPE Unused7() override { ++unusedCalls; }
    void STDMETHODCALLTYPE OnTaskCancelled() override {
        ++notices;
        if (onNotice)
            onNotice();
    }

    const bool offersNotice;
    std::atomic<LONG> refs{1};
    std::atomic<int> notices{0};
    std::atomic<int> unusedCalls{0};
    std::function<void()> onNotice;
};

struct CallRecord {
    IUnknown* context;
    LONGLONG key;
    IUnknown* arg;
    DWORD a5, a6, a7, a8;
    DWORD thread;
};

// An ICallbackEx that records every call; `action` runs inside the call.
class CTestCallback : public ICallbackEx {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIidBytes(iid, IID_IUnknown) || IsEqualIidBytes(iid, IID_ICallbackEx)) {
            *out = static_cast<ICallbackEx*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown* context, LONGLONG key, IUnknown* arg, DWORD a5, DWORD a6, DWORD a7,
                                  DWORD a8) override {
        {
            std::lock_guard<std::mutex> hold(mutex);
            calls.push_back({context, key, arg, a5, a6, a7, a8, GetCurrentThreadId()});
        }
        if (action)
            action(key);
        ++count;
        if (done && count.load() == doneAt)
            SetEvent(done);
        return 0;
    }

    std::vector<CallRecord> Calls() {
        std::lock_guard<std::mutex> hold(mutex);
        return calls;
    }
    std::vector<LONGLONG> Keys() {
        std::vector<LONGLONG> keys;
        for (const CallRecord& c : Calls())
            keys.push_back(c.key);
        return keys;
    }
    // `event` is set when the count reaches `at`.
    void SignalAt(HANDLE event, int at) {
        done = event;
        doneAt = at;
    }

    std::atomic<LONG> refs{1};
    std::atomic<int> count{0};
    std::function<void(LONGLONG key)> action;

private:
    std::mutex mutex;
    std::vector<CallRecord> calls;
    HANDLE done = nullptr;
    int doneAt = 0;
};

// TRUE when another thread could not take the lock at this moment (so this
// thread, which is asking, holds it).
template <class Lockable>
bool LockHeldElsewhere(Lockable& lock) {
    bool taken = false;
    std::thread probe([&] {
        taken = lock.TryLock();
        if (taken)
            lock.Unlock();
    });
    probe.join();
    return !taken;
}

// Pumps this thread's messages until `done` holds or `ms` pass.
inline bool PumpWhile(const std::function<bool()>& done, DWORD ms = 10000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start > ms)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// Pumps this thread's messages until `event` is set or `ms` pass.
inline bool PumpUntil(HANDLE event, DWORD ms = 10000) {
    return PumpWhile([event] { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }, ms);
}
