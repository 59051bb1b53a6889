// Layout records and the cell map.
#include <gtest/gtest.h>

#include <string>

#include "client/display/display_cell_map.h"
#include "client/display/display_layout.h"
#include "client/display/display_pattern.h"
#include "display_test_util.h"
#include "runtime/storage/storage_buf.h"

namespace {

// Identity() refills this one table on each call and returns its address, so the pointer stays
// valid after the call. Entry i holds i: cell i shows camera i.
int kIdentity[64];
const int* Identity() {
    for (int i = 0; i < 64; ++i)
        kIdentity[i] = i;
    return kIdentity;
}

}  // namespace

// The second constructor argument is the camera of cell 0, and the following cells count up modulo
// 512. Starting at 500, cell 11 gets 511 and cell 12 gets 512 mod 512 = 0.
TEST(DisplayLayoutTest, ConstructionAndCells) {
    CDisplayLayout layout(3, 0);
    EXPECT_EQ("", layout.name);
    EXPECT_EQ(5, layout.time);
    EXPECT_EQ(-1, layout.selected);
    EXPECT_EQ(3, layout.pattern);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i, layout.CameraOfCell(i));
    CDisplayLayout shifted(0, 500);
    EXPECT_EQ(500, shifted.CameraOfCell(0));
    EXPECT_EQ(511, shifted.CameraOfCell(11));
    EXPECT_EQ(0, shifted.CameraOfCell(12)) << "modulo 512";
    // A cell outside 0 to 63 answers 0, which is also a real camera number, so the result alone
    // does not tell a caller that the cell was bad. The cell map answers -1 instead.
    EXPECT_EQ(0, layout.CameraOfCell(70));
    EXPECT_EQ(0, layout.CameraOfCell(-1));

    CDisplayLayout copy = shifted;
    copy.name = "copy";
    EXPECT_EQ(500, copy.CameraOfCell(0));
    EXPECT_EQ("", shifted.name);
}

// Giving a cell a camera that another cell shows exchanges the two: cell 3 takes 17 and cell 17
// takes 3. Camera 100 is in no cell of the default layout, so there is nothing to exchange with
// and cell 17 keeps 17.
TEST(DisplayLayoutTest, SetCameraOfCellSwaps) {
    struct Case {
        const char* what;
        int cell, camera, expectedResult;
        int checkCell, checkCamera;   // one more cell to check
    } cases[] = {
        {"swap with the cell that showed it", 3, 17, 3, 17, 3},
        {"a camera in no cell", 3, 100, 3, 17, 17},
        {"the cell itself", 5, 5, 5, 5, 5},
        {"cell 64", 64, 5, 0, 5, 5},
        {"negative cell", -1, 5, 0, 5, 5},
    };
    for (const Case& c : cases) {
        CDisplayLayout layout;
        EXPECT_EQ(c.expectedResult, layout.SetCameraOfCell(c.cell, c.camera)) << c.what;
        if (c.cell >= 0 && c.cell < 64)
            EXPECT_EQ(c.camera, layout.CameraOfCell(c.cell)) << c.what;
        EXPECT_EQ(c.checkCamera, layout.CameraOfCell(c.checkCell)) << c.what;
    }
    // Here camera 17 is not in cell 17, so the swap has to search for the cell that shows it. It
    // finds cell 9, which receives 3, the camera that cell 3 gives up.
    CDisplayLayout layout;
    layout.SetCameraOfCell(9, 17);   // cell 9 shows 17, cell 17 shows 9
    EXPECT_EQ(3, layout.SetCameraOfCell(3, 17));
    EXPECT_EQ(17, layout.CameraOfCell(3));
    EXPECT_EQ(3, layout.CameraOfCell(9));
}

// The storage's mode decides whether Exchange writes the record or reads it. The test saves a
// layout, alters one number in the saved text and loads the result into a fresh layout.
TEST(DisplayLayoutTest, ExchangeRoundTrip) {
    CDisplayLayout layout(7, 0);
    layout.name = "Gate";
    layout.time = 12;
    layout.selected = 40;
    layout.GetCameras()[2] = 300;
    CStorageBuf saved;
    saved.SetPrefix("layout0");
    saved.SetMode(CStorage::kSave);
    layout.Exchange(&saved, FALSE);
    EXPECT_TRUE(saved.HasValue("time"));
    EXPECT_TRUE(saved.HasValue("name"));
    EXPECT_TRUE(saved.HasValue("cameras"));
    EXPECT_TRUE(saved.HasValue("selected"));
    EXPECT_FALSE(saved.HasValue("pattern")) << "only with withPattern";
    EXPECT_NE(std::string::npos, saved.GetDescription("cameras").find("Cameras"));
    layout.Exchange(&saved, TRUE);
    ASSERT_TRUE(saved.HasValue("pattern"));
    EXPECT_NE(std::string::npos, saved.GetDescription("pattern").find("Pattern."));

    CStorageBuf load;
    load.SetPrefix("layout0");
    load.SetMode(CStorage::kLoad);
    for (const char* key : {"time", "name", "cameras", "selected", "pattern"})
        load.SetValue(key, saved.Take(key, false).c_str());
    std::string cameras = load.Take("cameras", true);
    // The list is separated by commas and starts with cell 0, so replacing the text before the
    // first comma changes that cell alone: "0,1,300" becomes "700,1,300".
    cameras.replace(0, cameras.find(','), "700");   // cell 0 out of range
    load.SetValue("cameras", cameras.c_str());
    CDisplayLayout back;
    back.Exchange(&load, FALSE);
    EXPECT_EQ("Gate", back.name);
    EXPECT_EQ(12, back.time);
    EXPECT_EQ(40, back.selected);
    EXPECT_EQ(511, back.CameraOfCell(0)) << "700 clamped";
    EXPECT_EQ(300, back.CameraOfCell(2));
    EXPECT_EQ(0, back.pattern) << "without withPattern the pattern is not read";
    back.Exchange(&load, TRUE);
    EXPECT_EQ(7, back.pattern);
}

// Lattice lines are scaled to the window and moved by its origin, then the gap is taken off the
// right and bottom edges. In a 640 x 480 window, cell 1 of 2 x 2 spans 320 to 640 and 0 to 240, so
// gap 1 gives {320, 0, 639, 239}. Cells at the window's own edge lose the gap too.
TEST(DisplayCellMapTest, ComputeAsATable) {
    CDisplayPattern two = Lattice(2, 2);
    CDisplayPattern one;   // default: one cell, empty panel
    struct Case {
        const char* what;
        CDisplayPattern* pattern;
        RECT window;
        int gap, cell;
        RECT expected;
    } cases[] = {
        {"2 x 2 cell 1, gap 1", &two, {0, 0, 640, 480}, 1, 1, {320, 0, 639, 239}},
        {"2 x 2 cell 2, gap 1", &two, {0, 0, 640, 480}, 1, 2, {0, 240, 319, 479}},
        {"2 x 2 cell 1, gap 0", &two, {0, 0, 640, 480}, 0, 1, {320, 0, 640, 240}},
        {"offset window", &two, {10, 20, 650, 500}, 1, 3, {330, 260, 649, 499}},
        {"a cell the pattern lacks", &two, {0, 0, 640, 480}, 1, 4, {0, 0, 0, 0}},
        {"default pattern", &one, {0, 0, 640, 480}, 1, 0, {0, 0, 639, 479}},
        {"empty window", &two, {0, 0, 0, 480}, 1, 0, {0, 0, 0, 0}},
        {"no pattern", nullptr, {0, 0, 640, 480}, 1, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CDisplayCellMap map(c.gap);
        map.SetLayout(c.window.left, c.window.top, c.window.right, c.window.bottom, c.pattern, Identity());
        RECT rect;
        map.GetCellRect(&rect, c.cell);
        EXPECT_TRUE(SameRect(c.expected, rect)) << c.what << ": " << RectText(rect);
    }
}

TEST(DisplayCellMapTest, PanelMappedWithTheCells) {
    CDisplayPattern pattern = Lattice(2, 2);
    // The panel is given in lattice units and may reach outside the window: column -1 maps to
    // -320, and column 3 maps to 960, less the gap of 1.
    pattern.SetPanel({-1, 0, 3, 1});
    CDisplayCellMap map(1);
    map.SetLayout(0, 0, 640, 480, &pattern, Identity());
    RECT panel;
    EXPECT_TRUE(SameRect({-320, 0, 959, 239}, *map.GetPanel(&panel))) << RectText(panel);
    CDisplayPattern one;
    map.SetLayout(0, 0, 640, 480, &one, Identity());
    EXPECT_TRUE(IsRectEmpty(map.GetPanel(&panel))) << "the default's empty panel: " << RectText(panel);
}

// The map can be queried before SetLayout is called. Cell 0 then has the rectangle that one cell
// over a 10 x 10 window gets with gap 1.
TEST(DisplayCellMapTest, ConstructedWithTheDefaultPattern) {
    CDisplayCellMap map(1);
    RECT rect;
    EXPECT_TRUE(SameRect({0, 0, 9, 9}, *map.GetCellRect(&rect, 0))) << RectText(rect);
    EXPECT_TRUE(IsRectEmpty(map.GetCellRect(&rect, 1)));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i, map.CameraOfCell(i));
    EXPECT_EQ(0, map.CellOfCamera(0));
}

TEST(DisplayCellMapTest, LookupsAndHitTests) {
    CDisplayPattern pattern = Lattice(2, 2);
    int cameras[64];
    for (int i = 0; i < 64; ++i)
        cameras[i] = 100 + i;
    cameras[3] = 101;   // channel 101 in cells 1 and 3
    CDisplayCellMap map(1);
    map.SetLayout(0, 0, 640, 480, &pattern, cameras);

    EXPECT_EQ(3, map.CellOfCamera(101)) << "the later cell wins";
    EXPECT_EQ(-1, map.CellOfCamera(5));
    EXPECT_EQ(-1, map.CellOfCamera(512));
    EXPECT_EQ(-1, map.CellOfCamera(-1));
    EXPECT_EQ(101, map.CameraOfCell(1));
    EXPECT_EQ(-1, map.CameraOfCell(70));
    EXPECT_EQ(-1, map.CameraOfCell(-1));
    RECT rect;
    // The rectangle is found through the camera-to-cell lookup, so a camera shown twice gives the
    // rectangle of cell 3 and not that of cell 1.
    EXPECT_TRUE(SameRect({320, 240, 639, 479}, *map.GetCameraRect(&rect, 101)));
    EXPECT_TRUE(IsRectEmpty(map.GetCameraRect(&rect, 5)));
    EXPECT_TRUE(IsRectEmpty(map.GetCameraRect(&rect, 600)));
    EXPECT_TRUE(IsRectEmpty(map.GetCellRect(&rect, 64)));

    // A rectangle's right and bottom edges lie outside it, as with PtInRect. Cell 0 is {0, 0, 319,
    // 239}, so x = 318 hits it, 319 hits nothing and 320 begins cell 1. A miss gives -1 for the
    // cell and for the camera.
    struct Hit {
        POINT point;
        int cell, camera;
    } hits[] = {
        {{0, 0}, 0, 100},    {{318, 10}, 0, 100}, {{319, 10}, -1, -1},   // the gap column
        {{320, 10}, 1, 101}, {{10, 239}, -1, -1}, {{639, 479}, -1, -1},  {{638, 478}, 3, 101},
        {{-1, 0}, -1, -1},
    };
    for (const Hit& h : hits) {
        EXPECT_EQ(h.cell, map.HitTest(h.point)) << h.point.x << "," << h.point.y;
        EXPECT_EQ(h.camera, map.CameraAtPoint(h.point)) << h.point.x << "," << h.point.y;
    }
    CDisplayCellMap joined(0);
    joined.SetLayout(0, 0, 640, 480, &pattern, cameras);
    EXPECT_EQ(1, joined.HitTest({320, 10})) << "with gap 0 the meeting column is the right cell's";
    EXPECT_EQ(0, joined.HitTest({319, 10}));

    CDisplayCellMap copy(0);
    copy = map;
    EXPECT_EQ(-1, copy.HitTest({319, 10}));
    EXPECT_EQ(3, copy.CellOfCamera(101));
}

TEST(DisplayCellMapTest, SetWithCamerasOutsideTheChannels) {
    RECT rects[64] = {};
    int cameras[64];
    for (int i = 0; i < 64; ++i) {
        cameras[i] = i;
        rects[i] = {i * 10, 0, i * 10 + 9, 9};
    }
    cameras[0] = 600;
    cameras[1] = -1;
    CDisplayCellMap map(1);
    // Set takes finished rectangles and the panel's four edges, with no pattern to scale. A camera
    // outside 0 to 511 stays in the cell table, so CameraAtPoint can return 600, but it gets no
    // entry in the camera-to-cell index. The constructor's entries for cells 0 and 1 must go, or
    // camera 0 would still lead to cell 0.
    map.Set(1, 2, 3, 4, rects, cameras);
    EXPECT_EQ(-1, map.CellOfCamera(0)) << "channel 0 left cell 0";
    EXPECT_EQ(-1, map.CellOfCamera(1));
    EXPECT_EQ(2, map.CellOfCamera(2));
    EXPECT_EQ(63, map.CellOfCamera(63));
    EXPECT_EQ(-1, map.CellOfCamera(511)) << "the index past 63 is untouched";
    EXPECT_EQ(600, map.CameraOfCell(0));
    EXPECT_EQ(-1, map.CameraOfCell(1));
    RECT rect;
    EXPECT_TRUE(IsRectEmpty(map.GetCameraRect(&rect, 600)));
    EXPECT_TRUE(IsRectEmpty(map.GetCameraRect(&rect, -1)));
    RECT panel;
    EXPECT_TRUE(SameRect({1, 2, 3, 4}, *map.GetPanel(&panel)));
    RECT all[64];
    map.GetCellRects(all);
    EXPECT_TRUE(SameRect({630, 0, 639, 9}, all[63]));
    EXPECT_EQ(600, map.CameraAtPoint({5, 5}));
    EXPECT_EQ(0, map.HitTest({5, 5}));
}

// A pattern of another implementation that reports all 81 areas of a 9 x 9
// lattice.
struct NineByNine : public IDisplayPattern {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE* STDMETHODCALLTYPE GetLattice(SIZE* out) override {
        *out = {9, 9};
        return out;
    }
    RECT* STDMETHODCALLTYPE GetPanel(RECT* out) override {
        SetRectEmpty(out);
        return out;
    }
    int STDMETHODCALLTYPE GetAreaCount() override { return 81; }
    RECT* STDMETHODCALLTYPE GetArea(RECT* out, int i) override {
        // Counting the requests tells a map that stops after 64 areas from one that reads all 81
        // and drops the rest. CDisplayPattern cannot show this, since it holds no more than 64
        // itself.
        ++reads;
        *out = {i % 9, i / 9, i % 9 + 1, i / 9 + 1};
        return out;
    }
    int STDMETHODCALLTYPE GetIcon() override { return 0; }
    int reads = 0;
};

TEST(DisplayCellMapTest, AtMost64AreasAreMapped) {
    CDisplayPattern pattern = Lattice(9, 9);   // AddArea stops at 64
    EXPECT_EQ(64, pattern.GetAreaCount());
    NineByNine wide;
    CDisplayCellMap map(1);
    map.SetLayout(0, 0, 900, 900, &wide, Identity());
    EXPECT_EQ(64, wide.reads);
    RECT rect;
    // Area 63 is column 63 % 9 = 0 and row 63 / 9 = 7 of cells 100 wide and high, hence 0 to 99
    // and 700 to 799 with the gap off. The point (150, 750) lies in column 1 of that row, which is
    // area 64.
    EXPECT_TRUE(SameRect({0, 700, 99, 799}, *map.GetCellRect(&rect, 63))) << RectText(rect);
    EXPECT_EQ(63, map.HitTest({50, 750}));
    EXPECT_EQ(-1, map.HitTest({150, 750})) << "area 64 is not mapped";
}
