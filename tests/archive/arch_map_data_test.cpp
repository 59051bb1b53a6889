// The archive time map: ranges, resampling of the reply parts into bins,
// recording times, notifications and the lock they are fired under.
#include <gtest/gtest.h>

#include <stdint.h>

#include <limits>
#include <set>
#include <vector>

#include "engine/archive/arch_map_data.h"
#include "runtime/settings/time_utils.h"
#include "tarn/tasks.h"
#include "uncounted_unknown.h"

namespace {

// Checks how a map turns reply parts into bins: SetRange fixes a span and a bin count, MergePart
// resamples a part's entries onto the bins and adds its recording times, and the getters show the
// result. Bin k sits at from + (to - from) * k / (bins - 1) and takes the entry whose share of the
// part covers it, so the last bin lies on `to` itself. The last test watches the change notifier
// instead, with a probe thread that tells whether the map's lock is held while a callback runs.
const int64_t kMin = std::numeric_limits<int64_t>::min();
const int64_t kMax = std::numeric_limits<int64_t>::max();
// One day in units of 100 ns; the last tick of a day is therefore its midnight + kDay - 1.
const int64_t kDay = 864000000000LL;

// Consecutive values, so the value found in a bin tells which entry it was taken from.
std::vector<uint32_t> Entries(int n, uint32_t base) {
    std::vector<uint32_t> v;
    for (int j = 0; j < n; ++j) v.push_back(base + static_cast<uint32_t>(j));
    return v;
}

std::vector<uint32_t> MasksA(CArchMapData& map) {
    std::vector<uint32_t> out;
    map.GetMasksA(&out);
    return out;
}

// Part p of the ten of a 500-bin map over [from, to].
void PartSpan(int64_t from, int64_t to, int p, int64_t* partFrom, int64_t* partTo) {
    *partFrom = from + (to - from) * p / 10;
    *partTo = from + (to - from) * (p + 1) / 10;
}

// Bins are 1/499 of the day apart and a part is a tenth of it, so part p starts at bin position
// 49.9 * p. For part 1 that is 49.9: bin 49 lies 0.9 of a bin before the part, less than one
// entry's width, and the division truncates to entry 0. Hence each part after the first also
// writes bin 50p - 1.
TEST(ArchMapData, TenPartsOfADayFillTheirBins) {
    const int64_t from = 134428032000000000LL;   // a midnight
    const int64_t to = from + kDay - 1;
    for (int p = 0; p < 10; ++p) {
        CArchMapData map;
        // A new map for each part, so a bin that is not 0 can only come from this part.
        map.SetRange(from, to, 500);
        int64_t partFrom, partTo;
        PartSpan(from, to, p, &partFrom, &partTo);
        // Entry j of part p is 1000 * (p + 1) + j: non-zero, so every written bin shows.
        const std::vector<uint32_t> a = Entries(51, 1000u * (p + 1));
        // A part of a 500-bin map has 500 / 10 + 1 = 51 entries; the times are left out here.
        map.MergePart(partFrom, partTo, a, a, a, {});
        const std::vector<uint32_t> bins = MasksA(map);
        ASSERT_EQ(500u, bins.size());
        const int first = p == 0 ? 0 : 50 * p - 1;
        // Bin 499 lies on `to`, where the index comes to 51 with entries 0 to 50, so part 9 ends
        // at bin 498.
        const int last = p == 9 ? 498 : 50 * p + 49;
        for (int k = 0; k < 500; ++k) {
            if (k < first || k > last) {
                EXPECT_EQ(0u, bins[k]) << "part " << p << " wrote bin " << k;
            } else {
                EXPECT_NE(0u, bins[k]) << "part " << p << " left bin " << k;
            }
        }
        if (p > 0) {
            EXPECT_EQ(1000u * (p + 1), bins[50 * p - 1]) << "bin " << 50 * p - 1 << " takes entry 0";
        } else {
            // Bin 49 is at 49 * 51 / 49.9 = 50.08 in part 0, which truncates to its last entry,
            // 50.
            EXPECT_EQ(1000u + 50, bins[49]);
        }
    }
    // In turn, the shared bin 50p - 1 ends with the part merged last.
    for (bool forward : {true, false}) {
        CArchMapData map;
        map.SetRange(from, to, 500);
        for (int q = 0; q < 10; ++q) {
            const int p = forward ? q : 9 - q;
            int64_t partFrom, partTo;
            PartSpan(from, to, p, &partFrom, &partTo);
            const std::vector<uint32_t> a = Entries(51, 1000u * (p + 1));
            map.MergePart(partFrom, partTo, a, a, a, {});
        }
        const std::vector<uint32_t> bins = MasksA(map);
        // Bin 99 is entry 50 of part 1 (2050) and entry 0 of part 2 (3000); whichever part is
        // merged later overwrites the other.
        EXPECT_EQ(forward ? 3000u : 2050u, bins[99]);
        EXPECT_EQ(0u, bins[499]) << "bin 499 at `to` keeps 0";
    }
}

TEST(ArchMapData, KeepsTheThreeArraysApartAndTimesSortedWithDuplicates) {
    CArchMapData map;
    map.SetRange(0, 1000, 3);
    map.MergePart(0, 1000, {1, 2, 3}, {10, 20, 30}, {100, 200, 300}, {50, 10});
    // Merging the same part twice leaves the masks as they were but adds its times again.
    map.MergePart(0, 1000, {1, 2, 3}, {10, 20, 30}, {100, 200, 300}, {50, 10});
    std::vector<uint32_t> a, b, c;
    map.GetMasksA(&a);
    map.GetMasksB(&b);
    map.GetMasksC(&c);
    // Bins at 0, 500 and 1000; entries cover thirds, and 1000 is past the last.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0}), a);
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 0}), b);
    EXPECT_EQ((std::vector<uint32_t>{100, 200, 0}), c);
    std::vector<int64_t> times;
    map.GetRecordTimes(&times);
    EXPECT_EQ((std::vector<int64_t>{10, 10, 50, 50}), times);
    EXPECT_EQ(3, map.GetBinCount());
    EXPECT_EQ(0, map.GetFrom());
    EXPECT_EQ(1000, map.GetTo());
    // A new range discards everything.
    map.SetRange(5, 6, 2);
    // `times` still holds four values, so the getter has to replace the vector's content, not
    // append to it.
    map.GetRecordTimes(&times);
    EXPECT_TRUE(times.empty());
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), MasksA(map));
}

TEST(ArchMapData, EmptySpansChangeNoMasksButAddTimes) {
    CArchMapData map;
    map.SetRange(0, 1000, 4);
    // A part of zero length would make the divisor of the entry index 0.
    map.MergePart(500, 500, {7, 7}, {7, 7}, {7, 7}, {3});
    EXPECT_EQ((std::vector<uint32_t>(4, 0)), MasksA(map));
    // The new range also drops time 3. With from equal to to the map itself has no length,
    // although the part merged next covers its position.
    map.SetRange(1000, 1000, 4);
    map.MergePart(0, 2000, {7, 7}, {7, 7}, {7, 7}, {4});
    EXPECT_EQ((std::vector<uint32_t>(4, 0)), MasksA(map));
    std::vector<int64_t> times;
    map.GetRecordTimes(&times);
    EXPECT_EQ((std::vector<int64_t>{4}), times);
    CArchMapData none;   // no bins at all
    none.MergePart(0, 10, {1}, {1}, {1}, {9});
    none.GetRecordTimes(&times);
    EXPECT_EQ((std::vector<int64_t>{9}), times);
    EXPECT_EQ(0, none.GetFrom());
    EXPECT_EQ(0, none.GetTo());
}

TEST(ArchMapData, OneBinSitsAtFrom) {
    CArchMapData map;
    map.SetRange(100, 200, 1);
    // With one bin the spacing would divide by bins - 1 = 0; the bin is placed at 100 instead,
    // which is entry 0.
    map.MergePart(100, 200, {7, 8}, {7, 8}, {7, 8}, {});
    EXPECT_EQ((std::vector<uint32_t>{7}), MasksA(map));
}

const uint32_t kKeep = 0xFFFFFFFFu;   // the bin keeps what it had

// One merge at the edge of the number range; the entries serve for the three mask arrays alike.
struct ExtremeCase {
    const char* name;
    int64_t from, to;
    int bins;
    int64_t partFrom, partTo;
    std::vector<uint32_t> entries;
    // One value for each bin, or kKeep where the second merge must not write.
    std::vector<uint32_t> expected;
};

TEST(ArchMapData, MergesAtTheInt64ExtremesWithoutOverflow) {
    const ExtremeCase cases[] = {
        // Bins at MIN, -1 and MAX over a part spanning everything: -1 is at
        // (2^63 - 1) * 3 / (2^64 - 1) = entry 1, MAX at entry 3 (past the end).
        {"whole range", kMin, kMax, 3, kMin, kMax, {1, 2, 3}, {1, 2, kKeep}},
        {"whole range reversed", kMax, kMin, 3, kMax, kMin, {1, 2, 3}, {1, 2, kKeep}},
        {"part far after", 0, 1000, 3, kMax - 10, kMax, {1, 2, 3}, {kKeep, kKeep, kKeep}},
        {"part far before", 0, 1000, 3, kMin, kMin + 10, {1, 2, 3}, {kKeep, kKeep, kKeep}},
        {"map far from a narrow part", kMin, kMax, 2, 0, 10, {1, 2, 3}, {kKeep, kKeep}},
        // Entries 1.5 units wide: a bin 1 unit before the part takes entry 0, 2 units before none.
        {"bin just before the part", kMin, kMin + 4, 5, kMin + 2, kMin + 5, {1, 2}, {kKeep, 1, 1, 1, 2}},
        {"reversed part span", 0, 10, 2, 10, 0, {1, 2}, {kKeep, 1}},
    };
    for (const ExtremeCase& c : cases) {
        CArchMapData map;
        map.SetRange(c.from, c.to, c.bins);
        // A first merge over the map's own span gives the bins a known value, so a bin left alone
        // differs from one set to 0.
        const std::vector<uint32_t> fill(c.bins, 0xEE);
        map.MergePart(c.from, c.to, fill, fill, fill, {});
        // Taken as a snapshot, not assumed to be 0xEE: the last bin is past the end of the fill as
        // well and still holds 0.
        const std::vector<uint32_t> before = MasksA(map);
        // In the reversed part from 10 to 0, position 10 gives index 0 and position 0 gives index
        // 2, past the two entries; so bin 1 gets the value 1 and bin 0 is kept.
        map.MergePart(c.partFrom, c.partTo, c.entries, c.entries, c.entries, {});
        const std::vector<uint32_t> got = MasksA(map);
        ASSERT_EQ(c.expected.size(), got.size()) << c.name;
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_EQ(c.expected[k] == kKeep ? before[k] : c.expected[k], got[k]) << c.name << ", bin " << k;
    }
}

// A callback that, when fired, tries the map's lock from another thread.
class LockProbe : public CUncountedUnknown<ICallbackEx> {
public:
    explicit LockProbe(CArchMapData* map) : m_map(map) {}
    // Runs on the thread that changes the map. The probe has to be another thread, since a lock
    // that its owner may enter again would let this one through either way.
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        ++fired;
        HANDLE thread = CreateThread(nullptr, 0, &Probe, m_map, 0, nullptr);
        // The probe needs the map's lock to finish, so a timeout after 300 ms means the lock is
        // held during the callback.
        lockFree = WaitForSingleObject(thread, 300) == WAIT_OBJECT_0;
        // A blocked probe finishes once the lock is released.
        m_pending = thread;
        return 0;
    }
    // Ends the probe of the last callback. It has to be called after the map call has returned,
    // because waiting inside Invoke would block forever on a lock its own caller holds, and before
    // the next callback overwrites the handle.
    void Join() {
        if (m_pending) {
            WaitForSingleObject(m_pending, INFINITE);
            CloseHandle(m_pending);
            m_pending = nullptr;
        }
    }
    int fired = 0;
    bool lockFree = false;

private:
    static DWORD WINAPI Probe(void* map) {
        static_cast<CArchMapData*>(map)->GetBinCount();
        return 0;
    }
    CArchMapData* m_map;
    HANDLE m_pending = nullptr;
};

TEST(ArchMapData, ResetGivesTodayAndFiresOutsideTheLock) {
    CArchMapData map;
    LockProbe probe(&map);
    map.changeNotifier.GetCallbackExNotifier()->Register(&probe, nullptr, 0);
    map.SetRange(1, 2, 5);
    probe.Join();
    EXPECT_EQ(1, probe.fired);
    EXPECT_FALSE(probe.lockFree) << "SetRange fires under the lock";
    map.MergePart(1, 2, {1}, {1}, {1}, {});
    probe.Join();
    EXPECT_EQ(2, probe.fired);
    EXPECT_FALSE(probe.lockFree) << "MergePart fires under the lock";
    // Read before Reset, which takes its new range from the current local day.
    const int64_t today = StartOfDay(GetLocalNow());
    map.Reset();
    probe.Join();
    EXPECT_EQ(3, probe.fired);
    EXPECT_TRUE(probe.lockFree) << "Reset fires after releasing the lock";
    EXPECT_EQ(0, map.GetBinCount());
    EXPECT_TRUE(MasksA(map).empty());
    EXPECT_EQ(today, map.GetFrom());
    EXPECT_EQ(today + 863999999999LL, map.GetTo());
    // The probe is destroyed before the map, so it has to leave the notifier while both exist.
    map.changeNotifier.GetCallbackExNotifier()->Unregister(&probe, nullptr, 0);
}

}  // namespace
