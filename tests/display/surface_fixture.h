// Helpers of the display surface tests: a display factory that forwards to
// the real one and records what the surface asked of it, pattern lists and
// pictures stored in real camera buffers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "client/display/display_factory.h"
#include "client/display/display_pattern_list.h"
#include "display_test_util.h"
#include "display_test_window.h"
#include "runtime/frames/frame_utils.h"
#include "runtime/frames/simple_frame_buffer2.h"

// Forwards to a CDisplayFactory of the GDI type and records each call.
class CRecordingFactory final : public IDisplayFactory {
public:
    CRecordingFactory() { m_real.SetType(CDisplayFactory::kTypeGdi); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void STDMETHODCALLTYPE SetActive(BOOL active) override {
        calls.push_back(active ? "active" : "inactive");
    }
    IDisplayVideo* STDMETHODCALLTYPE CreateDisplay(HWND window, const RECT* rect, COLORREF background, HBITMAP icons,
                                                   const char* rateFormat) override {
        calls.push_back("create");
        ++created;
        lastRect = *rect;
        lastBackground = background;
        lastIcons = icons;
        lastRateFormat = rateFormat ? rateFormat : "(null)";
        IDisplayVideo* display = m_real.CreateDisplay(window, rect, background, icons, rateFormat);
        live.push_back(display);
        return display;
    }
    void STDMETHODCALLTYPE ReleaseDisplay(IDisplayVideo* display) override {
        calls.push_back("release");
        ++released;
        // The bitmap the back-end was made with must still exist while it goes.
        iconAliveAtRelease = lastIcons == nullptr || GetObjectType(lastIcons) != 0;
        for (size_t i = 0; i < live.size(); ++i) {
            if (live[i] == display) {
                live.erase(live.begin() + static_cast<long>(i));
                break;
            }
        }
        m_real.ReleaseDisplay(display);
    }
    int STDMETHODCALLTYPE GetTypeCount() override { return m_real.GetTypeCount(); }
    void STDMETHODCALLTYPE SetType(int type) override { m_real.SetType(type); }
    int STDMETHODCALLTYPE GetType() override { return m_real.GetType(); }
    int STDMETHODCALLTYPE Reserved() override { return 0; }
    const char* STDMETHODCALLTYPE GetTypeName(int type) override { return m_real.GetTypeName(type); }

    std::vector<std::string> calls;
    std::vector<IDisplayVideo*> live;
    int created = 0, released = 0;
    RECT lastRect = {};
    COLORREF lastBackground = 0;
    HBITMAP lastIcons = nullptr;
    std::string lastRateFormat;
    bool iconAliveAtRelease = true;

private:
    CDisplayFactory m_real;
};

inline CDisplayPatternList PatternList(const std::vector<std::pair<int, int>>& grids) {
    CDisplayPatternList list;
    list.RemoveAll();
    for (const auto& grid : grids)
        list.Add(Lattice(grid.first, grid.second));
    return list;
}

// A w x h picture whose quadrants carry the four given (y, u, v) colours:
// top-left, top-right, bottom-left, bottom-right. One colour for all four
// makes a solid picture. The caller releases the frame.
struct Yuv {
    BYTE y, u, v;
};
inline IFrame* QuadrantPicture(IFrameAllocator* allocator, int w, int h, const Yuv (&colour)[4], LONGLONG time = 1) {
    IFrame* frame = CreateYuv420Frame(allocator, 0, time, w, h, 0);
    if (!frame)
        return nullptr;
    BYTE* y = frame->GetData();
    BYTE* u = y + w * h;
    BYTE* v = u + (w / 2) * (h / 2);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const Yuv& c = colour[(row >= h / 2 ? 2 : 0) + (col >= w / 2 ? 1 : 0)];
            y[row * w + col] = c.y;
            if (row % 2 == 0 && col % 2 == 0) {
                u[(row / 2) * (w / 2) + col / 2] = c.u;
                v[(row / 2) * (w / 2) + col / 2] = c.v;
            }
        }
    }
    return frame;
}
inline IFrame* SolidFrame(IFrameAllocator* allocator, int w, int h, Yuv c, LONGLONG time = 1) {
    const Yuv four[4] = {c, c, c, c};
    return QuadrantPicture(allocator, w, h, four, time);
}
inline void StoreFrame(CSimpleFrameBuffer2& buffer, IFrame* frame) {
    buffer.SetFrame(frame);
    if (frame)
        frame->Release();
}

// The colour the library's 4:2:0 to BGR conversion gives a solid colour.
inline COLORREF ExpectedColour(Yuv c) {
    return ConvertedColour(c.y, c.u, c.v);
}
