/*
 * Drives the state record of one camera, with the stream state inside it, and checks which
 * notifiers fire, in what order and with what parameter. The fixture gives the notifiers names in
 * a recorder, so a test compares one string and an unexpected firing shows up too. A setter fires
 * its own notifier when the value changes, and any-change too if asked; Reset goes through the
 * same values, leaves the use count alone and ends with any-change. Tests that prepare a state
 * clear the recorder before the call they check.
 */
#include <gtest/gtest.h>

#include "camera_test_util.h"
#include "engine/camera/camera_state.h"
#include "engine/camera/camera_stream_state.h"

namespace {

// A state record with every notifier watched under its own name.
class CameraStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.Watch(state.PresentNotifier(), "present");
        recorder.Watch(state.NameNotifier(), "name");
        recorder.Watch(state.ActiveNotifier(), "active");
        recorder.Watch(state.StatusANotifier(), "A");
        recorder.Watch(state.StatusBNotifier(), "B");
        recorder.Watch(state.StatusCNotifier(), "C");
        recorder.Watch(state.StatusDNotifier(), "D");
        recorder.Watch(state.AnyChangeNotifier(), "any");
        recorder.Watch(state.StatusNotifier(), "status");
        recorder.Watch(state.DataFlagNotifier(), "data");
        // Held by reference: the watches must sit on the notifiers inside state, not on those of a
        // copy.
        CCameraStreamState& s = state.Stream();
        recorder.Watch(s.Value4Notifier(), "value4");
        recorder.Watch(s.Value5Notifier(), "value5");
        recorder.Watch(s.Value3Notifier(), "value3");
        recorder.Watch(s.RecordNotifier(), "record");
        recorder.Watch(s.Value2Notifier(), "value2");
        recorder.Watch(s.LevelNotifier(), "level");
        recorder.Watch(s.SizeCodeNotifier(), "size code");
        recorder.Watch(s.StreamStateNotifier(), "stream state");
    }
    void TearDown() override { recorder.UnwatchAll(); }

    // Declared before the recorder and so destroyed after it; the recorder watches notifiers that
    // live in here.
    CCameraState state;
    CFiringRecorder recorder;
};

TEST_F(CameraStateTest, InitialValues) {
    EXPECT_EQ(0, state.IsPresent());
    EXPECT_EQ("", state.GetName());
    EXPECT_EQ(0, state.GetStatusA());
    EXPECT_EQ(1, state.GetStatusB());
    EXPECT_EQ(0, state.GetStatusC());
    EXPECT_EQ(0, state.GetStatusD());
    EXPECT_EQ(0, state.GetActive());
    EXPECT_EQ(1, state.GetDataFlag());
    EXPECT_EQ(0, state.GetUse());
    CStreamParams record;
    state.Stream().CopyRecord(record);
    EXPECT_EQ(0, record.value4) << "a new stream state holds the reset record";
    EXPECT_EQ(0, record.value5);
    EXPECT_EQ(1, record.value2);
    EXPECT_EQ(0, state.Stream().GetStreamStateCode());
}

// Changed values fire in the order B, A, C, then any-change if notify is set, then status once.
// Going from (1, 0, 0) to (1, 0, 1) without notify gives C, status; the same triple again gives
// nothing, even with notify set.
TEST(CameraStateStatusTest, SetStatusFiringOrder) {
    struct Triple {
        // Same order as the arguments of SetStatus: B comes before A.
        int b, a, c;
    };
    struct Case {
        Triple before;   // set without recording first
        Triple set;
        BOOL notify;
        std::vector<std::string> fired;
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}, TRUE, {}},
        {{1, 0, 0}, {0, 1, 0}, TRUE, {"B", "A", "any", "status"}},
        {{1, 0, 0}, {1, 0, 1}, FALSE, {"C", "status"}},
        {{1, 0, 0}, {0, 1, 1}, TRUE, {"B", "A", "C", "any", "status"}},
        {{0, 1, 1}, {1, 0, 0}, FALSE, {"B", "A", "C", "status"}},
    };
    for (const Case& c : cases) {
        CCameraState fresh;
        fresh.SetStatus(c.before.b, c.before.a, c.before.c, FALSE);
        // Attached after the preparing call, whose firings would otherwise head the list.
        CFiringRecorder r;
        r.Watch(fresh.StatusANotifier(), "A");
        r.Watch(fresh.StatusBNotifier(), "B");
        r.Watch(fresh.StatusCNotifier(), "C");
        r.Watch(fresh.AnyChangeNotifier(), "any");
        r.Watch(fresh.StatusNotifier(), "status");
        fresh.SetStatus(c.set.b, c.set.a, c.set.c, c.notify);
        EXPECT_EQ(Joined(c.fired), Joined(r.Names()))
            << "SetStatus(" << c.set.b << ", " << c.set.a << ", " << c.set.c << ", " << c.notify << ") over ("
            << c.before.b << ", " << c.before.a << ", " << c.before.c << ")";
        EXPECT_EQ(c.set.a, fresh.GetStatusA());
        EXPECT_EQ(c.set.b, fresh.GetStatusB());
        EXPECT_EQ(c.set.c, fresh.GetStatusC());
    }
}

// Asking for any-change does not force it: the second SetPresent, the second SetName and the
// second SetDataFlag pass TRUE with an unchanged value and fire nothing.
TEST_F(CameraStateTest, SettersFireTheirOwnNotifierAndAnyChangeOnRequest) {
    state.SetPresent(1, TRUE);
    state.SetPresent(1, TRUE);
    state.SetName("Door", FALSE);
    state.SetName("Door", TRUE);
    state.SetActive(1, FALSE);
    state.SetStatusD(1, TRUE);
    state.SetDataFlag(0, TRUE);
    state.SetDataFlag(0, TRUE);
    EXPECT_EQ("present, any, name, active, D, any, data, any", Joined(recorder.Names()));
}

// Reset reports a changed stream field through the record notifier alone, so the 40 in value4
// shows as record and not as value4. Status fires once for three changed values, as in SetStatus.
TEST_F(CameraStateTest, ResetFiresWhatChangedThenAnyChangeOnce) {
    state.SetPresent(1, FALSE);
    state.SetName("Hall", FALSE);
    state.SetStatus(0, 1, 1, FALSE);
    state.SetStatusD(1, FALSE);
    state.SetActive(1, FALSE);
    state.SetDataFlag(0, FALSE);
    state.Stream().SetValue4(40);
    state.Stream().SetStreamStateCode(2);
    recorder.Clear();
    state.Reset();
    EXPECT_EQ("present, name, B, A, C, status, D, active, data, record, stream state, any",
              Joined(recorder.Names()));
    std::vector<CFiringRecorder::Firing> firings = recorder.Firings();
    EXPECT_EQ(0u, firings[10].param) << "the stream state code goes back to 0";
}

// Unlike the setters, Reset fires any-change without comparing, so a listener must cope with a
// call after which nothing is different.
TEST_F(CameraStateTest, ResetWithNothingChangedStillFiresAnyChange) {
    state.Reset();
    EXPECT_EQ("any", Joined(recorder.Names()));
}

TEST_F(CameraStateTest, UseCountSurvivesReset) {
    EXPECT_EQ(1, state.IncUse());
    EXPECT_EQ(2, state.IncUse());
    EXPECT_EQ(1, state.DecUse());
    state.Reset();
    EXPECT_EQ(1, state.GetUse());
}

// The comparison comes before the clamp: 150 differs from the stored 100, so value4 fires although
// 100 is stored again. A listener therefore cannot take a firing as proof of a new value.
TEST_F(CameraStateTest, StreamSettersCompareTheArgumentNotTheClampedValue) {
    CCameraStreamState& s = state.Stream();
    s.SetValue4(100);
    recorder.Clear();
    s.SetValue4(150);
    CStreamParams record;
    s.CopyRecord(record);
    EXPECT_EQ(100, record.value4);
    EXPECT_EQ("value4", Joined(recorder.Names())) << "150 differs from the stored 100";
    recorder.Clear();
    s.SetValue4(100);
    EXPECT_EQ("(nothing)", Joined(recorder.Names()));
}

TEST_F(CameraStateTest, EachStreamFieldHasItsNotifier) {
    CCameraStreamState& s = state.Stream();
    s.SetValue5(3);
    s.SetValue3(4);
    s.SetValue2(5);
    s.SetLevel(2);
    s.SetSizeCode(1);
    // SetSize leaves the size code alone: the code stays 1 while the size becomes 640 x 480.
    s.SetSize(640, 480);   // no notification
    s.SetValue2(5);        // unchanged
    EXPECT_EQ("value5, value3, value2, level, size code", Joined(recorder.Names()));
    EXPECT_EQ(1, s.GetSizeCode());
    EXPECT_EQ(640, s.GetSize().width);
}

TEST_F(CameraStateTest, StreamStateCodeFiresOnceWithItsValue) {
    state.Stream().SetStreamStateCode(2);
    state.Stream().SetStreamStateCode(2);
    std::vector<CFiringRecorder::Firing> firings = recorder.Firings();
    ASSERT_EQ(1u, firings.size());
    EXPECT_EQ("stream state", firings[0].name);
    EXPECT_EQ(2u, firings[0].param);
    EXPECT_EQ(2, state.Stream().GetStreamStateCode());
}

TEST_F(CameraStateTest, StreamResetRecordAndSize) {
    CCameraStreamState& s = state.Stream();
    // 95 is what a bare CStreamParams holds, so a Reset that assigned one would leave these values
    // and be caught by the comparison below.
    s.SetValue4(95);
    s.SetValue5(95);
    s.SetLevel(3);
    s.SetSize(320, 240);
    recorder.Clear();
    s.Reset();
    CStreamParams record;
    s.CopyRecord(record);
    CStreamParams expected;
    expected.SetValue4(0);
    expected.SetValue5(0);
    EXPECT_FALSE(record.Differs(expected)) << "reset record {0, 0, 1, 0, 0, 0}";
    EXPECT_EQ(0, s.GetSize().width);
    EXPECT_EQ(0, s.GetSize().height);
    EXPECT_EQ("record", Joined(recorder.Names())) << "code already 0: only the record fires";
    recorder.Clear();
    s.Reset();
    EXPECT_EQ("(nothing)", Joined(recorder.Names())) << "a second reset changes nothing";
}

}  // namespace
