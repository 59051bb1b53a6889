#include "ipp/ipp_signal.h"

#include "ipp/ipp_cpu.h"
#include "ipp/ipp_rows.h"

int MaxAbs16_C(const int16_t* src, int length) {
    int best = 0;
    for (int i = 0; i < length; ++i) {
        int v = src[i] < 0 ? -src[i] : src[i];
        if (v > best)
            best = v;
    }
    return best;
}

IppStatus MaxAbs16(const int16_t* src, int length, int* maxAbs) {
    if (!src || !maxAbs)
        return kIppErrNull;
    if (length <= 0)
        return kIppErrSize;
    auto run = MaxAbs16_C;
    int level = IppGetCpuLevel();
    if (level >= kIppCpuSse2)
        run = MaxAbs16_SSE2;
    if (level >= kIppCpuAvx2)
        run = MaxAbs16_AVX2;
    *maxAbs = run(src, length);
    return kIppOk;
}
