/*
 * Puts counting, recording wrappers around the system's DirectDraw objects. After
 * InstallDdTestDouble, the display seam calls CreateTestDirectDraw, whose wrapper passes most
 * calls straight on but makes surfaces itself, each holding either a real surface or its own
 * guarded memory. Tests and wrappers meet in g_world: a test writes its requests there,
 * CreateSurface, Lock and IsLost consult them, and the wrappers write counts and records back
 * under one lock. Requests about creation must therefore be in place before the objects they
 * concern are made. Surfaces hold a reference to their DirectDraw, so release order is up to the
 * caller.
 */
#include "dd_test_double.h"

#include <string.h>

#include <algorithm>

#include "client/display/display_seams.h"
#include "display_test_window.h"

namespace {

CDdTestWorld g_world;
// A Windows critical section may be entered again by the thread that holds it, so code holding a
// CWorldGuard can call something that makes another. The section is never deleted, which keeps it
// usable for objects destroyed late in the run.
CRITICAL_SECTION* WorldLock() {
    static CRITICAL_SECTION lock;
    // The initialiser of a local static runs once, even when several threads arrive together, so
    // the section is ready before anyone enters it.
    static bool made = [] {
        InitializeCriticalSection(&lock);
        return true;
    }();
    (void)made;
    return &lock;
}

struct CWorldGuard {
    CWorldGuard() { EnterCriticalSection(WorldLock()); }
    ~CWorldGuard() { LeaveCriticalSection(WorldLock()); }
};

// Starts at 1 because a blit record uses source id 0 for no source. ResetDdWorld leaves it alone,
// so ids are not reused after a reset.
int g_nextId = 1;

// `bytes` of read-write memory that end exactly where a no-access page
// begins; *allocation receives what VirtualFree takes.
BYTE* GuardedAlloc(size_t bytes, BYTE** allocation) {
    const size_t page = 4096;
    // Rounds up to whole pages: 5000 bytes give a body of 8192, and with the guard page 12288 are
    // committed. The caller gets base + 3192, so byte 5000 is the first of the no-access page.
    // That pointer is usually not the base, which is why the base is returned separately for
    // VirtualFree.
    size_t body = (bytes + page - 1) / page * page;
    BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, body + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    *allocation = base;
    if (!base)
        return nullptr;
    // VirtualProtect fails without a place to store the old protection, even though the value is
    // not used here.
    DWORD old = 0;
    VirtualProtect(base + body, page, PAGE_NOACCESS, &old);
    return base + body - bytes;
}

// Accepts a null allocation and nulls the pointer afterwards, so a second call does nothing. Pass
// the allocation base, not the address GuardedAlloc returned.
void GuardedFree(BYTE** allocation) {
    if (*allocation)
        VirtualFree(*allocation, 0, MEM_RELEASE);
    *allocation = nullptr;
}

// The caps are tested before the pixel format because an overlay's descriptor can carry a FOURCC
// too, and would otherwise be taken for a plain YUV surface. A FOURCC other than YUY2 counts as
// DD_YV12; a descriptor with no FOURCC is DD_RGB.
DdKind KindOf(const DDSURFACEDESC2* desc) {
    DWORD caps = desc->ddsCaps.dwCaps;
    if (caps & DDSCAPS_PRIMARYSURFACE)
        return DD_PRIMARY;
    if (caps & DDSCAPS_OVERLAY)
        return DD_OVERLAY;
    if ((desc->dwFlags & DDSD_PIXELFORMAT) && (desc->ddpfPixelFormat.dwFlags & DDPF_FOURCC)) {
        if (desc->ddpfPixelFormat.dwFourCC == MAKEFOURCC('Y', 'U', 'Y', '2'))
            return DD_YUY2;
        return DD_YV12;
    }
    return DD_RGB;
}

// Lets a record hold a rectangle by value: a null pointer, meaning the whole surface, is stored as
// all zeros.
RECT RectOrEmpty(const RECT* r) {
    RECT out = {0, 0, 0, 0};
    if (r)
        out = *r;
    return out;
}

BYTE Clamp(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

class CTestDirectDraw final : public IDirectDraw7 {
public:
    // Takes over the caller's reference to the real object without adding one; the last Release
    // gives it back.
    explicit CTestDirectDraw(IDirectDraw7* real) : m_real(real) {
        CWorldGuard guard;
        ++g_world.liveDirectDraws;
        ++g_world.directDrawsMade;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        // Other interfaces are refused rather than asked of m_real, which would hand out a pointer
        // that bypasses the wrapper.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDirectDraw7)) {
            *out = static_cast<IDirectDraw7*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&m_refs);
        if (n == 0) {
            m_real->Release();
            {
                // The inner scope ends the guard before the object deletes itself. The count is
                // returned from the local n, since members are gone by then.
                CWorldGuard guard;
                --g_world.liveDirectDraws;
            }
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return m_real->Compact(); }
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) override {
        return m_real->CreateClipper(flags, clipper, outer);
    }
    HRESULT STDMETHODCALLTYPE CreatePalette(DWORD f, LPPALETTEENTRY e, LPDIRECTDRAWPALETTE* p, IUnknown* o) override {
        return m_real->CreatePalette(f, e, p, o);
    }
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out,
                                            IUnknown* outer) override;
    // This and the other surface-returning calls that answer E_NOTIMPL would, if forwarded, hand
    // out real surfaces that are not CTestSurface, and Blt and Unwrap cast every surface they get
    // to that type.
    HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE7, LPDIRECTDRAWSURFACE7*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD f, LPDDSURFACEDESC2 d, LPVOID c,
                                               LPDDENUMMODESCALLBACK2 cb) override {
        return m_real->EnumDisplayModes(f, d, c, cb);
    }
    HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMSURFACESCALLBACK7) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FlipToGDISurface() override { return m_real->FlipToGDISurface(); }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS hal, LPDDCAPS hel) override { return m_real->GetCaps(hal, hel); }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2 d) override { return m_real->GetDisplayMode(d); }
    HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD n, LPDWORD c) override { return m_real->GetFourCCCodes(n, c); }
    HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD f) override { return m_real->GetMonitorFrequency(f); }
    HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD l) override { return m_real->GetScanLine(l); }
    HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(WINBOOL* b) override { return m_real->GetVerticalBlankStatus(b); }
    HRESULT STDMETHODCALLTYPE Initialize(GUID* g) override { return m_real->Initialize(g); }
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override { return m_real->RestoreDisplayMode(); }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND w, DWORD f) override {
        return m_real->SetCooperativeLevel(w, f);
    }
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD w, DWORD h, DWORD b, DWORD r, DWORD f) override {
        return m_real->SetDisplayMode(w, h, b, r, f);
    }
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD f, HANDLE e) override {
        return m_real->WaitForVerticalBlank(f, e);
    }
    HRESULT STDMETHODCALLTYPE GetAvailableVidMem(LPDDSCAPS2 c, LPDWORD t, LPDWORD f) override {
        return m_real->GetAvailableVidMem(c, t, f);
    }
    HRESULT STDMETHODCALLTYPE GetSurfaceFromDC(HDC, LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() override { return m_real->RestoreAllSurfaces(); }
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return m_real->TestCooperativeLevel(); }
    HRESULT STDMETHODCALLTYPE GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 d, DWORD f) override {
        return m_real->GetDeviceIdentifier(d, f);
    }
    HRESULT STDMETHODCALLTYPE StartModeTest(LPSIZE m, DWORD n, DWORD f) override {
        return m_real->StartModeTest(m, n, f);
    }
    HRESULT STDMETHODCALLTYPE EvaluateMode(DWORD f, DWORD* t) override { return m_real->EvaluateMode(f, t); }

private:
    ~CTestDirectDraw() = default;
    LONG m_refs = 1;
    IDirectDraw7* m_real;
};

// Checks refusal first, then backing. A refused kind leaves *out null and counts in refused, not
// in created; a failure of the real DirectDraw is passed back and counts in neither.
HRESULT STDMETHODCALLTYPE CTestDirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out,
                                                         IUnknown* outer) {
    if (!desc || !out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    DdKind kind = KindOf(desc);
    bool memory;
    {
        // The requests are copied out under the lock, which is released before the real DirectDraw
        // is called.
        CWorldGuard guard;
        if (g_world.fail[kind]) {
            ++g_world.refused[kind];
            return kind == DD_OVERLAY ? DDERR_NOOVERLAYHW : DDERR_INVALIDPIXELFORMAT;
        }
        memory = g_world.memory[kind];
    }
    // The wrapper's size comes from the request, not from the real surface, so it is only as good
    // as the dwWidth and dwHeight the caller filled in.
    int width = static_cast<int>(desc->dwWidth);
    int height = static_cast<int>(desc->dwHeight);
    IDirectDrawSurface7* real = nullptr;
    if (!memory) {
        HRESULT hr = m_real->CreateSurface(desc, &real, outer);
        if (FAILED(hr))
            return hr;
    }
    // The surface starts with one reference, which becomes the caller's. It also takes over the
    // reference held in real, or gets null and allocates its own memory.
    CTestSurface* surface = new CTestSurface(this, kind, width, height, real);
    *out = surface;
    return DD_OK;
}

// The function placed in the display seam. *out stays null on both failure paths, and the
// simulated failure returns before the system is called.
HRESULT CreateTestDirectDraw(IDirectDraw7** out) {
    *out = nullptr;
    if (g_world.failCreateDirectDraw)
        return DDERR_NODIRECTDRAWHW;
    IDirectDraw7* real = nullptr;
    HRESULT hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&real), IID_IDirectDraw7, nullptr);
    if (FAILED(hr))
        return hr;
    *out = new CTestDirectDraw(real);
    return DD_OK;
}

// The wrapped surface behind a pointer that one of ours may be.
IDirectDrawSurface7* Unwrap(IDirectDrawSurface7* surface) {
    return surface ? static_cast<CTestSurface*>(surface)->Real() : nullptr;
}

}  // namespace

COLORREF DdYuvToColor(BYTE y, BYTE u, BYTE v) {
    // BT.601, studio range, 16.16 fixed point.
    int c = (y - 16) * 76309, d = u - 128, e = v - 128;
    // Adding 32768, half of 65536, rounds to nearest before the shift. For Y 81, U 90, V 240 the
    // red sum is 16707717, giving 254, green gives 0, and blue is -30785, which shifts to -1 and
    // is clamped to 0. Y 235 with U and V at 128 gives 255 in all three channels.
    return RGB(Clamp((c + 104597 * e + 32768) >> 16), Clamp((c - 25675 * d - 53279 * e + 32768) >> 16),
               Clamp((c + 132201 * d + 32768) >> 16));
}

// Creation appends and destruction erases in place, which keeps the order by age. The pointers
// carry no added reference, so they are valid only while someone else keeps the surfaces alive.
std::vector<CTestSurface*> CDdTestWorld::Live(DdKind kind) const {
    CWorldGuard guard;
    std::vector<CTestSurface*> out;
    for (CTestSurface* s : live)
        if (s->Kind() == kind)
            out.push_back(s);
    return out;
}

// Clears what happened since the last call but keeps the requests, the live list and the created,
// refused and directDrawsMade totals, so it can be used in the middle of a test.
void CDdTestWorld::ClearRecords() {
    CWorldGuard guard;
    blits.clear();
    overlays.clear();
    primaryDcs = 0;
    restores = 0;
    lostReported = 0;
}

// Returns the shared object without taking the lock, so fields read or written through it are not
// synchronised with wrappers running on another thread.
CDdTestWorld& DdWorld() {
    return g_world;
}

// Without carrying the live values over, the destructor of a surface made before the reset would
// take liveSurfaces to -1, and Live would no longer find that surface.
void ResetDdWorld() {
    CWorldGuard guard;
    std::vector<CTestSurface*> live = g_world.live;
    int liveSurfaces = g_world.liveSurfaces;
    int liveDirectDraws = g_world.liveDirectDraws;
    g_world = CDdTestWorld();
    // Objects still alive keep being counted.
    g_world.live = live;
    g_world.liveSurfaces = liveSurfaces;
    g_world.liveDirectDraws = liveDirectDraws;
}

// Reads the current seams and changes one field, so that writing them back keeps the rest.
void InstallDdTestDouble() {
    CDisplaySeams seams = GetDisplaySeams();
    seams.createDirectDraw = CreateTestDirectDraw;
    SetDisplaySeams(seams);
}

void RemoveDdTestDouble() {
    CDisplaySeams seams = GetDisplaySeams();
    seams.createDirectDraw = nullptr;
    SetDisplaySeams(seams);
}

CTestSurface::CTestSurface(IDirectDraw7* owner, DdKind kind, int width, int height, IDirectDrawSurface7* real)
    : m_kind(kind), m_width(width), m_height(height), m_owner(owner), m_real(real) {
    // Paired with the Release in the destructor; the DirectDraw wrapper stays valid even if the
    // caller drops it first.
    m_owner->AddRef();
    if (!m_real) {
        // Pitch rounded up to 16 bytes, as drivers do; YUV 4:2:0 holds 1.5
        // times the luma plane, YUY2 two bytes a pixel.
        int bytesPerPixel = kind == DD_YUY2 ? 2 : kind == DD_RGB ? 4 : 1;
        // A 100 x 60 YV12 surface gets a pitch of 112: 6720 luma bytes plus two chroma planes of
        // 56 x 30, 1680 each, 10080 in all. For YV12 and overlays the one byte per pixel covers
        // luma only. An odd height rounds the chroma rows down, which ConvertInto allows for.
        m_pitch = (width * bytesPerPixel + 15) / 16 * 16;
        size_t bytes = static_cast<size_t>(m_pitch) * height;
        if (kind == DD_YV12 || kind == DD_OVERLAY)
            bytes += 2 * static_cast<size_t>(m_pitch / 2) * (height / 2);
        m_memory = GuardedAlloc(bytes, &m_allocation);
        if (m_memory)
            memset(m_memory, 0, bytes);
    }
    // Registration comes last, so a surface appears in the live list only once its memory is set
    // up.
    CWorldGuard guard;
    m_id = g_nextId++;
    ++g_world.created[kind];
    ++g_world.liveSurfaces;
    g_world.live.push_back(this);
}

CTestSurface::~CTestSurface() {
    // The real surface goes before the owner's reference, because that reference may be the last
    // one and would release the real DirectDraw.
    if (m_real)
        m_real->Release();
    GuardedFree(&m_allocation);
    GuardedFree(&m_guardedAllocation);
    m_owner->Release();
    CWorldGuard guard;
    --g_world.liveSurfaces;
    g_world.live.erase(std::remove(g_world.live.begin(), g_world.live.end(), this), g_world.live.end());
}

HRESULT STDMETHODCALLTYPE CTestSurface::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDirectDrawSurface7)) {
        *out = static_cast<IDirectDrawSurface7*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CTestSurface::AddRef() {
    return InterlockedIncrement(&m_refs);
}

ULONG STDMETHODCALLTYPE CTestSurface::Release() {
    LONG n = InterlockedDecrement(&m_refs);
    if (n == 0)
        delete this;
    return n;
}

// Runs on the source surface: decodes the rectangle into a 32-bit buffer, then lets GDI stretch it
// into dest, which must wrap a real surface. A null src or dst means the whole surface.
HRESULT CTestSurface::ConvertInto(CTestSurface* dest, const RECT* dst, const RECT* src) {
    RECT s = src ? *src : RECT{0, 0, m_width, m_height};
    RECT bounds = {0, 0, m_width, m_height};
    // Clips the source so the loops below stay inside m_memory; a rectangle that is empty or
    // wholly outside is an error.
    if (!IntersectRect(&s, &s, &bounds))
        return DDERR_INVALIDRECT;
    int sw = s.right - s.left, sh = s.bottom - s.top;
    std::vector<BYTE> bgr(static_cast<size_t>(sw) * sh * 4);
    const BYTE* base = m_memory;
    int p = m_pitch;
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            int px = s.left + x, py = s.top + y;
            int Y, U, V;
            if (m_kind == DD_YUY2) {
                // Two pixels share four bytes in the order Y0, U, Y1, V. Pixel 5 uses the group at
                // byte 8: Y from byte 10, U from 9, V from 11.
                const BYTE* pair = base + py * p + (px / 2) * 4;
                Y = pair[(px & 1) ? 2 : 0];
                U = pair[1];
                V = pair[3];
            } else {
                // The V plane follows luma directly and U follows V, each with half the pitch and
                // half the height. Swapping them would exchange red and blue tints.
                const BYTE* vPlane = base + p * m_height;
                const BYTE* uPlane = vPlane + (p / 2) * (m_height / 2);
                Y = base[py * p + px];
                // With an odd height the last luma row has no chroma row of its own: at height 5
                // there are two, and row 4 would ask for index 2, so it reuses index 1.
                int cy = std::min(py / 2, m_height / 2 - 1), cx = px / 2;
                V = vPlane[cy * (p / 2) + cx];
                U = uPlane[cy * (p / 2) + cx];
            }
            COLORREF c = DdYuvToColor(static_cast<BYTE>(Y), static_cast<BYTE>(U), static_cast<BYTE>(V));
            BYTE* out = &bgr[(static_cast<size_t>(y) * sw + x) * 4];
            // A 32-bit DIB stores blue first, while COLORREF keeps red in its low byte, hence the
            // channel-by-channel copy.
            out[2] = GetRValue(c);
            out[1] = GetGValue(c);
            out[0] = GetBValue(c);
            out[3] = 0;
        }
    }
    HDC dc = nullptr;
    // Goes to the real surface directly; the wrapper's own GetDC would add this internal use to
    // primaryDcs when dest is the primary.
    HRESULT hr = dest->m_real->GetDC(&dc);
    if (FAILED(hr))
        return hr;
    BITMAPINFO info = TopDownDib32(sw, sh);
    RECT d = dst ? *dst : RECT{0, 0, dest->m_width, dest->m_height};
    // This mode drops or repeats pixels instead of blending them, so stretched areas keep the
    // exact colours DdYuvToColor gives.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, 0, 0, sw, sh, bgr.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    dest->m_real->ReleaseDC(dc);
    return DD_OK;
}

// Picks a path in order: a lost surface on either side fails, a memory-backed destination is
// unsupported, a memory-backed source is converted, and the rest goes to the real Blt. Conversion
// ignores flags and fx. Each outcome is recorded with its result, failures included; with no
// source the record has srcId 0 and srcKind DD_RGB.
HRESULT STDMETHODCALLTYPE CTestSurface::Blt(LPRECT dst, LPDIRECTDRAWSURFACE7 source, LPRECT src, DWORD flags,
                                            LPDDBLTFX fx) {
    CTestSurface* from = static_cast<CTestSurface*>(source);
    HRESULT hr;
    if (m_lost || (from && from->m_lost))
        hr = DDERR_SURFACELOST;
    else if (!m_real)
        hr = DDERR_UNSUPPORTED;
    else if (from && !from->m_real)
        hr = from->ConvertInto(this, dst, src);
    else
        hr = m_real->Blt(dst, Unwrap(source), src, flags, fx);
    CWorldGuard guard;
    g_world.blits.push_back({m_id, m_kind, RectOrEmpty(dst), from ? from->m_id : 0, from ? from->m_kind : DD_RGB,
                             RectOrEmpty(src), flags, hr});
    return hr;
}

HRESULT STDMETHODCALLTYPE CTestSurface::GetCaps(LPDDSCAPS2 caps) {
    if (m_real)
        return m_real->GetCaps(caps);
    if (!caps)
        return DDERR_INVALIDPARAMS;
    memset(caps, 0, sizeof *caps);
    caps->dwCaps = m_kind == DD_OVERLAY ? DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY : DDSCAPS_OFFSCREENPLAIN;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE CTestSurface::GetClipper(LPDIRECTDRAWCLIPPER* clipper) {
    return m_real ? m_real->GetClipper(clipper) : DDERR_NOCLIPPERATTACHED;
}

HRESULT STDMETHODCALLTYPE CTestSurface::GetColorKey(DWORD flags, LPDDCOLORKEY key) {
    if (m_real)
        return m_real->GetColorKey(flags, key);
    // One key is kept for all flags, and it is returned when at least one requested flag has been
    // set before.
    if (!key || !(m_keyFlags & flags))
        return DDERR_NOCOLORKEY;
    *key = m_key;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE CTestSurface::GetDC(HDC* dc) {
    // Counted before the lost check, so attempts that fail are included.
    if (m_kind == DD_PRIMARY) {
        CWorldGuard guard;
        ++g_world.primaryDcs;
    }
    if (m_lost)
        return DDERR_SURFACELOST;
    return m_real ? m_real->GetDC(dc) : DDERR_CANTCREATEDC;
}

HRESULT STDMETHODCALLTYPE CTestSurface::ReleaseDC(HDC dc) {
    return m_real ? m_real->ReleaseDC(dc) : DDERR_NODC;
}

HRESULT STDMETHODCALLTYPE CTestSurface::GetPixelFormat(LPDDPIXELFORMAT format) {
    if (m_real)
        return m_real->GetPixelFormat(format);
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    // Goes through GetSurfaceDesc so both calls describe a memory-backed surface the same way.
    GetSurfaceDesc(&desc);
    *format = desc.ddpfPixelFormat;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE CTestSurface::GetSurfaceDesc(LPDDSURFACEDESC2 desc) {
    if (m_real)
        return m_real->GetSurfaceDesc(desc);
    if (!desc)
        return DDERR_INVALIDPARAMS;
    // The whole descriptor is rewritten, so what the caller put in it is discarded, dwSize
    // included.
    memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = m_width;
    desc->dwHeight = m_height;
    desc->lPitch = m_pitch;
    GetCaps(&desc->ddsCaps);
    desc->ddpfPixelFormat.dwSize = sizeof desc->ddpfPixelFormat;
    if (m_kind == DD_RGB) {
        desc->ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc->ddpfPixelFormat.dwRGBBitCount = 32;
        desc->ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc->ddpfPixelFormat.dwGBitMask = 0xFF00;
        desc->ddpfPixelFormat.dwBBitMask = 0xFF;
    } else {
        // A memory-backed overlay describes itself as YV12, matching the plane layout the
        // constructor sized. Its 12 bits per pixel are 8 of luma plus two chroma samples shared by
        // four pixels.
        desc->ddpfPixelFormat.dwFlags = DDPF_FOURCC | DDPF_YUV;
        desc->ddpfPixelFormat.dwFourCC = m_kind == DD_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : MAKEFOURCC('Y', 'V', '1', '2');
        desc->ddpfPixelFormat.dwYUVBitCount = m_kind == DD_YUY2 ? 16 : 12;
    }
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE CTestSurface::IsLost() {
    CWorldGuard guard;
    // A pending loss is used up only by a surface that is not yet lost, and only here: Blt and
    // Lock do not look at loseNext. With loseNext at 1, three calls before Restore all report the
    // loss, leaving loseNext at 0 and lostReported at 3.
    if (!m_lost && g_world.loseNext[m_kind] > 0) {
        --g_world.loseNext[m_kind];
        m_lost = true;
    }
    if (m_lost) {
        ++g_world.lostReported;
        return DDERR_SURFACELOST;
    }
    return m_real ? m_real->IsLost() : DD_OK;
}

HRESULT STDMETHODCALLTYPE CTestSurface::Restore() {
    {
        CWorldGuard guard;
        ++g_world.restores;
    }
    // Clears only the simulated loss; memory-backed pixels keep their contents. The real surface
    // is restored separately and its result returned.
    m_lost = false;
    return m_real ? m_real->Restore() : DD_OK;
}

// Memory-backed surfaces hand out the start of their memory whatever rect says. A real surface is
// locked first, and only a successful whole-surface YV12 lock with guardedYv12Lock set is swapped
// for a guarded copy.
HRESULT STDMETHODCALLTYPE CTestSurface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) {
    if (m_lost)
        return DDERR_SURFACELOST;
    if (!m_real) {
        HRESULT hr = GetSurfaceDesc(desc);
        if (FAILED(hr))
            return hr;
        desc->dwFlags |= DDSD_LPSURFACE;
        desc->lpSurface = m_memory;
        return DD_OK;
    }
    HRESULT hr = m_real->Lock(rect, desc, flags, event);
    if (FAILED(hr) || m_kind != DD_YV12 || !g_world.guardedYv12Lock || rect)
        return hr;
    // What this Wine's YV12 surface holds: the luma plane only. Anything
    // written past it faults at once.
    size_t bytes = static_cast<size_t>(desc->lPitch) * m_height;
    // Unlock leaves the previous copy's pages allocated, so they are freed here, or in the
    // destructor after the last lock.
    GuardedFree(&m_guardedAllocation);
    m_guardedLock = GuardedAlloc(bytes, &m_guardedAllocation);
    m_guardedBytes = bytes;
    m_realLockMemory = static_cast<BYTE*>(desc->lpSurface);
    // The copy starts with the real contents, because Unlock writes all of it back and rows the
    // caller did not touch must survive.
    memcpy(m_guardedLock, m_realLockMemory, bytes);
    desc->lpSurface = m_guardedLock;
    return hr;
}

HRESULT STDMETHODCALLTYPE CTestSurface::Unlock(LPRECT rect) {
    if (!m_real)
        return DD_OK;
    if (m_guardedLock) {
        // Must come before the real Unlock, since the real pointer is valid only while the lock is
        // held. Nulling m_guardedLock afterwards keeps a later unguarded lock from copying stale
        // bytes.
        memcpy(m_realLockMemory, m_guardedLock, m_guardedBytes);
        m_guardedLock = nullptr;
        m_realLockMemory = nullptr;
    }
    return m_real->Unlock(rect);
}

HRESULT STDMETHODCALLTYPE CTestSurface::SetClipper(LPDIRECTDRAWCLIPPER clipper) {
    return m_real ? m_real->SetClipper(clipper) : DD_OK;
}

HRESULT STDMETHODCALLTYPE CTestSurface::SetColorKey(DWORD flags, LPDDCOLORKEY key) {
    // Remembered before the call is forwarded, so ColorKeyFlags and ColorKey show what was asked
    // even if the real surface refuses. Flags accumulate over calls.
    m_keyFlags |= flags;
    if (key)
        m_key = *key;
    return m_real ? m_real->SetColorKey(flags, key) : DD_OK;
}

// Only successful updates of memory-backed surfaces are recorded; lost surfaces and forwarded
// calls leave no entry, unlike Blt.
HRESULT STDMETHODCALLTYPE CTestSurface::UpdateOverlay(LPRECT src, LPDIRECTDRAWSURFACE7 dest, LPRECT dst,
                                                      DWORD flags, LPDDOVERLAYFX fx) {
    if (m_lost)
        return DDERR_SURFACELOST;
    if (m_real)
        return m_real->UpdateOverlay(src, Unwrap(dest), dst, flags, fx);
    CWorldGuard guard;
    g_world.overlays.push_back({m_id, RectOrEmpty(src), RectOrEmpty(dst), flags});
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE CTestSurface::GetDDInterface(LPVOID* dd) {
    if (!dd)
        return DDERR_INVALIDPARAMS;
    // Hands out the wrapper, not the real DirectDraw, so surfaces created through it are wrapped
    // and counted too. The caller owns the added reference.
    m_owner->AddRef();
    *dd = m_owner;
    return DD_OK;
}
