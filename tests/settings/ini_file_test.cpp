/*
 * Exercises the ini reader from the bottom up: first the line parser on blocks built in memory,
 * then typed lookups on a parsed section, then whole files written to a scratch folder, and last
 * the settings helpers that look beside the program. The parser tests go through Parse and Value,
 * which need no file. The file tests pre-fill their outputs with stale entries to show that a read
 * replaces the old contents even when it finds nothing.
 */
#include <gtest/gtest.h>

#include "runtime/settings/ini_file.h"
#include "runtime/settings/settings.h"
#include "scratch_folder.h"
#include "tarn_test_util.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The lines as GetPrivateProfileSectionA hands them over: NUL after each.
std::string SectionBlock(const std::vector<std::string>& lines) {
    // {"a=1", "b=2"} becomes "a=1", NUL, "b=2", NUL and one more NUL, nine characters in all.
    std::string block;
    for (const std::string& line : lines) {
        block += line;
        block += '\0';
    }
    block += '\0';
    return block;
}

CIniSection Parse(const std::vector<std::string>& lines, bool dropLastLine = false) {
    std::string block = SectionBlock(lines);
    CIniSection section;
    // The length passed counts the NUL after each line but not the closing one, so the
    // nine-character block for two short lines is passed as 8.
    ParseIniSectionLines(block.data(), block.size() - 1, dropLastLine, section);
    return section;
}

// Lookup's result is ignored: the marker set beforehand survives a miss, which keeps an absent key
// distinguishable from any stored value.
std::string Value(const CIniSection& section, const std::string& key) {
    std::string value = "<absent>";
    section.Lookup(key, value);
    return value;
}

TEST(IniSectionLinesTest, SplitsAtTheFirstEqualsSignAndTrimsNothing) {
    // Only the first '=' splits, so "a=b=c" is key "a" with value "b=c". "Key" and "key" count as
    // two entries, which gives four in total.
    CIniSection section = Parse({"a=b=c", " key = value ", "Key=upper", "key=lower"});
    EXPECT_EQ(4u, section.GetCount());
    EXPECT_EQ("b=c", Value(section, "a"));
    EXPECT_EQ(" value ", Value(section, " key ")) << "blanks stay in key and value";
    EXPECT_EQ("<absent>", Value(section, "key "));
    EXPECT_EQ("upper", Value(section, "Key")) << "keys are case-sensitive";
    EXPECT_EQ("lower", Value(section, "key"));
    EXPECT_EQ("value", section.GetString(" key ", "none")) << "GetString trims";
}

TEST(IniSectionLinesTest, SkipsLinesWithoutKeyValueOrEqualsSign) {
    // Both sides of the '=' must be non-empty; of these five lines only "ok=1" qualifies.
    CIniSection section = Parse({"=starts", "ends=", "no equals", "=", "ok=1"});
    EXPECT_EQ(1u, section.GetCount());
    EXPECT_EQ("1", Value(section, "ok"));
}

TEST(IniSectionLinesTest, KeysAndValuesOf1024CharactersOrMoreAreSkipped) {
    std::string k1023(1023, 'k'), k1024(1024, 'k'), v1023(1023, 'v'), v1024(1024, 'v');
    // Each line is long on one side only, so the key limit and the value limit are tested
    // separately. One character over drops the whole entry; nothing is shortened.
    CIniSection section = Parse({k1023 + "=short", k1024 + "=short", "long1=" + v1023, "long2=" + v1024});
    EXPECT_EQ("short", Value(section, k1023));
    EXPECT_EQ("<absent>", Value(section, k1024));
    EXPECT_EQ(v1023, Value(section, "long1"));
    EXPECT_EQ("<absent>", Value(section, "long2"));
}

TEST(IniSectionLinesTest, LaterLineReplacesAndCutLastLineCanBeDropped) {
    // "cut=par" is a well-formed line, so only the drop flag can account for its absence.
    CIniSection section = Parse({"a=1", "a=2", "cut=par"}, true);
    EXPECT_EQ("2", Value(section, "a"));
    EXPECT_EQ("<absent>", Value(section, "cut"));
    CIniSection empty;
    // A null block yields an empty section even though the length says 10, so the length must not
    // be trusted before the pointer is checked.
    ParseIniSectionLines(nullptr, 10, false, empty);
    EXPECT_EQ(0u, empty.GetCount());
}

TEST(IniSectionTest, GetIntIsAtoiOfTheRawTextAndGetStringDefaultsUntrimmed) {
    CIniSection section = Parse({"n=42", "neg=-7", "lead= 12", "tail=12abc", "text=abc", "blank= \t "});
    struct Case { const char* key; int expected; };
    // A key that exists but holds no number gives 0; the default 99 is used only when the key is
    // absent.
    const Case cases[] = {{"n", 42}, {"neg", -7}, {"lead", 12}, {"tail", 12}, {"text", 0}, {"absent", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, section.GetInt(c.key, 99)) << c.key;
    // Trimming applies to stored text, not to the default. A value of blanks only trims to "" and
    // still counts as present, so "x" is not returned.
    EXPECT_EQ("  default ", section.GetString("absent", "  default "));
    EXPECT_EQ("", section.GetString("blank", "x"));
    EXPECT_EQ("abc", section.GetString("text", "x"));
}

// Ini files in a temporary folder of the test's own.
class IniFixture : public ScratchFolderTest {};

TEST_F(IniFixture, ReadsSectionsNamesAndValues) {
    std::string path = Write("pattern.ini",
                             "[FIRST]\r\nNAME=One\r\nAREA_00=0,0;50,50\r\nCOUNT=3\r\n"
                             "[SECOND]\r\nNAME=Two\r\n\r\n[EMPTY]\r\n[THIRD]\r\nx=y=z\r\n");
    CIniFile ini(path);
    std::vector<std::string> names = {"stale"};
    ini.GetSectionNames(names);
    EXPECT_EQ((std::vector<std::string>{"FIRST", "SECOND", "EMPTY", "THIRD"}), names);

    CIniSection section;
    section.SetAt("stale", "1");
    ASSERT_EQ(TRUE, ini.ReadSection("FIRST", section));
    EXPECT_EQ(3u, section.GetCount()) << "the map is emptied first";
    EXPECT_EQ("One", section.GetString("NAME", ""));
    EXPECT_EQ("0,0;50,50", section.GetString("AREA_00", ""));
    EXPECT_EQ(3, section.GetInt("COUNT", 0));
    ASSERT_EQ(TRUE, ini.ReadSection("THIRD", section));
    EXPECT_EQ("y=z", section.GetString("x", ""));

    // A section without lines reports FALSE just like a missing one. The map still held THIRD's
    // entry before this call, so the zero count shows that a failed read empties it too.
    EXPECT_EQ(FALSE, ini.ReadSection("EMPTY", section));
    EXPECT_EQ(0u, section.GetCount());
    EXPECT_EQ(FALSE, ini.ReadSection("MISSING", section));
    EXPECT_EQ("Two", ini.GetString("SECOND", "NAME", "none"));
    EXPECT_EQ("none", ini.GetString("SECOND", "ICON", "none"));
    EXPECT_EQ(3, ini.GetInt("FIRST", "COUNT", -1));
    EXPECT_EQ(-1, ini.GetInt("FIRST", "ICON", -1));
}

TEST_F(IniFixture, MissingFileGivesDefaultsAndNoSections) {
    CIniFile ini(folder + "\\absent.ini");
    CIniSection section;
    section.SetAt("stale", "1");
    EXPECT_EQ(FALSE, ini.ReadSection("KELS", section));
    EXPECT_EQ(0u, section.GetCount());
    std::vector<std::string> names = {"stale"};
    ini.GetSectionNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ("Tahoma", ini.GetString("KELS", "display.font.name.1", "Tahoma"));
    EXPECT_EQ(100, ini.GetInt("KELS", "display.cell.size.x", 100));
}

TEST_F(IniFixture, StringsAreCutAt1023Characters) {
    std::string path = Write("long.ini", "[KELS]\r\nlong=" + std::string(2000, 'x') + "\r\n");
    // The direct file lookup shortens a long value to 1023 characters, whereas the section parser
    // drops a value of 1024 or more.
    EXPECT_EQ(std::string(1023, 'x'), CIniFile(path).GetString("KELS", "long", ""));
}

TEST_F(IniFixture, SectionLongerThanOneMebibyteKeepsOnlyCompleteLines) {
    std::string text = "[BIG]\r\n";
    const int kLines = 80000;   // about 1.5 MiB
    // A line is 19 characters, 20 with its NUL in the section block. 1048576 / 20 is about 52428,
    // which is why the count below must exceed 50000 yet stay under 80000.
    for (int i = 0; i < kLines; ++i) {
        char line[32];
        snprintf(line, sizeof(line), "k%06d=value%06d\r\n", i, i);
        text += line;
    }
    std::string path = Write("big.ini", text);
    CIniSection section;
    ASSERT_EQ(TRUE, CIniFile(path).ReadSection("BIG", section));
    EXPECT_GT(section.GetCount(), 50000u);
    EXPECT_LT(section.GetCount(), size_t(kLines));
    // The lines that were taken are whole: the last one as well.
    char key[16], value[16];
    // Keys are numbered from 0 without gaps, so the count gives the last line kept: 52428 entries
    // would end at k052427. A line cut short would show up as a wrong value or a missing key.
    int last = int(section.GetCount()) - 1;
    snprintf(key, sizeof(key), "k%06d", last);
    snprintf(value, sizeof(value), "value%06d", last);
    EXPECT_EQ(value, Value(section, key));
}

TEST(SettingsTest, AppFolderIsTheProgramsFolderWithoutTrailingBackslash) {
    std::string folder = GetAppFolder();
    EXPECT_EQ(TestProgramFolder(), folder);
    ASSERT_FALSE(folder.empty());
    // GetKelsIniPath joins folder and file name with a backslash of its own, so one at the end
    // here would be doubled.
    EXPECT_NE('\\', folder.back());
    EXPECT_EQ(folder + "\\kels.ini", GetKelsIniPath());
}

TEST(SettingsTest, NoSettingsFileGivesEveryDefault) {
    // The defaults can only be observed while no kels.ini lies beside the test program; stop here
    // if one does, since its values could replace them.
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(GetKelsIniPath().c_str()))
        << "the test programs' folder has no kels.ini";
    // The expected values are written out, so changing a default constant fails here as well as a
    // broken lookup.
    EXPECT_EQ(100, GetKelsInt(settings::kDisplayCellSizeX, settings::kDisplayCellSizeXDefault));
    EXPECT_EQ(10, GetKelsInt(settings::kFramePoolCleanupInterval, settings::kFramePoolCleanupIntervalDefault));
    EXPECT_EQ(10, GetKelcInt(settings::kSessionTimeoutSec, settings::kSessionTimeoutSecDefault));
    EXPECT_EQ("Tahoma", GetKelsString(settings::kDisplayFontName1, settings::kDisplayFontNameDefault));
    EXPECT_EQ(0, GetSettingsInt(settings::kSectionHardware, settings::kForceProcessor, settings::kForceProcessorDefault));
}

}  // namespace
