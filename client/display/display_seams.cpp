/*
 * Keeps one process-wide set of replacement functions and chooses the tick source anew on each
 * call.
 */
#include "client/display/display_seams.h"

static CDisplaySeams g_displaySeams;

void SetDisplaySeams(const CDisplaySeams& seams) {
    g_displaySeams = seams;
}

const CDisplaySeams& GetDisplaySeams() {
    return g_displaySeams;
}

DWORD GetDisplayTick() {
    return g_displaySeams.tickCount ? g_displaySeams.tickCount() : GetTickCount();
}
