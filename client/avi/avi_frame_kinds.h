// Which frame types the AVI writer treats as video, as sound, and as frames
// that can start a file (they decode without a frame before them).
#pragma once

#include <tarn/frames.h>

inline bool IsAviVideoType(int type) {
    return type == FRAME_TYPE_PICTURE || type == FRAME_TYPE_VIDEO_KEY || type == FRAME_TYPE_VIDEO_DEPENDENT ||
           type == FRAME_TYPE_VIDEO_DEPENDENT2;
}
inline bool IsAviSoundType(int type) {
    return type == FRAME_TYPE_PCM || type == FRAME_TYPE_SOUND;
}
inline bool IsAviKeyType(int type) {
    return type == FRAME_TYPE_VIDEO_KEY || type == FRAME_TYPE_INDEPENDENT || type == FRAME_TYPE_TEXT ||
           type == FRAME_TYPE_PICTURE;
}
