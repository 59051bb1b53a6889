// What the archive time map painter needs of its server's archive browser:
// the map data and the two notifiers it subscribes to, the shown cameras and
// the position it reads when they fire, and the two requests the mouse makes.
// The browser outlives every painter bound to it.
#pragma once

#include <stdint.h>

#include "engine/archive/arch_map_data.h"
#include "runtime/notify/notify.h"

class IArchMapBrowser {
public:
    virtual CArchMapData& MapData() = 0;
    virtual CNotify& CameraMaskNotifier() = 0;
    virtual CNotify& PositionNotifier() = 0;
    virtual uint32_t GetCameraMask() = 0;
    virtual int64_t GetPosition() = 0;
    // camera -1: every shown camera.
    virtual void Seek(int camera, int64_t time) = 0;
    // The browser orders the two bounds.
    virtual void LoadMap(int64_t from, int64_t to, int bins) = 0;

protected:
    ~IArchMapBrowser() = default;
};
