// The sound thread of a client: wakes every 25 ms at above-normal priority
// and lets its player service the channels' buffers. The player resumes it
// while it has channels and suspends it while it has none.
#pragma once

#include "runtime/tasks/base_thread1.h"

class CSoundPlayTimer;

class CSoundPlayDSOUND2 : public CBaseThread1 {
public:
    enum : DWORD { TICK_MS = 25 };

    explicit CSoundPlayDSOUND2(CSoundPlayTimer* player) : m_player(player) {}

    BOOL InitInstance() override;
    // Ticks the player at every time-out of the stop event; ends when it is set.
    int Run() override;

private:
    CSoundPlayTimer* m_player;   // the owner; outlives the thread
};
