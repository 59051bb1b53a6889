// G.722.1 decoder: envelope, categorisation, vector decoding with noise fill,
// concealment of damaged frames, synthesis. Every bit read is checked against
// what the frame has left; any bit pattern of the frame's size decodes.
#include "g7221_codec.h"
#include "g7221_bitstream.h"

namespace g7221 {

namespace {

// Fill-noise amplitudes in units of the region rms. These are the constant
// factors of the fixed-point reference decoder (the steady values of the
// count-dependent noise tables), scaled like the decoded coefficients.
constexpr float kNoiseFactor5 = 0.17678f;
constexpr float kNoiseFactor6 = 0.25f;
constexpr float kNoiseFactor7 = 0.70711f;

// The generator: new = w1 + w4 (+1 when bit 15 of the sum is set), then the
// words shift down. Kept modulo 65536; only the low bits are used.
uint16_t NextNoiseWord(uint16_t* w) {
    uint16_t next = static_cast<uint16_t>(w[0] + w[3]);
    if (next & 0x8000)
        next = static_cast<uint16_t>(next + 1);
    w[0] = w[1];
    w[1] = w[2];
    w[2] = w[3];
    w[3] = next;
    return next;
}

// Coefficients 0..9 take their signs from one generator word and 10..19 from
// a second, a bit used only where a coefficient is filled: every one in a
// category-7 region, only the zero ones in categories 5 and 6.
void FillNoise(uint16_t* noise, float* coefs, float amplitude, bool all) {
    for (int half = 0; half < 2; ++half) {
        unsigned word = NextNoiseWord(noise);
        for (int j = half * 10; j < half * 10 + 10; ++j) {
            if (!all && coefs[j] != 0.0f)
                continue;
            coefs[j] = (word & 1) ? amplitude : -amplitude;
            word >>= 1;
        }
    }
}

// Walks one code word through a tree; -1 when the frame runs out of bits.
int ReadCodeWord(BitReader& bits, const int16_t (*tree)[2], int nodes) {
    int node = 0;
    for (;;) {
        if (bits.Left() <= 0)
            return -1;
        int child = tree[node][bits.ReadBit()];
        if (child <= 0)
            return -child;
        if (child >= nodes)
            return -1;
        node = child;
    }
}

}  // namespace

void InitDecoder(DecoderState* state, int frameBits, Dct4Fn dct4, BudgetRule rule) {
    state->frameBits = frameBits;
    state->rule = rule;
    state->dct4 = dct4;
    for (int i = 0; i < 4; ++i)
        state->noise[i] = 1;
    for (int i = 0; i < kCodedCoefficients; ++i)
        state->saved[i] = 0.0f;
    for (int i = 0; i < kFrameSamples / 2; ++i)
        state->overlap[i] = 0.0f;
}

int DecodeCoefficients(DecoderState* state, const uint8_t* frame, float* coefs) {
    BitReader bits(frame, state->frameBits);
    int error = kFrameOk;
    for (int i = 0; i < kFrameSamples; ++i)
        coefs[i] = 0.0f;

    // Envelope: region 0 as a 5-bit field, then one difference code per region.
    int power[kRegions];
    power[0] = static_cast<int>(bits.ReadBits(kRegion0FieldBits)) - kRegion0Offset;
    for (int r = 1; r < kRegions; ++r) {
        int d = ReadCodeWord(bits, kDiffTree[r - 1], kDiffTreeNodes);
        if (d < 0 || d >= kDiffLevels) {
            error |= kFrameOutOfBits;
            d = -kDiffMin;
        }
        power[r] = power[r - 1] + d + kDiffMin;
    }
    for (int r = 0; r < kRegions; ++r)
        if (power[r] < kPowerIndexMin || power[r] > kPowerIndexMax)
            error |= kFramePowerRange;

    int control = static_cast<int>(bits.ReadBits(kRateControlBits));
    int categories[kRegions], balance[kBalanceSteps];
    if (!error && !Categorize(power, CategorizationBudget(bits.Left(), state->rule), categories, balance))
        error |= kFrameCategorize;

    if (!error) {
        int category[kRegions];
        ApplyRateControl(categories, balance, control, category);
        bool outOfBits = false;
        for (int r = 0; r < kRegions; ++r) {
            float* region = coefs + r * kRegionSize;
            float rms = kRegionPowerToRms[power[r] + kPowerTableOffset];
            int c = category[r];
            if (c < kNoiseCategory && !outOfBits) {
                const VectorBook& book = kVectorBooks[c];
                int dim = kVectorDimension[c];
                int width = kBitsPerIndex[c];
                int maxIndex = kMaxMagnitudeIndex[c];
                for (int v = 0; v < kVectorsPerRegion[c] && !outOfBits; ++v) {
                    int leaf = ReadCodeWord(bits, book.tree, book.nodes);
                    if (leaf < 0) {
                        outOfBits = true;
                        break;
                    }
                    for (int j = 0; j < dim; ++j) {
                        int m = (leaf >> (j * width)) & ((1 << width) - 1);
                        if (m > maxIndex)
                            m = maxIndex;
                        if (m == 0)
                            continue;
                        if (bits.Left() <= 0) {
                            outOfBits = true;
                            break;
                        }
                        float value = kReconstructionLevels[c][m] * rms;
                        region[v * dim + j] = bits.ReadBit() ? value : -value;
                    }
                }
            }
            if (outOfBits) {
                // This and every later region become noise.
                c = kNoiseCategory;
                for (int j = 0; j < kRegionSize; ++j)
                    region[j] = 0.0f;
            }
            if (c == 5 || c == 6) {
                FillNoise(state->noise, region, rms * (c == 5 ? kNoiseFactor5 : kNoiseFactor6), false);
            } else if (c == kNoiseCategory) {
                FillNoise(state->noise, region, rms * kNoiseFactor7, true);
            }
        }
        if (outOfBits) {
            if (control < kCategorizations - 1)
                error |= kFrameOutOfBits;
        } else {
            // Unused bits are padding and must all be ones.
            while (bits.Left() > 0)
                if (!bits.ReadBit())
                    error |= kFramePadding;
        }
    }

    if (error) {
        // Conceal with the last good frame once; a second bad frame in a row
        // decodes from silence.
        for (int i = 0; i < kCodedCoefficients; ++i) {
            coefs[i] = state->saved[i];
            state->saved[i] = 0.0f;
        }
    } else {
        for (int i = 0; i < kCodedCoefficients; ++i)
            state->saved[i] = coefs[i];
    }
    return error;
}

int DecodeFrame(DecoderState* state, const uint8_t* frame, int16_t* pcm) {
    float coefs[kFrameSamples];
    int error = DecodeCoefficients(state, frame, coefs);
    float out[kFrameSamples];
    MltSynthesis(state->dct4, coefs, state->overlap, out);
    for (int i = 0; i < kFrameSamples; ++i) {
        float s = out[i];
        s = s >= 0.0f ? s + 0.5f : s - 0.5f;
        if (s > 32767.0f)
            s = 32767.0f;
        else if (s < -32768.0f)
            s = -32768.0f;
        pcm[i] = static_cast<int16_t>(s);
    }
    return error;
}

}  // namespace g7221
