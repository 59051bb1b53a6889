#include <gtest/gtest.h>

#include <vector>

#include "client/display/frame_rate_meter.h"

namespace {

DWORD g_now = 0;
DWORD DrivenTick() { return g_now; }

// Drives every meter's tick for the test's scope.
class FrameRateMeterTest : public ::testing::Test {
protected:
    void SetUp() override { CFrameRateMeter::SetTickSource(&DrivenTick); }
    void TearDown() override { CFrameRateMeter::SetTickSource(nullptr); }

    // One frame at each tick; returns the indices of the frames whose Tick
    // reported a change, and leaves the meter's value in `value`.
    std::vector<int> Feed(const std::vector<DWORD>& ticks) {
        std::vector<int> changes;
        for (size_t i = 0; i < ticks.size(); ++i) {
            g_now = ticks[i];
            if (meter.Tick())
                changes.push_back(static_cast<int>(i));
        }
        return changes;
    }
    static std::vector<DWORD> Even(DWORD first, DWORD step, int count) {
        std::vector<DWORD> ticks;
        for (int i = 0; i < count; ++i)
            ticks.push_back(first + step * static_cast<DWORD>(i));
        return ticks;
    }

    CFrameRateMeter meter;
};

}  // namespace

TEST_F(FrameRateMeterTest, StartsAtZero) {
    EXPECT_EQ(0, meter.GetValue());
}

TEST_F(FrameRateMeterTest, Table) {
    struct Case {
        const char* what;
        std::vector<DWORD> ticks;
        std::vector<int> changes;   // frame indices whose Tick returned TRUE
        int value;
    } cases[] = {
        // 40 ms apart: frame 26 is the first more than 1000 ms after the start
        // (26 frames counted over 1040 ms = 25.0, rounded 25); later windows
        // measure the same rounded rate and change nothing.
        {"25 frames/s for 4 s", Even(5000, 40, 100), {26}, 25},
        {"three frames in two seconds", {5000, 6000, 7000}, {}, 0},
        {"four frames counted, the fifth after 3 s", {5000, 5100, 5200, 5300, 8000}, {}, 0},
        {"five frames counted, the sixth after 1001 ms", {5000, 5001, 5002, 5003, 5004, 6001}, {5}, 5},
        // 5 x 1000 / 30000 + 0.5 is below 1: at least 1.
        {"frames 6 s apart", Even(5000, 6000, 7), {5}, 1},
        {"exactly 1000 ms is not yet a window", Even(5000, 10, 101), {}, 0},
        // 21 frames over 2000 ms: 10.5 rounds up to 11.
        {"halves round up",
         {5000, 5050, 5100, 5150, 5200, 5250, 5300, 5350, 5400, 5450, 5500, 5550, 5600, 5650, 5700, 5750, 5800,
          5850, 5900, 5950, 6000, 7000},
         {21},
         11},
        // The tick wraps past 0xFFFFFFFF inside the window.
        {"tick wraps", Even(0xFFFFFE00u, 100, 12), {11}, 10},
        // 25 frames/s, then 10 frames/s: the value follows with one change.
        {"rate drops", [] {
             std::vector<DWORD> t = Even(5000, 40, 53);   // windows end at frames 26 and 52
             for (int i = 1; i <= 30; ++i)
                 t.push_back(t[52] + 100 * i);
             return t;
         }(),
         {26, 63},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        meter.Reset();
        EXPECT_EQ(c.changes, Feed(c.ticks));
        EXPECT_EQ(c.value, meter.GetValue());
    }
}

TEST_F(FrameRateMeterTest, NoFramesKeepTheValueAndResetClearsIt) {
    Feed(Even(5000, 40, 30));
    ASSERT_EQ(25, meter.GetValue());
    g_now = 60000;   // a long pause: the next frame closes a window of 4 frames only
    EXPECT_FALSE(meter.Tick());
    EXPECT_EQ(25, meter.GetValue()) << "the value stays while frames are missing";
    meter.Reset();
    EXPECT_EQ(0, meter.GetValue());
    // After Reset the next frame starts a new window.
    EXPECT_EQ(std::vector<int>{5}, Feed(Even(70000, 201, 6)));
    EXPECT_EQ(5, meter.GetValue());
}

TEST(FrameRateMeterSystemTick, CountsRealFrames) {
    // The default source is the system tick: 30 frames at least 50 ms apart
    // close a window (more than 1000 ms, more than four frames) and give at
    // most about 20. A loaded machine only stretches the sleeps, so the lower
    // bound is the meter's own floor of 1.
    CFrameRateMeter meter;
    for (int i = 0; i < 30; ++i) {
        meter.Tick();
        Sleep(50);
    }
    EXPECT_GE(meter.GetValue(), 1);
    EXPECT_LE(meter.GetValue(), 21);
}
