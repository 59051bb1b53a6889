// CFrameRateMeter: the frames per second of one display channel, as a whole
// number for the cell's frame-rate text. Each frame of the channel calls Tick;
// a counting window lasts until more than 1000 ms and more than four frames
// have passed, and its rounded rate (at least 1) becomes the value. While no
// frames come the value stays as it was.
//
// Not synchronised: the display surface calls it under its lock.
#pragma once

#include <windows.h>

class CFrameRateMeter {
public:
    // The millisecond tick the meters read (GetTickCount unless a test drives
    // it); NULL restores GetTickCount. Process-wide, for every meter.
    using TickSource = DWORD (*)();
    static void SetTickSource(TickSource source);

    CFrameRateMeter() = default;

    void Reset();
    // One frame now; TRUE when the value changed.
    BOOL Tick();
    int GetValue() const { return m_value; }

private:
    int m_value = 0;      // frames per second of the last finished window
    DWORD m_start = 0;    // tick at which the current window began, 0 = not started
    DWORD m_count = 0;    // frames counted in the current window
};
