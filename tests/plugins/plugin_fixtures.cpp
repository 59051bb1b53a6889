/*
 * Keeps the in-memory journal that fixture plug-ins append to through an export of the test
 * program, and answers the tests' queries on it.
 */
#include "plugin_fixtures.h"

#include <algorithm>

namespace {
std::vector<std::string> g_journal;
}

// Found by the fixture plug-ins through GetProcAddress on the program.
extern "C" __declspec(dllexport) void TarnFixtureJournal(const char* event) {
    g_journal.push_back(event);
}

std::vector<std::string>& Journal() {
    return g_journal;
}

void ClearJournal() {
    g_journal.clear();
}

std::vector<std::string> JournalOf(const std::string& fileName) {
    std::vector<std::string> events;
    // The fixtures write their names in lower case, so fileName must be lower case too.
    std::string prefix = fileName + ":";
    for (const std::string& line : g_journal) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            events.push_back(line.substr(prefix.size()));
    }
    return events;
}

int CountInJournal(const std::string& line) {
    return static_cast<int>(std::count(g_journal.begin(), g_journal.end(), line));
}
