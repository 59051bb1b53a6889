/*
 * Decides frame by frame what may pass, using a flag kept between calls; the opening types set it
 * before it is tested, so they pass even a closed gate.
 */
#include "runtime/frames/frame_gate.h"

IFrame* CFrameGate::Filter(IFrame* frame) {
    if (!frame)
        return nullptr;
    int type = frame->GetMeta()->GetType();
    switch (type) {
    case FRAME_TYPE_SOUND:
    case FRAME_TYPE_INDEPENDENT:
    case FRAME_TYPE_TEXT:
    case FRAME_TYPE_PCM:
    case FRAME_TYPE_VIDEO_KEY:
    case FRAME_TYPE_PICTURE:
    case FRAME_TYPE_SOUND_PACKET:
        m_open = 1;
        break;
    default:
        break;
    }
    if (!m_open)
        return nullptr;
    // These pass on their own and leave the gate closed behind them.
    if (type == FRAME_TYPE_INDEPENDENT || type == FRAME_TYPE_TEXT || type == FRAME_TYPE_PICTURE ||
        type == FRAME_TYPE_PCM)
        m_open = 0;
    // The caller must release this reference.
    frame->AddRef();
    return frame;
}
