// A stand-in for the archive browser as the time map painter sees it: its
// own map data and notifiers, a camera mask and position set by the test,
// and the seeks and map requests the painter makes, in order.
#pragma once

#include <stdint.h>

#include <vector>

#include "client/archive_map/arch_map_browser.h"

class CFakeArchMapBrowser : public IArchMapBrowser {
public:
    struct Request {
        bool seek;          // else a map request
        int camera;
        int64_t from, to;   // a seek's time in from
        int bins;
    };

    CArchMapData& MapData() override { return map; }
    CNotify& CameraMaskNotifier() override { return cameraMaskNotifier; }
    CNotify& PositionNotifier() override { return positionNotifier; }
    uint32_t GetCameraMask() override { return cameraMask; }
    int64_t GetPosition() override { return position; }
    void Seek(int camera, int64_t time) override { requests.push_back({true, camera, time, 0, 0}); }
    void LoadMap(int64_t from, int64_t to, int bins) override { requests.push_back({false, 0, from, to, bins}); }

    // Subscriptions on the three notifiers together.
    LONG Subscriptions() {
        return map.changeNotifier.CallbackEx().Count() + cameraMaskNotifier.CallbackEx().Count() +
               positionNotifier.CallbackEx().Count();
    }

    CArchMapData map;
    CNotify cameraMaskNotifier;
    CNotify positionNotifier;
    uint32_t cameraMask = 0;
    int64_t position = 0;
    std::vector<Request> requests;
};
