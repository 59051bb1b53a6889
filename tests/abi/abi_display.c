/* Walks the display factory, the GDI and DirectDraw back-ends and a screen pattern by slot
 * number, as C code does. The tables and the cell record are declared here
 * from the slot lists, not taken from the library's headers. */
#include <windows.h>
#include <string.h>
#include <wchar.h>

#include "abi_check.h"

/* Both objects arrive holding one reference, which abi_display_suite gives back at its end and
   expects to be the last. */
void* AbiNewDisplayFactory(void);
void* AbiNewDisplayPattern(void);

/* {5D81DA65-B976-431D-83B1-0A36619E4C7D} */
static const AbiGuid iid_display_factory = {0x5D81DA65, 0xB976, 0x431D, {0x83, 0xB1, 0x0A, 0x36, 0x61, 0x9E, 0x4C, 0x7D}};
/* {0DFCF763-03A4-4656-A1BD-1E58916734E5} */
static const AbiGuid iid_display_video = {0x0DFCF763, 0x03A4, 0x4656, {0xA1, 0xBD, 0x1E, 0x58, 0x91, 0x67, 0x34, 0xE5}};
/* {99759ECC-0124-4ABE-9EBE-AE95394D9FB6} */
static const AbiGuid iid_display_pattern = {0x99759ECC, 0x0124, 0x4ABE, {0x9E, 0xBE, 0xAE, 0x39, 0x54, 0x9D, 0x9F, 0xB6}};

/* One cell as the display surface describes it. */
typedef struct AbiCellInfo {
    /* DrawCell receives just a pointer to this record, so the order and types of the fields fix
       the offsets on both sides. A field added, moved or resized here shifts everything behind it. */
    int colorIndex;
    BOOL dot, highlighted, selected;
    DWORD flags;
    RECT zone1, zone2;
    const char* name;
    const char* message;
    long long time;
    double frameRate;
    BOOL live, force;
    int letterbox;
} AbiCellInfo;

/* IDisplayFactory: 3 SetActive, 4 CreateDisplay, 5 ReleaseDisplay, 6 GetTypeCount, 7 SetType, 8 GetType,
 * 9 Reserved, 10 GetTypeName, 11 deleting destructor, 12 NonDelegatingQueryInterface. */
typedef void(ABI_CALL* FactoryBool)(void*, BOOL);
/* The COLORREF is the background colour: the suite passes RGB(0x10, 0x20, 0x30) and later reads
   that colour back from the gap between cells. */
typedef void*(ABI_CALL* FactoryCreate)(void*, HWND, const RECT*, COLORREF, HBITMAP, const char*);
typedef void(ABI_CALL* FactoryPointer)(void*, void*);
typedef int(ABI_CALL* FactoryInt)(void*);
typedef void(ABI_CALL* FactorySetInt)(void*, int);
typedef const char*(ABI_CALL* FactoryName)(void*, int);
typedef int32_t(ABI_CALL* NonDelegatingQuery)(void*, const AbiGuid*, void**);

/* IDisplayVideo: 3 Init, 4 Close, 5 FillBackground, 6 DrawCell, 7 Present, 8 SetLayout, 9 GetLayout,
 * 10 GetClassName, 11 GetDescription, 12 GetCaps, 13 deleting destructor, 14 GetCellRect, and in the GDI
 * back-end 15 NonDelegatingQueryInterface. */
typedef BOOL(ABI_CALL* VideoInit)(void*);
typedef void(ABI_CALL* VideoVoid)(void*);
/* The arguments after the object are the channel, the picture's width and height, its three
   planes, their pitches in bytes and the cell record. The channel is a value from the layout's
   camera list, not a cell index. */
typedef void(ABI_CALL* VideoDrawCell)(void*, int, int, int, BYTE* const*, const int*, const AbiCellInfo*);
typedef void(ABI_CALL* VideoPresent)(void*, int, BOOL);
typedef void(ABI_CALL* VideoSetLayout)(void*, int, void*, const int*);
typedef void(ABI_CALL* VideoGetLayout)(void*, RECT*, RECT*);
typedef const wchar_t*(ABI_CALL* VideoText)(void*);
typedef void(ABI_CALL* VideoCaps)(void*, void*);
/* Bit 0 of the flag asks a Microsoft-style deleting destructor to free the memory as well as
   destroy the object, hence the 1 passed in walk_video. */
typedef void(ABI_CALL* DeletingDestructor)(void*, UINT);
/* The rectangle is written through the second argument and that same pointer comes back as the
   result, the form a method returning a RECT by value takes. GetLattice, GetPanel and GetArea
   follow it too. */
typedef RECT*(ABI_CALL* VideoCellRect)(void*, RECT*, int);

/* IDisplayPattern: 3 GetLattice, 4 GetPanel, 5 GetAreaCount, 6 GetArea, 7 GetIcon,
 * 8 NonDelegatingQueryInterface. */
typedef SIZE*(ABI_CALL* PatternLattice)(void*, SIZE*);
typedef RECT*(ABI_CALL* PatternPanel)(void*, RECT*);
typedef int(ABI_CALL* PatternInt)(void*);
typedef RECT*(ABI_CALL* PatternArea)(void*, RECT*, int);

static int same_rect(const RECT* a, int left, int top, int right, int bottom) {
    return a->left == left && a->top == top && a->right == right && a->bottom == bottom;
}

/* Reads what is in the window itself, not a back-end's buffer. GetPixel returns CLR_INVALID for a
   point outside the clipping region, so the window has to be visible and the point inside it. */
static COLORREF window_pixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

/* A 16 x 16 4:2:0 picture of one colour in the three planes given. */
static void solid_picture(BYTE y[16 * 16], BYTE u[8 * 8], BYTE v[8 * 8], BYTE* planes[3]) {
    /* Chroma is halved both ways, so 256 luma bytes go with 64 bytes in each of the other planes,
       matching the pitches 16, 8 and 8 used by the callers. The planes point into the caller's
       buffers, which must stay alive while the picture is drawn. */
    memset(y, 200, 16 * 16);
    memset(u, 60, 8 * 8);
    memset(v, 180, 8 * 8);
    planes[0] = y;
    planes[1] = u;
    planes[2] = v;
}

/* A live cell with no texts and no flags. */
static void plain_info(AbiCellInfo* info) {
    /* Zeroing leaves the text pointers NULL, so both are then set to empty strings and DrawCell
       gets readable text. */
    memset(info, 0, sizeof *info);
    info->name = "";
    info->message = "";
    info->live = TRUE;
}

static void walk_pattern(void* pattern) {
    /* Starts at -1 so that a GetLattice that writes nothing cannot pass for a real size. */
    SIZE lattice = {-1, -1};
    RECT r;
    void* out = SENTINEL;
    CHECK_QUERY("pattern IUnknown", pattern, &abi_iid_unknown, ABI_S_OK, pattern);
    /* The query raised the count from 1 to 2 and this takes it back. Each step of this walk
       restores 1, which the suite's final Release relies on. */
    CHECK_INT("count after QueryInterface", ABI_RELEASE(pattern), 1);
    CHECK_QUERY("IDisplayPattern", pattern, &iid_display_pattern, ABI_S_OK, pattern);
    CHECK_INT("count after QueryInterface", ABI_RELEASE(pattern), 1);
    CHECK_QUERY("pattern: another IID", pattern, &iid_display_factory, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("AddRef", ABI_ADDREF(pattern), 2);
    CHECK_INT("Release", ABI_RELEASE(pattern), 1);
    ((PatternLattice)ABI_SLOT(pattern, 3))(pattern, &lattice);
    /* The lattice is the unit of the rectangles that follow: two columns by two rows, with the
       panel covering the upper row and area 1 its right half. */
    CHECK_INT("columns", lattice.cx, 2);
    CHECK_INT("rows", lattice.cy, 2);
    ((PatternPanel)ABI_SLOT(pattern, 4))(pattern, &r);
    CHECK_TRUE("panel", same_rect(&r, 0, 0, 2, 1));
    CHECK_INT("area count", ((PatternInt)ABI_SLOT(pattern, 5))(pattern), 4);
    CHECK_PTR("GetArea returns out", ((PatternArea)ABI_SLOT(pattern, 6))(pattern, &r, 1), &r);
    CHECK_TRUE("area 1", same_rect(&r, 1, 0, 2, 1));
    ((PatternArea)ABI_SLOT(pattern, 6))(pattern, &r, 4);
    /* Four areas have indexes 0 to 3, so 4 is the first one out of range and must give an empty
       rectangle. */
    CHECK_TRUE("area 4 is empty", same_rect(&r, 0, 0, 0, 0));
    CHECK_INT("icon", ((PatternInt)ABI_SLOT(pattern, 7))(pattern), 3);
    CHECK_INT("NonDelegatingQueryInterface", ((NonDelegatingQuery)ABI_SLOT(pattern, 8))(pattern, &iid_display_pattern, &out),
              ABI_S_OK);
    CHECK_PTR("NonDelegatingQueryInterface out", out, pattern);
    CHECK_INT("count after it", ABI_RELEASE(pattern), 1);
}

/* Takes over the display and destroys it at the end, so the caller must not use or release it
   afterwards. */
static void walk_video(void* factory, void* display, void* pattern, HWND window) {
    static const wchar_t className[] = L"CDisplayFactory";
    static const wchar_t description[] = L"Display type: GDI(slowest)";
    int cameras[64];
    RECT rects[64];
    RECT panel, r;
    /* 128 bytes for the call to clear and four more as a guard that has to keep its 0x5A. */
    BYTE caps[132];
    BYTE y[16 * 16], u[8 * 8], v[8 * 8];
    BYTE* planes[3];
    int pitches[3] = {16, 8, 8};
    AbiCellInfo info;
    void* out = SENTINEL;
    COLORREF background, drawn;
    int i;

    CHECK_QUERY("IDisplayVideo", display, &iid_display_video, ABI_S_OK, display);
    /* The count returns to 0 and yet the object must live on, since the rest of the walk uses it.
       Release does not end a display's life; ReleaseDisplay or the deleting destructor does. */
    CHECK_INT("handed out uncounted", ABI_RELEASE(display), 0);
    CHECK_QUERY("video IUnknown", display, &abi_iid_unknown, ABI_S_OK, display);
    CHECK_INT("Release", ABI_RELEASE(display), 0);
    CHECK_QUERY("video: another IID", display, &iid_display_pattern, ABI_E_NOINTERFACE, NULL);
    CHECK_INT("AddRef", ABI_ADDREF(display), 1);
    CHECK_INT("Release", ABI_RELEASE(display), 0);

    CHECK_INT("Init again", ((VideoInit)ABI_SLOT(display, 3))(display), TRUE);
    /* Channels are offset by 10 from cell indexes so that the two cannot be confused: channel 11
       sits in cell 1, and channel 0 in no cell. */
    for (i = 0; i < 64; ++i)
        cameras[i] = 10 + i;
    ((VideoSetLayout)ABI_SLOT(display, 8))(display, 0, pattern, cameras);
    ((VideoGetLayout)ABI_SLOT(display, 9))(display, rects, &panel);
    /* Area 1 is column 1 of row 0. On 320 x 240 a cell is 160 x 120, giving 160, 0, 320, 120, and
       this back-end takes one pixel off the right and bottom as a gap: 319 and 119. */
    CHECK_TRUE("cell 1", same_rect(&rects[1], 160, 0, 319, 119));
    CHECK_TRUE("cell 4 empty", same_rect(&rects[4], 0, 0, 0, 0));
    CHECK_TRUE("panel", same_rect(&panel, 0, 0, 319, 119));
    CHECK_PTR("GetCellRect returns out", ((VideoCellRect)ABI_SLOT(display, 14))(display, &r, 11), &r);
    CHECK_TRUE("rectangle of channel 11", same_rect(&r, 160, 0, 319, 119));
    ((VideoCellRect)ABI_SLOT(display, 14))(display, &r, 0);
    CHECK_TRUE("channel 0 shows nowhere", same_rect(&r, 0, 0, 0, 0));

    ((VideoVoid)ABI_SLOT(display, 5))(display);
    /* Cell 0 ends before x = 159 and cell 1 starts at 160, so this column belongs to neither and
       shows plain background. */
    background = window_pixel(window, 159, 50);
    CHECK_INT("background in the gap", background, RGB(0x10, 0x20, 0x30));
    solid_picture(y, u, v, planes);
    plain_info(&info);
    /* Selection makes DrawCell add a frame, which is looked for at x = 160, the leftmost column of
       cell 1. */
    info.selected = TRUE;
    ((VideoDrawCell)ABI_SLOT(display, 6))(display, 11, 16, 16, planes, pitches, &info);
    /* A point near the middle of cell 1, well away from the frame. Black is ruled out too, so a
       cell that was merely cleared does not count as a picture. */
    drawn = window_pixel(window, 240, 60);
    CHECK_TRUE("the picture reached cell 1", drawn != background && drawn != RGB(0, 0, 0));
    CHECK_INT("the selection frame", window_pixel(window, 160, 60), RGB(255, 0, 0));
    CHECK_INT("the gap untouched", window_pixel(window, 159, 50), background);
    ((VideoPresent)ABI_SLOT(display, 7))(display, 11, TRUE);
    /* With GDI the picture is already in the window after DrawCell, so Present must leave the
       pixel as it was. */
    CHECK_INT("Present changes nothing", window_pixel(window, 240, 60), drawn);

    CHECK_TRUE("class name", wcscmp(((VideoText)ABI_SLOT(display, 10))(display), className) == 0);
    CHECK_TRUE("description", wcscmp(((VideoText)ABI_SLOT(display, 11))(display), description) == 0);
    memset(caps, 0x5A, sizeof caps);
    ((VideoCaps)ABI_SLOT(display, 12))(display, caps);
    /* Stops at the first byte that is not zero, so i reaches 128 only if the whole block was
       cleared; a smaller value tells where it went wrong. */
    for (i = 0; i < 128 && caps[i] == 0; ++i) {
    }
    CHECK_INT("128 zero bytes of caps", i, 128);
    CHECK_INT("nothing past them", caps[128], 0x5A);
    CHECK_INT("NonDelegatingQueryInterface", ((NonDelegatingQuery)ABI_SLOT(display, 15))(display, &iid_display_video, &out),
              ABI_S_OK);
    CHECK_PTR("NonDelegatingQueryInterface out", out, display);
    CHECK_INT("count after it", ABI_RELEASE(display), 0);

    /* Close, then the deleting destructor, as ReleaseDisplay does. */
    ((VideoVoid)ABI_SLOT(display, 4))(display);
    ((DeletingDestructor)ABI_SLOT(display, 13))(display, 1);
    (void)factory;
}

/* The DirectDraw back-ends: YUY2 (type 3) and YV12 (type 2) end with 15 UploadPicture and
 * 16 NonDelegatingQueryInterface, the overlay (type 1) with 15 NonDelegatingQueryInterface. */
static void walk_directdraw_video(void* factory, void* pattern, HWND window) {
    /* One row per SetType value. Types 3 and 4 are expected to describe themselves alike. */
    static const struct {
        int type;
        const wchar_t* description;
        /* The overlay's table has no UploadPicture, which moves its query up to slot 15. A fixed
           slot number would call the wrong function for one of the kinds. */
        int queryslot;
        int gap; /* of the back-end's cell map */
    } kinds[] = {{3, L"Display type: DIRECTX/YUY2(fastest)", 16, 1},
                 {4, L"Display type: DIRECTX/YUY2(fastest)", 16, 1},
                 {2, L"Display type: DIRECTX/YUV12(fastest)", 16, 1},
                 {1, L"Display type: OVERLAY(fastest)", 15, 0}};
    RECT rect = {0, 0, 320, 240};
    int cameras[64];
    BYTE y[16 * 16], u[8 * 8], v[8 * 8];
    BYTE* planes[3];
    int pitches[3] = {16, 8, 8};
    AbiCellInfo info;
    size_t k;
    int i;
    for (i = 0; i < 64; ++i)
        cameras[i] = 10 + i;
    solid_picture(y, u, v, planes);
    /* One record serves all the kinds. Selected stays FALSE, so no selection frame is asked for
       here. */
    plain_info(&info);
    for (k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
        void* display;
        void* out = SENTINEL;
        RECT r;
        ((FactorySetInt)ABI_SLOT(factory, 7))(factory, kinds[k].type);
        /* The type chosen just before decides which back-end is made. Each display is released at
           the end of its round, so two never share the window in this loop. */
        display = ((FactoryCreate)ABI_SLOT(factory, 4))(factory, window, &rect, RGB(0x10, 0x20, 0x30), NULL, "%d");
        CHECK_TRUE("CreateDisplay of a DirectDraw type", display != NULL);
        /* There is nothing to release in this case, and the remaining types are still tried. */
        if (!display)
            continue;
        CHECK_TRUE("its description", wcscmp(((VideoText)ABI_SLOT(display, 11))(display), kinds[k].description) == 0);
        CHECK_TRUE("its class name", wcscmp(((VideoText)ABI_SLOT(display, 10))(display), L"CDisplayFactory") == 0);
        CHECK_INT("its NonDelegatingQueryInterface",
                  ((NonDelegatingQuery)ABI_SLOT(display, kinds[k].queryslot))(display, &iid_display_video, &out), ABI_S_OK);
        CHECK_PTR("its NonDelegatingQueryInterface out", out, display);
        CHECK_INT("count after it", ABI_RELEASE(display), 0);
        ((VideoSetLayout)ABI_SLOT(display, 8))(display, 1, pattern, cameras);
        CHECK_PTR("its GetCellRect", ((VideoCellRect)ABI_SLOT(display, 14))(display, &r, 11), &r);
        /* With a gap of 1 the cell ends at 319 and 119, as in GDI; the overlay has no gap and ends
           at 320 and 120. */
        CHECK_TRUE("rectangle of channel 11", same_rect(&r, 160, 0, 320 - kinds[k].gap, 120 - kinds[k].gap));
        if (kinds[k].type >= 3) {
            /* YUY2 works under this Wine: the picture reaches the window through DirectDraw. */
            ((VideoVoid)ABI_SLOT(display, 5))(display);
            ((VideoPresent)ABI_SLOT(display, 7))(display, -1, TRUE);
            /* FillBackground was followed by a Present for channel -1 before this pixel is read,
               whereas the GDI walk reads the window straight after filling. */
            CHECK_INT("background in the gap", window_pixel(window, 159, 50), RGB(0x10, 0x20, 0x30));
            ((VideoDrawCell)ABI_SLOT(display, 6))(display, 11, 16, 16, planes, pitches, &info);
            /* Asks only for something other than the background, a looser test than the GDI walk,
               which also rules out black. */
            CHECK_TRUE("the picture reached cell 1", window_pixel(window, 240, 60) != RGB(0x10, 0x20, 0x30));
        }
        ((FactoryPointer)ABI_SLOT(factory, 5))(factory, display);
    }
}

void abi_display_suite(void) {
    WNDCLASSA wc;
    HWND window;
    RECT rect = {0, 0, 320, 240};
    void* factory = AbiNewDisplayFactory();
    void* pattern = AbiNewDisplayPattern();
    void* display;
    void* out = SENTINEL;
    CHECK_TRUE("a factory and a pattern were made", factory != NULL && pattern != NULL);
    if (!factory || !pattern)
        return;

    memset(&wc, 0, sizeof wc);
    /* The zeroed class has no background brush, so DefWindowProcA erases nothing and the colours
       read later come from the display. */
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "AbiDisplayWindow";
    RegisterClassA(&wc);
    /* A popup without border or caption has a client area of the full 320 x 240, so the cell
       rectangles can be used directly as pixel positions. */
    window = CreateWindowExA(0, "AbiDisplayWindow", "", WS_POPUP, 0, 0, 320, 240, NULL, NULL, wc.hInstance, NULL);
    /* Shows the window without activating it. It must be visible before the walks, because they
       read its pixels back. */
    ShowWindow(window, SW_SHOWNA);
    UpdateWindow(window);
    CHECK_TRUE("a window", window != NULL);

    walk_pattern(pattern);

    CHECK_QUERY("factory IUnknown", factory, &abi_iid_unknown, ABI_S_OK, factory);
    CHECK_INT("count after QueryInterface", ABI_RELEASE(factory), 1);
    CHECK_QUERY("IDisplayFactory", factory, &iid_display_factory, ABI_S_OK, factory);
    CHECK_INT("count after QueryInterface", ABI_RELEASE(factory), 1);
    CHECK_QUERY("factory: another IID", factory, &iid_display_video, ABI_E_NOINTERFACE, NULL);
    ((FactoryBool)ABI_SLOT(factory, 3))(factory, TRUE);
    CHECK_INT("type count", ((FactoryInt)ABI_SLOT(factory, 6))(factory), 6);
    CHECK_INT("initial type", ((FactoryInt)ABI_SLOT(factory, 8))(factory), 0);
    ((FactorySetInt)ABI_SLOT(factory, 7))(factory, -3);
    /* SetType clamps instead of refusing: -3 becomes 0 and 9 becomes 6. The upper limit is the
       type count itself, a value that GetTypeName calls "Unknown". */
    CHECK_INT("SetType(-3)", ((FactoryInt)ABI_SLOT(factory, 8))(factory), 0);
    ((FactorySetInt)ABI_SLOT(factory, 7))(factory, 9);
    CHECK_INT("SetType(9)", ((FactoryInt)ABI_SLOT(factory, 8))(factory), 6);
    CHECK_INT("Reserved", ((FactoryInt)ABI_SLOT(factory, 9))(factory), 0);
    CHECK_TRUE("name of 5", strcmp(((FactoryName)ABI_SLOT(factory, 10))(factory, 5), "GDI") == 0);
    CHECK_TRUE("name of 0", strcmp(((FactoryName)ABI_SLOT(factory, 10))(factory, 0), "DX default") == 0);
    CHECK_TRUE("name of 6", strcmp(((FactoryName)ABI_SLOT(factory, 10))(factory, 6), "Unknown") == 0);
    CHECK_INT("NonDelegatingQueryInterface", ((NonDelegatingQuery)ABI_SLOT(factory, 12))(factory, &iid_display_factory, &out),
              ABI_S_OK);
    CHECK_PTR("NonDelegatingQueryInterface out", out, factory);
    CHECK_INT("count after it", ABI_RELEASE(factory), 1);

    ((FactorySetInt)ABI_SLOT(factory, 7))(factory, 5);
    display = ((FactoryCreate)ABI_SLOT(factory, 4))(factory, window, &rect, RGB(0x10, 0x20, 0x30), NULL, "%d");
    CHECK_TRUE("CreateDisplay", display != NULL);
    /* walk_video closes and destroys this display by hand through slots 4 and 13, so the pointer
       is stale until the next CreateDisplay replaces it. */
    if (display)
        walk_video(factory, display, pattern, window);
    /* This second display is ended through the factory's ReleaseDisplay instead, and the call
       after that one passes NULL, which the factory has to accept. */
    display = ((FactoryCreate)ABI_SLOT(factory, 4))(factory, window, &rect, 0, NULL, "%d");
    CHECK_TRUE("CreateDisplay again", display != NULL);
    ((FactoryPointer)ABI_SLOT(factory, 5))(factory, display);
    ((FactoryPointer)ABI_SLOT(factory, 5))(factory, NULL);
    walk_directdraw_video(factory, pattern, window);

    /* The displays were given this pattern in SetLayout. A result of 0 shows that none of them
       kept a reference, so it can be checked only after they are all gone. */
    CHECK_INT("the last pattern reference", ABI_RELEASE(pattern), 0);
    CHECK_INT("the last factory reference", ABI_RELEASE(factory), 0);
    /* The window goes last because the displays were created on it and drew into it. */
    DestroyWindow(window);
}
