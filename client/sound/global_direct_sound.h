// The process-wide DirectSound device: made by the client factory's Init on
// the desktop window, used by every sound channel that has no device of its
// own, released by Shutdown. Init and Shutdown run on the host's thread.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

// Creates the device on the default output at priority level for `window`.
// FALSE, and no device, when there is no sound output or it refuses the level.
BOOL CreateGlobalDirectSound(HWND window);

// Releases the device, when there is one; afterwards there is none.
void ReleaseGlobalDirectSound();

// The device, borrowed, or NULL.
IDirectSound* GetGlobalDirectSound();
