#include "client/avi/caption_painter.h"

#include "runtime/frames/frame_utils.h"

namespace {

constexpr COLORREF kOutline = 0x404040;
constexpr COLORREF kWhite = 0xFFFFFF;

}  // namespace

CCaptionPainter::CCaptionPainter(IFrameAllocator* allocator) : m_allocator(allocator) {
    if (m_allocator)
        m_allocator->AddRef();
    m_font = CreateFontA(20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                         "Arial");
    m_backgroundBrush.Reset(CreateSolidBrush(m_background));
    m_bitmap.Create(kWidth, kHeight);
}

CCaptionPainter::~CCaptionPainter() {
    if (m_font)
        DeleteObject(m_font);
    m_bitmap.Free();
    if (m_allocator)
        m_allocator->Release();
}

BOOL CCaptionPainter::Clear() {
    HDC dc = m_bitmap.GetDC();
    if (!m_bitmap.GetBitmap() || !dc || m_bitmap.GetWidth() <= 0 || m_bitmap.GetHeight() <= 0 || !m_font ||
        !m_backgroundBrush)
        return FALSE;
    RECT all = {0, 0, m_bitmap.GetWidth(), m_bitmap.GetHeight()};
    FillRect(dc, &all, m_backgroundBrush.Get());
    return TRUE;
}

BOOL CCaptionPainter::DrawText(const wchar_t* text, int x, int y) {
    HDC dc = m_bitmap.GetDC();
    if (!m_bitmap.GetBitmap() || !dc || m_bitmap.GetWidth() <= 0 || m_bitmap.GetHeight() <= 0 || !m_font || !text)
        return FALSE;
    CSelectGuard font(dc, m_font);
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, m_background);
    ::SetTextColor(dc, m_textColor);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutW(dc, x, y, text, static_cast<int>(wcslen(text)));
    return TRUE;
}

IFrame* CCaptionPainter::MakeFrame() {
    if (!m_bitmap.GetBits())
        return nullptr;
    GdiFlush();   // the DIB's bits are read directly
    return CreateYuv420FrameFromRgb24(m_allocator, m_bitmap.GetWidth(), m_bitmap.GetHeight(), m_bitmap.GetBits());
}

BOOL CCaptionPainter::Paint(const wchar_t* text) {
    if (!Clear())
        return FALSE;
    static const POINT kOutlineAt[] = {{1, 2}, {3, 2}, {2, 1}, {2, 3}};
    m_textColor = kOutline;
    for (const POINT& at : kOutlineAt)
        DrawText(text, at.x, at.y);
    m_textColor = kWhite;
    return DrawText(text, 2, 2);
}
