// Common types of our image and signal primitives.
//
// Every primitive returns an IppStatus: 0 is success, a negative value an
// error (nothing or only part was written), a positive value a warning (the
// operation ran on the part it could do). Callers treat every non-zero status
// as failure.
#pragma once

#include <stdint.h>

typedef int IppStatus;

enum : IppStatus {
    kIppOk = 0,
    kIppWarnOddSize = 1,      // 4:2:0 picture with an odd width or height: the even part was done
    kIppErrBadArg = -5,       // an argument outside its range (interpolation, field, threshold)
    kIppErrSize = -6,         // a width, height or length <= 0 where one is needed
    kIppErrNull = -8,         // a NULL pointer
    kIppErrMemory = -9,       // no memory for a work area
    kIppErrStep = -14,        // a row step too small for the width
};

struct IppSize {
    int width;
    int height;
};

struct IppRect {
    int x;
    int y;
    int width;
    int height;
};

// Resize interpolation codes.
enum : int {
    kIppInterNearest = 1,
    kIppInterLinear = 2,
};
