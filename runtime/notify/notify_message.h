// The window-message notifier: registrations {window, message, wParam,
// lParam}, ordered by the four values (unsigned). Each event posts the
// message to every registered window, with the event's own parameter and
// value in place of the registered ones where it carries them.
#pragma once

#include <afx/afx_sync.h>
#include <tarn/notify.h>
#include <set>
#include <tuple>

#include "runtime/app/object_block.h"

class CNotifyMessage : public CUnknownObject<CNotifyMessage, INotifyMessage> {
public:
    static REFIID Iid() { return IID_INotifyMessage; }

    void PostEx(WPARAM param, LPARAM value, BOOL useParam, BOOL useValue);
    void Post() { PostEx(0, 0, FALSE, FALSE); }
    void PostParam(WPARAM param) { PostEx(param, 0, TRUE, FALSE); }
    void PostValue(LPARAM value) { PostEx(0, value, FALSE, TRUE); }
    void PostParamValue(WPARAM param, LPARAM value) { PostEx(param, value, TRUE, TRUE); }

    // 0 for a NULL window or an equal registration.
    BOOL STDMETHODCALLTYPE Register(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL STDMETHODCALLTYPE Unregister(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    using Registration = std::tuple<UINT_PTR, UINT, UINT_PTR, UINT_PTR>;
    static Registration Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return Registration(reinterpret_cast<UINT_PTR>(window), message, wParam,
                            static_cast<UINT_PTR>(lParam));
    }

    volatile LONG m_enabled = 0;
    CCriticalSection m_lock;
    std::set<Registration> m_windows;
};
