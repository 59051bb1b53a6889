// Helpers of the video view tests: a whole client with its engine, a parent
// window read back through the view's own DC, views made through the
// client's creator, pictures handed to cameras as their decoding does, and
// the state-view entries and subscriptions the view's window holds.
#pragma once

#include <gtest/gtest.h>

#include <tarn/video_view.h>

#include <memory>
#include <string>
#include <vector>

#include "../display/display_test_window.h"
#include "../display/surface_fixture.h"
#include "client/display/display_surface.h"
#include "client/window/tarn_view.h"
#include "director_fixture.h"
#include "recording_sink.h"
#include "engine/camera/appc_core_video_camera.h"
#include "engine/camera/camera_state_view.h"
#include "engine/server/appc.h"
#include "engine/server/appc_core.h"
#include "test_client.h"

// The parent window's client size.
const int kViewWidth = 642;
const int kViewHeight = 482;
// The first layout with exactly four non-empty cells in the test pattern file.
const int kTwoByTwoLayout = 3;

class ViewTestBase : public DirectorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConnectDirectorAndResetLogins());
        client.reset(new CTestClient(4));
        ASSERT_NE(nullptr, client->client);
        parent.reset(new CTestWindow(kViewWidth, kViewHeight));
        RecordBase();
    }
    void TearDown() override {
        parent.reset();
        client.reset();
    }

    // A view of display type 5 (GDI) filling the parent, shown.
    ITarnVideoView* NewView(HBITMAP icons = nullptr, HWND on = nullptr) {
        ITarnVideoView* view = reinterpret_cast<ITarnVideoView*>(0xdeadbeef);
        EXPECT_TRUE(client->client->CreateVideoView(&view, on ? on : parent->Get(), 5, icons));
        if (view == reinterpret_cast<ITarnVideoView*>(0xdeadbeef) || !view) {
            ADD_FAILURE() << "no view";
            return nullptr;
        }
        MoveWindow(view->GetHwnd(), 0, 0, kViewWidth, kViewHeight, TRUE);
        ShowWindow(view->GetHwnd(), SW_SHOWNA);
        Settle(50);
        return view;
    }
    static CTarnView* Object(ITarnVideoView* view) { return static_cast<CTarnView*>(view); }
    static CDisplaySurface* Surface(ITarnVideoView* view) { return Object(view)->Window().Surface(); }

    CAppcCoreVideoCamera* Camera(int server, int camera) {
        return client->Object()->Engine()->GetCore()->GetCamera(server, camera);
    }
    int Entries(int channel) { return Camera(channel / 32, channel % 32)->GetView().EntryCount(); }
    int Subscriptions(int channel) { return Camera(channel / 32, channel % 32)->DecodedFrameNotifier().Count(); }
    // The view's own entry in the channel's camera state view.
    static const VIEW_ITEM* EntryOf(ITarnVideoView* view, int channel) {
        const CVideoWindow::CALLBACK_1* callback = Object(view)->Window().Callback(channel);
        return callback ? reinterpret_cast<const VIEW_ITEM*>(static_cast<INT_PTR>(callback->viewHandle)) : nullptr;
    }

    // What every camera holds before any view: its own entry and the
    // engine's subscriptions.
    void RecordBase() {
        baseEntries.assign(512, 0);
        baseSubscriptions.assign(512, 0);
        for (int ch = 0; ch < 512; ++ch) {
            baseEntries[ch] = Entries(ch);
            baseSubscriptions[ch] = Subscriptions(ch);
        }
    }
    // Every camera holds `extra` more than its base.
    ::testing::AssertionResult HoldsExtra(int extra) {
        for (int ch = 0; ch < 512; ++ch) {
            if (Entries(ch) != baseEntries[ch] + extra)
                return ::testing::AssertionFailure() << "channel " << ch << ": " << Entries(ch) << " entries, expected "
                                                     << baseEntries[ch] + extra;
            if (Subscriptions(ch) != baseSubscriptions[ch] + extra)
                return ::testing::AssertionFailure() << "channel " << ch << ": " << Subscriptions(ch)
                                                     << " subscriptions, expected " << baseSubscriptions[ch] + extra;
        }
        return ::testing::AssertionSuccess();
    }

    // A decoded picture for the camera, as its intake hands it over: stored
    // in the camera's buffer, then the decoded-frame notifier fires.
    void Deliver(int channel, IFrame* frame) {
        CAppcCoreVideoCamera* camera = Camera(channel / 32, channel % 32);
        camera->GetFrameBuffer().SetFrame(frame);
        camera->DecodedFrameNotifier().Fire(frame, 0, 0, 0, 0);
        frame->Release();
    }
    void DeliverSolid(int channel, Yuv colour, int w = 64, int h = 48) {
        Deliver(channel, SolidFrame(&client->Frames(), w, h, colour));
    }

    // The pixel at the centre of cell `cell` of the view, read through the
    // view window's own DC.
    COLORREF CellCentre(ITarnVideoView* view, int cell, int dx = 0, int dy = 0) {
        RECT r = {};
        view->GetCellRect(cell, &r);
        const RECT one = {(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2 + dy, (r.left + r.right) / 2 + dx + 1,
                          (r.top + r.bottom) / 2 + dy + 1};
        std::vector<COLORREF> p = CTestWindow::CaptureDc(GetDC(view->GetHwnd()), one, view->GetHwnd());
        return p.empty() ? CLR_INVALID : p[0];
    }
    LPARAM CellPoint(ITarnVideoView* view, int cell) {
        RECT r = {};
        view->GetCellRect(cell, &r);
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    void Settle(DWORD ms = 200) {
        const DWORD start = GetTickCount();
        PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
    }

    std::unique_ptr<CTestClient> client;
    std::unique_ptr<CTestWindow> parent;
    std::vector<int> baseEntries, baseSubscriptions;
};

inline bool Near(COLORREF a, COLORREF b, int tolerance = 6) {
    return abs(GetRValue(a) - GetRValue(b)) <= tolerance && abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

