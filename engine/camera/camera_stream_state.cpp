/*
 * Keeps one camera's stream parameters, picture size and state code behind a single lock. The six
 * parameter setters funnel through SetField, which compares, stores and notifies as one step,
 * while readers copy values out under the same lock. Reset works in separate lock scopes, so
 * another thread can get in between its stages.
 */
#include "engine/camera/camera_stream_state.h"

CCameraStreamState::CCameraStreamState() {
    Reset();
}

void CCameraStreamState::SetField(int CStreamParams::*field, void (CStreamParams::*setter)(int), CNotify& notify,
                                  int v) {
    CCriticalSectionLock hold(m_lock);
    if (v == m_record.*field)
        return;
    (m_record.*setter)(v);
    // Firing while the lock is held keeps notifications in the order of the stores.
    notify.Fire();
}

void CCameraStreamState::SetValue4(int v) {
    SetField(&CStreamParams::value4, &CStreamParams::SetValue4, m_value4Notify, v);
}

void CCameraStreamState::SetValue5(int v) {
    SetField(&CStreamParams::value5, &CStreamParams::SetValue5, m_value5Notify, v);
}

void CCameraStreamState::SetValue3(int v) {
    SetField(&CStreamParams::value3, &CStreamParams::SetValue3, m_value3Notify, v);
}

void CCameraStreamState::SetValue2(int v) {
    SetField(&CStreamParams::value2, &CStreamParams::SetValue2, m_value2Notify, v);
}

void CCameraStreamState::SetLevel(int v) {
    SetField(&CStreamParams::level, &CStreamParams::SetLevel, m_levelNotify, v);
}

void CCameraStreamState::SetSizeCode(int v) {
    SetField(&CStreamParams::sizeCode, &CStreamParams::SetSizeCode, m_sizeCodeNotify, v);
}

int CCameraStreamState::GetSizeCode() {
    CCriticalSectionLock hold(m_lock);
    return m_record.sizeCode;
}

void CCameraStreamState::CopyRecord(CStreamParams& out) {
    CCriticalSectionLock hold(m_lock);
    // The whole record is copied under one lock, so the caller gets six values from the same
    // moment.
    out.Copy(m_record);
}

void CCameraStreamState::SetSize(int width, int height) {
    CCriticalSectionLock hold(m_lock);
    m_width = width;
    m_height = height;
}

StreamSize CCameraStreamState::GetSize() {
    CCriticalSectionLock hold(m_lock);
    return {m_width, m_height};
}

void CCameraStreamState::SetStreamStateCode(int code) {
    CCriticalSectionLock hold(m_lock);
    if (code == m_code)
        return;
    m_code = code;
    m_streamStateNotify.FireParam(code);
}

int CCameraStreamState::GetStreamStateCode() {
    CCriticalSectionLock hold(m_lock);
    return m_code;
}

void CCameraStreamState::Reset() {
    // A default record has value4 and value5 at 95, so both are zeroed here; value2 keeps its
    // default of 1.
    CStreamParams reset;
    reset.SetLevel(0);
    reset.SetValue4(0);
    reset.SetValue5(0);
    bool copied = false;
    {
        CCriticalSectionLock hold(m_lock);
        // During construction the 95s in the default record make this true; a repeated Reset finds
        // no difference and stays silent.
        if (m_record.Differs(reset)) {
            m_record.Copy(reset);
            copied = true;
        }
    }
    // Only the whole-record notifier fires here; the notifiers of the single fields do not, even
    // for fields that changed.
    if (copied)
        m_recordNotify.Fire();
    {
        CCriticalSectionLock hold(m_lock);
        for (int& value : m_reserved)
            value = 0;
    }
    {
        CCriticalSectionLock hold(m_lock);
        m_width = 0;
        m_height = 0;
    }
    CCriticalSectionLock hold(m_lock);
    if (m_code != kIdle) {
        m_code = kIdle;
        m_streamStateNotify.FireParam(kIdle);
    }
}
