// A camera's dome state: the count of PTZ commands sent and not yet
// confirmed by the server, and a value the server reports (camera info bit 1,
// state events 18 and 19), with its notifier.
//
// Socket threads and host threads use it; its lock guards both fields and
// the notifier fires under it.
#pragma once

#include <afx/afx_sync.h>
#include <tarn/ptz.h>

#include "runtime/notify/notify.h"

class CDomeState final : public IDomeState {
public:
    CDomeState() = default;
    ~CDomeState() = default;
    CDomeState(const CDomeState&) = delete;
    CDomeState& operator=(const CDomeState&) = delete;

    void STDMETHODCALLTYPE DeletingDestructor(UINT flags) override;
    INotify* STDMETHODCALLTYPE GetNotifier() override { return &m_valueNotify; }
    // When the value differs: stores it and fires with it as the value word.
    void STDMETHODCALLTYPE SetValue(int value) override;
    int STDMETHODCALLTYPE GetValue() override;

    void AddPending();
    // One command confirmed: count - 1 when above 0.
    void ReleasePending();
    int GetPending();
    // Count 0, then value 0.
    void Reset();

    CNotify& ValueNotifier() { return m_valueNotify; }

private:
    CCriticalSection m_lock;
    int m_pending = 0;
    int m_value = 0;
    CNotify m_valueNotify;
};
