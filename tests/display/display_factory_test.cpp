// The display factory, the back-end contract and the GDI back-end's table.
#include <gtest/gtest.h>

#include <string.h>

#include <type_traits>

#include "client/display/display_factory.h"
#include "client/display/display_pattern.h"
#include "client/display/display_video_gdi.h"
#include "display_test_window.h"
#include "slot_of.h"

// Checks the contract between the factory, its back-ends and their callers, from the order of the
// virtual methods to the cells a layout produces. SetType stores a clamped type, and CreateDisplay
// then builds the back-end for the type stored at that moment. A display is handed out without a
// counted reference and must go back through ReleaseDisplay, whereas the factory is counted and
// ends with its last Release. The GDI back-end is also built directly, to look at its memory
// bitmap and at how channels map to rectangles.
TEST(DisplayFactoryTest, SlotOrder) {
    // Slots 0 to 2 belong to IUnknown, so an interface's own methods start at 3. Callers reach a
    // method by its slot, so inserting or reordering virtual methods would make existing callers
    // run the wrong one. What a class adds follows its interface: the factory's start at 11, after
    // GetTypeName at 10.
    struct Case {
        const char* what;
        int slot, expected;
    } cases[] = {
        {"SetActive", SlotOf(&IDisplayFactory::SetActive), 3},
        {"CreateDisplay", SlotOf(&IDisplayFactory::CreateDisplay), 4},
        {"ReleaseDisplay", SlotOf(&IDisplayFactory::ReleaseDisplay), 5},
        {"GetTypeCount", SlotOf(&IDisplayFactory::GetTypeCount), 6},
        {"SetType", SlotOf(&IDisplayFactory::SetType), 7},
        {"GetType", SlotOf(&IDisplayFactory::GetType), 8},
        {"Reserved", SlotOf(&IDisplayFactory::Reserved), 9},
        {"GetTypeName", SlotOf(&IDisplayFactory::GetTypeName), 10},
        {"factory deleting destructor", SlotOf(&CDisplayFactory::DeletingDestructor), 11},
        {"factory NonDelegatingQueryInterface", SlotOf(&CDisplayFactory::NonDelegatingQueryInterface), 12},
        {"Init", SlotOf(&IDisplayVideo::Init), 3},
        {"Close", SlotOf(&IDisplayVideo::Close), 4},
        {"FillBackground", SlotOf(&IDisplayVideo::FillBackground), 5},
        {"DrawCell", SlotOf(&IDisplayVideo::DrawCell), 6},
        {"Present", SlotOf(&IDisplayVideo::Present), 7},
        {"SetLayout", SlotOf(&IDisplayVideo::SetLayout), 8},
        {"GetLayout", SlotOf(&IDisplayVideo::GetLayout), 9},
        {"GetClassName", SlotOf(&IDisplayVideo::GetClassName), 10},
        {"GetDescription", SlotOf(&IDisplayVideo::GetDescription), 11},
        {"GetCaps", SlotOf(&IDisplayVideo::GetCaps), 12},
        {"video deleting destructor", SlotOf(&IDisplayVideo::DeletingDestructor), 13},
        {"GetCellRect", SlotOf(&IDisplayVideo::GetCellRect), 14},
        {"GDI NonDelegatingQueryInterface", SlotOf(&CDisplayVideoGDI::NonDelegatingQueryInterface), 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.slot) << c.what;
    // A class with a virtual function or a data member is not empty, so this fails as soon as the
    // marker gains either.
    EXPECT_TRUE(std::is_empty<IDisplay>::value) << "IDisplay is an empty marker";
}

TEST(DisplayFactoryTest, TypesNamesAndClamping) {
    CDisplayFactory factory;
    EXPECT_EQ(0, factory.GetType());
    EXPECT_EQ(6, factory.GetTypeCount());
    EXPECT_EQ(0, factory.Reserved());
    factory.SetActive(TRUE);
    struct Name {
        int type;
        const char* name;
    } names[] = {{0, "DX default"}, {1, "DX Overlay"}, {2, "DX YUV12"}, {3, "DX YUY2"}, {4, "DX RGB565"},
                 {5, "GDI"},        {6, "Unknown"},    {-1, "Unknown"}, {99, "Unknown"}};
    for (const Name& n : names)
        EXPECT_STREQ(n.name, factory.GetTypeName(n.type)) << n.type;
    // The stored type is limited to 0 through 6, both included. 6 is one past the last named type
    // but is kept as it is, so 9 becomes 6, not 5.
    struct Clamp {
        int set, stored;
    } clamps[] = {{-3, 0}, {9, 6}, {6, 6}, {5, 5}, {0, 0}, {3, 3}, {INT_MIN, 0}, {INT_MAX, 6}};
    for (const Clamp& c : clamps) {
        factory.SetType(c.set);
        EXPECT_EQ(c.stored, factory.GetType()) << "SetType(" << c.set << ")";
    }
    EXPECT_EQ(DisplayBackEnd::kYuy2, CDisplayFactory::BackEndOfType(4)) << "RGB565 is the YUY2 back-end";
    EXPECT_EQ(DisplayBackEnd::kYuy2, CDisplayFactory::BackEndOfType(3));
    EXPECT_EQ(DisplayBackEnd::kYuv12, CDisplayFactory::BackEndOfType(2));
    EXPECT_EQ(DisplayBackEnd::kOverlay, CDisplayFactory::BackEndOfType(1));
    EXPECT_EQ(DisplayBackEnd::kGdi, CDisplayFactory::BackEndOfType(5));
    // Type 6 has no name of its own but still maps to a back-end, so the highest value SetType can
    // store remains usable.
    EXPECT_EQ(DisplayBackEnd::kGdi, CDisplayFactory::BackEndOfType(6));
}

TEST(DisplayFactoryTest, EveryTypeBuildsAWorkingBackEnd) {
    CTestWindow window(320, 240);
    ASSERT_NE(nullptr, window.Get());
    CDisplayFactory* factory = nullptr;
    AttachNewObject(factory, new CDisplayFactory);
    const RECT rect = {0, 0, 320, 240};
    // Under this Wine the type-0 chain ends on YUY2 (no YV12 conversion, no
    // overlays); types 1 and 2 are their back-ends whose Init failed.
    auto described = [](int type) {
        // Types below 0 are clamped to 0 and share its result; type 4 has the same back-end as
        // type 3.
        if (type <= 0 || type == 3 || type == 4)
            return L"Display type: DIRECTX/YUY2(fastest)";
        if (type == 1)
            return L"Display type: OVERLAY(fastest)";
        if (type == 2)
            return L"Display type: DIRECTX/YUV12(fastest)";
        return L"Display type: GDI(slowest)";
    };
    // The range passes both limits, so the clamped values have to build a display as well.
    for (int type = -3; type <= 9; ++type) {
        factory->SetType(type);
        IDisplayVideo* display = factory->CreateDisplay(window.Get(), &rect, 0x123456, nullptr, "%d");
        ASSERT_NE(nullptr, display) << type;
        EXPECT_STREQ(L"CDisplayFactory", display->GetClassName()) << type;
        EXPECT_STREQ(described(type), display->GetDescription()) << type;
        BYTE caps[136];
        // The pattern makes untouched bytes visible: the first 128 must turn to 0, and byte 128
        // must still be 0xAB. The buffer is 8 bytes longer, so a slight overrun lands inside it.
        memset(caps, 0xAB, sizeof caps);
        display->GetCaps(caps);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(0, caps[i]) << "caps byte " << i;
        EXPECT_EQ(0xAB, caps[128]) << "exactly 128 bytes";
        // The cast is valid only for types 5 and up, which build the GDI back-end. Its memory DC
        // exists only between Init and Close.
        if (type >= 5)
            EXPECT_NE(nullptr, static_cast<CDisplayVideoGDI*>(display)->GetMemoryDc()) << "Init ran";

        // A junk value shows that QueryInterface writes the pointer itself: the object on success,
        // null on failure.
        void* out = reinterpret_cast<void*>(0xdeadbeef);
        ASSERT_EQ(S_OK, display->QueryInterface(IID_IDisplayVideo, &out));
        EXPECT_EQ(display, out);
        // QueryInterface raised the count from 0 to 1 and this takes it back to 0, yet the object
        // is used again below. Only ReleaseDisplay ends its life.
        EXPECT_EQ(0u, display->Release()) << "handed out uncounted; Release does not destroy it";
        out = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(E_NOINTERFACE, display->QueryInterface(IID_IDisplayFactory, &out));
        EXPECT_EQ(nullptr, out);
        factory->ReleaseDisplay(display);
    }
    factory->ReleaseDisplay(nullptr);

    void* out = nullptr;
    ASSERT_EQ(S_OK, factory->QueryInterface(IID_IDisplayFactory, &out));
    EXPECT_EQ(static_cast<IDisplayFactory*>(factory), out);
    EXPECT_EQ(1u, factory->Release());
    ASSERT_EQ(S_OK, factory->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(1u, factory->Release());
    // The refused query must not add a reference, or the last Release would return 1 instead of 0.
    EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_IDisplayVideo, &out));
    EXPECT_EQ(0u, factory->Release());
}

// Each side of the memory bitmap is rounded up to an even number and is at least 2: 201 x 151
// becomes 202 x 152, and empty or inverted rectangles give 2 x 2.
TEST(DisplayFactoryTest, GdiInitSizesAndClose) {
    CTestWindow window(320, 240);
    struct Case {
        RECT rect;
        int width, height;
    } cases[] = {{{0, 0, 320, 240}, 320, 240}, {{0, 0, 201, 151}, 202, 152}, {{10, 10, 10, 10}, 2, 2},
                 {{5, 5, 0, 0}, 2, 2}};
    for (const Case& c : cases) {
        CDisplayVideoGDI display(window.Get(), c.rect, 0, nullptr, "%d");
        ASSERT_EQ(TRUE, display.Init());
        // The handle is kept so that it can be looked up after Close; GetObjectType returns 0 for
        // a handle that is no longer an object.
        HBITMAP dib = static_cast<HBITMAP>(GetCurrentObject(display.GetMemoryDc(), OBJ_BITMAP));
        BITMAP info = {};
        ASSERT_EQ(static_cast<int>(sizeof info), GetObject(dib, sizeof info, &info));
        EXPECT_EQ(c.width, info.bmWidth);
        EXPECT_EQ(c.height, info.bmHeight);
        EXPECT_EQ(24, info.bmBitsPixel);
        display.Close();
        EXPECT_EQ(nullptr, display.GetMemoryDc());
        EXPECT_EQ(0, GetObjectType(dib)) << "the DIB section is deleted";
        display.Close();   // twice is harmless
    }
}

TEST(DisplayFactoryTest, LayoutThroughTheBackEnd) {
    CTestWindow window(640, 480);
    CDisplayVideoGDI display(window.Get(), {0, 0, 640, 480}, 0, nullptr, "%d");
    ASSERT_EQ(TRUE, display.Init());
    CDisplayPattern pattern;
    pattern.ClearAreas();
    pattern.SetLattice(2, 2);
    // Areas are in lattice units, right and bottom exclusive: {1, 0, 2, 1} is the upper right
    // quarter of a 2 x 2 lattice.
    pattern.AddArea({0, 0, 1, 1});
    pattern.AddArea({1, 0, 2, 1});
    pattern.SetPanel({0, 0, 2, 1});
    int cameras[64];
    // Channels start at 40, so the second area shows channel 41, and a mix-up of channel and
    // position would show.
    for (int i = 0; i < 64; ++i)
        cameras[i] = 40 + i;
    display.SetLayout(7, &pattern, cameras);
    RECT rects[64];
    RECT panel;
    display.GetLayout(rects, &panel);
    // The panel covers the upper half of 640 x 480. Its right and bottom come out one pixel short
    // of 640 and 240.
    EXPECT_EQ(639, panel.right);
    EXPECT_EQ(239, panel.bottom);
    EXPECT_EQ(320, rects[1].left);
    // Only two areas were added, so the entries from index 2 on have no cell.
    EXPECT_TRUE(IsRectEmpty(&rects[2]));
    RECT cell;
    display.GetCellRect(&cell, 41);
    EXPECT_EQ(320, cell.left);
    EXPECT_EQ(639, cell.right);
    // Channel 0 is not among the cameras 40 to 103, so its rectangle is empty.
    EXPECT_TRUE(IsRectEmpty(display.GetCellRect(&cell, 0)));
    display.GetLayout(nullptr, nullptr);   // no outs: nothing happens
}
