// Categorisation (rate control) shared by encoder and decoder: both must
// derive the same 16 categorisations from the same envelope and bit count.
#include "g7221_codec.h"

namespace g7221 {

namespace {

// Rounds towards minus infinity, as an arithmetic shift does.
inline int Halve(int x) { return x >= 0 ? x / 2 : -((1 - x) / 2); }

inline int ClipCategory(int c) { return c < 0 ? 0 : (c > kNoiseCategory ? kNoiseCategory : c); }

}  // namespace

int FrameBitsForRate(int bitRate) {
    switch (bitRate) {
    case 16000: return 320;
    case 24000: return 480;
    case 32000: return 640;
    default: return 0;
    }
}

int CategorizationBudget(int availableBits, BudgetRule rule) {
    if (rule == kBudgetStandard && availableBits > kFrameSamples)
        return kFrameSamples + (((availableBits - kFrameSamples) * 5) >> 3);
    return availableBits;
}

bool Categorize(const int* powerIndex, int availableBits, int* categories, int* balance) {
    // Offset search: the largest offset whose expected bit total still
    // reaches the available bits less a margin of 32.
    int offset = -32;
    for (int step = 32; step > 0; step /= 2) {
        int trial = offset + step;
        int expected = 0;
        for (int r = 0; r < kRegions; ++r)
            expected += kExpectedBits[ClipCategory(Halve(trial - powerIndex[r]))];
        if (expected >= availableBits - 32)
            offset = trial;
    }
    int high[kRegions], low[kRegions];
    int expected = 0;
    for (int r = 0; r < kRegions; ++r) {
        high[r] = low[r] = ClipCategory(Halve(offset - powerIndex[r]));
        expected += kExpectedBits[high[r]];
    }
    int highBits = expected, lowBits = expected;
    // The list grows at both ends: steps that make the high-rate set dearer
    // go to the front, steps that make the low-rate set cheaper to the back.
    int list[2 * kBalanceSteps];
    int front = kBalanceSteps, back = kBalanceSteps;
    for (int step = 0; step < kBalanceSteps; ++step) {
        if (highBits + lowBits > 2 * availableBits) {
            int best = -1, bestValue = 0;
            for (int r = kRegions - 1; r >= 0; --r) {
                if (low[r] >= kNoiseCategory)
                    continue;
                int value = offset - powerIndex[r] - 2 * low[r];
                if (best < 0 || value > bestValue) {
                    best = r;
                    bestValue = value;
                }
            }
            if (best < 0)
                return false;
            list[back++] = best;
            lowBits += kExpectedBits[low[best] + 1] - kExpectedBits[low[best]];
            ++low[best];
        } else {
            int best = -1, bestValue = 0;
            for (int r = 0; r < kRegions; ++r) {
                if (high[r] <= 0)
                    continue;
                int value = offset - powerIndex[r] - 2 * high[r];
                if (best < 0 || value < bestValue) {
                    best = r;
                    bestValue = value;
                }
            }
            if (best < 0)
                return false;
            list[--front] = best;
            highBits += kExpectedBits[high[best] - 1] - kExpectedBits[high[best]];
            --high[best];
        }
    }
    for (int r = 0; r < kRegions; ++r)
        categories[r] = high[r];
    for (int i = 0; i < kBalanceSteps; ++i)
        balance[i] = list[front + i];
    return true;
}

void ApplyRateControl(const int* categories, const int* balance, int control, int* out) {
    for (int r = 0; r < kRegions; ++r)
        out[r] = categories[r];
    for (int i = 0; i < control && i < kBalanceSteps; ++i)
        out[balance[i]] = ClipCategory(out[balance[i]] + 1);
}

}  // namespace g7221
