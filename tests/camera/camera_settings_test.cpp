/*
 * Pins the behaviour of the stream record, of the three-record store built on it and of the camera
 * settings object. The record tests cover defaults, clamping, comparison and the size-code table;
 * the store tests read a record, change it and write it back while watching the changed flag. The
 * settings tests go through the display side, and cast to ICameraSettings where that side has its
 * own form of a call, such as GetName with a BSTR. Each test builds its own objects, so none
 * depends on the order of the others.
 */
#include <gtest/gtest.h>

#include "camera_test_util.h"
#include "engine/camera/camera_settings.h"
#include "engine/camera/camera_settings_stream.h"
#include "engine/camera/stream_params.h"
#include "slot_of.h"

namespace {

TEST(StreamParamsTest, DefaultsAreTheRecordOfANewStream) {
    CStreamParams p;
    EXPECT_EQ(0, p.level);
    EXPECT_EQ(0, p.sizeCode);
    EXPECT_EQ(1, p.value2);
    EXPECT_EQ(0, p.value3);
    // 95 belongs to a record built on its own. The record inside a stream state starts with 0
    // here, so the two cannot stand in for each other as a baseline.
    EXPECT_EQ(95, p.value4);
    EXPECT_EQ(95, p.value5);
    static_assert(sizeof(CStreamParams) == 24, "six 32-bit ints");
}

// Out-of-range input moves to the nearer bound and is not refused: level 5 is stored as 4, level
// -1 as 0. The lower bound is 0 throughout; the upper ones are 4, 6, 50, INT_MAX, 100 and 100 in
// field order.
TEST(StreamParamsTest, SettersClampToTheFieldRange) {
    struct Case {
        const char* field;
        void (CStreamParams::*set)(int);
        int CStreamParams::*get;
        int input;
        int stored;
    } cases[] = {
        {"level", &CStreamParams::SetLevel, &CStreamParams::level, 3, 3},
        {"level", &CStreamParams::SetLevel, &CStreamParams::level, 5, 4},
        {"level", &CStreamParams::SetLevel, &CStreamParams::level, -1, 0},
        {"size code", &CStreamParams::SetSizeCode, &CStreamParams::sizeCode, 6, 6},
        {"size code", &CStreamParams::SetSizeCode, &CStreamParams::sizeCode, 7, 6},
        {"size code", &CStreamParams::SetSizeCode, &CStreamParams::sizeCode, INT_MIN, 0},
        {"value2", &CStreamParams::SetValue2, &CStreamParams::value2, 51, 50},
        {"value2", &CStreamParams::SetValue2, &CStreamParams::value2, 0, 0},
        {"value3", &CStreamParams::SetValue3, &CStreamParams::value3, INT_MAX, INT_MAX},
        {"value3", &CStreamParams::SetValue3, &CStreamParams::value3, -5, 0},
        {"value4", &CStreamParams::SetValue4, &CStreamParams::value4, 250, 100},
        {"value4", &CStreamParams::SetValue4, &CStreamParams::value4, -1, 0},
        {"value5", &CStreamParams::SetValue5, &CStreamParams::value5, 100, 100},
        {"value5", &CStreamParams::SetValue5, &CStreamParams::value5, 101, 100},
    };
    for (const Case& c : cases) {
        CStreamParams p;
        (p.*c.set)(c.input);
        EXPECT_EQ(c.stored, p.*c.get) << c.field << " set to " << c.input;
    }
}

TEST(StreamParamsTest, DiffersLooksAtEverySixFields) {
    int CStreamParams::*fields[] = {&CStreamParams::level, &CStreamParams::sizeCode, &CStreamParams::value2,
                                    &CStreamParams::value3, &CStreamParams::value4, &CStreamParams::value5};
    for (size_t i = 0; i < 6; ++i) {
        CStreamParams a, b;
        EXPECT_FALSE(a.Differs(b));
        // Goes round the setters so that no clamp can swallow the step; the highest result is 96,
        // from 95.
        b.*fields[i] += 1;
        EXPECT_TRUE(a.Differs(b)) << "field " << i;
        a.Copy(b);
        EXPECT_FALSE(a.Differs(b)) << "after Copy, field " << i;
    }
}

// Codes 2 to 6 have fixed sizes and the others tried here give 32000 x 32000. That includes code
// 1, which a camera replaces with its views' size before sending, so the answer here is not what
// goes out.
TEST(StreamParamsTest, SizeCodes) {
    struct Case {
        int code, width, height;
    } cases[] = {{2, 160, 120}, {3, 320, 240}, {4, 640, 240}, {5, 640, 480}, {6, 1024, 768},
                 {0, 32000, 32000}, {1, 32000, 32000}, {7, 32000, 32000}, {-1, 32000, 32000}};
    for (const Case& c : cases) {
        StreamSize size = StreamSizeFromCode(c.code);
        EXPECT_EQ(c.width, size.width) << "code " << c.code;
        EXPECT_EQ(c.height, size.height) << "code " << c.code;
    }
}

// A camera uses its view mode as the record index, so record 0 serves the full mode and starts
// with code 0, while 1 and 2 start with code 1.
TEST(CameraSettingsStreamTest, NewRecordsAskForNoLimitThenForTheViewsSize) {
    CCameraSettingsStream streams;
    for (unsigned s = 0; s < 3; ++s) {
        CStreamParams p;
        p.value2 = p.value4 = p.value5 = -7;
        streams.GetParams(s, p);
        EXPECT_EQ(s == 0 ? 0 : 1, p.sizeCode) << "stream " << s;
        EXPECT_EQ(1, p.value2) << "stream " << s;
        EXPECT_EQ(95, p.value4) << "stream " << s;
        EXPECT_EQ(95, p.value5) << "stream " << s;
    }
    EXPECT_EQ(0, streams.GetChanged());
}

TEST(CameraSettingsStreamTest, OtherIndicesNeitherStoreNorRead) {
    CCameraSettingsStream streams;
    CStreamParams changed;
    changed.SetValue4(10);
    // 3 is the first index past the end; 0xFFFFFFFF is -1 turned unsigned, which a signed
    // upper-bound test would let through.
    for (unsigned s : {3u, 0xFFFFFFFFu}) {
        streams.SetParams(s, changed);
        CStreamParams out;
        out.value4 = 77;
        streams.GetParams(s, out);
        EXPECT_EQ(77, out.value4) << "stream " << s << ": out must stay as it was";
    }
    EXPECT_EQ(0, streams.GetChanged());
}

// The flag follows the contents, not the call. Start from GetParams when changing one field:
// record 1 holds size code 1, while a newly built CStreamParams holds 0 and would already differ.
TEST(CameraSettingsStreamTest, ChangedFlagOnlyForADifferentRecord) {
    CCameraSettingsStream streams;
    CStreamParams same;
    streams.GetParams(1, same);
    streams.SetParams(1, same);
    EXPECT_EQ(0, streams.GetChanged()) << "the same record";
    same.SetValue3(4);
    streams.SetParams(1, same);
    EXPECT_EQ(1, streams.GetChanged());
    CStreamParams back;
    streams.GetParams(1, back);
    EXPECT_EQ(4, back.value3);
}

TEST(CameraSettingsTest, InitialValues) {
    CCameraSettings settings(nullptr);
    CDisplaySettings* display = &settings;
    EXPECT_EQ("", display->GetName());
    EXPECT_EQ(5, display->GetLevelA());
    EXPECT_EQ(3u, display->GetFlags());
    EXPECT_EQ(0, display->GetValueC());
    EXPECT_EQ(0, display->GetLevelB());
    EXPECT_EQ(-1, display->Unused3());
    EXPECT_EQ(-1, static_cast<ICameraSettings*>(&settings)->Unused7());
}

// The result is the remainder of a division by 10, which C++ rounds towards zero, so -12 gives -2
// and not 8. Nothing is clamped: 10 becomes 0, not 9.
TEST(CameraSettingsTest, LevelsKeepOneDigitWithTheSignOfTheValue) {
    struct Case {
        int input, stored;
    } cases[] = {{15, 5}, {23, 3}, {-12, -2}, {5, 5}, {9, 9}, {10, 0}};
    for (const Case& c : cases) {
        CCameraSettings settings(nullptr);
        settings.SetLevelA(c.input);
        EXPECT_EQ(c.stored, settings.GetLevelA()) << "SetLevelA(" << c.input << ") over 5";
        settings.SetLevelB(c.input);
        EXPECT_EQ(c.stored, settings.GetLevelB()) << "SetLevelB(" << c.input << ") over 0";
    }
}

// The first argument is a mask, not a bit number: 3 | 4 is 7, then 7 without 1 is 6. TestFlags
// returns the common bits themselves, here 6 & 0xC = 4, so its result must not be compared with
// TRUE.
TEST(CameraSettingsTest, SetFlagSetsAndClearsBits) {
    CCameraSettings settings(nullptr);
    settings.SetFlag(4, TRUE);
    EXPECT_EQ(7u, settings.GetFlags());
    settings.SetFlag(1, FALSE);
    EXPECT_EQ(6u, settings.GetFlags());
    EXPECT_EQ(4u, static_cast<ICameraSettings*>(&settings)->TestFlags(0xC));
}

TEST(CameraSettingsTest, NamesInBothWidthsAndReset) {
    CCameraSettings settings(nullptr);
    settings.SetNameW(L"Gate 4");
    EXPECT_EQ("Gate 4", settings.GetName());
    BSTR name = reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel));
    static_cast<ICameraSettings*>(&settings)->GetName(&name);
    ASSERT_NE(reinterpret_cast<BSTR>(static_cast<UINT_PTR>(kSentinel)), name);
    EXPECT_STREQ(L"Gate 4", name);
    // SysStringLen reads the length stored in front of the text, so this also shows that a real
    // BSTR came back, which the caller has to free.
    EXPECT_EQ(6u, SysStringLen(name));
    SysFreeString(name);
    static_cast<ICameraSettings*>(&settings)->GetName(nullptr);   // no out: nothing happens
    settings.SetNameW(nullptr);
    EXPECT_EQ("", settings.GetName());

    settings.SetName("Yard");
    settings.SetLevelA(7);
    settings.SetFlags(0x10);
    settings.SetValueC(9);
    settings.Reset();
    EXPECT_EQ("", settings.GetName());
    EXPECT_EQ(7, settings.GetLevelA()) << "levels stay";
    EXPECT_EQ(0x10u, settings.GetFlags()) << "flags stay";
    EXPECT_EQ(9, settings.GetValueC()) << "value C stays";
}

// Callers compiled against these interfaces find a method by its position, so inserting or
// reordering one shifts those after it. ICameraSettings counts from 3 because QueryInterface,
// AddRef and Release take 0 to 2.
TEST(CameraSettingsTest, DisplaySlotOrder) {
    struct Case {
        int slot, expected;
    } cases[] = {
        {SlotOf(&CDisplaySettings::GetName), 0},    {SlotOf(&CDisplaySettings::GetLevelA), 1},
        {SlotOf(&CDisplaySettings::GetFlags), 2},   {SlotOf(&CDisplaySettings::Unused3), 3},
        {SlotOf(&CDisplaySettings::GetLevelB), 4},  {SlotOf(&CDisplaySettings::GetValueC), 5},
        {SlotOf(&CDisplaySettings::DeletingDestructor), 6}, {SlotOf(&CDisplaySettings::SetNameW), 7},
        {SlotOf(&CDisplaySettings::SetName), 8},    {SlotOf(&CDisplaySettings::SetLevelA), 9},
        {SlotOf(&CDisplaySettings::SetLevelB), 10}, {SlotOf(&CDisplaySettings::SetFlags), 11},
        {SlotOf(&CDisplaySettings::SetFlag), 12},   {SlotOf(&CDisplaySettings::Unused13), 13},
        {SlotOf(&CDisplaySettings::SetValueC), 14},
        {SlotOf(&ICameraSettings::GetName), 3}, {SlotOf(&ICameraSettings::GetLevelA), 4},
        {SlotOf(&ICameraSettings::GetFlags), 5}, {SlotOf(&ICameraSettings::TestFlags), 6},
        {SlotOf(&ICameraSettings::Unused7), 7},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(cases[i].expected, cases[i].slot) << "case " << i;
    CCameraSettings settings(nullptr);
    EXPECT_EQ(static_cast<void*>(&settings), static_cast<void*>(static_cast<CDisplaySettings*>(&settings)))
        << "the display side is the primary table";
}

}  // namespace
