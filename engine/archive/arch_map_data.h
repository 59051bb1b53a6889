// The archive time map of one server as the client knows it: a time range in
// bins, for every bin three camera masks (kinds A, B and C of recordings in
// that stretch of time; bit i = camera i) and the sorted start times of the
// recordings. The archive browser fills it from the map reader's parts on the
// archive timer thread; the time map painter reads it on its window's thread.
//
// Bin k stands for from + (to - from) * k / (n - 1) (bin 0 at from, bin
// n - 1 at to; a one-bin map has its bin at from). Times are 100-ns units,
// local time. Every operation takes the lock; changeNotifier fires after
// every change, under the lock except for Reset. The notifier's lock comes
// after this one.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <vector>

#include "runtime/notify/notify.h"
#include "afx/afx_sync.h"

class CArchMapData {
public:
    CArchMapData();
    ~CArchMapData();
    CArchMapData(const CArchMapData&) = delete;
    CArchMapData& operator=(const CArchMapData&) = delete;

    // No bins, range = today (local), no times; fires after releasing the lock.
    void Reset();
    // A new map: the range and `bins` zero bins in each mask array, no times.
    void SetRange(int64_t from, int64_t to, int bins);
    // Resamples one reply part (its span and three mask arrays of one length)
    // into the bins inside its span, then adds its times (duplicates kept).
    void MergePart(int64_t partFrom, int64_t partTo, const std::vector<uint32_t>& maskA,
                   const std::vector<uint32_t>& maskB, const std::vector<uint32_t>& maskC,
                   const std::vector<int64_t>& times);

    int64_t GetFrom();
    int64_t GetTo();
    int GetBinCount();
    void GetMasksA(std::vector<uint32_t>* out);
    void GetMasksB(std::vector<uint32_t>* out);
    void GetMasksC(std::vector<uint32_t>* out);
    void GetRecordTimes(std::vector<int64_t>* out);

private:
    CCriticalSection m_lock;             // guards the fields below
    int64_t m_from = 0;
    int64_t m_to = 0;
    int32_t m_binCount = 0;              // as asked for
    std::vector<uint32_t> m_binMasksA;   // the three arrays always have one length
    std::vector<uint32_t> m_binMasksC;
    std::vector<uint32_t> m_binMasksB;
    std::vector<int64_t> m_times;        // ascending

public:
    CNotify changeNotifier;              // the painter subscribes here
};
