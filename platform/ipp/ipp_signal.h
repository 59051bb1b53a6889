// Operations on 16-bit sample vectors.
#pragma once

#include "ipp/ipp_types.h"

// The largest absolute value of `length` samples into *maxAbs (32768 when a
// sample is -32768).
IppStatus MaxAbs16(const int16_t* src, int length, int* maxAbs);
