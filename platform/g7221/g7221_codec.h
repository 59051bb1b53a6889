// The G.722.1 encoder and decoder proper (16 kHz, 320-sample frames, 16000,
// 24000 or 32000 bit/s). The kit's function table (g7221_kit.h) wraps these;
// tests call them directly.
#pragma once

#include "g7221_tables.h"
#include "g7221_transform.h"

namespace g7221 {

// Frame bits of a bit rate (320, 480 or 640); 0 for a rate the codec lacks.
int FrameBitsForRate(int bitRate);

// How the categorisation counts the bits left after the rate-control field.
// The standard counts only 5/8 of those above 320 (at 24 and 32 kbit/s the
// categories spend more than their expected bits). Some decoders (libavcodec's
// "siren") count them all; the second rule exists to check our bitstream
// against such a decoder and is not used by the plug-in.
enum BudgetRule { kBudgetStandard = 0, kBudgetAllBits = 1 };
int CategorizationBudget(int availableBits, BudgetRule rule);

// The categorisation both sides derive from the power indices and the budget
// above: categorisation 0 (the most bits) and the 15 regions that
// categorisations 1..15 raise by one category, in order. Returns false when
// no region can be moved (a broken envelope).
bool Categorize(const int* powerIndex, int budget, int* categories, int* balance);
// Categories of categorisation `control` (0..15) from the result above.
void ApplyRateControl(const int* categories, const int* balance, int control, int* out);

// Why a frame was concealed (0: decoded as sent).
enum FrameError {
    kFrameOk = 0,
    kFramePowerRange = 1,     // a region power index outside -15..24
    kFrameOutOfBits = 2,      // vector data ran out with rate control below 15
    kFramePadding = 4,        // a leftover bit was 0
    kFrameCategorize = 8,     // no categorisation exists for the envelope
};

struct DecoderState {
    int frameBits;
    BudgetRule rule;
    Dct4Fn dct4;
    uint16_t noise[4];                       // fill-noise generator words
    float saved[kCodedCoefficients];         // last good frame, for concealment
    float overlap[kFrameSamples / 2];        // synthesis overlap
};

void InitDecoder(DecoderState* state, int frameBits, Dct4Fn dct4, BudgetRule rule = kBudgetStandard);
// Reads frameBits / 8 bytes, writes 320 samples; returns the FrameError bits.
int DecodeFrame(DecoderState* state, const uint8_t* frame, int16_t* pcm);
// The coefficient stage alone (for tests): returns the FrameError bits and
// leaves the 320 coefficients, noise and concealment applied.
int DecodeCoefficients(DecoderState* state, const uint8_t* frame, float* coefs);

struct EncoderState {
    int frameBits;
    BudgetRule rule;
    Dct4Fn dct4;
    float history[kFrameSamples];
};

void InitEncoder(EncoderState* state, int frameBits, Dct4Fn dct4, BudgetRule rule = kBudgetStandard);
// The vector the encoder sends for magnitude radix index `radixIndex` of
// category c (0..6): itself when it has a code word, else the nearest codable
// vector with no larger magnitude in any coefficient.
int SubstituteVector(int category, int radixIndex);

// Codes 320 samples into frameBits / 8 bytes.
void EncodeFrame(EncoderState* state, const int16_t* pcm, uint8_t* frame);
// The coding of one frame's coefficients (for tests); returns the rate
// control written.
int EncodeCoefficients(const float* coefs, int frameBits, BudgetRule rule, uint8_t* frame);

}  // namespace g7221
