/*
 * Loads small plug-in DLLs through CDllManager and checks which ones are kept, what is logged and
 * in which order each is called. The plug-ins record their calls in a journal, so a test can clear
 * it, load or unload, and compare the exact sequence. One fixture DLL plays many parts, chosen by
 * the file name its copy is given. Later tests use in-memory objects for the host's list and for
 * the version check, and the last one calls the manager through its raw function table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin_fixtures.h"
#include "runtime/plugins/dll_manager.h"

namespace {

typedef std::vector<std::string> Events;

const char kSoundPattern[] = "kelx_sound_*.dll";

class DllManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ClearJournal(); }
    void TearDown() override {
        // Unloading adds Uninitialize and detach entries of its own, so it has to come before the
        // journal is cleared or they would leak into the next test.
        manager.UnloadAll();
        ClearJournal();
    }

    void LoadFolder(unsigned kind = DLL_KIND_CODEC, unsigned minVersion = DLL_MIN_VERSION, int option = -1) {
        manager.LoadFolder((folder.Path() + "\\").c_str(), kSoundPattern, kind, minVersion, &log, option);
    }
    // Loads the names in exactly the order given, which a folder search does not promise. Tests
    // that depend on module indexes or on unload order use this helper.
    void LoadNames(const std::vector<std::string>& names, const std::string& where,
                   unsigned kind = DLL_KIND_CODEC) {
        std::vector<DLL_MODULE_NAME> entries(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            memset(&entries[i], 0, sizeof entries[i]);
            // Names are cut here to 127 characters plus the NUL, so the tests for longer names
            // can't go through this helper.
            lstrcpynA(entries[i].fileName, names[i].c_str(), sizeof entries[i].fileName);
        }
        manager.LoadModules(where.c_str(), entries.data(), static_cast<int>(entries.size()), kind,
                            DLL_MIN_VERSION, &log, -1);
    }

    CPluginFolder folder;
    CRecordingLog log;
    // Declared last and so destroyed first, while the log it was handed and the folder its modules
    // came from still exist.
    CDllManager manager;
};

TEST_F(DllManagerTest, AcceptsKindThreeVersionTwoAndUnloadsIt) {
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_a.dll"));
    EXPECT_FALSE(manager.IsLoaded());
    LoadFolder();

    ASSERT_EQ(1, manager.GetModuleCount());
    EXPECT_TRUE(manager.IsLoaded());
    EXPECT_STREQ("kelx_sound_a.dll", manager.GetModuleFileName(0));
    EXPECT_STREQ("Fixture kelx_sound_a.dll", manager.GetModuleDescription(0));
    ASSERT_NE(nullptr, manager.GetModule(0));
    // The optional interfaces are asked before Initialize; the name after the check.
    EXPECT_EQ((Events{"attach", "GetDllIfBase", "SetLogSink set", "SetOption -1", "Initialize", "GetName"}),
              JournalOf("kelx_sound_a.dll"));

    // An accepted module leaves two lines: its full path, then its file name with the description
    // joined on without a separator.
    ASSERT_EQ(2u, log.lines.size());
    EXPECT_EQ(folder.Path() + "\\kelx_sound_a.dll", log.lines[0].text);
    EXPECT_EQ("kelx_sound_a.dllFixture kelx_sound_a.dll", log.lines[1].text);
    for (const CRecordingLog::Line& line : log.lines) {
        EXPECT_EQ(25, line.level);
        EXPECT_EQ("", line.source);
        EXPECT_TRUE(line.extraIsNull);
    }

    ClearJournal();
    // The journal was emptied just before, so what follows is the unloading alone.
    manager.UnloadAll();
    EXPECT_EQ(0, manager.GetModuleCount());
    EXPECT_FALSE(manager.IsLoaded());
    // Every reference the loader took on the way was given back.
    EXPECT_EQ((Events{"Uninitialize refs=0", "detach"}), JournalOf("kelx_sound_a.dll"));
}

// One refused module: the DLL to copy, the name its copy gets, the text that must follow that name
// in the log, and the calls it sees before it is dropped. With the same fixture_plugin.dll, the
// name kelx_sound_k4.dll leads to a version refusal and kelx_sound_initfail.dll to a failed
// initialization.
struct RefusalCase {
    const char* fixture;
    const char* fileName;
    const char* logText;
    Events journal;
};

// Adding the parameter interface to the fixture gives each case its own folder, log and manager.
class DllManagerRefusal : public DllManagerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DllManagerRefusal, IsUndoneAndLogged) {
    const RefusalCase& c = GetParam();
    ASSERT_TRUE(folder.Add(c.fixture, c.fileName));
    LoadFolder();
    EXPECT_EQ(0, manager.GetModuleCount());
    // The flag says that matching files were found and tried, not that a module was kept: here it
    // is set with a count of 0, while a search without matches leaves it clear.
    EXPECT_TRUE(manager.IsLoaded());
    EXPECT_TRUE(log.HasText(std::string(c.fileName) + c.logText)) << "no log line '" << c.logText << "'";
    EXPECT_EQ(c.journal, JournalOf(c.fileName));
}

const char kWrongVersion[] = " : Module has an incorrect version !\r\n";
// The version is judged after Initialize, so a refusal there has to be undone with Uninitialize. A
// failed Initialize is undone in the same way. GetName is missing because a refused module never
// gets as far as its description.
const Events kInitializedThenUndone = {"attach", "GetDllIfBase", "SetLogSink set", "SetOption -1",
                                       "Initialize", "Uninitialize refs=0", "detach"};

// The journal grows with the distance a module gets: empty when the library can't be loaded,
// attach and detach without an entry point, GetDllIfBase in between when that returns null, and
// the full sequence for version and initialization failures.
INSTANTIATE_TEST_SUITE_P(
    Cases, DllManagerRefusal,
    ::testing::Values(
        RefusalCase{"fixture_plugin.dll", "kelx_sound_k4.dll", kWrongVersion, kInitializedThenUndone},
        RefusalCase{"fixture_plugin.dll", "kelx_sound_v0.dll", kWrongVersion, kInitializedThenUndone},
        RefusalCase{"fixture_plugin.dll", "kelx_sound_nover.dll", kWrongVersion, kInitializedThenUndone},
        RefusalCase{"fixture_plugin.dll", "kelx_sound_initfail.dll", " : Initialization failed ! \r\n",
                    kInitializedThenUndone},
        RefusalCase{"fixture_plugin.dll", "kelx_sound_nullbase.dll",
                    " : Invalid module, no IDllBase found ! \r\n", {"attach", "GetDllIfBase", "detach"}},
        RefusalCase{"fixture_noexport.dll", "kelx_sound_noexport.dll",
                    " : Invalid module, no entry point found ! \r\n", {"attach", "detach"}},
        // Its import is found only in a "libs" folder the process set-up
        // names, and this folder is not the program's.
        RefusalCase{"fixture_needslib.dll", "kelx_sound_needslib.dll", " : Could not load library ! \r\n", {}}));

TEST_F(DllManagerTest, TextFileAndFolderNamedLikePluginsAreSkipped) {
    ASSERT_TRUE(WriteTextFile(folder.File("kelx_sound_text.dll"), "not a library\r\n"));
    // The search goes by name, so the folder and the text file both reach the loading step and
    // fail there with a log line. Neither may stop the good module from loading.
    ASSERT_TRUE(CreateDirectoryA(folder.File("kelx_sound_dir.dll").c_str(), nullptr));
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_good.dll"));
    LoadFolder();
    ASSERT_EQ(1, manager.GetModuleCount());
    EXPECT_STREQ("kelx_sound_good.dll", manager.GetModuleFileName(0));
    EXPECT_TRUE(log.HasText("kelx_sound_text.dll : Could not load library ! \r\n"));
    EXPECT_TRUE(log.HasText("kelx_sound_dir.dll : Could not load library ! \r\n"));
}

TEST_F(DllManagerTest, MixedFolderLoadsTheGoodOnesWithBalancedInitialization) {
    const char* good[] = {"kelx_sound_a.dll", "kelx_sound_b.dll", "kelx_sound_c_plain.dll"};
    const char* bad[] = {"kelx_sound_k4.dll", "kelx_sound_initfail.dll", "kelx_sound_nullbase.dll"};
    for (const char* name : good)
        ASSERT_TRUE(folder.AddPlugin(name));
    for (const char* name : bad)
        ASSERT_TRUE(folder.AddPlugin(name));
    ASSERT_TRUE(folder.AddPlugin("kelx_video_v.dll"));   // the other pattern
    LoadFolder();

    std::vector<std::string> loaded;
    for (int i = 0; i < manager.GetModuleCount(); ++i)
        loaded.push_back(manager.GetModuleFileName(i));
    // The order of a folder search is not under test, so the names are sorted; the good array is
    // already in alphabetical order.
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ((std::vector<std::string>(std::begin(good), std::end(good))), loaded);
    EXPECT_TRUE(JournalOf("kelx_video_v.dll").empty());
    // Without the optional interfaces the module loads all the same.
    EXPECT_EQ((Events{"attach", "GetDllIfBase", "Initialize", "GetName"}), JournalOf("kelx_sound_c_plain.dll"));

    // The refused modules were undone during the load, so this affects the three good ones. Each
    // of those must show one Initialize, one matching Uninitialize with no references left, and
    // detach as its last event.
    manager.UnloadAll();
    for (const char* name : good) {
        Events events = JournalOf(name);
        EXPECT_EQ(1, std::count(events.begin(), events.end(), "Initialize")) << name;
        EXPECT_EQ(1, std::count(events.begin(), events.end(), "Uninitialize refs=0")) << name;
        EXPECT_EQ("detach", events.back()) << name;
    }
    // Calling back() needs at least one entry, which holds because all three bad modules get as
    // far as attach.
    for (const char* name : bad)
        EXPECT_EQ("detach", JournalOf(name).back()) << name;
}

TEST_F(DllManagerTest, UnloadAllUninitialisesEveryModuleBeforeFreeingAny) {
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_a.dll"));
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_b.dll"));
    // Loading b before a lets the expected journal tell load order from alphabetical order.
    // Unloading makes two passes in load order, so the code of every module is still mapped while
    // any of them runs Uninitialize.
    LoadNames({"kelx_sound_b.dll", "kelx_sound_a.dll"}, folder.Path());
    ASSERT_EQ(2, manager.GetModuleCount());
    ClearJournal();
    manager.UnloadAll();
    EXPECT_EQ((Events{"kelx_sound_b.dll:Uninitialize refs=0", "kelx_sound_a.dll:Uninitialize refs=0",
                      "kelx_sound_b.dll:detach", "kelx_sound_a.dll:detach"}),
              Journal());
}

TEST_F(DllManagerTest, SameFileTwiceGivesTwoRecordsUnloadedTwice) {
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_a.dll"));
    LoadNames({"kelx_sound_a.dll"}, folder.Path());
    LoadNames({"kelx_sound_a.dll"}, folder.Path());
    ASSERT_EQ(2, manager.GetModuleCount());
    // Both records hold the same entry object, because the system maps a file once and counts
    // further loads of it.
    EXPECT_EQ(manager.GetModule(0), manager.GetModule(1));
    EXPECT_EQ(2, CountInJournal("kelx_sound_a.dll:Initialize"));
    ClearJournal();
    manager.UnloadAll();
    // Each record pays back its own Initialize, but detach comes once, when the second free brings
    // the system's load count to zero.
    EXPECT_EQ((Events{"Uninitialize refs=0", "Uninitialize refs=0", "detach"}), JournalOf("kelx_sound_a.dll"));
}

TEST_F(DllManagerTest, FolderEndingInBackslashGetsNoSecondOne) {
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_a.dll"));
    LoadNames({"kelx_sound_a.dll"}, folder.Path() + "\\");
    LoadNames({"kelx_sound_a.dll"}, folder.Path());
    ASSERT_EQ(2, manager.GetModuleCount());
    std::string expected = folder.Path() + "\\kelx_sound_a.dll";
    // Windows would open a path with a doubled backslash as well, so a successful load proves
    // nothing here. The logged text is compared instead and must have the single backslash both
    // times.
    int paths = 0;
    for (const CRecordingLog::Line& line : log.lines)
        paths += line.text == expected;
    EXPECT_EQ(2, paths);
}

TEST_F(DllManagerTest, FindInterfaceAndGetModules) {
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_nover.dll"));
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_a.dll"));
    // Kind 0: the version check is skipped, so the module without a version object loads.
    LoadNames({"kelx_sound_nover.dll", "kelx_sound_a.dll"}, folder.Path(), 0);
    ASSERT_EQ(2, manager.GetModuleCount());

    // Module 0 has no version object, so FindInterface has to pass over it and return the pointer
    // that module 1 gives.
    void* version = manager.GetModule(1)->GetInterface(IID_IDllVersion);
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(version, manager.FindInterface(IID_IDllVersion)) << "the first module that answers";
    EXPECT_EQ(nullptr, manager.FindInterface(IID_ISoundFactory));

    // The sentinels show how many slots are written. A capacity of 1 fills one slot and returns 1,
    // although two modules are loaded; a capacity of 3 fills two, returns 2 and leaves the third
    // alone.
    IDllBase* bases[3] = {reinterpret_cast<IDllBase*>(kSentinel), reinterpret_cast<IDllBase*>(kSentinel),
                          reinterpret_cast<IDllBase*>(kSentinel)};
    EXPECT_EQ(1, manager.GetModules(bases, 1));
    EXPECT_EQ(manager.GetModule(0), bases[0]);
    EXPECT_EQ(reinterpret_cast<IDllBase*>(kSentinel), bases[1]);
    EXPECT_EQ(2, manager.GetModules(bases, 3));
    EXPECT_EQ(manager.GetModule(1), bases[1]);
    EXPECT_EQ(reinterpret_cast<IDllBase*>(kSentinel), bases[2]);
    EXPECT_EQ(0, manager.GetModules(bases, 0));

    // With two modules loaded, 2 is the first index past the end. Bad indexes on either side give
    // null.
    EXPECT_EQ(nullptr, manager.GetModule(2));
    EXPECT_EQ(nullptr, manager.GetModule(-1));
    EXPECT_EQ(nullptr, manager.GetModuleFileName(2));
    EXPECT_EQ(nullptr, manager.GetModuleDescription(-1));
}

TEST_F(DllManagerTest, NoMatchLeavesTheLoadedFlag) {
    LoadFolder();
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_TRUE(log.lines.empty());
}

// The folder is given without its backslash here: the search gets one as the load does.
TEST_F(DllManagerTest, NullLogSinkAndOptionReachThePlugin) {
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_a.dll"));
    // A null sink is still handed to the plug-in, which records it as null; the call is not left
    // out. The option arrives unchanged.
    manager.LoadFolder(folder.Path().c_str(), kSoundPattern, DLL_KIND_CODEC, DLL_MIN_VERSION, nullptr, 7);
    ASSERT_EQ(1, manager.GetModuleCount());
    Events events = JournalOf("kelx_sound_a.dll");
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "SetLogSink null"));
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "SetOption 7"));
}

TEST_F(DllManagerTest, DescriptionIsCutToFitAndTerminated) {
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_longname.dll"));
    LoadFolder();
    ASSERT_EQ(1, manager.GetModuleCount());
    std::string expected;
    // The description keeps 259 characters before its NUL. The expected text repeats the alphabet:
    // index 25 is Z, index 26 is A again, and the last index, 258, gives 258 % 26 = 24, which is
    // Y.
    for (int i = 0; i < 259; ++i)
        expected += static_cast<char>('A' + i % 26);
    EXPECT_EQ(expected, manager.GetModuleDescription(0));
}

TEST_F(DllManagerTest, FileNamesOf128OrMoreAreSkippedNeverCut) {
    // The long name begins with the whole short name: cut to 127 characters
    // it would load the short one a second time.
    std::string shortName = "kelx_sound_" + std::string(112, 'a') + ".dll";
    std::string longName = shortName + "x.dll";
    // 11 + 112 + 4 = 127, the longest name that fits a record together with its NUL. The long name
    // has 132 characters and also matches the pattern, so the search does come across it.
    ASSERT_EQ(127u, shortName.size());
    ASSERT_TRUE(folder.AddPlugin(shortName));
    ASSERT_TRUE(folder.AddPlugin(longName));
    LoadFolder();
    ASSERT_EQ(1, manager.GetModuleCount());
    EXPECT_EQ(shortName, manager.GetModuleFileName(0));
    EXPECT_EQ(1, CountInJournal(shortName + ":Initialize"));

    // An entry without its NUL inside the 128 bytes is skipped as well.
    DLL_MODULE_NAME entry;
    // Writing through the address of the record relies on fileName being its first member. All 128
    // bytes become 'a', which leaves no terminator inside the field.
    memset(&entry, 'a', sizeof entry.fileName);
    memset(entry.reserved, 0, sizeof entry.reserved);
    manager.LoadModules(folder.Path().c_str(), &entry, 1, DLL_KIND_CODEC, DLL_MIN_VERSION, &log, -1);
    EXPECT_EQ(1, manager.GetModuleCount());
}

TEST_F(DllManagerTest, PathsOver259AreSkippedNeverCut) {
    // folder + "\" + "kelx_sound_a.dll" is exactly 259 characters.
    std::string deep = folder.Path() + "\\" + std::string(259 - 17 - folder.Path().size() - 1, 'd');
    // The 17 stands for a backslash and the 16 characters of the file name, and the last 1 for the
    // backslash before the d's. 242 + 17 = 259, the longest path that fits MAX_PATH with its NUL.
    // The subtraction is unsigned, so the fixture folder's own path may have at most 241
    // characters.
    ASSERT_EQ(242u, deep.size());
    // CreateDirectoryA has a lower limit than files do, 248 characters, and 242 stays below it.
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((FixtureFolder() + "\\fixture_plugin.dll").c_str(), (deep + "\\kelx_sound_a.dll").c_str(),
                          FALSE));
    // Cut to 259 characters, the second entry would name the first file.
    LoadNames({"kelx_sound_a.dll", "kelx_sound_a.dllxx"}, deep);
    ASSERT_EQ(1, manager.GetModuleCount());
    EXPECT_STREQ("kelx_sound_a.dll", manager.GetModuleFileName(0));
    EXPECT_EQ(1, CountInJournal("kelx_sound_a.dll:Initialize"));
    EXPECT_TRUE(log.HasText("kelx_sound_a.dllxx : Path too long ! \r\n"));
}

// A list of the host's: items named "module" with a "path" attribute.
class CFakeItem : public IDllListItem {
public:
    CFakeItem(const WCHAR* name, const WCHAR* path) : m_name(name), m_path(path) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 0 because the test owns the item on its stack and Release doesn't delete
    // it. A caller that balances its calls brings it back to 0.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    BOOL STDMETHODCALLTYPE IsNamed(const WCHAR* name) override { return lstrcmpW(name, m_name) == 0; }
    const WCHAR* STDMETHODCALLTYPE GetAttribute(const WCHAR* name) override {
        // A missing path and an unknown attribute both give null, so a caller can't tell them
        // apart.
        return lstrcmpW(name, L"path") == 0 ? m_path : nullptr;
    }
    int refs = 0;

private:
    const WCHAR* m_name;
    const WCHAR* m_path;
};

// Lives on the test's stack, so its own reference calls return a fixed 1 and count nothing. Only
// the items keep real counts.
class CFakeList : public IDllList {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    int STDMETHODCALLTYPE GetCount() override { return static_cast<int>(items.size()); }
    IDllListItem* STDMETHODCALLTYPE GetItem(int index) override {
        // The reference taken here belongs to the caller, who must release it. The index is not
        // checked and has to stay below GetCount.
        items[index]->AddRef();
        return items[index];
    }
    std::vector<CFakeItem*> items;
};

TEST_F(DllManagerTest, LoadFromListTakesModuleItemsWithAPath) {
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_a.dll"));
    ASSERT_TRUE(folder.AddPlugin("kelx_sound_b.dll"));
    CFakeItem module(L"module", L"kelx_sound_a.dll");
    CFakeItem other(L"other", L"kelx_sound_b.dll");
    CFakeItem noPath(L"module", nullptr);
    CFakeList list;
    // The item with the wrong name comes first, so the loader must go on past a mismatch. The last
    // one has the right name but no path. Skipped items have to be released just like the one that
    // is loaded.
    list.items = {&other, &module, &noPath};
    manager.LoadFromList(folder.Path().c_str(), &list, DLL_KIND_CODEC, DLL_MIN_VERSION, &log, -1);
    ASSERT_EQ(1, manager.GetModuleCount());
    EXPECT_STREQ("kelx_sound_a.dll", manager.GetModuleFileName(0));
    EXPECT_TRUE(JournalOf("kelx_sound_b.dll").empty());
    for (CFakeItem* item : list.items)
        EXPECT_EQ(0, item->refs) << "every item taken is given back";
}

// A plug-in entry object with a version object of given answers.
class CFakeVersion : public IDllVersion {
public:
    CFakeVersion(int kind, int version) : m_kind(kind), m_version(version) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    int STDMETHODCALLTYPE GetKind() override { return m_kind; }
    int STDMETHODCALLTYPE GetVersion() override { return m_version; }

private:
    int m_kind;
    int m_version;
};

// Answers for its version object through GetInterface; QueryInterface refuses everything, so the
// results in the table below can depend on the GetInterface route alone.
class CFakeBase : public IDllBase {
public:
    explicit CFakeBase(IDllVersion* version) : m_version(version) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    BOOL STDMETHODCALLTYPE Initialize() override { return TRUE; }
    void STDMETHODCALLTYPE Uninitialize() override {}
    void* STDMETHODCALLTYPE GetInterface(REFIID iid) override {
        // The pointer becomes void* straight from IDllVersion*, so the caller has to cast it back
        // to exactly that type.
        return IsEqualGUID(iid, IID_IDllVersion) ? m_version : nullptr;
    }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"fake"; }

private:
    IDllVersion* m_version;
};

TEST(CheckModuleVersion, Table) {
    CFakeVersion k3v1(3, 1), k3v2(3, 2), k4v5(4, 5), k3v0(3, 0), k3vNegative(3, -1);
    // The entry objects borrow these version pointers, so the version objects are declared first
    // and outlive them.
    CFakeBase withK3v1(&k3v1), withK3v2(&k3v2), withK4v5(&k4v5), withK3v0(&k3v0), withNegative(&k3vNegative),
        withoutVersion(nullptr);
    struct Case {
        IDllBase* base;
        unsigned kind, minVersion;
        BOOL expected;
    };
    // A module passes when its kind is equal and its version is at least the minimum: kind 3
    // version 2 passes a minimum of 2 but not 3, and kind 4 version 5 fails on its kind. As
    // unsigned, -1 becomes 4294967295 and passes. A null entry object passes too, so a caller
    // can't use this check to detect one.
    const Case cases[] = {
        {&withK3v1, 3, 1, TRUE},
        {&withK3v2, 3, 1, TRUE},
        {&withK3v2, 3, 2, TRUE},
        {&withK3v2, 3, 3, FALSE},
        {&withK4v5, 3, 1, FALSE},
        {&withK3v0, 3, 1, FALSE},
        {&withNegative, 3, 1, TRUE},   // the version is compared unsigned
        {&withoutVersion, 3, 1, FALSE},
        {&withoutVersion, 0, 1, TRUE},   // kind 0: no check
        {&withK4v5, 3, 0, TRUE},         // minimum version 0: no check
        {nullptr, 3, 1, TRUE},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].expected, CheckModuleVersion(cases[i].base, cases[i].kind, cases[i].minVersion))
            << "case " << i;
}

// The table as the slot list orders it, called by slot number.
TEST(DllManagerTable, SlotsAndInterfaces) {
    CDllManager* manager = nullptr;
    AttachNewObject(manager, new CDllManager);
    ASSERT_EQ(1, manager->RefCount());
    // On Windows an object with virtual functions starts with a pointer to its function table. The
    // cast selects the IDllManagerEx part before that pointer is read.
    void** table = *reinterpret_cast<void***>(static_cast<IDllManagerEx*>(manager));

    // The casts below switch off the compiler's checks, so each type must match its slot in
    // calling convention, arguments and result. The object pointer is written out as the first
    // argument.
    typedef int(STDMETHODCALLTYPE * CountFn)(void*);
    typedef const char*(STDMETHODCALLTYPE * FolderFn)(void*);
    typedef BOOL(STDMETHODCALLTYPE * LoadedFn)(void*);
    typedef int(STDMETHODCALLTYPE * GetModulesFn)(void*, IDllBase**, int);
    typedef HRESULT(STDMETHODCALLTYPE * QueryFn)(void*, REFIID, void**);
    // The manager is passed as a plain void* with no adjustment, which is right only while the
    // IDllManagerEx part lies at the start of the object.
    EXPECT_EQ(0, reinterpret_cast<CountFn>(table[3])(manager));
    // Two char pointers are compared by address here, so the slot has to return the very same
    // buffer and not an equal text.
    EXPECT_EQ(manager->GetFolder(), reinterpret_cast<FolderFn>(table[11])(manager));
    EXPECT_FALSE(reinterpret_cast<LoadedFn>(table[13])(manager));
    IDllBase* bases[1] = {reinterpret_cast<IDllBase*>(kSentinel)};
    EXPECT_EQ(0, reinterpret_cast<GetModulesFn>(table[15])(manager, bases, 1));

    // Slot 16 must answer all three ids with the same pointer, and each success adds a reference.
    const IID* answered[] = {&IID_IUnknown, &IID_IDllManager, &IID_IDllManagerEx};
    for (const IID* iid : answered) {
        void* out = reinterpret_cast<void*>(kSentinel);
        EXPECT_EQ(S_OK, reinterpret_cast<QueryFn>(table[16])(manager, *iid, &out));
        EXPECT_EQ(static_cast<IDllManagerEx*>(manager), out);
    }
    // One reference from creation and three from the queries make 4. The failed query that follows
    // must set its output to null and add none, so three releases bring the count back to 1.
    EXPECT_EQ(4, manager->RefCount());
    void* out = reinterpret_cast<void*>(kSentinel);
    EXPECT_EQ(E_NOINTERFACE, manager->QueryInterface(IID_IDllBase, &out));
    EXPECT_EQ(nullptr, out);
    for (int i = 0; i < 3; ++i)
        manager->Release();

    // The folder: drive and directory of the program, with its backslash.
    EXPECT_EQ(TestProgramFolder() + "\\", manager->GetFolder());
    EXPECT_EQ(0u, manager->Release());

    typedef void(STDMETHODCALLTYPE * DestroyFn)(void*, UINT);
    CDllManager* other = new CDllManager;
    void** otherTable = *reinterpret_cast<void***>(static_cast<IDllManagerEx*>(other));
    // The first manager is gone by now, but its table belongs to the class and not to the object,
    // so it can still be read and compared.
    EXPECT_EQ(table[14], otherTable[14]);
    // This object is ended through slot 14 instead of a Release, with the flag that has its memory
    // freed too, so it must not be touched afterwards.
    reinterpret_cast<DestroyFn>(otherTable[14])(other, DELETE_FREE_MEMORY);
}

}  // namespace
