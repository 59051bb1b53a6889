/*
 * Keeps one DirectSound device in a static pointer, set only after both creation and the
 * cooperative level succeed, so callers get a ready device or NULL.
 */
#include "client/sound/global_direct_sound.h"

static IDirectSound* g_directSound = nullptr;

BOOL CreateGlobalDirectSound(HWND window) {
    // The old device goes first, so a failed call leaves none.
    ReleaseGlobalDirectSound();
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr)) || !device)
        return FALSE;
    if (FAILED(device->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
        device->Release();
        return FALSE;
    }
    g_directSound = device;
    return TRUE;
}

void ReleaseGlobalDirectSound() {
    if (g_directSound) {
        g_directSound->Release();
        g_directSound = nullptr;
    }
}

IDirectSound* GetGlobalDirectSound() {
    return g_directSound;
}
