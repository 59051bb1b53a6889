/*
 * Runs table-driven checks of the text helpers, comparing results with literal expected values.
 * Output variables are filled with junk before a call, so a helper that leaves an output untouched
 * or appends to it fails the comparison. The path tests also pin down the longest directory, name
 * and extension that are accepted, and what callers get beyond that.
 */
#include <gtest/gtest.h>

#include "runtime/settings/text_utils.h"

#include <climits>

namespace {

TEST(SplitStringTest, KeepsInnerEmptyPiecesAndDropsAnEmptyLastOne) {
    struct Case { const char* text; std::vector<std::string> pieces; };
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,b,", {"a", "b"}}, {"", {}},          {",a", {"", "a"}},
        {",", {""}},              {"abc", {"abc"}},     {"a,,", {"a", ""}}, {"1;2", {"1;2"}},
    };
    for (const Case& c : cases) {
        // The leftover element shows that SplitString replaces the vector's contents: if it
        // appended, each case would begin with an extra "stale".
        std::vector<std::string> out = {"stale"};
        SplitString(out, c.text, ',');
        EXPECT_EQ(c.pieces, out) << "\"" << c.text << "\"";
    }
}

TEST(SplitPathWTest, PartsOfAPath) {
    struct Case { const wchar_t* path; const wchar_t* drive; const wchar_t* dir; const wchar_t* name; const wchar_t* ext; };
    // Only a dot behind the last separator can start an extension, and the last such dot wins:
    // "cam.01.avi" gives "cam.01" and ".avi", while "/a/b.c/d" has none.
    const Case cases[] = {
        {L"C:\\video\\day 1\\cam.01.avi", L"C:", L"\\video\\day 1\\", L"cam.01", L".avi"},
        {L"file", L"", L"", L"file", L""},
        {L"/a/b.c/d", L"", L"/a/b.c/", L"d", L""},
        {L"D:name.txt", L"D:", L"", L"name", L".txt"},
        {L".profile", L"", L"", L"", L".profile"},
        {L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring drive = L"x", dir = L"x", name = L"x", ext = L"x";
        ASSERT_EQ(TRUE, SplitPathW(c.path, &drive, &dir, &name, &ext));
        EXPECT_EQ(c.drive, drive);
        EXPECT_EQ(c.dir, dir);
        EXPECT_EQ(c.name, name);
        EXPECT_EQ(c.ext, ext);
    }
    std::wstring name;
    EXPECT_EQ(TRUE, SplitPathW(L"C:\\x\\y.z", nullptr, nullptr, &name, nullptr));
    EXPECT_EQ(L"y", name);
}

TEST(SplitPathWTest, PartsThatDoNotFitGiveFalseAndEmptyOutputs) {
    // 1 + 253 + 1 gives 255 characters, still accepted; one more 'd' below makes the refused 256.
    std::wstring dir255 = L"\\" + std::wstring(253, L'd') + L"\\";
    std::wstring drive = L"x", dir = L"x", name = L"x", ext = L"x";
    EXPECT_EQ(TRUE, SplitPathW((dir255 + L"n.e").c_str(), &drive, &dir, &name, &ext));
    EXPECT_EQ(dir255, dir);
    const std::wstring tooLong[] = {
        L"\\" + std::wstring(254, L'd') + L"\\n.e",   // directory of 256
        std::wstring(256, L'n') + L".e",             // name of 256
        L"n." + std::wstring(255, L'e'),             // extension of 256
    };
    for (const std::wstring& path : tooLong) {
        // Refilled for each path, since outputs emptied by the previous refusal would otherwise
        // satisfy the check.
        drive = dir = name = ext = L"x";
        EXPECT_EQ(FALSE, SplitPathW(path.c_str(), &drive, &dir, &name, &ext)) << path.size();
        EXPECT_EQ(L"", drive + dir + name + ext);
    }
    EXPECT_EQ(FALSE, SplitPathW(nullptr, &drive, &dir, &name, &ext));
}

TEST(TextUtilsTest, IntegersCopiesAndWideText) {
    EXPECT_EQ("0", IntToString(0));
    EXPECT_EQ("-42", IntToString(-42));
    EXPECT_EQ("2147483647", IntToString(INT_MAX));
    // INT_MIN has no positive counterpart in int, so negating it before conversion would overflow.
    EXPECT_EQ("-2147483648", IntToString(INT_MIN));
    EXPECT_EQ("abc", DuplicateString("abc"));
    EXPECT_EQ("", DuplicateString(nullptr));
    EXPECT_EQ(L"admin 01", WidenString("admin 01"));
    EXPECT_EQ(L"", WidenString(""));
}

}  // namespace
