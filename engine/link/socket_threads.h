// What the control and video socket threads share: the thread messages that
// wake them, the 2-s tick's keep-alive verdict, and the stop that waits for
// the thread.
#pragma once

#include <windows.h>

class CWinThread;

// Thread messages (posted with no window) to a socket thread. The sockets'
// own notify windows on the same thread use the same numbers as window
// messages, so these are told apart by their missing window handle.
const UINT kSocketStartStreams = WM_APP + 0x65;   // 0x8065: make the stream slots, tick at once
const UINT kSocketDrainQueue = WM_APP + 0x66;     // 0x8066: drain the link's send queue
const UINT kSocketDrainCamera = WM_APP + 0x67;    // 0x8067: wParam camera: drain its own queue

// Timer of a socket thread's notify window.
const UINT_PTR kSocketTickTimer = 9999;
const UINT kSocketTickMs = 2000;

struct SILENCE_VERDICT {
    bool judged;          // false: the alive timeout is off, nothing is done
    int alive;            // 1 while the silence is at most the alive timeout
    bool sendKeepAlive;   // more than 2 whole seconds without data
};

// The tick's verdict on a link: silence = whole seconds from lastReceiveTick
// to nowTick (unsigned 32-bit millisecond ticks, so a wrap of the tick count
// is harmless); alive while silence <= aliveTimeout; a keep-alive when
// silence > 2. An alive timeout of 0 or less switches both off.
SILENCE_VERDICT JudgeSilence(DWORD nowTick, DWORD lastReceiveTick, int aliveTimeout);

// The alive timeout of a socket thread, read once when the thread object is
// made: [KELC] session_timeout_sec, seconds (default 10; 0 switches the
// verdict and the keep-alives off).
int ReadAliveTimeout();

// Ends a socket thread and deletes its object: posts WM_QUIT, waits for the
// thread to end (30 s, then for as long as it takes: the object and the
// queues and state it borrows must not be freed under a running thread).
// Never called on the thread itself. A NULL thread is ignored.
void StopSocketThread(CWinThread* thread);
