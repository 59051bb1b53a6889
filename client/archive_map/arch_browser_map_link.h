// The engine's archive browser of one connection as the time map painter
// sees it (IArchMapBrowser). The browser lives as long as its connection,
// which the client keeps for as long as the view holds the client.
#pragma once

#include "client/archive_map/arch_map_browser.h"
#include "engine/archive/arch_browser.h"

class CArchBrowserMapLink : public CArchMapBrowserLink {
public:
    explicit CArchBrowserMapLink(CArchBrowser& browser) : m_browser(browser) {}

    CArchMapData& MapData() override { return m_browser.MapData(); }
    CNotify& CameraMaskNotifier() override { return m_browser.CameraMaskNotifier(); }
    CNotify& PositionNotifier() override { return m_browser.PositionNotifier(); }
    uint32_t GetCameraMask() override { return m_browser.GetCameraMask(); }
    int64_t GetPosition() override { return m_browser.GetPosition(); }
    void Seek(int camera, int64_t time) override { m_browser.Seek(camera, time); }
    void LoadMap(int64_t from, int64_t to, int bins) override { m_browser.LoadMap(from, to, bins); }

private:
    CArchBrowser& m_browser;
};
