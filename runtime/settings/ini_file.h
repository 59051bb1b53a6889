// Readers of ini files through the Win32 private-profile functions: nothing
// is cached, every call reads the file afresh. Texts are 8-bit in the
// thread's ANSI code page.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// One section of an ini file as a key-to-text map (keys case-sensitive).
class CIniSection {
public:
    void RemoveAll() { m_values.clear(); }
    void SetAt(const std::string& key, const std::string& value) { m_values[key] = value; }
    bool Lookup(const std::string& key, std::string& value) const;
    size_t GetCount() const { return m_values.size(); }

    // atoi of the stored text, untrimmed (not a number: 0); the default when absent.
    int GetInt(const char* key, int defaultValue) const;
    // The stored text trimmed of white space at both ends; the default,
    // untrimmed, when absent.
    std::string GetString(const char* key, const char* defaultValue) const;

private:
    std::map<std::string, std::string> m_values;
};

// Stores the "key=value" lines of a section as GetPrivateProfileSectionA
// returns them (NUL-separated, `length` bytes). Each line splits at its first
// "="; nothing is trimmed. Lines without "=", with an empty key or value, or
// with a key or value of 1024 characters or more are skipped; a later line
// replaces an earlier one of the same key. With `dropLastLine` the last line
// (cut short by a full buffer) is not taken.
void ParseIniSectionLines(const char* lines, size_t length, bool dropLastLine, CIniSection& section);

class CIniFile {
public:
    explicit CIniFile(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    // GetPrivateProfileIntA: the default when the key is missing.
    int GetInt(const char* section, const char* key, int defaultValue) const;
    // At most 1023 characters.
    std::string GetString(const char* section, const char* key, const char* defaultValue) const;
    // FALSE when the section is missing or empty (the map is emptied first).
    BOOL ReadSection(const char* section, CIniSection& values) const;
    // Non-empty section names in file order.
    void GetSectionNames(std::vector<std::string>& names) const;

private:
    DWORD BufferSize() const;

    std::string m_path;
};
