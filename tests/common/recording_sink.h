// A host's window event sink for tests: it records every message it is
// offered with the view it was given, consumes one chosen message or all,
// and can take and drop a reference on the view each time. It lives on the
// test's stack; reference counts do not free it.
#pragma once

#include <windows.h>

#include <tarn/video_view.h>

#include <vector>

class CRecordingSink : public IWindowEventSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
    BOOL STDMETHODCALLTYPE OnWindowMessage(IUnknown* view, WINDOW_EVENT* record) override {
        records.push_back(*record);
        views.push_back(view);
        if (touchView && view) {
            view->AddRef();
            view->Release();
        }
        return consumeAll || record->message == consume;
    }
    volatile LONG refs = 1;
    UINT consume = 0;          // a message to consume, 0 for none
    bool consumeAll = false;
    bool touchView = false;    // AddRef and Release the view on every message
    std::vector<WINDOW_EVENT> records;
    std::vector<IUnknown*> views;
};
