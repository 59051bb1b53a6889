// Prints what DirectDraw 7 offers on this machine: capabilities and FOURCCs,
// the primary's pixel format and clipper, off-screen RGB, YUY2 and YV12
// surfaces, colour probes, fills, keyed and stretched blits, overlays, blits
// to the primary read back through a window's DC (also from a worker thread
// and under a covering window), and the time of stretched YUY2 blits.
// Run it under the display the tests use: wine-run.sh ddraw_probe.exe
#include <windows.h>
#include <ddraw.h>

#include <stdio.h>
#include <string.h>

namespace {

IDirectDraw7* g_dd = NULL;

const char* Hr(HRESULT hr) {
    static char text[32];
    if (hr == DD_OK) return "DD_OK";
    snprintf(text, sizeof text, "0x%08lX", (unsigned long)hr);
    return text;
}

IDirectDrawSurface7* CreatePlain(int w, int h, DWORD fourcc, DWORD bits, DWORD extraCaps, HRESULT* result) {
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | extraCaps;
    if (extraCaps & DDSCAPS_OVERLAY) desc.ddsCaps.dwCaps = extraCaps;
    if (fourcc) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC | DDPF_YUV;
        desc.ddpfPixelFormat.dwFourCC = fourcc;
        desc.ddpfPixelFormat.dwYUVBitCount = bits;
    }
    IDirectDrawSurface7* surface = NULL;
    HRESULT hr = g_dd->CreateSurface(&desc, &surface, NULL);
    if (result) *result = hr;
    return hr == DD_OK ? surface : NULL;
}

// The first pixel of the surface as its raw value.
DWORD ReadPixel(IDirectDrawSurface7* s, int x, int y) {
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (s->Lock(NULL, &desc, DDLOCK_WAIT, NULL) != DD_OK) return 0xDEADBEEF;
    int bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
    DWORD v = 0;
    memcpy(&v, (BYTE*)desc.lpSurface + y * desc.lPitch + x * bytes, bytes);
    s->Unlock(NULL);
    return v;
}

DWORD Probe(IDirectDrawSurface7* s, COLORREF c) {
    HDC dc = NULL;
    if (s->GetDC(&dc) != DD_OK) return 0xDEADBEEF;
    SetPixel(dc, 0, 0, c);
    s->ReleaseDC(dc);
    return ReadPixel(s, 0, 0);
}

COLORREF ReadViaDc(IDirectDrawSurface7* s, int x, int y) {
    HDC dc = NULL;
    if (s->GetDC(&dc) != DD_OK) return 0xDEADBEEF;
    COLORREF c = GetPixel(dc, x, y);
    s->ReleaseDC(dc);
    return c;
}

HRESULT Fill(IDirectDrawSurface7* s, RECT* r, DWORD pixel) {
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = pixel;
    return s->Blt(r, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// Writes a YUY2 picture of one colour.
void FillYuy2(IDirectDrawSurface7* s, int w, int h, BYTE y, BYTE u, BYTE v) {
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (s->Lock(NULL, &desc, DDLOCK_WAIT, NULL) != DD_OK) return;
    for (int r = 0; r < h; ++r) {
        BYTE* p = (BYTE*)desc.lpSurface + r * desc.lPitch;
        for (int x = 0; x < w / 2; ++x) {
            p[4 * x] = y; p[4 * x + 1] = u; p[4 * x + 2] = y; p[4 * x + 3] = v;
        }
    }
    s->Unlock(NULL);
}

LRESULT CALLBACK WndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

HWND MakeWindow(int x, int y, int w, int h, const wchar_t* title) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = WndProc;
        wc.hInstance = GetModuleHandleW(NULL);
        wc.lpszClassName = L"DdrawProbeWindow";
        wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
        RegisterClassW(&wc);
        registered = true;
    }
    HWND wnd = CreateWindowExW(0, L"DdrawProbeWindow", title, WS_POPUP | WS_VISIBLE, x, y, w, h, NULL, NULL,
                               GetModuleHandleW(NULL), NULL);
    UpdateWindow(wnd);
    return wnd;
}

void Pump() {
    MSG msg;
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
}

struct ThreadBlit {
    IDirectDrawSurface7* primary;
    IDirectDrawSurface7* source;
    RECT dst;
    HRESULT hr;
};

DWORD WINAPI BlitThread(void* p) {
    ThreadBlit* t = (ThreadBlit*)p;
    t->hr = t->primary->Blt(&t->dst, t->source, NULL, DDBLT_WAIT, NULL);
    return 0;
}

double Now() {
    static LARGE_INTEGER f;
    if (!f.QuadPart) QueryPerformanceFrequency(&f);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / f.QuadPart;
}

}  // namespace

int main() {
    HDC screen = GetDC(NULL);
    printf("screen: %d bits, %d x %d\n", GetDeviceCaps(screen, BITSPIXEL), GetDeviceCaps(screen, HORZRES),
           GetDeviceCaps(screen, VERTRES));
    ReleaseDC(NULL, screen);

    HWND wnd = MakeWindow(100, 100, 400, 300, L"probe");
    Pump();
    HRESULT hr = DirectDrawCreateEx(NULL, (void**)&g_dd, IID_IDirectDraw7, NULL);
    printf("DirectDrawCreateEx: %s\n", Hr(hr));
    if (hr != DD_OK) return 1;
    printf("SetCooperativeLevel(NORMAL): %s\n", Hr(g_dd->SetCooperativeLevel(wnd, DDSCL_NORMAL)));

    DDCAPS hal, hel;
    memset(&hal, 0, sizeof hal);
    hal.dwSize = sizeof hal;
    memset(&hel, 0, sizeof hel);
    hel.dwSize = sizeof hel;
    hr = g_dd->GetCaps(&hal, &hel);
    printf("GetCaps: %s hal caps 0x%08lX caps2 0x%08lX overlays max %lu; hel caps 0x%08lX; DDCAPS_OVERLAY %s\n", Hr(hr),
           hal.dwCaps, hal.dwCaps2, hal.dwMaxVisibleOverlays, hel.dwCaps,
           ((hal.dwCaps | hel.dwCaps) & DDCAPS_OVERLAY) ? "yes" : "no");
    DWORD count = 0;
    g_dd->GetFourCCCodes(&count, NULL);
    DWORD codes[64];
    if (count > 64) count = 64;
    g_dd->GetFourCCCodes(&count, codes);
    printf("FOURCC codes (%lu):", count);
    for (DWORD i = 0; i < count; ++i) printf(" %.4s", (const char*)&codes[i]);
    printf("\n");

    // Primary and clipper.
    DDSURFACEDESC2 pd;
    memset(&pd, 0, sizeof pd);
    pd.dwSize = sizeof pd;
    pd.dwFlags = DDSD_CAPS;
    pd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* primary = NULL;
    printf("primary: %s\n", Hr(g_dd->CreateSurface(&pd, &primary, NULL)));
    IDirectDrawClipper* clipper = NULL;
    printf("CreateClipper: %s\n", Hr(g_dd->CreateClipper(0, &clipper, NULL)));
    printf("clipper SetHWnd: %s\n", Hr(clipper->SetHWnd(0, wnd)));
    printf("primary SetClipper: %s\n", Hr(primary->SetClipper(clipper)));
    clipper->Release();
    DDSURFACEDESC2 pf;
    memset(&pf, 0, sizeof pf);
    pf.dwSize = sizeof pf;
    primary->GetSurfaceDesc(&pf);
    printf("primary format: %lu bits, masks R %08lX G %08lX B %08lX, %lu x %lu\n", pf.ddpfPixelFormat.dwRGBBitCount,
           pf.ddpfPixelFormat.dwRBitMask, pf.ddpfPixelFormat.dwGBitMask, pf.ddpfPixelFormat.dwBBitMask, pf.dwWidth,
           pf.dwHeight);
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof caps);
    printf("primary GetCaps: %s caps 0x%08lX\n", Hr(primary->GetCaps(&caps)), caps.dwCaps);

    // Off-screen RGB and colour probes.
    IDirectDrawSurface7* rgb = CreatePlain(64, 64, 0, 0, 0, &hr);
    printf("off-screen RGB 64x64: %s\n", Hr(hr));
    const COLORREF colors[] = {0x0000FF, 0x808080, 0x00FFFF, 0x404040, 0xFF00FF, 0x000000, 0xFFFFFF, 0x45413F};
    for (COLORREF c : colors) printf("  probe %06lX -> %08lX\n", c, Probe(rgb, c));
    // Probing on a 1 x 1 surface in the primary's format.
    IDirectDrawSurface7* tiny = CreatePlain(1, 1, 0, 0, 0, &hr);
    printf("off-screen RGB 1x1: %s, probe FF00FF -> %08lX\n", Hr(hr), tiny ? Probe(tiny, 0xFF00FF) : 0);

    // Colour fill, read back through the surface DC.
    DWORD red = Probe(rgb, 0x0000FF);
    RECT all = {0, 0, 64, 64};
    hr = Fill(rgb, &all, red);
    printf("colour fill red: %s, DC reads %06lX\n", Hr(hr), ReadViaDc(rgb, 10, 10));

    // YUY2: create, lock, blit stretched to RGB, odd source edges.
    IDirectDrawSurface7* yuy2 = CreatePlain(320, 240, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, 0, &hr);
    printf("off-screen YUY2 320x240: %s\n", Hr(hr));
    if (yuy2) {
        FillYuy2(yuy2, 320, 240, 81, 90, 240);  // BT.601 red
        RECT d = {0, 0, 64, 64};
        Fill(rgb, &all, 0);
        hr = rgb->Blt(&d, yuy2, NULL, DDBLT_WAIT, NULL);
        printf("  YUY2 -> RGB stretched blit: %s, DC reads %06lX (Y81 U90 V240)\n", Hr(hr), ReadViaDc(rgb, 30, 30));
        FillYuy2(yuy2, 320, 240, 235, 128, 128);
        struct { RECT src; const char* name; } cases[] = {
            {{0, 0, 320, 240}, "(0,0,320,240)"}, {{0, 0, 319, 239}, "(0,0,319,239)"},
            {{0, 0, 320, 239}, "(0,0,320,239)"}, {{1, 0, 320, 240}, "(1,0,320,240)"},
            {{0, 1, 320, 240}, "(0,1,320,240)"}, {{0, 0, 176, 144}, "(0,0,176,144)"}};
        for (auto& c : cases) {
            Fill(rgb, &all, 0);
            hr = rgb->Blt(&d, yuy2, &c.src, DDBLT_WAIT, NULL);
            printf("  YUY2 source %s: %s, DC reads %06lX\n", c.name, Hr(hr), ReadViaDc(rgb, 30, 30));
        }
        DDSURFACEDESC2 ld;
        memset(&ld, 0, sizeof ld);
        ld.dwSize = sizeof ld;
        if (yuy2->Lock(NULL, &ld, DDLOCK_WAIT, NULL) == DD_OK) {
            printf("  YUY2 lock: pitch %ld\n", ld.lPitch);
            yuy2->Unlock(NULL);
        }
    }

    // YV12: create, lock (how much memory is behind it), luma-only blit.
    IDirectDrawSurface7* yv12 = CreatePlain(320, 240, MAKEFOURCC('Y', 'V', '1', '2'), 12, 0, &hr);
    printf("off-screen YV12 320x240: %s\n", Hr(hr));
    if (yv12) {
        DDSURFACEDESC2 ld;
        memset(&ld, 0, sizeof ld);
        ld.dwSize = sizeof ld;
        hr = yv12->Lock(NULL, &ld, DDLOCK_WAIT, NULL);
        if (hr == DD_OK) {
            MEMORY_BASIC_INFORMATION mi;
            VirtualQuery(ld.lpSurface, &mi, sizeof mi);
            printf("  YV12 lock: pitch %ld, %lu x %lu, format flags 0x%lX fourcc %.4s; region from the surface: %lu bytes"
                   " (pitch x height = %ld, x 1.5 = %ld)\n",
                   ld.lPitch, ld.dwWidth, ld.dwHeight, ld.ddpfPixelFormat.dwFlags,
                   (const char*)&ld.ddpfPixelFormat.dwFourCC,
                   (unsigned long)((BYTE*)mi.BaseAddress + mi.RegionSize - (BYTE*)ld.lpSurface), ld.lPitch * 240,
                   ld.lPitch * 240 * 3 / 2);
            for (int r = 0; r < 240; ++r) memset((BYTE*)ld.lpSurface + r * ld.lPitch, 235, 320);
            yv12->Unlock(NULL);
        } else {
            printf("  YV12 lock: %s\n", Hr(hr));
        }
        RECT d = {0, 0, 64, 64};
        Fill(rgb, &all, 0);
        hr = rgb->Blt(&d, yv12, NULL, DDBLT_WAIT, NULL);
        printf("  YV12 -> RGB blit: %s, DC reads %06lX (luma 235)\n", Hr(hr), ReadViaDc(rgb, 30, 30));
    }

    // Overlays.
    IDirectDrawSurface7* ovr =
        CreatePlain(320, 240, MAKEFOURCC('Y', 'V', '1', '2'), 12, DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, &hr);
    printf("YV12 overlay (video memory): %s\n", Hr(hr));
    if (ovr) ovr->Release();
    ovr = CreatePlain(320, 240, MAKEFOURCC('Y', 'V', '1', '2'), 12, DDSCAPS_OVERLAY, &hr);
    printf("YV12 overlay: %s\n", Hr(hr));
    if (ovr) ovr->Release();
    ovr = CreatePlain(320, 240, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, DDSCAPS_OVERLAY, &hr);
    printf("YUY2 overlay: %s\n", Hr(hr));
    if (ovr) ovr->Release();

    // Colour keys: a keyed surface blitted over a filled one.
    IDirectDrawSurface7* keyed = CreatePlain(16, 16, 0, 0, 0, &hr);
    DWORD magenta = Probe(keyed, 0xFF00FF);
    DDCOLORKEY key = {magenta, magenta};
    printf("SetColorKey SRCBLT: %s\n", Hr(keyed->SetColorKey(DDCKEY_SRCBLT, &key)));
    RECT k = {0, 0, 16, 16};
    Fill(keyed, &k, magenta);
    RECT kc = {4, 4, 8, 8};
    Fill(keyed, &kc, Probe(rgb, 0x00FFFF) /* yellow */);
    Fill(keyed, &kc, ReadPixel(rgb, 0, 0));
    Fill(rgb, &all, red);
    RECT kd = {0, 0, 16, 16};
    hr = rgb->Blt(&kd, keyed, NULL, DDBLT_WAIT | DDBLT_KEYSRC, NULL);
    printf("keyed blit: %s, key area reads %06lX (red expected), centre reads %06lX (yellow expected)\n", Hr(hr),
           ReadViaDc(rgb, 1, 1), ReadViaDc(rgb, 5, 5));
    printf("SetColorKey DESTOVERLAY on the primary: %s\n", Hr(primary->SetColorKey(DDCKEY_DESTOVERLAY, &key)));

    // Blits to the primary read through the window's DC.
    POINT origin = {0, 0};
    ClientToScreen(wnd, &origin);
    RECT src = {0, 0, 64, 64};
    Fill(rgb, &all, Probe(rgb, 0x00FF00));
    Fill(rgb, &all, ReadPixel(rgb, 0, 0));
    RECT dst = {origin.x + 10, origin.y + 10, origin.x + 74, origin.y + 74};
    hr = primary->Blt(&dst, rgb, &src, DDBLT_WAIT, NULL);
    HDC wdc = GetDC(wnd);
    printf("blit to primary: %s, window DC reads %06lX (green expected), outside %06lX\n", Hr(hr),
           GetPixel(wdc, 40, 40), GetPixel(wdc, 200, 200));
    // From a worker thread.
    Fill(rgb, &all, red);
    ThreadBlit tb = {primary, rgb, {origin.x + 100, origin.y + 10, origin.x + 164, origin.y + 74}, E_FAIL};
    HANDLE th = CreateThread(NULL, 0, BlitThread, &tb, 0, NULL);
    WaitForSingleObject(th, INFINITE);
    CloseHandle(th);
    printf("worker-thread blit: %s, window DC reads %06lX (red expected)\n", Hr(tb.hr), GetPixel(wdc, 130, 40));
    // Under a covering window.
    HWND cover = MakeWindow(origin.x + 200, origin.y + 100, 100, 100, L"cover");
    Pump();
    Fill(rgb, &all, Probe(rgb, 0xFFFFFF));
    Fill(rgb, &all, ReadPixel(rgb, 0, 0));
    RECT big = {origin.x + 150, origin.y + 80, origin.x + 350, origin.y + 280};
    hr = primary->Blt(&big, rgb, &src, DDBLT_WAIT, NULL);
    HDC cdc = GetDC(cover);
    printf("blit under a covering window: %s, window DC beside %06lX, covered %06lX, cover's DC %06lX\n", Hr(hr),
           GetPixel(wdc, 160, 90), GetPixel(wdc, 250, 150), GetPixel(cdc, 50, 50));
    ReleaseDC(cover, cdc);
    DestroyWindow(cover);
    ReleaseDC(wnd, wdc);

    // Time of stretched YUY2 blits.
    const int sizes[][2] = {{352, 288}, {704, 576}};
    const int dests[][2] = {{176, 144}, {352, 288}, {704, 576}};
    IDirectDrawSurface7* back = CreatePlain(1280, 960, 0, 0, 0, &hr);
    for (auto& s : sizes) {
        IDirectDrawSurface7* pic = CreatePlain(s[0], s[1], MAKEFOURCC('Y', 'U', 'Y', '2'), 16, 0, &hr);
        if (!pic || !back) continue;
        FillYuy2(pic, s[0], s[1], 120, 100, 150);
        for (auto& d : dests) {
            RECT dr = {0, 0, d[0], d[1]};
            RECT sr = {0, 0, s[0], s[1]};
            const int n = 100;
            double t0 = Now();
            for (int i = 0; i < n; ++i) back->Blt(&dr, pic, &sr, DDBLT_WAIT, NULL);
            printf("YUY2 %dx%d -> %dx%d: %.2f ms a blit\n", s[0], s[1], d[0], d[1], (Now() - t0) * 1000 / n);
        }
        pic->Release();
    }
    if (back) {
        RECT dr = {0, 0, 176, 144};
        RECT sr = {0, 0, 176, 144};
        double t0 = Now();
        for (int i = 0; i < 100; ++i) back->Blt(&dr, rgb, &src, DDBLT_WAIT, NULL);
        printf("RGB 64x64 -> 176x144: %.3f ms a blit\n", (Now() - t0) * 10);
        (void)sr;
        back->Release();
    }

    if (keyed) keyed->Release();
    if (yv12) yv12->Release();
    if (yuy2) yuy2->Release();
    if (tiny) tiny->Release();
    if (rgb) rgb->Release();
    primary->Release();
    g_dd->Release();
    DestroyWindow(wnd);
    return 0;
}
