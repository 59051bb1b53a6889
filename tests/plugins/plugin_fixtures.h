// Scratch folders of fixture plug-ins and the journal the fixtures write to.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <tarn/app_log.h>

#include "child_process.h"
#include "tarn_test_util.h"

// Every fixture call since the last ClearJournal, as "<file name>:<event>".
std::vector<std::string>& Journal();
void ClearJournal();
// The journal lines of one file name, without the name.
std::vector<std::string> JournalOf(const std::string& fileName);
int CountInJournal(const std::string& line);

// Folder of the fixture DLLs and helper programs built with the tests.
inline std::string FixtureFolder() {
    return TestProgramFolder() + "\\fixtures";
}

class CPluginFolder {
public:
    CPluginFolder() : m_folder("tarn_plugins") {}

    const std::string& Path() const { return m_folder.Path(); }
    std::string File(const std::string& name) const { return m_folder.File(name); }

    // Copies a built fixture ("fixture_plugin.dll") in under a name of its own.
    bool Add(const std::string& fixture, const std::string& asName) const {
        return CopyFileA((FixtureFolder() + "\\" + fixture).c_str(), File(asName).c_str(), FALSE) != FALSE;
    }
    bool AddPlugin(const std::string& asName) const { return Add("fixture_plugin.dll", asName); }

private:
    CScratchFolder m_folder;
};

// A log sink that keeps what it is given.
class CRecordingLog : public IAppLog {
public:
    struct Line {
        int level;
        std::string text;
        std::string source;
        bool extraIsNull;
    };

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    int STDMETHODCALLTYPE Log(int level, const char* text, const char* source, const char* extra) override {
        lines.push_back({level, text ? text : "(null)", source ? source : "(null)", extra == nullptr});
        return 1;
    }

    bool HasText(const std::string& text) const {
        for (const Line& line : lines) {
            if (line.text == text)
                return true;
        }
        return false;
    }

    std::vector<Line> lines;
};
