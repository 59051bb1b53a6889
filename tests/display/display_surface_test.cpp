/*
 * Exercises the display surface in two stages: first its model of layouts, selection, groups and
 * notifiers, then the pixels it paints through a GDI back-end. The model tests call the surface
 * and read its state back, counting callbacks and posted messages. The pixel tests share a fixture
 * that wires settings, buffers, a recording factory and a window to the surface. They store a
 * frame, announce it or force a redraw, and capture the window. Painting the window in a marker
 * colour beforehand shows which cells a call redrew.
 */
#include <gtest/gtest.h>

#include <process.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/display/display_surface.h"
#include "client/display/pattern_file.h"
#include "display_test_window.h"
#include "engine/camera/camera_settings.h"
#include "runtime/frames/frame_allocator.h"
#include "runtime/imaging/paint_utils.h"
#include "runtime/storage/storage_buf.h"
#include "param_recorder.h"
#include "surface_fixture.h"

namespace {

// Runs the function on a thread of its own and waits for it.
void RunOnThread(std::function<void()> run) {
    // _beginthreadex takes a plain __stdcall function, which a capturing lambda cannot become, so
    // this function calls the std::function through its pointer.
    struct Call {
        static unsigned __stdcall Main(void* p) {
            (*static_cast<std::function<void()>*>(p))();
            return 0;
        }
    };
    // The thread gets the address of the parameter itself, which stays valid because the wait
    // below ends before this function returns.
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Call::Main, &run, 0, nullptr));
    ASSERT_NE(nullptr, thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// 20 frames of one channel with the status dot, on a worker thread.
struct FrameBurst {
    CDisplaySurface* surface;
    int channel;
    // The burst passed in must outlive the thread, since it is read again for each frame.
    static unsigned __stdcall Main(void* p) {
        FrameBurst* burst = static_cast<FrameBurst*>(p);
        for (int i = 0; i < 20; ++i)
            burst->surface->OnFrame(burst->channel, TRUE);
        return 0;
    }
};

// A clock that a test sets by hand. DrivenTick is installed as the frame rate meter's tick source,
// so measured rates do not depend on how fast the machine runs.
DWORD g_tick = 0;
DWORD DrivenTick() { return g_tick; }

// Posted messages of one kind waiting in this thread's queue for the window,
// removed as they are counted.
int TakeMessages(HWND window, UINT message) {
    // The first and last message of the filter are the same, so other messages stay queued.
    // Because counted ones are removed, the next call starts again from zero.
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, window, message, message, PM_REMOVE))
        ++count;
    return count;
}

}  // namespace

// ---- the model without a window ----

TEST(DisplaySurfaceModel, InitialState) {
    const CDisplayPatternList patterns = PatternList({{2, 2}});
    CDisplaySurface surface(&patterns);
    // There are two layouts more than patterns: one pattern gives 1 + 2 = 3.
    EXPECT_EQ(3, surface.GetLayoutCount());
    EXPECT_EQ(0, surface.GetCurrentLayout());
    EXPECT_FALSE(surface.IsSingleView());
    EXPECT_EQ(0, surface.GetSelectedChannel()) << "channel 0 starts selected";
    EXPECT_EQ(-1, surface.GetHighlightChannel());
    EXPECT_EQ(0, surface.GetActiveChannelCount());
    EXPECT_EQ(0, surface.CountActiveChannels()) << "every group: 4 cameras, mask 0";
    EXPECT_FALSE(surface.HasDisplay());
    // Filled with a non-empty rectangle, so the check fails if the call leaves it untouched.
    RECT rect = {1, 2, 3, 4};
    EXPECT_TRUE(IsRectEmpty(surface.GetWindowRect(&rect)));
    CDisplayLayout layout;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(surface.GetLayout(i, &layout));
        EXPECT_EQ(0, layout.pattern);
        EXPECT_EQ(-1, layout.selected);
        for (int cell = 0; cell < 64; ++cell)
            EXPECT_EQ(cell, layout.CameraOfCell(cell));
    }
    EXPECT_FALSE(surface.GetLayout(3, &layout));
    CViewAdjust adjust;
    EXPECT_FALSE(surface.GetViewAdjust(&adjust, 5)->IsZoomed());
    EXPECT_EQ(0, surface.GetFrameRate(5));
}

TEST(DisplaySurfaceModel, WithoutPatternsTwoSingleCellLayoutsAndNoSingleView) {
    // A missing pattern file leaves the list empty; both ways give it.
    CDisplayPatternList empty;
    empty.RemoveAll();
    CDisplaySurface fromList(&empty);
    CDisplayPatternList loaded;
    LoadPatternFile(&loaded, GetPatternFilePath());
    CDisplaySurface fromFile(nullptr);
    // The expected count comes from loading the same file here, so the test holds whether or not
    // that file exists.
    EXPECT_EQ(loaded.GetCount() + 2, fromFile.GetLayoutCount()) << "NULL reads the file beside the program";

    EXPECT_EQ(2, fromList.GetLayoutCount());
    // Single view lives in layout 2, which needs at least one pattern. With layouts 0 and 1 alone,
    // entering and toggling must leave everything as it was.
    fromList.EnterSingleView();
    EXPECT_EQ(0, fromList.GetCurrentLayout());
    EXPECT_FALSE(fromList.IsSingleView());
    fromList.ToggleSingleView();
    EXPECT_FALSE(fromList.IsSingleView());
    fromList.SetCurrentLayout(2);
    EXPECT_EQ(0, fromList.GetCurrentLayout()) << "no layout 2";
    fromList.SetCurrentLayout(1);
    EXPECT_EQ(1, fromList.GetCurrentLayout());
}

TEST(DisplaySurfaceModel, NineteenPatternsGiveTwentyOneLayouts) {
    std::vector<std::pair<int, int>> grids;
    for (int i = 0; i < 19; ++i)
        grids.push_back({i % 8 + 1, i % 8 + 1});
    const CDisplayPatternList patterns = PatternList(grids);
    CDisplaySurface surface(&patterns);
    ASSERT_EQ(21, surface.GetLayoutCount());
    CDisplayLayout layout;
    struct {
        int layout, pattern;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {5, 3}, {20, 18}};
    for (const auto& c : cases) {
        ASSERT_TRUE(surface.GetLayout(c.layout, &layout));
        EXPECT_EQ(c.pattern, layout.pattern) << "layout " << c.layout;
    }
    surface.SetCurrentLayout(20);
    EXPECT_EQ(20, surface.GetCurrentLayout());
    surface.SetCurrentLayout(21);
    surface.SetCurrentLayout(-1);
    EXPECT_EQ(20, surface.GetCurrentLayout()) << "out-of-range indexes are refused";
}

TEST(DisplaySurfaceModel, ChannelsOutsideTheRangeAreIgnored) {
    const CDisplayPatternList patterns = PatternList({{2, 2}});
    CDisplaySurface surface(&patterns);
    CFrameAllocator allocator;
    CSimpleFrameBuffer2 buffer;
    CCameraSettings settings(nullptr);
    // Valid channels are 0 to 511, in 16 groups of 32. The negative values matter because integer
    // division rounds toward zero: -1 / 32 is 0, so a test of the group number alone would let -1
    // through, while -32 / 32 is -1.
    for (int channel : {-1, -2, -32, 512, 100000, INT_MIN}) {
        SCOPED_TRACE(channel);
        surface.OnFrame(channel, TRUE);
        surface.SelectChannel(channel);
        surface.PutChannelInCell(channel, 0);
        surface.SetChannelSettings(channel, &settings);
        surface.SetChannelBuffer(channel, &buffer, 0);
        CViewAdjust zoom;
        const RECT region = {0, 0, 5000, 5000};
        // The adjustment is really zoomed, so IsZoomed below would reveal it if it had been
        // stored.
        zoom.SetRegion(&region);
        surface.SetViewAdjust(channel, zoom);
        surface.RedrawChannel(channel, TRUE);
        EXPECT_EQ(0, surface.GetSelectedChannel());
        EXPECT_EQ(-1, surface.CellOfChannel(channel));
        EXPECT_EQ(0, surface.GetFrameRate(channel));
        CViewAdjust got;
        EXPECT_FALSE(surface.GetViewAdjust(&got, channel)->IsZoomed());
        RECT rect = {1, 1, 2, 2};
        EXPECT_TRUE(IsRectEmpty(surface.GetChannelRect(&rect, channel)));
    }
    // The highlight is checked apart from the other calls because -1 is a proper value for it,
    // meaning no channel.
    for (int channel : {-2, 512, 600})
        surface.SetHighlightChannel(channel);
    EXPECT_EQ(-1, surface.GetHighlightChannel());
    surface.SetHighlightChannel(511);
    EXPECT_EQ(511, surface.GetHighlightChannel());
    surface.SetHighlightChannel(-1);
    EXPECT_EQ(-1, surface.GetHighlightChannel()) << "-1 is none";

    for (int cell : {-1, 64, 1000})
        surface.PutChannelInCell(40, cell);
    CDisplayLayout layout;
    surface.GetLayout(0, &layout);
    for (int cell = 0; cell < 64; ++cell)
        EXPECT_EQ(cell, layout.CameraOfCell(cell)) << "cells outside 0..63 change nothing";

    // Groups outside 0..15 and streams outside 0..1.
    surface.SetGroupCameraCount(16, 32);
    surface.SetGroupCameraCount(-1, 32);
    surface.SetGroupMask(16, 0xFFFFFFFF);
    surface.SetGroupMask(-1, 0xFFFFFFFF);
    EXPECT_EQ(0, surface.CountActiveChannels());
    // Nothing is checked after these two calls; they just have to return.
    surface.SetChannelBuffer(5, &buffer, 2);
    surface.SetChannelBuffer(5, &buffer, -1);
}

TEST(DisplaySurfaceModel, PutChannelInCellSwapsCells) {
    const CDisplayPatternList patterns = PatternList({{8, 8}});
    CDisplaySurface surface(&patterns);
    // A channel already in a cell swaps places, so no camera appears twice. First cell 7 gets 40
    // and cell 40 gets 7; then cell 2 gets 40 and cell 7 gets 2.
    surface.PutChannelInCell(40, 7);
    surface.PutChannelInCell(40, 2);
    CDisplayLayout layout;
    surface.GetLayout(0, &layout);
    EXPECT_EQ(40, layout.CameraOfCell(2));
    EXPECT_EQ(2, layout.CameraOfCell(7)) << "cell 7 took cell 2's channel";
    EXPECT_EQ(7, layout.CameraOfCell(40)) << "cell 40 took cell 7's channel first";
}

TEST(DisplaySurfaceModel, SingleView) {
    const CDisplayPatternList patterns = PatternList({{1, 1}, {2, 2}, {8, 8}});
    CDisplaySurface surface(&patterns);
    ASSERT_EQ(5, surface.GetLayoutCount());
    CParamRecorder layouts;
    surface.LayoutNotifier().GetCallbackExNotifier()->Register(&layouts, nullptr, 0);

    // Layout 4 has pattern 2, the 8 x 8 grid, so channel 40 has a visible cell before single view
    // is entered.
    surface.SetCurrentLayout(4);
    surface.SelectChannel(40);
    surface.EnterSingleView();
    EXPECT_EQ(2, surface.GetCurrentLayout());
    EXPECT_TRUE(surface.IsSingleView());
    CDisplayLayout single;
    surface.GetLayout(2, &single);
    EXPECT_EQ(40, single.CameraOfCell(0)) << "the selected channel fills the single cell";
    surface.SelectChannel(41);
    // Entering again while in single view notifies layout 2 once more but must not overwrite the
    // layout to return to, or the toggle below would go to 2 instead of 4.
    surface.EnterSingleView();
    EXPECT_TRUE(surface.IsSingleView());
    surface.ToggleSingleView();
    EXPECT_EQ(4, surface.GetCurrentLayout()) << "the first remembered layout stays";
    EXPECT_FALSE(surface.IsSingleView());
    EXPECT_EQ((std::vector<int>{4, 2, 2, 4}), layouts.params);

    // From layout 2 itself: two toggles end out of single view.
    surface.SetCurrentLayout(2);
    surface.ToggleSingleView();
    EXPECT_EQ(2, surface.GetCurrentLayout());
    EXPECT_TRUE(surface.IsSingleView());
    surface.ToggleSingleView();
    EXPECT_EQ(2, surface.GetCurrentLayout());
    EXPECT_FALSE(surface.IsSingleView()) << "the return layout is forgotten although it is the current one";

    // Setting a layout leaves single view.
    surface.ToggleSingleView();
    surface.SetCurrentLayout(3);
    EXPECT_FALSE(surface.IsSingleView());
    // The recorder is declared after the surface and so destroyed before it; it must be
    // unregistered while both still exist.
    surface.LayoutNotifier().GetCallbackExNotifier()->Unregister(&layouts, nullptr, 0);
}

TEST(DisplaySurfaceModel, SelectionNotifierAndValues) {
    const CDisplayPatternList patterns = PatternList({{2, 2}});
    CDisplaySurface surface(&patterns);
    CParamRecorder selection;
    surface.SelectionNotifier().GetCallbackExNotifier()->Register(&selection, nullptr, 0);
    surface.SelectChannel(0);
    EXPECT_TRUE(selection.params.empty()) << "selecting the selected channel fires nothing";
    surface.SelectChannel(37);
    surface.SelectChannel(511);
    surface.SelectChannel(511);
    surface.SelectChannel(-1);
    // Of the four later calls two count: the repeated 511 and the invalid -1 add nothing.
    EXPECT_EQ((std::vector<int>{37, 511}), selection.params);
    EXPECT_EQ(511, surface.GetSelectedChannel());
    surface.SelectionNotifier().GetCallbackExNotifier()->Unregister(&selection, nullptr, 0);
}

TEST(DisplaySurfaceModel, PropertiesAndExchangeKeys) {
    const CDisplayPatternList patterns = PatternList({{2, 2}});
    CDisplaySurface surface(&patterns);
    surface.SetName("display0");
    std::string text;
    // GetName appends 64 to the name that was set, while the keys written by Exchange start with
    // the name as it was set.
    EXPECT_EQ("display064", *surface.GetName(&text));
    EXPECT_EQ("Display surface.", *surface.GetHelp(&text));
    // Changes layout 0, the current one. Channel 99 is in none of the 64 cells beforehand, so
    // there is no other cell to swap with.
    surface.PutChannelInCell(99, 1);

    CStorageBuf save;
    save.SetMode(CStorage::kSave);
    surface.Exchange(&save);
    for (int layout = 0; layout < 3; ++layout) {
        const std::string prefix = "display0.layout" + std::to_string(layout);
        // The prefix selects whose keys the following calls look up, so it has to be set before
        // each layout's checks.
        save.SetPrefix(prefix.c_str());
        for (const char* key : {"time", "name", "cameras", "selected"})
            EXPECT_TRUE(save.HasValue(key)) << prefix << "." << key;
        EXPECT_FALSE(save.HasValue("pattern")) << "the pattern index is not exchanged";
    }
    save.SetPrefix("display0.layout0");
    const std::string cameras = save.Take("cameras", false);
    // The seven characters cover cells 0 to 2, enough to show the changed cell between two
    // untouched ones.
    EXPECT_EQ("0,99,2,", cameras.substr(0, 7)) << cameras;
    save.SetPrefix("display0.layout3");
    EXPECT_FALSE(save.HasValue("time")) << "three layouts only";

    // Loading the saved texts into a fresh surface gives the same layouts.
    CStorageBuf load;
    load.SetMode(CStorage::kLoad);
    load.SetPrefix("display0.layout1");
    // Just two keys of one layout are supplied. The absent keys, and all those of layouts 0 and 2,
    // must not raise an error.
    load.SetValue("selected", "7");
    load.SetValue("name", "Hall");
    CDisplaySurface other(&patterns);
    other.SetName("display0");
    other.Exchange(&load);
    EXPECT_TRUE(load.GetError().empty()) << load.GetError();
    CDisplayLayout layout;
    other.GetLayout(1, &layout);
    EXPECT_EQ(7, layout.selected);
    EXPECT_EQ("Hall", layout.name);
}

TEST(DisplaySurfaceModel, ActiveCountPostsAtEveryCameraCountChangeAndMaskOnlyWhenTheCountChanges) {
    const CDisplayPatternList patterns = PatternList({{2, 2}});
    CDisplaySurface surface(&patterns);
    CTestWindow window(64, 64);
    const UINT kMessage = WM_APP + 0x64;
    surface.ActiveCountNotifier().Register(window.Get(), kMessage, 0, 0);
    // The steps build on each other, so their order matters. Each group begins with 4 cameras and
    // mask 0, and a channel is active when its bit is set and lies below the camera count. A full
    // mask gives 4; mask 0xFFFF leaves 4; 32 cameras then give 16; mask 0x3 in group 15 adds 2,
    // giving 18. Group 0 without cameras leaves 2. A count of -5 acts as 0 and brings the total to
    // 0, and 40 acts as 32 and brings the 2 back.
    struct Step {
        const char* what;
        std::function<void()> call;
        int posts, active;
    } steps[] = {
        {"mask of group 0", [&] { surface.SetGroupMask(0, 0xFFFFFFFF); }, 1, 4},
        {"the same mask", [&] { surface.SetGroupMask(0, 0xFFFFFFFF); }, 0, 4},
        {"bits beyond the camera count", [&] { surface.SetGroupMask(0, 0x0000FFFF); }, 0, 4},
        {"32 cameras", [&] { surface.SetGroupCameraCount(0, 32); }, 1, 16},
        {"a count that changes nothing active", [&] { surface.SetGroupCameraCount(1, 32); }, 1, 16},
        {"the same count", [&] { surface.SetGroupCameraCount(1, 32); }, 0, 16},
        {"a mask of group 15", [&] { surface.SetGroupMask(15, 0x3); }, 1, 18},
        {"no cameras in group 0", [&] { surface.SetGroupCameraCount(0, 0); }, 1, 2},
        {"a negative count", [&] { surface.SetGroupCameraCount(15, -5); }, 1, 0},
        {"more than 32 cameras counts 32", [&] { surface.SetGroupCameraCount(15, 40); }, 1, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.call();
        EXPECT_EQ(step.posts, TakeMessages(window.Get(), kMessage));
        // The count the surface reports and the fresh count over all groups must agree after each
        // step.
        EXPECT_EQ(step.active, surface.GetActiveChannelCount());
        EXPECT_EQ(step.active, surface.CountActiveChannels());
    }
    // The window is destroyed before the surface, so its registration has to be removed here.
    surface.ActiveCountNotifier().Unregister(window.Get(), kMessage, 0, 0);
}

TEST(DisplaySurfaceModel, WithoutFactoryNoBackEndAndRedrawAllFillsTheBackground) {
    InitPalette();
    CTestWindow window(200, 100);
    const CDisplayPatternList patterns = PatternList({{2, 2}});
    CDisplaySurface surface(&patterns);
    const RECT rect = {0, 0, 200, 100};
    // Window, shown and enabled are all given, so the missing factory is what keeps the back-end
    // from being made.
    surface.SetWindow(window.Get(), &rect);
    surface.SetShown(TRUE);
    surface.SetEnabled(TRUE);
    EXPECT_FALSE(surface.HasDisplay());
    surface.OnFrame(0, FALSE);
    surface.RedrawChannel(0, TRUE);
    surface.RedrawAll();
    for (COLORREF pixel : window.Capture(rect))
        ASSERT_EQ(ColorText(0x45413F), ColorText(pixel));
}

// ---- pixels through the GDI back-end ----

namespace {

// Frames are stored in these YUV values; ExpectedColour gives the RGB pixel to compare with.
const Yuv kRed = {81, 90, 240};
const Yuv kGreen = {145, 54, 34};
const Yuv kBlue = {41, 240, 110};
const Yuv kWhite = {235, 128, 128};
// The icon and marker colours differ from each other, the background and the pictures, so a pixel
// tells what happened to its cell: marker means not redrawn, icon means redrawn without a picture.
const COLORREF kIcon = RGB(200, 0, 200);
const COLORREF kMarker = RGB(10, 200, 30);

// A 640 x 480 window with four cells of 2 x 2 (gap 1): cell c at column
// c % 2, row c / 2, each 319 x 239 pixels. Channels 0..3 have settings
// without texts and real camera buffers.
class DisplaySurfaceTest : public ::testing::Test {
protected:
    // Two patterns give four layouts: 0, 1 and 2 with the 2 x 2 grid and 3 with the single cell.
    DisplaySurfaceTest() : window(640, 480), patterns(PatternList({{2, 2}, {1, 1}})), surface(&patterns) {}

    void SetUp() override {
        InitPalette();
        for (int i = 0; i < 4; ++i) {
            settings.emplace_back(new CCameraSettings(nullptr));
            settings[i]->SetFlags(0);
            // Sets the text colour: TextFrameShowsItsMessage expects yellow for level 7.
            settings[i]->SetLevelA(7);
            surface.SetChannelSettings(i, settings[i].get());
            surface.SetChannelBuffer(i, &buffers[i], 0);
        }
        surface.SetName("display0");
        surface.SetRateFormat("%d");
        surface.SetFactory(&factory);
        // The surface takes over this bitmap and deletes it when another replaces it, so the
        // fixture keeps no handle to it.
        surface.SetBitmap(SolidBitmap(16, 16, kIcon));
        surface.SetGroupCameraCount(0, 32);
        // Of the group's 32 cameras the low four bits turn on channels 0 to 3, the ones with
        // settings and buffers.
        surface.SetGroupMask(0, 0xF);
        // A back-end exists only while there is a factory, a window, and both shown and enabled
        // are set, so it appears with the last of these calls.
        surface.SetWindow(window.Get(), &kWindow);
        surface.SetShown(TRUE);
        surface.SetEnabled(TRUE);
        ASSERT_TRUE(surface.HasDisplay());
        surface.RedrawAll();
    }
    void TearDown() override {
        // Releases the back-end while the window still exists. The buffers are cleared before the
        // count because they hold the stored frames, which would otherwise still be in use.
        surface.SetWindow(nullptr, nullptr);
        for (auto& buffer : buffers)
            buffer.Clear();
        EXPECT_EQ(0, allocator.GetInUseCount());
    }

    static RECT Cell(int cell) {
        // Cell 3 has x = 1 * 320 and y = 1 * 240, giving {320, 240, 639, 479}; the last column and
        // row of each step are the gap.
        const int x = (cell % 2) * 320, y = (cell / 2) * 240;
        return RECT{x, y, x + 319, y + 239};
    }
    // The cell's pixels inside a margin that keeps frames and the dot out.
    std::vector<COLORREF> Inside(int cell, int margin = 20) const {
        // Negative amounts shrink the rectangle. The selection frame is 1 pixel thick and the dot
        // starts 15 pixels from the right and bottom edges, so the usual 20 clears both.
        RECT r = Cell(cell);
        InflateRect(&r, -margin, -margin);
        return window.Capture(r);
    }
    bool CellIs(int cell, COLORREF colour, int margin = 20) const {
        for (COLORREF pixel : Inside(cell, margin)) {
            if (pixel != colour) {
                // Reports the first wrong pixel with both colours and stops, so the caller's
                // EXPECT_TRUE adds which cell or step it was.
                ADD_FAILURE() << "cell " << cell << ": got " << ColorText(pixel) << ", expected " << ColorText(colour);
                return false;
            }
        }
        return true;
    }
    COLORREF Pixel(int x, int y) const {
        const RECT r = {x, y, x + 1, y + 1};
        return window.Capture(r)[0];
    }
    // Paints every cell with the marker colour, so that a redraw shows.
    void Mark() {
        // Paints straight onto the window, past the surface, and covers the gaps too. The surface
        // does not learn of it, so the marker stays until something is redrawn.
        HDC dc = GetDC(window.Get());
        HBRUSH brush = CreateSolidBrush(kMarker);
        FillRect(dc, &kWindow, brush);
        DeleteObject(brush);
        ReleaseDC(window.Get(), dc);
    }
    // Storing does not draw. The picture appears when OnFrame or a redraw makes the surface read
    // the buffer.
    void Store(int channel, IFrame* frame) { StoreFrame(buffers[channel], frame); }

    static constexpr RECT kWindow = {0, 0, 640, 480};
    CTestWindow window;
    CDisplayPatternList patterns;
    CFrameAllocator allocator;
    CSimpleFrameBuffer2 buffers[4];
    std::vector<std::unique_ptr<CCameraSettings>> settings;
    CRecordingFactory factory;
    // Declared last, so it is destroyed first, while the patterns, buffers, settings and factory
    // it was given still exist.
    CDisplaySurface surface;
};

// Before C++17 a static constexpr member whose address is taken, as in SetWindow and FillRect,
// needs this definition outside the class.
constexpr RECT DisplaySurfaceTest::kWindow;

}  // namespace

TEST_F(DisplaySurfaceTest, EmptyCellsShowTheIcon) {
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_TRUE(CellIs(cell, kIcon));
    EXPECT_EQ(ColorText(0x45413F), ColorText(Pixel(319, 100))) << "the gap between the cells";
    // The corner pixel lies on the frame, which CellIs skips with its margin.
    EXPECT_EQ(ColorText(RGB(255, 0, 0)), ColorText(Pixel(0, 0))) << "channel 0 is selected: red frame";
    EXPECT_EQ("%d", factory.lastRateFormat);
    EXPECT_EQ(ColorText(0x45413F), ColorText(factory.lastBackground));
}

TEST_F(DisplaySurfaceTest, OnFrameFromWorkerThreadsDrawsExactlyThatChannelsCell) {
    // All four buffers hold a picture before one frame is announced, so a cell drawn by mistake
    // would show its picture instead of the icon.
    Store(0, SolidFrame(&allocator, 64, 48, kRed));
    Store(1, SolidFrame(&allocator, 64, 48, kGreen));
    Store(2, SolidFrame(&allocator, 64, 48, kBlue));
    Store(3, SolidFrame(&allocator, 64, 48, kWhite));
    // This thread sits in a wait without pumping messages while the worker announces the frame, so
    // OnFrame has to finish without its help.
    RunOnThread([&] { surface.OnFrame(1, FALSE); });
    EXPECT_TRUE(CellIs(1, ExpectedColour(kGreen)));
    for (int cell : {0, 2, 3})
        EXPECT_TRUE(CellIs(cell, kIcon)) << "cell " << cell << " was not drawn";

    // Three workers at once.
    std::vector<HANDLE> threads;
    FrameBurst bursts[] = {{&surface, 0}, {&surface, 2}, {&surface, 3}};
    for (FrameBurst& burst : bursts)
        threads.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &FrameBurst::Main, &burst, 0, nullptr)));
    // Waits for all three workers, both because the pixels are checked next and because they use
    // the bursts array on this stack.
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_TRUE(CellIs(0, ExpectedColour(kRed)));
    EXPECT_TRUE(CellIs(2, ExpectedColour(kBlue)));
    EXPECT_TRUE(CellIs(3, ExpectedColour(kWhite)));
    // This is (629, 469). The dot of cell 3 fills the box {624, 464, 633, 473}, so the pixel lies
    // next to its centre.
    EXPECT_EQ(ColorText(RGB(255, 0, 0)), ColorText(Pixel(320 + 319 - 10, 240 + 239 - 10)))
        << "the status dot of the frames' flag";
}

TEST_F(DisplaySurfaceTest, FrameForAChannelInNoCellTicksItsMeterAndDrawsNothing) {
    // Channel 40 is in group 1, turned on below, and sits in cell 40, which the 2 x 2 grid does
    // not show. It borrows channel 0's buffer, so a picture is there to draw if the surface should
    // try.
    surface.SetChannelBuffer(40, &buffers[0], 0);
    surface.SetGroupMask(1, 0xFFFFFFFF);
    Store(0, SolidFrame(&allocator, 64, 48, kRed));
    Mark();
    CFrameRateMeter::SetTickSource(&DrivenTick);
    // Six frames at ticks 10000 to 11005 make five intervals of 201 ms, just over a second, hence
    // the expected rate of 5.
    for (int i = 0; i < 6; ++i) {
        g_tick = 10000 + 201 * i;
        surface.OnFrame(40, FALSE);
    }
    // The tick source is static and shared by all meters, so the real clock is put back before
    // anything is checked.
    CFrameRateMeter::SetTickSource(nullptr);
    EXPECT_EQ(5, surface.GetFrameRate(40)) << "the meter counted the frames";
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_TRUE(CellIs(cell, kMarker));
    surface.SetChannelBuffer(40, nullptr, 0);
}

TEST_F(DisplaySurfaceTest, FourColourPictureZoomedToOneQuadrantFillsTheCell) {
    const Yuv quadrants[4] = {kRed, kGreen, kBlue, kWhite};
    Store(2, QuadrantPicture(&allocator, 64, 48, quadrants));
    surface.OnFrame(2, FALSE);
    RECT topLeft = Cell(2);
    // The red quadrant covers about 159 x 119 pixels of the cell. Taking 150 x 110 and then 10 off
    // each side keeps clear of its blended edges.
    topLeft.right = topLeft.left + 150, topLeft.bottom = topLeft.top + 110;
    InflateRect(&topLeft, -10, -10);
    for (COLORREF pixel : window.Capture(topLeft))
        ASSERT_EQ(ColorText(ExpectedColour(kRed)), ColorText(pixel)) << "unzoomed: the top-left quadrant is red";

    // Regions are in ten-thousandths of the picture. {10000, 0, 5000, 5000} becomes {5000, 0,
    // 10000, 5000}, the top-right quarter, which is green.
    struct {
        RECT region;
        Yuv colour;
    } cases[] = {
        {{5000, 5000, 10000, 10000}, kWhite},
        {{0, 0, 5000, 5000}, kRed},
        {{10000, 0, 5000, 5000}, kGreen},   // reversed ends are swapped
        {{0, 5000, 5000, 10000}, kBlue},
    };
    for (const auto& c : cases) {
        CViewAdjust zoom;
        zoom.SetRegion(&c.region);
        surface.SetViewAdjust(2, zoom);   // redraws the channel
        // A margin of 2 skips just the frame and comes close to the edge, where colour from a
        // neighbouring quadrant would show first.
        EXPECT_TRUE(CellIs(2, ExpectedColour(c.colour), 2));
        CViewAdjust got;
        EXPECT_FALSE(surface.GetViewAdjust(&got, 2)->Differs(zoom));
    }
    Mark();
    CViewAdjust same;
    // The same region as the last case of the loop, so the channel's adjustment already equals it.
    const RECT region = {0, 5000, 5000, 10000};
    same.SetRegion(&region);
    surface.SetViewAdjust(2, same);
    EXPECT_TRUE(CellIs(2, kMarker)) << "an equal adjustment does not redraw";
}

TEST_F(DisplaySurfaceTest, TextFrameShowsItsMessage) {
    Store(1, CreateTextFrame(&allocator, 1, 5, "NO VIDEO SIGNAL", 2, 0));
    surface.OnFrame(1, FALSE);
    const std::vector<COLORREF> pixels = Inside(1, 2);
    int black = 0, yellow = 0;
    for (COLORREF pixel : pixels) {
        black += pixel == 0;
        yellow += pixel == RGB(255, 255, 0);
    }
    EXPECT_GT(yellow, 50) << "the message in colour 7 (level A)";
    // Holds because the text is drawn without smoothing; blended edge pixels would be neither
    // black nor yellow.
    EXPECT_EQ(static_cast<int>(pixels.size()), black + yellow) << "black cell, yellow text";
    // The text sits in the middle of the cell.
    RECT middle = Cell(1);
    // Shrinks cell 1 to {380, 100, 579, 139}. When this strip holds as many yellow pixels as the
    // whole cell, no part of the text lies outside it.
    InflateRect(&middle, -60, -100);
    int middleYellow = 0;
    for (COLORREF pixel : window.Capture(middle))
        middleYellow += pixel == RGB(255, 255, 0);
    EXPECT_EQ(yellow, middleYellow);
}

TEST_F(DisplaySurfaceTest, MaskedChannelIsDrawnOnlyByForcedRedrawsAndThenAsTheIcon) {
    Store(3, SolidFrame(&allocator, 64, 48, kGreen));
    surface.OnFrame(3, FALSE);
    ASSERT_TRUE(CellIs(3, ExpectedColour(kGreen)));
    // Mask 0x7 keeps channels 0 to 2. The buffer of channel 3 still holds the green picture, so
    // what follows depends on the mask alone.
    surface.SetGroupMask(0, 0x7);   // camera 3 off
    Mark();
    surface.OnFrame(3, FALSE);
    EXPECT_TRUE(CellIs(3, kMarker)) << "not drawn by its frames";
    surface.RedrawChannel(3, FALSE);
    EXPECT_TRUE(CellIs(3, kMarker)) << "nor by an unforced redraw";
    surface.RedrawAll();
    EXPECT_TRUE(CellIs(3, kIcon)) << "a forced redraw shows the icon although the buffer holds a picture";
    Mark();
    // Selecting and highlighting redraw by force, like RedrawAll, so a masked channel still gets
    // its frame, around the icon.
    surface.SelectChannel(3);
    EXPECT_TRUE(CellIs(3, kIcon));
    EXPECT_EQ(ColorText(RGB(255, 0, 0)), ColorText(Pixel(320, 240)));
    Mark();
    surface.SetHighlightChannel(3);
    EXPECT_TRUE(CellIs(3, kIcon));
    EXPECT_EQ(ColorText(RGB(0xA4, 0xA4, 0xA4)), ColorText(Pixel(320, 240))) << "the highlight frame wins";
}

TEST_F(DisplaySurfaceTest, SelectionAndHighlightRedrawTheOldAndTheNewCell) {
    // Channel 0 was selected from the start, so moving the selection to 1 must repaint exactly
    // these two cells.
    Mark();
    surface.SelectChannel(1);
    EXPECT_TRUE(CellIs(0, kIcon)) << "the old selection is redrawn";
    EXPECT_TRUE(CellIs(1, kIcon)) << "the new selection is redrawn";
    EXPECT_TRUE(CellIs(2, kMarker));
    EXPECT_TRUE(CellIs(3, kMarker));
    EXPECT_EQ(ColorText(kIcon), ColorText(Pixel(0, 0))) << "no frame on the old cell";
    EXPECT_EQ(ColorText(RGB(255, 0, 0)), ColorText(Pixel(320, 0)));
    // Cell 1 ends at the exclusive corner (639, 239), so (638, 238) is the last pixel of its
    // frame.
    EXPECT_EQ(ColorText(RGB(255, 0, 0)), ColorText(Pixel(638, 238)));

    Mark();
    surface.SetHighlightChannel(2);
    EXPECT_TRUE(CellIs(2, kIcon));
    EXPECT_TRUE(CellIs(0, kMarker));
    EXPECT_TRUE(CellIs(1, kMarker));
    EXPECT_EQ(ColorText(RGB(0xA4, 0xA4, 0xA4)), ColorText(Pixel(0, 240)));
    Mark();
    // The highlight moves from 2 to 3, and both cells are redrawn. Cell 1 is still selected but
    // keeps the marker, since its look did not change.
    surface.SetHighlightChannel(3);
    EXPECT_TRUE(CellIs(2, kIcon));
    EXPECT_TRUE(CellIs(3, kIcon));
    EXPECT_TRUE(CellIs(1, kMarker));
    EXPECT_EQ(ColorText(kIcon), ColorText(Pixel(0, 240))) << "the old highlight is gone";
    EXPECT_EQ(ColorText(RGB(0xA4, 0xA4, 0xA4)), ColorText(Pixel(320, 240)));
    Mark();
    surface.SetHighlightChannel(-1);
    EXPECT_TRUE(CellIs(3, kIcon));
    EXPECT_TRUE(CellIs(2, kMarker));
    EXPECT_EQ(ColorText(kIcon), ColorText(Pixel(320, 240)));
}

TEST_F(DisplaySurfaceTest, SetWindowToANewSizeRecreatesTheBackEndAndRepaints) {
    Store(0, SolidFrame(&allocator, 64, 48, kRed));
    Store(3, SolidFrame(&allocator, 64, 48, kBlue));
    // Counts are compared with these values because SetUp has already made one back-end.
    const int created = factory.created, released = factory.released;
    Mark();
    const RECT small = {0, 0, 320, 240};
    // SetWindow repaints by itself: no redraw is requested before the pixels are checked.
    EXPECT_TRUE(surface.SetWindow(window.Get(), &small));
    EXPECT_EQ(created + 1, factory.created);
    EXPECT_EQ(released + 1, factory.released);
    EXPECT_TRUE(EqualRect(&small, &factory.lastRect));
    EXPECT_EQ(1u, factory.live.size());
    RECT rect;
    surface.GetChannelRect(&rect, 3);
    // In half the size a step is 160 x 120, so cell 3 starts at (160, 120) and column 159 is the
    // gap.
    EXPECT_TRUE(SameRect(RECT{160, 120, 319, 239}, rect));
    EXPECT_EQ(3, surface.ChannelAtPoint(POINT{200, 200}));
    EXPECT_EQ(-1, surface.ChannelAtPoint(POINT{159, 10})) << "the gap column";
    const RECT cell3 = {170, 130, 300, 220};
    for (COLORREF pixel : window.Capture(cell3))
        ASSERT_EQ(ColorText(ExpectedColour(kBlue)), ColorText(pixel));
    const RECT cell0 = {10, 10, 150, 110};
    for (COLORREF pixel : window.Capture(cell0))
        ASSERT_EQ(ColorText(ExpectedColour(kRed)), ColorText(pixel));
    EXPECT_EQ(ColorText(kMarker), ColorText(Pixel(400, 300))) << "outside the new rectangle nothing is drawn";

    EXPECT_TRUE(surface.SetWindow(window.Get(), &small));
    EXPECT_EQ(created + 1, factory.created) << "the same window and rectangle change nothing";
}

TEST_F(DisplaySurfaceTest, SetShownAndSetEnabledReleaseAndRebuild) {
    // Drops what SetUp recorded, so the list shows just the calls caused below.
    factory.calls.clear();
    surface.SetShown(FALSE);
    EXPECT_FALSE(surface.HasDisplay());
    EXPECT_TRUE(factory.live.empty());
    // The back-end has to be gone before the factory is told that the display is inactive; on the
    // way back, active comes before create.
    EXPECT_EQ((std::vector<std::string>{"release", "inactive"}), factory.calls);
    Mark();
    surface.RedrawAll();
    EXPECT_TRUE(CellIs(0, 0x45413F, 0)) << "without a back-end the window is filled with the background";
    surface.SetShown(FALSE);
    // With both switched off, turning one on again must not build anything; the back-end needs
    // both.
    surface.SetEnabled(FALSE);
    factory.calls.clear();
    surface.SetShown(TRUE);
    EXPECT_FALSE(surface.HasDisplay()) << "still disabled";
    EXPECT_TRUE(factory.calls.empty());
    // 2 counts as TRUE, so the later SetEnabled(TRUE) is no change and must not rebuild.
    surface.SetEnabled(2);   // any non-zero value
    EXPECT_TRUE(surface.HasDisplay());
    EXPECT_EQ((std::vector<std::string>{"active", "create"}), factory.calls);
    surface.SetEnabled(TRUE);
    EXPECT_EQ(2u, factory.calls.size()) << "no change, nothing rebuilt";
}

TEST_F(DisplaySurfaceTest, SetBitmapWithABackEndRebuildsItBeforeTheOldBitmapGoes) {
    HBITMAP old = factory.lastIcons;
    ASSERT_NE(nullptr, old);
    HBITMAP blue = SolidBitmap(8, 8, RGB(0, 0, 255));
    const int created = factory.created;
    surface.SetBitmap(blue);
    EXPECT_TRUE(factory.iconAliveAtRelease) << "the back-end went while its bitmap still existed";
    // GetObjectType gives 0 for a handle that no longer exists.
    EXPECT_EQ(0u, GetObjectType(old)) << "the old bitmap is deleted";
    EXPECT_EQ(created + 1, factory.created);
    EXPECT_EQ(blue, factory.lastIcons);
    EXPECT_TRUE(CellIs(1, RGB(0, 0, 255))) << "the new back-end draws the new bitmap";
    // Without a check for the same handle, replacing would delete the very bitmap that is to be
    // kept.
    surface.SetBitmap(blue);
    EXPECT_EQ(created + 1, factory.created) << "the same bitmap again changes nothing";
    EXPECT_NE(0u, GetObjectType(blue));
}

TEST_F(DisplaySurfaceTest, RateFormatKeepsThirtyOneCharacters) {
    surface.SetRateFormat("%d frames per second, measured here");
    // The recorded format comes from making a back-end, so hiding and showing forces a new one
    // that receives the new text.
    surface.SetShown(FALSE);
    surface.SetShown(TRUE);
    // The text has 35 characters; the cut drops the final word "here".
    EXPECT_EQ(std::string("%d frames per second, measured here").substr(0, 31), factory.lastRateFormat);
}

TEST_F(DisplaySurfaceTest, LayoutNotifiersAndTheCellMap) {
    CParamRecorder layouts;
    surface.LayoutNotifier().GetCallbackExNotifier()->Register(&layouts, nullptr, 0);
    const UINT kApplied = WM_APP + 0x68;
    surface.LayoutAppliedNotifier().Register(window.Get(), kApplied, 0, 0);
    // Empties the queue of this message, so that the counts below start at zero.
    TakeMessages(window.Get(), kApplied);
    surface.SetCurrentLayout(3);   // pattern 1: one cell
    EXPECT_EQ(std::vector<int>{3}, layouts.params);
    EXPECT_EQ(1, TakeMessages(window.Get(), kApplied));
    CDisplayCellMap map(0);
    surface.GetCellMap(&map);
    RECT rect;
    EXPECT_TRUE(SameRect(RECT{0, 0, 639, 479}, *map.GetCellRect(&rect, 0)));
    // The one-cell pattern has no cell 1, so its rectangle is empty.
    EXPECT_TRUE(IsRectEmpty(map.GetCellRect(&rect, 1)));
    EXPECT_EQ(0, surface.CellOfChannel(0));
    // Channel 17 sat in cell 17, which this pattern does not show. The swap still sends channel 0
    // there, and CellOfChannel reports that hidden cell.
    surface.PutChannelInCell(17, 0);
    EXPECT_EQ(1, TakeMessages(window.Get(), kApplied));
    EXPECT_EQ(0, surface.CellOfChannel(17));
    EXPECT_EQ(17, surface.CellOfChannel(0)) << "the two swapped";
    surface.LayoutAppliedNotifier().Unregister(window.Get(), kApplied, 0, 0);
    // The recorder is local to this test while the surface belongs to the fixture and outlives it,
    // so it must be unregistered here.
    surface.LayoutNotifier().GetCallbackExNotifier()->Unregister(&layouts, nullptr, 0);
}
