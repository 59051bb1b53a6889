// A DirectDraw 7 stand-in for the display tests, installed through the
// display seams. It wraps the system's DirectDraw: every surface it hands
// out wraps a real one, except the kinds the test asks to be memory-backed
// (what this Wine cannot do: YV12 surfaces that convert, overlays). It can
// refuse any kind of surface, lock real YV12 surfaces into exactly
// pitch x height bytes before a guard page, report a surface lost once, and
// records every blit, overlay update and DC taken on the primary.
//
// A blit from a memory-backed YUV surface into a real one converts the
// source rectangle (BT.601) and stretches it through the destination's DC,
// as a driver with YUV blits would.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <vector>

// The colour the stand-in's YUV blits give one Y, U, V sample (BT.601).
COLORREF DdYuvToColor(BYTE y, BYTE u, BYTE v);

enum DdKind { DD_PRIMARY = 0, DD_RGB, DD_YUY2, DD_YV12, DD_OVERLAY, DD_KINDS };

struct DdBlitRecord {
    int dstId;
    DdKind dstKind;
    RECT dst;          // empty when the blit named none
    int srcId;         // 0 for a colour fill
    DdKind srcKind;
    RECT src;
    DWORD flags;
    HRESULT result;
};

struct DdOverlayRecord {
    int id;
    RECT src;
    RECT dst;
    DWORD flags;
};

class CTestSurface;

struct CDdTestWorld {
    // What the test asks for; set before the back-end is made.
    bool fail[DD_KINDS] = {};        // CreateSurface of the kind fails
    bool memory[DD_KINDS] = {};      // the kind is memory-backed (YV12, overlay)
    bool guardedYv12Lock = false;    // real YV12 locks give pitch x height bytes before a guard page
    int loseNext[DD_KINDS] = {};     // that many next IsLost calls of the kind report a lost surface
    bool failCreateDirectDraw = false;

    // What happened.
    std::vector<DdBlitRecord> blits;
    std::vector<DdOverlayRecord> overlays;
    int created[DD_KINDS] = {};      // surfaces handed out
    int refused[DD_KINDS] = {};      // CreateSurface calls refused
    int liveSurfaces = 0;
    int liveDirectDraws = 0;
    int directDrawsMade = 0;
    int primaryDcs = 0;              // GetDC calls on a primary
    int restores = 0;
    int lostReported = 0;
    std::vector<CTestSurface*> live;

    // The live surfaces of a kind, oldest first.
    std::vector<CTestSurface*> Live(DdKind kind) const;
    void ClearRecords();
};

// The world of the installed stand-in; ResetDdWorld puts it back to nothing
// asked and nothing recorded.
CDdTestWorld& DdWorld();
void ResetDdWorld();
// Installs the stand-in as the display seams' DirectDraw (the tick seam is
// left as it is); RemoveDdTestDouble puts the system's back.
void InstallDdTestDouble();
void RemoveDdTestDouble();

class CTestSurface final : public IDirectDrawSurface7 {
public:
    int Id() const { return m_id; }
    DdKind Kind() const { return m_kind; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Memory of a memory-backed surface (YV12: luma, V, U) and its pitch.
    BYTE* Memory() const { return m_memory; }
    int Pitch() const { return m_pitch; }
    IDirectDrawSurface7* Real() const { return m_real; }
    DWORD ColorKeyFlags() const { return m_keyFlags; }
    DDCOLORKEY ColorKey() const { return m_key; }
    // The next IsLost reports the surface lost, until it is restored.
    void LoseOnce() { m_lost = true; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDirectDrawSurface7
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Blt(LPRECT dst, LPDIRECTDRAWSURFACE7 source, LPRECT src, DWORD flags,
                                  LPDDBLTFX fx) override;
    HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE7, LPRECT, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK7) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2, LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD) override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS2 caps) override;
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER* clipper) override;
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD flags, LPDDCOLORKEY key) override;
    HRESULT STDMETHODCALLTYPE GetDC(HDC* dc) override;
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD) override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG, LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW, LPDDSURFACEDESC2) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsLost() override;
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override;
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;
    HRESULT STDMETHODCALLTYPE Restore() override;
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD flags, LPDDCOLORKEY key) override;
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unlock(LPRECT rect) override;
    HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT src, LPDIRECTDRAWSURFACE7 dest, LPRECT dst, DWORD flags,
                                            LPDDOVERLAYFX fx) override;
    HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID* dd) override;
    HRESULT STDMETHODCALLTYPE PageLock(DWORD) override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE PageUnlock(DWORD) override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE SetSurfaceDesc(LPDDSURFACEDESC2, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, LPVOID, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, LPVOID, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUniquenessValue(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ChangeUniquenessValue() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPriority(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPriority(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetLOD(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLOD(LPDWORD) override { return E_NOTIMPL; }

    // Made by the stand-in's CreateSurface: real NULL makes it memory-backed.
    CTestSurface(IDirectDraw7* owner, DdKind kind, int width, int height, IDirectDrawSurface7* real);

private:
    ~CTestSurface();
    // Converts this memory-backed YUV picture's rectangle into dest's DC.
    HRESULT ConvertInto(CTestSurface* dest, const RECT* dst, const RECT* src);

    LONG m_refs = 1;
    int m_id;
    DdKind m_kind;
    int m_width;
    int m_height;
    IDirectDraw7* m_owner;            // counted: a surface keeps its DirectDraw alive
    IDirectDrawSurface7* m_real;      // NULL when memory-backed
    BYTE* m_memory = nullptr;         // ends at a guard page
    BYTE* m_allocation = nullptr;
    int m_pitch = 0;
    BYTE* m_guardedLock = nullptr;    // the guarded copy handed out by a YV12 lock
    BYTE* m_guardedAllocation = nullptr;
    size_t m_guardedBytes = 0;
    BYTE* m_realLockMemory = nullptr;
    bool m_lost = false;
    DWORD m_keyFlags = 0;
    DDCOLORKEY m_key = {};
};
