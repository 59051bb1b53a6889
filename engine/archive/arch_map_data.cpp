#include "engine/archive/arch_map_data.h"

#include <algorithm>

#include "runtime/settings/time_utils.h"
#include "runtime/settings/wide_math.h"

CArchMapData::CArchMapData() = default;

CArchMapData::~CArchMapData() = default;

void CArchMapData::Reset() {
    {
        CCriticalSectionLock hold(m_lock);
        const TARN_TIME start = StartOfDay(GetLocalNow());
        m_binCount = 0;
        m_from = start;
        m_to = start + kTimeUnitsPerDay - 1;
        m_binMasksA.clear();
        m_binMasksC.clear();
        m_binMasksB.clear();
        m_times.clear();
    }
    changeNotifier.Fire();
}

void CArchMapData::SetRange(int64_t from, int64_t to, int bins) {
    CCriticalSectionLock hold(m_lock);
    m_from = from;
    m_to = to;
    m_binCount = bins;
    m_times.clear();
    const size_t n = bins > 0 ? static_cast<size_t>(bins) : 0;
    m_binMasksA.assign(n, 0);
    m_binMasksB.assign(n, 0);
    m_binMasksC.assign(n, 0);
    changeNotifier.Fire();
}

void CArchMapData::MergePart(int64_t partFrom, int64_t partTo, const std::vector<uint32_t>& maskA,
                             const std::vector<uint32_t>& maskB, const std::vector<uint32_t>& maskC,
                             const std::vector<int64_t>& times) {
    CCriticalSectionLock hold(m_lock);
    const size_t n = m_binMasksA.size();
    // The reader hands over parts with three arrays of one length; the
    // shortest bounds the index all the same.
    const size_t entries = std::min(maskA.size(), std::min(maskB.size(), maskC.size()));
    if (n > 0 && partFrom != partTo && m_from != m_to) {
        uint64_t range = 0;
        const int rangeSign = Difference(m_to, m_from, &range);
        uint64_t span = 0;
        const int spanSign = Difference(partTo, partFrom, &span);
        for (size_t k = 0; k < n; ++k) {
            // binTime = from + (to - from) * k / (n - 1), truncated toward
            // zero; it lies between from and to, so it fits.
            uint64_t step = 0;
            if (n > 1) MulDiv(range, k, n - 1, &step);
            const int64_t binTime = static_cast<int64_t>(
                rangeSign >= 0 ? static_cast<uint64_t>(m_from) + step : static_cast<uint64_t>(m_from) - step);
            // i = (binTime - partFrom) * entries / (partTo - partFrom),
            // truncated toward zero; a bin whose index does not fit keeps
            // its value.
            uint64_t offset = 0;
            const int offsetSign = Difference(binTime, partFrom, &offset);
            uint64_t index = 0;
            if (!MulDiv(offset, entries, span, &index)) continue;
            if (index != 0 && offsetSign * spanSign < 0) continue;   // before the part's span
            if (index >= n || index >= entries) continue;
            m_binMasksA[k] = maskA[index];
            m_binMasksC[k] = maskC[index];
            m_binMasksB[k] = maskB[index];
        }
    }
    m_times.insert(m_times.end(), times.begin(), times.end());
    std::sort(m_times.begin(), m_times.end());
    changeNotifier.Fire();
}

int64_t CArchMapData::GetFrom() {
    CCriticalSectionLock hold(m_lock);
    return m_from;
}

int64_t CArchMapData::GetTo() {
    CCriticalSectionLock hold(m_lock);
    return m_to;
}

int CArchMapData::GetBinCount() {
    CCriticalSectionLock hold(m_lock);
    return m_binCount;
}

void CArchMapData::GetMasksA(std::vector<uint32_t>* out) {
    CCriticalSectionLock hold(m_lock);
    if (out) *out = m_binMasksA;
}

void CArchMapData::GetMasksB(std::vector<uint32_t>* out) {
    CCriticalSectionLock hold(m_lock);
    if (out) *out = m_binMasksB;
}

void CArchMapData::GetMasksC(std::vector<uint32_t>* out) {
    CCriticalSectionLock hold(m_lock);
    if (out) *out = m_binMasksC;
}

void CArchMapData::GetRecordTimes(std::vector<int64_t>* out) {
    CCriticalSectionLock hold(m_lock);
    if (out) *out = m_times;
}
