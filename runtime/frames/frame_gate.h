// CFrameGate: passes a video stream from its first key frame on. Dependent
// frames (types 2 and 5) pass only while the gate is open; key frames and
// sound packets open it; pictures, PCM and independent or text frames pass one
// at a time and leave it closed. Used by one thread (the camera's intake).
#pragma once

#include <tarn/frames.h>

class CFrameGate {
public:
    CFrameGate() { Init(); }

    void Init() { m_open = 0; }
    // Closed again by the owner when a passed frame could not be queued.
    void Close() { m_open = 0; }
    bool IsOpen() const { return m_open != 0; }

    // The frame with one more reference when it passes, else NULL.
    IFrame* Filter(IFrame* frame);

private:
    int m_open;  // 0 = closed
};
