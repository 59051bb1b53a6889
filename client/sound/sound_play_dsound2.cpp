#include "client/sound/sound_play_dsound2.h"

#include "client/sound/sound_play_timer.h"

BOOL CSoundPlayDSOUND2::InitInstance() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    return CBaseThread1::InitInstance();
}

int CSoundPlayDSOUND2::Run() {
    while (WaitForSingleObject(m_stopEvent.Get(), TICK_MS) == WAIT_TIMEOUT)
        m_player->Tick();
    return ExitInstance();
}
