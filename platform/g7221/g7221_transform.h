// The modulated lapped transform of the codec: the 320-point type-IV DCT in
// its plain and SSE2 forms, the encoder's analysis (sine window over 640
// samples, folding, DCT-IV) and the decoder's synthesis, its exact inverse.
//
// Scale: coefficients are (1/160) * sum over the 640-sample block of
// sin(pi (n + 0.5) / 640) * cos(pi (n - 159.5)(m + 0.5) / 320) * x[n], with x in
// 16-bit sample units; the synthesis gives the samples back 320 samples later.
// At that scale a full-scale tone gives region powers near the top of the
// range the bitstream codes.
#pragma once

#include "g7221_tables.h"

namespace g7221 {

// out[k] = sum_n in[n] cos(pi (n + 0.5)(k + 0.5) / 320), unnormalised.
typedef void (*Dct4Fn)(const float* in, float* out);
void Dct4Plain(const float* in, float* out);
void Dct4Sse2(const float* in, float* out);

// Processor levels the codec has code for, lowest first.
enum TransformLevel { kTransformPlain = 0, kTransformSse2 = 1 };
Dct4Fn SelectDct4(int level);

// history: the previous frame's 320 input samples (zero at start), replaced by
// the current ones. coefs: 320 coefficients.
void MltAnalysis(Dct4Fn dct4, float* history, const int16_t* pcm, float* coefs);

// overlap: the second half of the previous frame's DCT output (160 values,
// zero at start), replaced. out: 320 samples in 16-bit units, unclipped.
void MltSynthesis(Dct4Fn dct4, const float* coefs, float* overlap, float* out);

}  // namespace g7221
