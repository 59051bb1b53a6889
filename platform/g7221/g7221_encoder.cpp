// G.722.1 encoder: MLT analysis, region powers, categorisation with the 4-bit
// rate control, vector quantisation and Huffman coding. A frame never holds
// more than its bits, never a vector without a code word, and its unused bits
// are ones.
#include "g7221_codec.h"
#include "g7221_bitstream.h"

#include <math.h>

namespace g7221 {

namespace {

// Uniform quantiser per category with a dead zone: index = floor(|x| / rms /
// step + deadZone). The steps are the spacing of the reconstruction levels,
// sqrt(2)^(c - 3).
constexpr float kStepSize[kVectorCategories] = {0.3536f, 0.5f, 0.7071f, 1.0f, 1.4142f, 2.0f, 2.8284f};
constexpr float kDeadZone[kVectorCategories] = {0.3f, 0.33f, 0.36f, 0.39f, 0.42f, 0.45f, 0.5f};
constexpr int kMaxVectorEntries = 625;   // category 3: 5^4
constexpr int kMaxVectorsPerRegion = 10;

// For every vector without a code word, the codable vector with no larger
// magnitude index per coefficient that lies nearest in reconstruction levels.
struct Substitutes {
    int16_t radix[kVectorCategories][kMaxVectorEntries];

    Substitutes() {
        for (int c = 0; c < kVectorCategories; ++c) {
            const VectorBook& book = kVectorBooks[c];
            for (int i = 0; i < book.entries; ++i) {
                radix[c][i] = static_cast<int16_t>(i);
                if (book.bits[i])
                    continue;
                int want[kMaxVectorDimension];
                Digits(c, i, want);
                float bestError = 0.0f;
                int best = 0;
                for (int k = 0; k < book.entries; ++k) {
                    if (!book.bits[k])
                        continue;
                    int have[kMaxVectorDimension];
                    Digits(c, k, have);
                    bool below = true;
                    float error = 0.0f;
                    for (int j = 0; j < kVectorDimension[c]; ++j) {
                        below = below && have[j] <= want[j];
                        float d = kReconstructionLevels[c][want[j]] - kReconstructionLevels[c][have[j]];
                        error += d * d;
                    }
                    if (below && (best == 0 || error < bestError)) {
                        best = k;
                        bestError = error;
                    }
                }
                radix[c][i] = static_cast<int16_t>(best);
            }
        }
    }

    // Magnitude indices of a radix index, first coefficient most significant.
    static void Digits(int c, int radixIndex, int* digits) {
        int base = kMaxMagnitudeIndex[c] + 1;
        for (int j = kVectorDimension[c] - 1; j >= 0; --j) {
            digits[j] = radixIndex % base;
            radixIndex /= base;
        }
    }
};

const Substitutes kSubstitutes;

// One region quantised at one category.
struct RegionCode {
    int bits = 0;                                  // code words and sign bits
    int16_t radix[kMaxVectorsPerRegion];
    uint16_t signs[kMaxVectorsPerRegion];          // first sign in the highest used bit
    uint8_t signCount[kMaxVectorsPerRegion];
};

void QuantizeRegion(const float* coefs, float rms, int c, RegionCode* out) {
    const VectorBook& book = kVectorBooks[c];
    int dim = kVectorDimension[c];
    int base = kMaxMagnitudeIndex[c] + 1;
    float scale = 1.0f / (rms * kStepSize[c]);
    out->bits = 0;
    for (int v = 0; v < kVectorsPerRegion[c]; ++v) {
        int index = 0;
        for (int j = 0; j < dim; ++j) {
            int m = static_cast<int>(fabsf(coefs[v * dim + j]) * scale + kDeadZone[c]);
            if (m > kMaxMagnitudeIndex[c])
                m = kMaxMagnitudeIndex[c];
            index = index * base + m;
        }
        index = kSubstitutes.radix[c][index];
        int mags[kMaxVectorDimension];
        Substitutes::Digits(c, index, mags);
        unsigned signs = 0;
        int count = 0;
        for (int j = 0; j < dim; ++j) {
            if (!mags[j])
                continue;
            signs = (signs << 1) | (coefs[v * dim + j] > 0.0f ? 1u : 0u);
            ++count;
        }
        out->radix[v] = static_cast<int16_t>(index);
        out->signs[v] = static_cast<uint16_t>(signs);
        out->signCount[v] = static_cast<uint8_t>(count);
        out->bits += book.bits[index] + count;
    }
}

// Every vector of the region coded as all zeros: the cheapest code there is.
void ZeroRegion(int c, RegionCode* out) {
    out->bits = 0;
    for (int v = 0; v < kVectorsPerRegion[c]; ++v) {
        out->radix[v] = 0;
        out->signs[v] = 0;
        out->signCount[v] = 0;
        out->bits += kVectorBooks[c].bits[0];
    }
}

void ComputePowers(const float* coefs, int* power) {
    for (int r = 0; r < kRegions; ++r) {
        float sum = 0.0f;
        for (int j = 0; j < kRegionSize; ++j) {
            float x = coefs[r * kRegionSize + j];
            sum += x * x;
        }
        float meanSquare = sum / kRegionSize;
        // rms = 2^(index / 2): the index nearest in the log domain.
        int index = meanSquare > 0.0f ? static_cast<int>(floorf(log2f(meanSquare) + 0.5f)) : kPowerIndexMin;
        int low = r == 0 ? -kRegion0Offset : kPowerIndexMin;
        power[r] = index < low ? low : (index > kPowerIndexMax ? kPowerIndexMax : index);
    }
    // Differences must fit -12..11: raise a region that lies too far below
    // its upper neighbour, then one too far below its lower neighbour.
    for (int r = kRegions - 2; r >= 0; --r)
        if (power[r] < power[r + 1] - kDiffMax)
            power[r] = power[r + 1] - kDiffMax;
    for (int r = 1; r < kRegions; ++r)
        if (power[r] < power[r - 1] + kDiffMin)
            power[r] = power[r - 1] + kDiffMin;
}

int EnvelopeBits(const int* power) {
    int bits = kRegion0FieldBits;
    for (int r = 1; r < kRegions; ++r)
        bits += kDiffBits[r - 1][power[r] - power[r - 1] - kDiffMin];
    return bits;
}

}  // namespace

int SubstituteVector(int category, int radixIndex) {
    if (category < 0 || category >= kVectorCategories || radixIndex < 0 ||
        radixIndex >= kVectorBooks[category].entries)
        return -1;
    return kSubstitutes.radix[category][radixIndex];
}

void InitEncoder(EncoderState* state, int frameBits, Dct4Fn dct4, BudgetRule rule) {
    state->frameBits = frameBits;
    state->rule = rule;
    state->dct4 = dct4;
    for (int i = 0; i < kFrameSamples; ++i)
        state->history[i] = 0.0f;
}

int EncodeCoefficients(const float* coefs, int frameBits, BudgetRule rule, uint8_t* frame) {
    int power[kRegions];
    ComputePowers(coefs, power);

    int control = 0;
    int category[kRegions];
    RegionCode chosen[kRegions];
    for (int attempt = 0;; ++attempt) {
        int available = frameBits - EnvelopeBits(power) - kRateControlBits;
        int categories[kRegions], balance[kBalanceSteps];
        bool ok = Categorize(power, CategorizationBudget(available, rule), categories, balance);
        if (ok) {
            // Each region's code at each category, made when first needed.
            RegionCode codes[kRegions][kCategories];
            bool made[kRegions][kCategories] = {};
            auto code = [&](int r, int c) -> RegionCode& {
                if (!made[r][c]) {
                    if (c < kNoiseCategory)
                        QuantizeRegion(coefs + r * kRegionSize,
                                       kRegionPowerToRms[power[r] + kPowerTableOffset], c, &codes[r][c]);
                    made[r][c] = true;
                }
                return codes[r][c];
            };
            // The most bits that fit: the lowest rate control within the budget.
            int total = 0;
            for (control = 0; control < kCategorizations; ++control) {
                ApplyRateControl(categories, balance, control, category);
                total = 0;
                for (int r = 0; r < kRegions; ++r)
                    total += code(r, category[r]).bits;
                if (total <= available)
                    break;
            }
            if (control == kCategorizations)
                control = kCategorizations - 1;
            for (int r = 0; r < kRegions; ++r)
                chosen[r] = code(r, category[r]);
            // Still too many at the fewest bits: code the highest regions as
            // zero vectors until the frame holds them.
            for (int r = kRegions - 1; r >= 0 && total > available; --r) {
                if (category[r] >= kNoiseCategory)
                    continue;
                total -= chosen[r].bits;
                ZeroRegion(category[r], &chosen[r]);
                total += chosen[r].bits;
            }
            if (total <= available)
                break;
        }
        if (attempt > 0)
            return -1;   // cannot happen: a flat envelope always fits
        // Last resort: a flat envelope, whose difference codes are short.
        for (int r = 1; r < kRegions; ++r)
            power[r] = power[0];
    }

    BitWriter out(frame, frameBits);
    out.WriteBits(static_cast<unsigned>(power[0] + kRegion0Offset), kRegion0FieldBits);
    for (int r = 1; r < kRegions; ++r) {
        int d = power[r] - power[r - 1] - kDiffMin;
        out.WriteBits(kDiffCode[r - 1][d], kDiffBits[r - 1][d]);
    }
    out.WriteBits(static_cast<unsigned>(control), kRateControlBits);
    for (int r = 0; r < kRegions; ++r) {
        int c = category[r];
        if (c >= kNoiseCategory)
            continue;
        const VectorBook& book = kVectorBooks[c];
        for (int v = 0; v < kVectorsPerRegion[c]; ++v) {
            int index = chosen[r].radix[v];
            out.WriteBits(book.code[index], book.bits[index]);
            out.WriteBits(chosen[r].signs[v], chosen[r].signCount[v]);
        }
    }
    out.PadWithOnes();
    return control;
}

void EncodeFrame(EncoderState* state, const int16_t* pcm, uint8_t* frame) {
    float coefs[kFrameSamples];
    MltAnalysis(state->dct4, state->history, pcm, coefs);
    EncodeCoefficients(coefs, state->frameBits, state->rule, frame);
}

}  // namespace g7221
