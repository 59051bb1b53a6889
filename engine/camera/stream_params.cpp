/*
 * Compares parameter records and maps size codes to picture sizes.
 */
#include "engine/camera/stream_params.h"

bool CStreamParams::Differs(const CStreamParams& other) const {
    // A field added to the record must be added here too, or CCameraStreamState::Reset would miss
    // a difference in it.
    return level != other.level || sizeCode != other.sizeCode || value2 != other.value2 ||
           value3 != other.value3 || value4 != other.value4 || value5 != other.value5;
}

StreamSize StreamSizeFromCode(int code) {
    switch (code) {
    case 2: return {160, 120};
    case 3: return {320, 240};
    case 4: return {640, 240};
    case 5: return {640, 480};
    case 6: return {1024, 768};
    default: return {CStreamParams::kUnlimited, CStreamParams::kUnlimited};
    }
}
