// The sound thread's view of its player: one operation, called every 25 ms
// on the sound thread.
#pragma once

#include <windows.h>

class CSoundPlayTimer {
public:
    virtual void STDMETHODCALLTYPE Tick() = 0;

protected:
    ~CSoundPlayTimer() = default;
};
