/*
 * Keeps the facts about one camera as plain fields, each paired with a notifier, and turns a
 * setter call into notifications only when the stored value really changes. Integer setters go
 * through SetInt and then fire any-change on request; the name does its own comparison. The three
 * status flags change as a group in SetStatusLocked, which SetStatus and Reset share, so the
 * group's status notifier fires once per update.
 */
#include "engine/camera/camera_state.h"

#include "runtime/app/object_block.h"

CCameraState::CCameraState()
    : m_view(new CCameraStateView(nullptr)), m_stream(new CCameraStreamState()) {
    // The fields already hold their reset values, so this fires none of their notifiers; it does
    // put the new stream state through its reset. Both owned objects must exist by now, as Reset
    // uses the stream state.
    Reset();
}

void CCameraState::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

int CCameraState::IncUse() {
    CCriticalSectionLock hold(m_lock);
    return ++m_use;
}

int CCameraState::DecUse() {
    CCriticalSectionLock hold(m_lock);
    return --m_use;
}

int CCameraState::GetUse() {
    CCriticalSectionLock hold(m_lock);
    return m_use;
}

// The value is stored before the notifier fires, so a subscriber called directly reads the new
// value.
bool CCameraState::SetInt(int& field, int v, CNotify& notify) {
    if (v == field)
        return false;
    field = v;
    notify.Fire();
    return true;
}

void CCameraState::SetPresent(int v, BOOL notify) {
    CCriticalSectionLock hold(m_lock);
    if (SetInt(m_present, v, m_presentNotify) && notify)
        m_anyChangeNotify.Fire();
}

void CCameraState::SetName(const std::string& text, BOOL notify) {
    CCriticalSectionLock hold(m_lock);
    if (text == m_name)
        return;
    m_name = text;
    m_nameNotify.Fire();
    if (notify)
        m_anyChangeNotify.Fire();
}

void CCameraState::SetActive(int v, BOOL notify) {
    CCriticalSectionLock hold(m_lock);
    if (SetInt(m_active, v, m_activeNotify) && notify)
        m_anyChangeNotify.Fire();
}

void CCameraState::SetStatusLocked(int b, int a, int c, BOOL notify) {
    bool changed = SetInt(m_statusB, b, m_statusBNotify);
    // SetInt stands left of || so that it runs even when an earlier flag changed; the other way
    // round, the short circuit would skip storing A or C. From B 1, A 0, C 0, a call with B 1, A
    // 1, C 0 fires A, any-change if asked, then status.
    changed = SetInt(m_statusA, a, m_statusANotify) || changed;
    changed = SetInt(m_statusC, c, m_statusCNotify) || changed;
    if (!changed)
        return;
    if (notify)
        m_anyChangeNotify.Fire();
    m_statusNotify.Fire();
}

void CCameraState::SetStatus(int b, int a, int c, BOOL notify) {
    CCriticalSectionLock hold(m_lock);
    SetStatusLocked(b, a, c, notify);
}

void CCameraState::SetStatusD(int v, BOOL notify) {
    CCriticalSectionLock hold(m_lock);
    if (SetInt(m_statusD, v, m_statusDNotify) && notify)
        m_anyChangeNotify.Fire();
}

void CCameraState::SetDataFlag(int v, BOOL notify) {
    CCriticalSectionLock hold(m_lock);
    if (SetInt(m_dataFlag, v, m_dataFlagNotify) && notify)
        m_anyChangeNotify.Fire();
}

int CCameraState::IsPresent() {
    CCriticalSectionLock hold(m_lock);
    return m_present;
}

std::string CCameraState::GetName() {
    CCriticalSectionLock hold(m_lock);
    return m_name;
}

int CCameraState::GetActive() {
    CCriticalSectionLock hold(m_lock);
    return m_active;
}

int CCameraState::GetStatusA() {
    CCriticalSectionLock hold(m_lock);
    return m_statusA;
}

int CCameraState::GetStatusB() {
    CCriticalSectionLock hold(m_lock);
    return m_statusB;
}

int CCameraState::GetStatusC() {
    CCriticalSectionLock hold(m_lock);
    return m_statusC;
}

int CCameraState::GetStatusD() {
    CCriticalSectionLock hold(m_lock);
    return m_statusD;
}

int CCameraState::GetDataFlag() {
    CCriticalSectionLock hold(m_lock);
    return m_dataFlag;
}

void CCameraState::Reset() {
    CCriticalSectionLock hold(m_lock);
    SetInt(m_present, 0, m_presentNotify);
    if (!m_name.empty()) {
        m_name.clear();
        m_nameNotify.Fire();
    }
    // FALSE holds any-change back, so subscribers to it hear once, at the end, when the fields and
    // the stream state are all reset.
    SetStatusLocked(1, 0, 0, FALSE);
    SetInt(m_statusD, 0, m_statusDNotify);
    SetInt(m_active, 0, m_activeNotify);
    SetInt(m_dataFlag, 1, m_dataFlagNotify);
    m_stream->Reset();
    m_anyChangeNotify.Fire();
}
