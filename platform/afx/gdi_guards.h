// Owners of GDI resources: a memory DC, a window's DC, any GDI object, and the
// scope guards that restore what was selected into a DC or its stretch mode.
#pragma once

#include <windows.h>

// A device context from CreateCompatibleDC, deleted with its owner.
class CMemoryDc {
public:
    explicit CMemoryDc(HDC compatibleWith) : m_dc(CreateCompatibleDC(compatibleWith)) {}
    ~CMemoryDc() {
        if (m_dc)
            DeleteDC(m_dc);
    }
    CMemoryDc(const CMemoryDc&) = delete;
    CMemoryDc& operator=(const CMemoryDc&) = delete;

    HDC Get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HDC m_dc;
};

// A window's device context from GetDC, released with its owner.
class CWindowDc {
public:
    explicit CWindowDc(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~CWindowDc() {
        if (m_dc)
            ReleaseDC(m_window, m_dc);
    }
    CWindowDc(const CWindowDc&) = delete;
    CWindowDc& operator=(const CWindowDc&) = delete;

    HDC Get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// A pen, brush, bitmap, font or region, deleted with its owner.
template <class H>
class CGdiObject {
public:
    explicit CGdiObject(H handle = nullptr) : m_handle(handle) {}
    ~CGdiObject() { Reset(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    H Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void Reset(H handle = nullptr) {
        if (m_handle)
            DeleteObject(m_handle);
        m_handle = handle;
    }

private:
    H m_handle;
};

// Selects an object into a DC for a scope and puts the previous one back.
class CSelectGuard {
public:
    CSelectGuard(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    ~CSelectGuard() {
        if (m_previous && m_previous != HGDI_ERROR)
            SelectObject(m_dc, m_previous);
    }
    CSelectGuard(const CSelectGuard&) = delete;
    CSelectGuard& operator=(const CSelectGuard&) = delete;

    bool Selected() const { return m_previous && m_previous != HGDI_ERROR; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// Sets a DC's stretch mode for a scope.
class CStretchModeGuard {
public:
    CStretchModeGuard(HDC dc, int mode) : m_dc(dc), m_previous(SetStretchBltMode(dc, mode)) {}
    ~CStretchModeGuard() {
        if (m_previous)
            SetStretchBltMode(m_dc, m_previous);
    }
    CStretchModeGuard(const CStretchModeGuard&) = delete;
    CStretchModeGuard& operator=(const CStretchModeGuard&) = delete;

private:
    HDC m_dc;
    int m_previous;
};
