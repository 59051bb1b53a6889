// The live facts about one camera: present on the server, name, status flags
// A to D, whether the views want its video (as last told to the server),
// whether status data keeps arriving, how many users enabled it; with the
// camera's state view and stream state, which it owns.
//
// Socket threads, the UI thread and host threads all reach it. Every
// operation holds the record's lock and notifiers fire under it; subscribers
// without a dispatcher therefore run inside the lock. Setters fire only for a
// changed value; `notify` asks for the any-change notifier as well.
#pragma once

#include <afx/afx_sync.h>

#include <memory>
#include <string>

#include "engine/camera/camera_state_view.h"
#include "engine/camera/camera_stream_state.h"
#include "runtime/notify/notify.h"

class CCameraState final {
public:
    CCameraState();
    virtual void DeletingDestructor(UINT flags);
    ~CCameraState() = default;
    CCameraState(const CCameraState&) = delete;
    CCameraState& operator=(const CCameraState&) = delete;

    // The new use count.
    int IncUse();
    int DecUse();
    int GetUse();

    void SetPresent(int v, BOOL notify);
    void SetName(const std::string& text, BOOL notify);
    void SetActive(int v, BOOL notify);
    // B, then A, then C, each firing its own notifier when it changed; when
    // any changed, any-change (with notify) and then status.
    void SetStatus(int b, int a, int c, BOOL notify);
    void SetStatusD(int v, BOOL notify);
    void SetDataFlag(int v, BOOL notify);

    int IsPresent();
    std::string GetName();
    int GetActive();
    int GetStatusA();
    int GetStatusB();
    int GetStatusC();
    int GetStatusD();
    int GetDataFlag();

    // Present 0, name empty, status B 1 A 0 C 0, D 0, active 0, data flag 1
    // (each firing when it changed), the stream state's reset, then
    // any-change once whatever changed. The use count stays.
    void Reset();

    CCameraStateView& View() { return *m_view; }
    CCameraStreamState& Stream() { return *m_stream; }

    CNotify& PresentNotifier() { return m_presentNotify; }
    CNotify& NameNotifier() { return m_nameNotify; }
    CNotify& ActiveNotifier() { return m_activeNotify; }
    CNotify& StatusANotifier() { return m_statusANotify; }
    CNotify& StatusBNotifier() { return m_statusBNotify; }
    CNotify& StatusCNotifier() { return m_statusCNotify; }
    CNotify& StatusDNotifier() { return m_statusDNotify; }
    CNotify& AnyChangeNotifier() { return m_anyChangeNotify; }
    CNotify& StatusNotifier() { return m_statusNotify; }
    CNotify& DataFlagNotifier() { return m_dataFlagNotify; }

private:
    // Under the lock: stores v and fires when it differs; true when it did.
    bool SetInt(int& field, int v, CNotify& notify);
    void SetStatusLocked(int b, int a, int c, BOOL notify);

    CCriticalSection m_lock;
    int m_use = 0;
    std::string m_name;
    int m_present = 0;
    int m_active = 0;
    int m_statusA = 0;
    int m_statusB = 1;
    int m_statusC = 0;
    int m_statusD = 0;
    int m_dataFlag = 1;
    CNotify m_presentNotify{CNotify::kState};
    CNotify m_nameNotify{CNotify::kState};
    CNotify m_activeNotify{CNotify::kState};
    CNotify m_statusANotify{CNotify::kState};
    CNotify m_statusBNotify{CNotify::kState};
    CNotify m_statusCNotify{CNotify::kState};
    CNotify m_statusDNotify{CNotify::kState};
    CNotify m_anyChangeNotify{CNotify::kState};
    CNotify m_statusNotify{CNotify::kState};
    CNotify m_dataFlagNotify{CNotify::kState};
    std::unique_ptr<CCameraStateView> m_view;
    std::unique_ptr<CCameraStreamState> m_stream;
};
