// The three stored stream-parameter records of a camera, for stream indices
// 0, 1 and 2 (the view modes). Written by host threads, read by the camera on
// the UI thread; every access holds the object's lock.
#pragma once

#include <afx/afx_sync.h>

#include "engine/camera/stream_params.h"

class CCameraSettingsStream final {
public:
    static const unsigned kStreamCount = 3;

    // Records at their defaults; record 0 asks for no size limit, records 1
    // and 2 for the size the views need.
    CCameraSettingsStream();
    virtual void DeletingDestructor(UINT flags);

    // Stream 0..2: stores the record when it differs and sets the changed
    // flag. Other indices: nothing.
    void SetParams(unsigned stream, const CStreamParams& record);
    // Stream 0..2: copies the stored record into out; other indices leave out
    // as it was (callers pass a default record).
    void GetParams(unsigned stream, CStreamParams& out);

    int GetChanged();

private:
    CCriticalSection m_lock;
    int m_changed = 0;
    int m_reserved = 0;
    CStreamParams m_records[kStreamCount];
};
