/*
 * Keeps the stream records behind copy-in and copy-out calls, so no caller holds a reference into
 * the array and a record is read or replaced whole under the lock.
 */
#include "engine/camera/camera_settings_stream.h"

#include "runtime/app/object_block.h"

CCameraSettingsStream::CCameraSettingsStream() {
    m_records[0].SetSizeCode(0);
    m_records[1].SetSizeCode(1);
    m_records[2].SetSizeCode(1);
}

void CCameraSettingsStream::DeletingDestructor(UINT flags) {
    RunDeletingDestructor(this, flags);
}

void CCameraSettingsStream::SetParams(unsigned stream, const CStreamParams& record) {
    if (stream >= kStreamCount)
        return;
    CCriticalSectionLock hold(m_lock);
    // An equal record is dropped here, so storing the same values again does not raise the changed
    // flag.
    if (m_records[stream].Differs(record)) {
        m_records[stream].Copy(record);
        m_changed = 1;
    }
}

void CCameraSettingsStream::GetParams(unsigned stream, CStreamParams& out) {
    if (stream >= kStreamCount)
        return;
    CCriticalSectionLock hold(m_lock);
    out.Copy(m_records[stream]);
}

int CCameraSettingsStream::GetChanged() {
    CCriticalSectionLock hold(m_lock);
    return m_changed;
}
