// Screen patterns and the pattern file, read from files in a scratch folder.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "client/display/display_pattern.h"
#include "client/display/display_pattern_list.h"
#include "client/display/pattern_file.h"
#include "display_test_util.h"
#include "scratch_folder.h"
#include "slot_of.h"

namespace {

// Pattern files in a temporary folder of the test's own.
class PatternFileTest : public ScratchFolderTest {
protected:
    using ScratchFolderTest::Write;
    // This overload would hide the two-argument Write of the base class, which the using
    // declaration keeps visible for the call below. The counter becomes part of the file name.
    std::string Write(const std::string& text) {
        std::string name = "kelx_display_4x3_" + std::to_string(written) + ".ini";
        return Write(name.c_str(), text);
    }
};

// Builds lines for areas one lattice unit in size, all in row 0, with the column repeating after
// nine: area 10 becomes AREA_10=(1,0);(2,1). Areas 0 and 63 therefore have the same rectangle.
std::string Areas(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char line[64];
        snprintf(line, sizeof line, "AREA_%02d=(%d,0);(%d,1)\r\n", i, i % 9, i % 9 + 1);
        text += line;
    }
    return text;
}

}  // namespace

TEST(DisplayPatternTest, DefaultPattern) {
    CDisplayPattern pattern;
    // The output starts with values the default pattern does not have, so a getter that left it
    // unwritten would fail the checks. The panel below is prepared the same way.
    SIZE lattice = {-1, -1};
    pattern.GetLattice(&lattice);
    EXPECT_EQ(1, lattice.cx);
    EXPECT_EQ(1, lattice.cy);
    EXPECT_EQ("L1", pattern.GetName());
    EXPECT_EQ(0, pattern.GetIcon());
    RECT panel = {9, 9, 9, 9};
    pattern.GetPanel(&panel);
    EXPECT_TRUE(SameRect({0, 0, 0, 0}, panel));
    ASSERT_EQ(1, pattern.GetAreaCount());
    RECT area;
    EXPECT_TRUE(SameRect({0, 0, 1, 1}, *pattern.GetArea(&area, 0)));
    // Refilled before each bad index, because GetArea must overwrite the caller's rectangle with
    // an empty one and not leave the old contents in place.
    area = {5, 5, 5, 5};
    EXPECT_TRUE(SameRect({0, 0, 0, 0}, *pattern.GetArea(&area, 1))) << "past the count";
    area = {5, 5, 5, 5};
    EXPECT_TRUE(SameRect({0, 0, 0, 0}, *pattern.GetArea(&area, -1))) << "below 0";
    EXPECT_EQ(0, pattern.GetSidebar()[0]);
    EXPECT_EQ(0, pattern.GetSidebar()[1]);
}

// Callers reach these methods by position in the virtual table, so the order is fixed: the three
// IUnknown methods, the five pattern methods, then NonDelegatingQueryInterface. The second half
// follows the reference count through QueryInterface and Release.
TEST(DisplayPatternTest, SlotsAndInterfaces) {
    struct Case {
        int slot, expected;
    } cases[] = {
        {SlotOf(&CDisplayPattern::QueryInterface), 0}, {SlotOf(&CDisplayPattern::AddRef), 1},
        {SlotOf(&CDisplayPattern::Release), 2},        {SlotOf(&CDisplayPattern::GetLattice), 3},
        {SlotOf(&CDisplayPattern::GetPanel), 4},       {SlotOf(&CDisplayPattern::GetAreaCount), 5},
        {SlotOf(&CDisplayPattern::GetArea), 6},        {SlotOf(&CDisplayPattern::GetIcon), 7},
        {SlotOf(&CDisplayPattern::NonDelegatingQueryInterface), 8},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].expected, cases[i].slot) << "case " << i;

    CDisplayPattern* pattern = nullptr;
    AttachNewObject(pattern, new CDisplayPattern);
    // A value that is not null shows whether QueryInterface writes the output. On success it must
    // be the interface, and for an unsupported interface it must be cleared to null.
    void* out = reinterpret_cast<void*>(0xdeadbeef);
    ASSERT_EQ(S_OK, pattern->QueryInterface(IID_IDisplayPattern, &out));
    EXPECT_EQ(static_cast<IDisplayPattern*>(pattern), out);
    // The attached object starts with one reference and QueryInterface adds a second, so this
    // Release returns 1 and the object lives on.
    EXPECT_EQ(1u, pattern->Release());
    ASSERT_EQ(S_OK, pattern->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(1u, pattern->Release());
    out = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, pattern->QueryInterface(IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, pattern->QueryInterface(IID_IDisplayPattern, nullptr));

    // A copy is a value of its own: its count starts at 0 and moves alone.
    CDisplayPattern copy(*pattern);
    // The copy must not take over the count of 1 or the delete-on-release setting of the original.
    // It lives on the stack, so its Release down to 0 must not delete it.
    EXPECT_EQ(0, copy.Block().refCount);
    EXPECT_EQ(FALSE, copy.Block().deleteOnRelease);
    copy.AddRef();
    EXPECT_EQ(1, pattern->Block().refCount);
    EXPECT_EQ(0u, copy.Release());
    EXPECT_EQ(0u, pattern->Release()) << "the last Release destroys it";
}

// A point needs an opening bracket and a comma between two numbers; otherwise it becomes (0,0).
// Spaces are allowed and a missing closing bracket is accepted, so "(5,6" still gives (5,6). A
// malformed point therefore looks the same as a real (0,0).
TEST(DisplayPatternTest, ParsePointAndPointPair) {
    struct PointCase {
        const char* text;
        POINT expected;
    } points[] = {
        {"(2,3)", {2, 3}},       {" ( 2 , 3 ) ", {2, 3}}, {"(-4, 7)", {-4, 7}}, {"2,3", {0, 0}},
        {"(2)", {0, 0}},         {"", {0, 0}},            {"(a,b)", {0, 0}},    {"(5,6", {5, 6}},
    };
    for (const PointCase& c : points) {
        POINT p = ParsePoint(c.text);
        EXPECT_EQ(c.expected.x, p.x) << "'" << c.text << "'";
        EXPECT_EQ(c.expected.y, p.y) << "'" << c.text << "'";
    }
    // The text is split at semicolons, the first point giving left and top and the second right
    // and bottom. One trailing semicolon is ignored, but an empty part in the middle counts, so
    // "(0,0);;(1,1)" has three parts and gives an empty rectangle. In ";(1,1)" the empty first
    // part reads as (0,0).
    struct PairCase {
        const char* text;
        RECT expected;
    } pairs[] = {
        {"(0,0);(1,1)", {0, 0, 1, 1}},     {" (1 ,0) ; ( 2, 1) ", {1, 0, 2, 1}},
        {"(0,0);(1,1);", {0, 0, 1, 1}},    {"(0,0);(1,1);(2,2)", {0, 0, 0, 0}},
        {"(0,0)", {0, 0, 0, 0}},           {";(1,1)", {0, 0, 1, 1}},
        {"(0,0);;(1,1)", {0, 0, 0, 0}},    {"", {0, 0, 0, 0}},
    };
    for (const PairCase& c : pairs)
        EXPECT_TRUE(SameRect(c.expected, ParsePointPair(c.text))) << "'" << c.text << "' gave "
                                                                  << RectText(ParsePointPair(c.text));
}

TEST_F(PatternFileTest, SectionsAsATable) {
    struct Case {
        const char* what;
        std::string section;
        // Negative lattice sizes are raised to 0, while large ones are kept as written, even where
        // the number of areas is limited.
        int columns, rows;
        // Reading starts at AREA_00 and stops at the first area that is missing, empty or
        // malformed, so AREA_03 is not reached when AREA_02 is absent. No more areas are read than
        // the lattice has cells, with 64 as the upper limit. For 50000 x 50000 the product is
        // 2500000000, more than a signed 32-bit int can hold, and the limit must still come out as
        // 64.
        std::vector<RECT> areas;
        // Areas are cut to the lattice, so (0,0);(5,5) on 2 x 2 becomes {0, 0, 2, 2}. The panel is
        // not, because it may lie outside the cells.
        RECT panel;
        // In these rows a second sidebar value of -1 is stored as 0x7FFFFFFF, while -2 stays as it
        // is.
        int sidebar0, sidebar1;
    } cases[] = {
        {"the 2 x 2 example",
         "LATTICE=(2,2)\r\nAREA_00=(0,0);(1,1)\r\nAREA_01=(1,0);(2,1)\r\nAREA_02=(0,1);(1,2)\r\nAREA_03=(1,1);(2,2)\r\n",
         2, 2, {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}}, {0, 0, 0, 0}, 0, 0},
        {"no rows", "LATTICE=(3,0)\r\nAREA_00=(0,0);(1,1)\r\n", 3, 0, {}, {0, 0, 0, 0}, 0, 0},
        {"negative sizes become 0", "LATTICE=(-2,4)\r\nAREA_00=(0,0);(1,1)\r\n", 0, 4, {}, {0, 0, 0, 0}, 0, 0},
        {"clamped to the lattice", "LATTICE=(2,2)\r\nAREA_00=(0,0);(5,5)\r\n", 2, 2, {{0, 0, 2, 2}}, {0, 0, 0, 0}, 0, 0},
        {"negative edges clamped", "LATTICE=(2,2)\r\nAREA_00=(-1,-3);(1,1)\r\n", 2, 2, {{0, 0, 1, 1}}, {0, 0, 0, 0},
         0, 0},
        {"a missing area ends the list",
         "LATTICE=(2,2)\r\nAREA_00=(0,0);(1,1)\r\nAREA_01=(1,0);(2,1)\r\nAREA_03=(1,1);(2,2)\r\n", 2, 2,
         {{0, 0, 1, 1}, {1, 0, 2, 1}}, {0, 0, 0, 0}, 0, 0},
        {"an empty area ends the list", "LATTICE=(2,2)\r\nAREA_00=(1,1);(1,2)\r\nAREA_01=(1,0);(2,1)\r\n", 2, 2, {},
         {0, 0, 0, 0}, 0, 0},
        {"a malformed area ends the list", "LATTICE=(2,2)\r\nAREA_00=(0,0);(1,1)\r\nAREA_01=1,0;2,1\r\n", 2, 2,
         {{0, 0, 1, 1}}, {0, 0, 0, 0}, 0, 0},
        {"1 x 1 reads only AREA_00", "LATTICE=(1,1)\r\nAREA_00=(0,0);(1,1)\r\nAREA_01=(0,0);(1,1)\r\n", 1, 1,
         {{0, 0, 1, 1}}, {0, 0, 0, 0}, 0, 0},
        {"sidebar -1", "LATTICE=(1,1)\r\nSIDEBAR=(1,-1)\r\nAREA_00=(0,0);(1,1)\r\n", 1, 1, {{0, 0, 1, 1}},
         {0, 0, 0, 0}, 1, 0x7FFFFFFF},
        {"sidebar -2", "LATTICE=(1,1)\r\nSIDEBAR=(1,-2)\r\n", 1, 1, {}, {0, 0, 0, 0}, 1, -2},
        {"panel not clamped", "LATTICE=(2,2)\r\nPANEL=(-1,0);(3,2)\r\n", 2, 2, {}, {-1, 0, 3, 2}, 0, 0},
        {"panel of three points", "LATTICE=(2,2)\r\nPANEL=(0,0);(1,1);(2,2)\r\n", 2, 2, {}, {0, 0, 0, 0}, 0, 0},
        {"huge lattice", "LATTICE=(50000,50000)\r\n" + Areas(70), 50000, 50000, {}, {0, 0, 0, 0}, 0, 0},
        {"9 x 9 with 81 areas", "LATTICE=(9,9)\r\n" + Areas(81), 9, 9, {}, {0, 0, 0, 0}, 0, 0},
    };
    for (Case& c : cases) {
        std::string path = Write("[PATTERN_01]\r\nICON=4\r\nNAME= Two by two \r\n" + c.section);
        CDisplayPattern pattern;
        ASSERT_EQ(TRUE, ParsePatternSection(&pattern, path, "PATTERN_01")) << c.what;
        SIZE lattice;
        pattern.GetLattice(&lattice);
        EXPECT_EQ(c.columns, lattice.cx) << c.what;
        EXPECT_EQ(c.rows, lattice.cy) << c.what;
        EXPECT_EQ(4, pattern.GetIcon()) << c.what;
        EXPECT_EQ("Two by two", pattern.GetName()) << c.what;
        RECT panel;
        pattern.GetPanel(&panel);
        EXPECT_TRUE(SameRect(c.panel, panel)) << c.what << ": panel " << RectText(panel);
        EXPECT_EQ(c.sidebar0, pattern.GetSidebar()[0]) << c.what;
        EXPECT_EQ(c.sidebar1, pattern.GetSidebar()[1]) << c.what;
        // The rows with big lattices leave their area list empty in the table, so they are checked
        // here and skip the comparison below. Area 63 has column 63 % 9 = 0, hence {0, 0, 1, 1}.
        if (c.columns >= 9) {
            // The cell map has 64 cells: no more areas are read.
            EXPECT_EQ(64, pattern.GetAreaCount()) << c.what;
            RECT area;
            pattern.GetArea(&area, 63);
            EXPECT_TRUE(SameRect({63 % 9, 0, 63 % 9 + 1, 1}, area)) << c.what << ": " << RectText(area);
            continue;
        }
        ASSERT_EQ(static_cast<int>(c.areas.size()), pattern.GetAreaCount()) << c.what;
        for (size_t i = 0; i < c.areas.size(); ++i) {
            RECT area;
            pattern.GetArea(&area, static_cast<int>(i));
            EXPECT_TRUE(SameRect(c.areas[i], area)) << c.what << ": area " << i << " " << RectText(area);
        }
    }
}

TEST_F(PatternFileTest, DefaultsOfAnAlmostEmptySection) {
    // The unrelated key makes the section exist, which is enough for the parser to succeed. The
    // lattice falls to 0 x 0 and the default pattern's single area is dropped, while the name L1
    // and icon 0 remain.
    std::string path = Write("[PATTERN_01]\r\nOTHER=1\r\n");
    CDisplayPattern pattern;
    ASSERT_EQ(TRUE, ParsePatternSection(&pattern, path, "PATTERN_01"));
    SIZE lattice;
    pattern.GetLattice(&lattice);
    EXPECT_EQ(0, lattice.cx);
    EXPECT_EQ(0, lattice.cy);
    EXPECT_EQ("L1", pattern.GetName());
    EXPECT_EQ(0, pattern.GetIcon());
    EXPECT_EQ(0, pattern.GetAreaCount()) << "areas come only from the file";
    EXPECT_EQ(FALSE, ParsePatternSection(&pattern, path, "PATTERN_02")) << "no such section";
}

TEST_F(PatternFileTest, LoadKeepsFileOrderAndMatchingNames) {
    // The sections are deliberately out of numeric order, since the list follows the file. One
    // digit after the underscore is enough and spaces inside the brackets are accepted, but
    // PATTERNX lacks the underscore and number, and PATTERN_05 has no keys.
    std::string path = Write(
        "[PATTERN_7]\r\nNAME=seven\r\nLATTICE=(1,1)\r\nAREA_00=(0,0);(1,1)\r\n"
        "[PATTERNX]\r\nNAME=refused\r\nLATTICE=(1,1)\r\n"
        "[ PATTERN_03 ]\r\nNAME=three\r\nLATTICE=(2,2)\r\nAREA_00=(0,0);(1,1)\r\n"
        "[PATTERN_05]\r\n"
        "[OTHER]\r\nNAME=other\r\n"
        "[PATTERN_01]\r\nNAME=one\r\nLATTICE=(2,1)\r\nAREA_00=(0,0);(1,1)\r\nAREA_01=(1,0);(2,1)\r\n");
    CDisplayPatternList list;
    EXPECT_EQ(1, list.GetCount()) << "a new list holds one default pattern";
    EXPECT_EQ(TRUE, LoadPatternFile(&list, path));
    ASSERT_EQ(3, list.GetCount()) << "the empty section and the other names are skipped";
    EXPECT_EQ("seven", list.GetPattern(0)->GetName());
    EXPECT_EQ("three", list.GetPattern(1)->GetName());
    EXPECT_EQ("one", list.GetPattern(2)->GetName());
    EXPECT_EQ(2, list.GetPattern(2)->GetAreaCount());
    EXPECT_EQ(list.GetDefault(), list.GetPattern(3)) << "past the end: the default pattern";
    EXPECT_EQ(list.GetDefault(), list.GetPattern(-1));
    EXPECT_EQ("L1", list.GetDefault()->GetName());

    CDisplayPatternList copy;
    EXPECT_EQ(FALSE, copy.Copy(nullptr));
    EXPECT_EQ(1, copy.GetCount()) << "a NULL list changes nothing";
    EXPECT_EQ(TRUE, copy.Copy(&list));
    ASSERT_EQ(3, copy.GetCount());
    EXPECT_EQ("one", copy.GetPattern(2)->GetName());
    EXPECT_NE(list.GetPattern(2), copy.GetPattern(2)) << "copies, not shared";

    // TRUE here does not mean that patterns were found: the three loaded earlier are gone and the
    // list is empty, without the default entry a new list starts with.
    EXPECT_EQ(TRUE, LoadPatternFile(&list, folder + "\\missing.ini"));
    EXPECT_EQ(0, list.GetCount()) << "a missing file leaves the array empty";
}

TEST(PatternFilePathTest, BesideTheHostExecutable) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // The expected path is worked out at run time from the running program's own file, because the
    // test executable may be in any folder. Everything after the last backslash is replaced by the
    // pattern file's name.
    std::string expected(path);
    expected = expected.substr(0, expected.find_last_of('\\')) + "\\kelx_display_4x3.ini";
    EXPECT_EQ(expected, GetPatternFilePath());
}
