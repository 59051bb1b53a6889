/*
 * Counts a channel's frames in windows of a little over a second and turns each finished window
 * into a rounded rate. The clock is one function pointer shared by all meters.
 */
#include "client/display/frame_rate_meter.h"

namespace {

DWORD SystemTick() { return GetTickCount(); }

volatile CFrameRateMeter::TickSource g_tickSource = &SystemTick;

}  // namespace

void CFrameRateMeter::SetTickSource(TickSource source) {
    g_tickSource = source ? source : &SystemTick;
}

void CFrameRateMeter::Reset() {
    m_value = 0;
    m_start = 0;
    m_count = 0;
}

BOOL CFrameRateMeter::Tick() {
    const DWORD now = g_tickSource();
    if (m_start == 0)
        m_start = now;
    const DWORD elapsed = now - m_start;   // unsigned: survives the tick's wrap
    BOOL changed = FALSE;
    // The current frame is not counted yet, so m_count equals the intervals elapsed: frames every
    // 40 ms reach 1040 ms with 26 counted, giving 25.
    if (elapsed > 1000 && m_count > 4) {
        double rate = static_cast<double>(m_count) * 1000.0 / static_cast<double>(elapsed) + 0.5;
        if (rate < 1.0)
            rate = 1.0;
        const int value = static_cast<int>(rate);
        if (value != m_value) {
            m_value = value;
            changed = TRUE;
        }
        m_start = now;
        m_count = 0;
    }
    ++m_count;   // this frame opens the next window when one just ended
    return changed;
}
