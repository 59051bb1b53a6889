// The resources the library's windows are made from (dialog template 107,
// cell tile bitmap 101), read back byte for byte from the program's resource
// section, and the class library's modeless dialog made from the template.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "afx/afx_dialog.h"
#include "afx/module_state.h"
#include "client/factory/tarn_sdk_resources.h"

namespace {

// Reads a dialog template and a bitmap back out of the module as raw bytes, then creates windows
// from the template and watches how they behave. ResourceBytes copies a resource into a vector,
// which is empty when the lookup fails, and At picks fields out of it by byte offset, so the
// resource tests assert a minimum size before comparing fields. The dialog tests take a live
// parent window from DialogTest, and CRecordingDialog logs each message before passing it to the
// class library, which lets them check message order afterwards.
std::vector<BYTE> ResourceBytes(UINT id, LPCSTR type) {
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(id), type);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const BYTE* p = static_cast<const BYTE*>(LockResource(loaded));
    // The locked pointer refers to memory owned by the module and needs no release, so the copy is
    // all the caller has to manage.
    return p ? std::vector<BYTE>(p, p + SizeofResource(module, found)) : std::vector<BYTE>();
}

// Copies with memcpy because a field's offset in the byte stream need not suit T's alignment. A
// field that does not fit whole gives a zero value instead of a read past the end: a DWORD at
// offset 4 needs at least 8 bytes.
template <class T>
T At(const std::vector<BYTE>& b, size_t offset) {
    T v{};
    if (offset + sizeof(T) <= b.size())
        memcpy(&v, b.data() + offset, sizeof(T));
    return v;
}

TEST(DialogResources, Template107IsTheEmptyExtendedChildDialog) {
    std::vector<BYTE> t = ResourceBytes(IDD_VIDEO_WINDOW, reinterpret_cast<LPCSTR>(RT_DIALOG));
    // 26 bytes is the fixed head of the template: 2 + 2 + 4 + 4 + 4 + 2 for the fields up to the
    // item count, then four 2-byte coordinates.
    ASSERT_GE(t.size(), 26u) << "dialog 107 is in the resources";
    // DLGTEMPLATEEX: version 1, signature 0xFFFF, help id, extended style,
    // style, item count, x, y, cx, cy, then menu, class and title strings.
    EXPECT_EQ(1, At<WORD>(t, 0)) << "version";
    EXPECT_EQ(0xFFFF, At<WORD>(t, 2)) << "an extended template";
    EXPECT_EQ(0u, At<DWORD>(t, 4)) << "help id";
    EXPECT_EQ(0x00040000u, At<DWORD>(t, 8)) << "extended style";
    // The sum of WS_CHILD 0x40000000, DS_CONTROL 0x400, DS_SETFONT 0x40 and DS_FIXEDSYS 0x8.
    EXPECT_EQ(0x40000448u, At<DWORD>(t, 12)) << "style: child, control, set font, fixed system font";
    EXPECT_EQ(0, At<WORD>(t, 16)) << "no controls";
    EXPECT_EQ(0, At<SHORT>(t, 18));
    EXPECT_EQ(0, At<SHORT>(t, 20));
    EXPECT_EQ(320, At<SHORT>(t, 22)) << "width in dialog units";
    EXPECT_EQ(334, At<SHORT>(t, 24)) << "height in dialog units";
    // Menu, class and title are variable-length, and each takes a single zero WORD when empty.
    // That is what puts the font fields at offset 32; a title in the template would shift every
    // offset below.
    EXPECT_EQ(0, At<WORD>(t, 26)) << "no menu";
    EXPECT_EQ(0, At<WORD>(t, 28)) << "no class";
    EXPECT_EQ(0, At<WORD>(t, 30)) << "empty title";
    // The font fields exist in the template because its style includes DS_SETFONT.
    EXPECT_EQ(8, At<WORD>(t, 32)) << "points";
    EXPECT_EQ(0, At<WORD>(t, 34)) << "weight";
    EXPECT_EQ(0, At<BYTE>(t, 36)) << "not italic";
    EXPECT_EQ(1, At<BYTE>(t, 37)) << "character set";
    // The face name starts at 38, after point size (2), weight (2), italic (1) and character set
    // (1). The loop steps by one UTF-16 unit and ends at the terminator or at the end of the data.
    std::wstring face;
    for (size_t at = 38; at + 1 < t.size() && At<WCHAR>(t, at); at += 2)
        face.push_back(At<WCHAR>(t, at));
    EXPECT_EQ(L"MS Shell Dlg", face);
}

// A bitmap resource has no file header: the bytes start at BITMAPINFOHEADER, followed by the
// palette and then the pixels.
TEST(DialogResources, Bitmap101IsTheDarkGreyTile) {
    std::vector<BYTE> b = ResourceBytes(IDB_CELL_TILE, reinterpret_cast<LPCSTR>(RT_BITMAP));
    ASSERT_GE(b.size(), sizeof(BITMAPINFOHEADER)) << "bitmap 101 is in the resources";
    const BITMAPINFOHEADER h = At<BITMAPINFOHEADER>(b, 0);
    EXPECT_EQ(16, h.biWidth);
    EXPECT_EQ(16, h.biHeight);
    EXPECT_EQ(8, h.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), h.biCompression);
    EXPECT_EQ(256u, h.biClrUsed) << "a 256-entry palette";
    // With a 40-byte header this is 40 + 1024 + 256 = 1320 bytes. A row of 16 one-byte pixels is
    // already a multiple of four, so no row padding is added.
    ASSERT_EQ(h.biSize + 256 * 4 + 16 * 16, b.size());
    // With every palette entry the same grey, the colour of a pixel does not depend on its index,
    // so the index bytes need no check of their own.
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD q = At<RGBQUAD>(b, h.biSize + 4 * i);
        ASSERT_TRUE(q.rgbRed == 0x3C && q.rgbGreen == 0x3C && q.rgbBlue == 0x3C) << "palette entry " << i;
    }

    // As the window loads it: every pixel 0x3C3C3C.
    HBITMAP tile = LoadBitmapA(AfxFindResourceHandle(MAKEINTRESOURCEA(IDB_CELL_TILE),
                                                     reinterpret_cast<LPCSTR>(RT_BITMAP)),
                               MAKEINTRESOURCEA(IDB_CELL_TILE));
    ASSERT_NE(nullptr, tile);
    BITMAP info = {};
    GetObjectA(tile, sizeof(info), &info);
    EXPECT_EQ(16, info.bmWidth);
    EXPECT_EQ(16, info.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, tile);
    // Mismatches are counted, so a wrong bitmap gives one failure with a total instead of up to
    // 256 separate ones.
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            wrong += GetPixel(dc, x, y) != RGB(60, 60, 60);
    // The bitmap is taken out of the DC before either is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(tile);
    EXPECT_EQ(0, wrong) << "pixels that are not 0x3C3C3C";
}

// A dialog that records what reaches its window procedure.
class CRecordingDialog : public CDialog {
public:
    std::vector<UINT> messages;
    int initCalls = 0;
    int ncDestroyed = 0;
    HWND parentAtInit = nullptr;

protected:
    // Logs before forwarding, so a message sent while another is being handled appears after the
    // one that caused it.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        return CDialog::WindowProc(message, wParam, lParam);
    }
    BOOL OnInitDialog() override {
        ++initCalls;
        parentAtInit = GetParent(m_hWnd);
        return CDialog::OnInitDialog();
    }
    // Returning TRUE ends the handling with *result as the answer; other messages go on to CDialog
    // and from there to the dialog manager's default.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_APP + 1) {
            *result = static_cast<LRESULT>(wParam + lParam);
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
    // Counts without deleting the object, because the dialogs here live on the test's stack.
    void PostNcDestroy() override { ++ncDestroyed; }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = CreateWindowExA(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(nullptr, parent);
    }
    void TearDown() override { DestroyWindow(parent); }
    HWND parent = nullptr;
};

// Gives the first position, or v.size() when the message is absent. An absent message therefore
// compares as later than every recorded one, and an "is before" check on it fails.
size_t IndexOf(const std::vector<UINT>& v, UINT m) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == m)
            return i;
    return v.size();
}

TEST_F(DialogTest, EveryMessageReachesWindowProcAndTheDialogManagerIsTheDefault) {
    CRecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_VIDEO_WINDOW, parent));
    HWND hwnd = dialog.GetSafeHwnd();
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(1, dialog.initCalls);
    EXPECT_EQ(parent, dialog.parentAtInit);
    EXPECT_EQ(&dialog, CWnd::FromHandle(hwnd));
    // Messages before WM_INITDIALOG came through as well: the window was
    // bound before its first message.
    const size_t init = IndexOf(dialog.messages, WM_INITDIALOG);
    ASSERT_LT(init, dialog.messages.size());
    EXPECT_LT(IndexOf(dialog.messages, WM_NCCREATE), init);
    EXPECT_LT(IndexOf(dialog.messages, WM_CREATE), init);
    EXPECT_LT(IndexOf(dialog.messages, WM_SETFONT), init);

    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof(name));
    EXPECT_STREQ("#32770", name) << "a dialog manager's window";
    // The dialog manager adds DS_3DLOOK to every dialog it makes.
    EXPECT_EQ(0x40000448u, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & 0x4000FFFFu & ~DS_3DLOOK);
    EXPECT_EQ(parent, GetParent(hwnd));
    // The template's size is in dialog units, which depend on the dialog's font, so it is
    // converted through the window itself instead of being compared with fixed pixel numbers.
    RECT units = {0, 0, 320, 334};
    MapDialogRect(hwnd, &units);
    RECT client = {};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(units.right, client.right) << "width from the template";
    EXPECT_EQ(units.bottom, client.bottom) << "height from the template";

    // The map answers what it handles; the rest goes to the dialog manager.
    EXPECT_EQ(7, SendMessageA(hwnd, WM_APP + 1, 3, 4));
    // OnWndMsg does not answer this message, so reading the id back shows that both messages
    // reached the dialog manager.
    SendMessageA(hwnd, DM_SETDEFID, 42, 0);
    EXPECT_EQ(MAKELONG(42, DC_HASDEFID), static_cast<LONG>(SendMessageA(hwnd, DM_GETDEFID, 0, 0)));

    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, dialog.GetSafeHwnd());
    EXPECT_EQ(1, dialog.ncDestroyed);
    EXPECT_LT(IndexOf(dialog.messages, WM_DESTROY), IndexOf(dialog.messages, WM_NCDESTROY));
}

TEST_F(DialogTest, CreateFailsWithoutATemplateOrAParentWindow) {
    CRecordingDialog missing;
    EXPECT_FALSE(missing.Create(9999, parent)) << "no template 9999";
    EXPECT_EQ(nullptr, missing.GetSafeHwnd());
    CRecordingDialog orphan;
    EXPECT_FALSE(orphan.Create(IDD_VIDEO_WINDOW, reinterpret_cast<HWND>(0x12345))) << "the parent is not a window";
    EXPECT_EQ(nullptr, orphan.GetSafeHwnd());
    CRecordingDialog none;
    EXPECT_FALSE(none.Create(IDD_VIDEO_WINDOW, nullptr)) << "a child needs a parent";
    EXPECT_EQ(nullptr, none.GetSafeHwnd());
    EXPECT_EQ(0, none.initCalls);
}

// Leaving the scope destroys inner before outer, so the child dialog goes while its parent window
// still exists. The handle is saved outside the scope because outer cannot be asked for it
// afterwards.
TEST_F(DialogTest, DestructorDestroysALiveDialogAndDialogsNest) {
    HWND first = nullptr;
    {
        CRecordingDialog outer;
        ASSERT_TRUE(outer.Create(IDD_VIDEO_WINDOW, parent));
        CRecordingDialog inner;
        ASSERT_TRUE(inner.Create(IDD_VIDEO_WINDOW, outer.GetSafeHwnd()));
        EXPECT_EQ(outer.GetSafeHwnd(), GetParent(inner.GetSafeHwnd()));
        EXPECT_EQ(&inner, CWnd::FromHandle(inner.GetSafeHwnd()));
        first = outer.GetSafeHwnd();
    }
    EXPECT_FALSE(IsWindow(first));
}

}  // namespace
