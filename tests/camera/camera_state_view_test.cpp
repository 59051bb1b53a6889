/*
 * Checks the object that folds the size and flags of several views into one size, flag A, flag B
 * and mode. AddView returns a handle, and the setters and RemoveView take it back to find the
 * entry. Width and height are the largest among the entries, each taken on its own; a flag is set
 * while some entry has it, though a new entry's flag B counts only from a later recompute. Flag A
 * and the size against the screen limits decide the mode. Notifiers fire for aggregates that
 * changed, with any-change last.
 */
#include <gtest/gtest.h>

#include "camera_test_util.h"
#include "engine/camera/camera_state_view.h"
#include "slot_of.h"

namespace {

class CameraStateViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Half the screen less 200 and less 150: 1280 / 2 - 200 = 440 and 1024 / 2 - 150 = 362.
        // Set here so that the results do not depend on the display of the machine.
        view.SetScreenSize(1280, 1024);   // small-mode limits 440 x 362
        recorder.Watch(view.ModeNotifier(), "mode");
        recorder.Watch(view.FlagANotifier(), "A");
        recorder.Watch(view.SizeNotifier(), "size");
        recorder.Watch(view.FlagBNotifier(), "B");
        recorder.Watch(view.AnyChangeNotifier(), "any");
    }
    void TearDown() override { recorder.UnwatchAll(); }

    SIZE Size() { return view.GetSize(); }

    CCameraStateView view{nullptr};
    CFiringRecorder recorder;
};

// Flag A wins over the size, so 100 x 100 and 1920 x 1080 both give full mode. Without it both
// limits are inclusive and both must hold: 440 x 362 is small, one pixel more either way is large.
TEST_F(CameraStateViewTest, ModeTableAtAScreenOf1280By1024) {
    struct Case {
        int width, height;
        BOOL flagA;
        int mode;
    } cases[] = {
        {440, 362, FALSE, CAMERA_VIEW_MODE_SMALL}, {441, 362, FALSE, CAMERA_VIEW_MODE_LARGE},
        {440, 363, FALSE, CAMERA_VIEW_MODE_LARGE}, {0, 0, FALSE, CAMERA_VIEW_MODE_SMALL},
        {100, 100, TRUE, CAMERA_VIEW_MODE_FULL},   {1920, 1080, TRUE, CAMERA_VIEW_MODE_FULL},
        {1920, 1080, FALSE, CAMERA_VIEW_MODE_LARGE},
    };
    for (const Case& c : cases) {
        // A new object for each case, because earlier entries would stay and a width of 441 would
        // go on ruling the maximum.
        CCameraStateView v(nullptr);
        v.SetScreenSize(1280, 1024);
        LONGLONG entry = v.AddView();
        EXPECT_TRUE(v.SetSize(entry, c.width, c.height));
        EXPECT_TRUE(v.SetFlagA(entry, c.flagA));
        EXPECT_EQ(c.mode, v.GetMode()) << c.width << " x " << c.height << " flag A " << c.flagA;
    }
}

TEST_F(CameraStateViewTest, NewViewStartsInSmallModeWithNothingAggregated) {
    EXPECT_EQ(CAMERA_VIEW_MODE_SMALL, view.GetMode());
    EXPECT_EQ(0, Size().cx);
    EXPECT_EQ(0, Size().cy);
    EXPECT_FALSE(view.GetFlagA());
    EXPECT_FALSE(view.GetFlagB());
}

TEST_F(CameraStateViewTest, AddViewFiresNothingAndFlagBWaitsForARecompute) {
    LONGLONG entry = view.AddView();
    EXPECT_EQ(static_cast<LONGLONG>(static_cast<LONG>(entry)), entry) << "a sign-extended 32-bit address";
    EXPECT_FALSE(view.GetFlagB()) << "the new entry's flag B is not aggregated yet";
    EXPECT_TRUE(view.SetFlagB(entry, TRUE));
    EXPECT_FALSE(view.GetFlagB()) << "the entry already has 1: nothing changes";
    EXPECT_EQ("(nothing)", Joined(recorder.Names()));
    // Passing through FALSE is what makes the flag visible: the entry goes from 1 to 0, which
    // matches the aggregate, then back to 1, which the aggregate now takes over.
    EXPECT_TRUE(view.SetFlagB(entry, FALSE));
    EXPECT_TRUE(view.SetFlagB(entry, TRUE));
    EXPECT_TRUE(view.GetFlagB());
    EXPECT_EQ("B, any", Joined(recorder.Names())) << "0 recomputed (no change), then 1 set the aggregate";
}

TEST_F(CameraStateViewTest, RemovingTheLargestEntryRecomputes) {
    LONGLONG small = view.AddView();
    LONGLONG large = view.AddView();
    view.SetSize(small, 320, 240);
    view.SetSize(large, 640, 480);
    EXPECT_EQ(640, Size().cx);
    EXPECT_EQ(CAMERA_VIEW_MODE_LARGE, view.GetMode());
    recorder.Clear();
    // What is left fits within 440 x 362, so the mode falls back to small and fires along with the
    // size.
    EXPECT_TRUE(view.RemoveView(large));
    EXPECT_EQ(320, Size().cx);
    EXPECT_EQ(240, Size().cy);
    EXPECT_EQ("size, mode, any", Joined(recorder.Names()));
    EXPECT_FALSE(view.RemoveView(large)) << "a second removal finds nothing";
    EXPECT_EQ(1, view.EntryCount());
}

TEST_F(CameraStateViewTest, SizeUpdates) {
    LONGLONG a = view.AddView();
    LONGLONG b = view.AddView();
    view.SetSize(a, 300, 200);
    recorder.Clear();
    EXPECT_TRUE(view.SetSize(a, 300, 200));
    EXPECT_EQ("(nothing)", Joined(recorder.Names())) << "the entry's own size again";
    // The maxima come from different entries: 300 from a and 400 from b. 400 is above the 362
    // limit, so the mode changes as well.
    EXPECT_TRUE(view.SetSize(b, 100, 400));
    EXPECT_EQ(300, Size().cx) << "width and height maximised apart";
    EXPECT_EQ(400, Size().cy);
    EXPECT_EQ("size, mode, any", Joined(recorder.Names()));
    recorder.Clear();
    // Width drops to max(50, 100) = 100 and height stays 400, so the mode is still large and does
    // not fire.
    EXPECT_TRUE(view.SetSize(a, 50, 50));   // the entry that gave the width shrinks
    EXPECT_EQ(100, Size().cx);
    EXPECT_EQ(400, Size().cy);
    EXPECT_EQ("size, any", Joined(recorder.Names()));
}

TEST_F(CameraStateViewTest, FlagAOfAnyEntryGivesModeZeroUntilItsLastIsCleared) {
    LONGLONG a = view.AddView();
    LONGLONG b = view.AddView();
    view.SetFlagA(a, TRUE);
    view.SetFlagA(b, TRUE);
    EXPECT_EQ("A, mode, any", Joined(recorder.Names()));
    recorder.Clear();
    view.SetFlagA(a, FALSE);
    EXPECT_EQ(CAMERA_VIEW_MODE_FULL, view.GetMode()) << "b still has flag A";
    EXPECT_EQ("B, any", Joined(recorder.Names())) << "the first recompute takes in the entries' flag B";
    recorder.Clear();
    view.RemoveView(b);
    EXPECT_EQ(CAMERA_VIEW_MODE_SMALL, view.GetMode());
    EXPECT_EQ("A, mode, any", Joined(recorder.Names())) << "b had flag A; a keeps flag B";
}

TEST_F(CameraStateViewTest, UnknownHandlesAnswerZeroAndChangeNothing) {
    LONGLONG entry = view.AddView();
    // Handles are addresses, and this one belongs to no entry; the answer has to come from a
    // search of the entries, not from following the pointer.
    LONGLONG other = entry + 16;
    EXPECT_FALSE(view.SetFlagA(other, TRUE));
    EXPECT_FALSE(view.SetFlagB(other, FALSE));
    EXPECT_FALSE(view.SetSize(other, 800, 600));
    EXPECT_FALSE(view.RemoveView(other));
    EXPECT_FALSE(view.RemoveView(0));
    EXPECT_EQ("(nothing)", Joined(recorder.Names()));
    EXPECT_EQ(0, Size().cx);
}

TEST_F(CameraStateViewTest, InterfaceAndReferences) {
    ICameraStateView* iface = &view;
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(kSentinel));
    EXPECT_EQ(S_OK, iface->QueryInterface(IID_ICameraStateView, &out));
    EXPECT_EQ(static_cast<void*>(iface), out);
    EXPECT_EQ(S_OK, iface->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(E_NOINTERFACE, iface->QueryInterface(IID_INotify, &out));
    EXPECT_EQ(nullptr, out);
    // The two successful queries each counted one and the refused one none, so 2 drops to 1 here
    // and to 0 next. The view is a member of the fixture, so nothing may free it at 0.
    EXPECT_EQ(1u, iface->Release());
    EXPECT_EQ(0u, iface->Release()) << "the count reaches 0 and the view stays";
    EXPECT_EQ(CAMERA_VIEW_MODE_SMALL, iface->GetMode());
    EXPECT_EQ(static_cast<INotify*>(&view.ModeNotifier()), iface->GetModeNotifier());
    EXPECT_EQ(static_cast<INotify*>(&view.AnyChangeNotifier()), iface->GetAnyChangeNotifier());
    SIZE size = {-5, -5};
    EXPECT_EQ(&size, iface->GetSize(&size));
    EXPECT_EQ(0, size.cx);
}

TEST_F(CameraStateViewTest, SlotOrder) {
    struct Case {
        int slot, expected;
    } cases[] = {
        {SlotOf(&ICameraStateView::GetModeNotifier), 3},  {SlotOf(&ICameraStateView::GetFlagANotifier), 4},
        {SlotOf(&ICameraStateView::GetSizeNotifier), 5},  {SlotOf(&ICameraStateView::GetFlagBNotifier), 6},
        {SlotOf(&ICameraStateView::GetAnyChangeNotifier), 7}, {SlotOf(&ICameraStateView::AddView), 8},
        {SlotOf(&ICameraStateView::RemoveView), 9},       {SlotOf(&ICameraStateView::SetFlagB), 10},
        {SlotOf(&ICameraStateView::SetFlagA), 11},        {SlotOf(&ICameraStateView::SetSize), 12},
        {SlotOf(&ICameraStateView::GetFlagB), 13},        {SlotOf(&ICameraStateView::GetSize), 14},
        {SlotOf(&ICameraStateView::GetFlagA), 15},        {SlotOf(&ICameraStateView::GetMode), 16},
        {SlotOf(&ICameraStateView::DeletingDestructor), 17},
        {SlotOf(&ICameraStateView::NonDelegatingQueryInterface), 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.slot);
}

TEST(CameraStateViewScreenTest, ScreenSizeIsReadAtConstruction) {
    HDC screen = GetDC(nullptr);
    int width = GetDeviceCaps(screen, HORZRES);
    int height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    ASSERT_GT(width, 400) << "the test display";
    // No SetScreenSize here, so the limits come from the display read above. On 1920 x 1080 they
    // are 760 x 390, and a width of 761 makes the mode large.
    CCameraStateView view(nullptr);
    LONGLONG entry = view.AddView();
    view.SetSize(entry, width / 2 - 200, height / 2 - 150);
    EXPECT_EQ(CAMERA_VIEW_MODE_SMALL, view.GetMode());
    view.SetSize(entry, width / 2 - 199, height / 2 - 150);
    EXPECT_EQ(CAMERA_VIEW_MODE_LARGE, view.GetMode());
}

}  // namespace
