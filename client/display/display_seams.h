// What the DirectDraw back-ends take from the system, replaceable by tests:
// the DirectDraw object (tests wrap it to force failures, lost surfaces and
// memory-backed surfaces) and the millisecond tick of the throttled blits and
// the overlay's decoration limit.
#pragma once

#include <windows.h>
#include <ddraw.h>

// Makes a DirectDraw object; the caller owns the reference stored in *out.
typedef HRESULT (*CreateDirectDrawFn)(IDirectDraw7** out);

struct CDisplaySeams {
    // In place of DirectDrawCreateEx. NULL: the system's DirectDraw.
    CreateDirectDrawFn createDirectDraw = nullptr;
    // Milliseconds in place of GetTickCount. NULL: GetTickCount.
    DWORD (*tickCount)() = nullptr;
};

// Not thread-safe: set while no back-end exists.
void SetDisplaySeams(const CDisplaySeams& seams);
const CDisplaySeams& GetDisplaySeams();

// GetTickCount, or the seam's tick.
DWORD GetDisplayTick();
