// G.722.1 constants and tables shared by the encoder and the decoder (16 kHz,
// 20 ms frames of 320 samples, 14 coded regions of 20 MLT coefficients). The
// arrays are generated into g7221_tables.cpp from data/g7221-tables.txt.
#pragma once

#include <stdint.h>

namespace g7221 {

constexpr int kSampleRate = 16000;
constexpr int kFrameSamples = 320;            // samples and MLT coefficients per frame
constexpr int kRegions = 14;
constexpr int kRegionSize = 20;               // coefficients per region
constexpr int kCodedCoefficients = kRegions * kRegionSize;   // 280; 280..319 stay zero
constexpr int kPowerTableSize = 64;
constexpr int kPowerTableOffset = 24;         // kRegionPowerToRms index = power index + 24
constexpr int kRegion0FieldBits = 5;
constexpr int kRegion0Offset = 7;             // power index = field - 7
constexpr int kDiffLevels = 24;               // differences -12..11
constexpr int kDiffMin = -12;
constexpr int kDiffMax = 11;
constexpr int kDiffTreeNodes = 23;
constexpr int kRateControlBits = 4;
constexpr int kCategorizations = 16;
constexpr int kBalanceSteps = kCategorizations - 1;
constexpr int kCategories = 8;                // 0..7; 7 codes nothing and is noise filled
constexpr int kNoiseCategory = 7;
constexpr int kVectorCategories = 7;          // categories 0..6 carry vectors
constexpr int kMaxLevels = 14;
constexpr int kMaxVectorDimension = 5;
// Power indices the decoder accepts; outside them the frame counts as damaged.
constexpr int kPowerIndexMin = -15;
constexpr int kPowerIndexMax = 24;

// One category's vector code book. The tree's leaves hold the packed magnitude
// indices (kBitsPerIndex bits each, first coefficient in the low bits); the
// code arrays are indexed by the radix index (first coefficient most
// significant, base kMaxMagnitudeIndex + 1).
struct VectorBook {
    const int16_t (*tree)[2];   // node {child for bit 0, child for bit 1}; <= 0: leaf -child
    int nodes;
    const uint16_t* code;       // right-aligned code word
    const uint8_t* bits;        // code word length; 0: the vector has no code word
    int entries;                // (kMaxMagnitudeIndex + 1) ^ kVectorDimension
};

extern const float kRegionPowerToRms[kPowerTableSize];
extern const int16_t kDiffTree[kRegions - 1][kDiffTreeNodes][2];   // [region - 1]
extern const uint16_t kDiffCode[kRegions - 1][kDiffLevels];        // [region - 1][difference + 12]
extern const uint8_t kDiffBits[kRegions - 1][kDiffLevels];
extern const VectorBook kVectorBooks[kVectorCategories];
extern const int kVectorDimension[kCategories];
extern const int kVectorsPerRegion[kCategories];
extern const int kBitsPerIndex[kCategories];
extern const int kMaxMagnitudeIndex[kVectorCategories];
extern const int kExpectedBits[kCategories];
extern const float kReconstructionLevels[kVectorCategories][kMaxLevels];
extern const float kNoiseFillCategory5[kRegionSize + 1];
extern const float kNoiseFillCategory6[kRegionSize + 1];
extern const float kNoiseFillCategory7;

}  // namespace g7221
