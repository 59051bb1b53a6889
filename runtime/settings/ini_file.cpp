/*
 * Reads ini files through the private-profile calls and can keep a section as a map. ReadSection
 * sizes a buffer from the file, fetches the raw lines and lets ParseIniSectionLines split them
 * into a CIniSection, whose getters then convert the stored text. The single-value getters of
 * CIniFile go to the file instead, so they can see changes made after a section was read.
 */
#include "runtime/settings/ini_file.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keys and values of this length or more are not taken.
const size_t kMaxIniText = 1024;

const char kWhiteSpace[] = " \t\r\n\v\f";

}  // namespace

bool CIniSection::Lookup(const std::string& key, std::string& value) const {
    auto found = m_values.find(key);
    if (found == m_values.end())
        return false;
    value = found->second;
    return true;
}

int CIniSection::GetInt(const char* key, int defaultValue) const {
    std::string value;
    if (!key || !Lookup(key, value))
        return defaultValue;
    return atoi(value.c_str());
}

std::string CIniSection::GetString(const char* key, const char* defaultValue) const {
    std::string value;
    if (!key || !Lookup(key, value))
        return defaultValue ? defaultValue : "";
    size_t first = value.find_first_not_of(kWhiteSpace);
    // A stored text of white space alone gives an empty string, not the default.
    if (first == std::string::npos)
        return std::string();
    size_t last = value.find_last_not_of(kWhiteSpace);
    return value.substr(first, last - first + 1);
}

void ParseIniSectionLines(const char* lines, size_t length, bool dropLastLine, CIniSection& section) {
    std::vector<std::string> taken;
    size_t pos = 0;
    // An empty entry ends the list, as the system closes it with a second NUL.
    while (lines && pos < length && lines[pos]) {
        size_t end = pos;
        while (end < length && lines[end])
            ++end;
        taken.emplace_back(lines + pos, end - pos);
        pos = end + 1;
    }
    // Removed before the lines are stored, so a value cut short cannot replace a complete one of
    // the same key.
    if (dropLastLine && !taken.empty())
        taken.pop_back();
    for (const std::string& line : taken) {
        size_t equals = line.find('=');
        // Of "a=1", "=2", "b=" and "c=x=y", only a with "1" and c with "x=y" are stored.
        if (equals == std::string::npos || equals == 0 || equals + 1 == line.size())
            continue;
        size_t valueLength = line.size() - equals - 1;
        if (equals >= kMaxIniText || valueLength >= kMaxIniText)
            continue;
        section.SetAt(line.substr(0, equals), line.substr(equals + 1));
    }
}

int CIniFile::GetInt(const char* section, const char* key, int defaultValue) const {
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, m_path.c_str()));
}

std::string CIniFile::GetString(const char* section, const char* key, const char* defaultValue) const {
    char buffer[1024] = {};
    GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", buffer, sizeof(buffer), m_path.c_str());
    return buffer;
}

// The whole file fits (a section's lines are never longer than the file),
// up to 1 MiB; 1000 bytes when the file cannot be looked at.
DWORD CIniFile::BufferSize() const {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExA(m_path.c_str(), GetFileExInfoStandard, &attributes))
        return 1000;
    DWORD size = attributes.nFileSizeLow;
    // A nonzero high part means 4 GiB or more, where the low part alone could give a far too small
    // size.
    if (attributes.nFileSizeHigh || size > 1048576)
        size = 1048576;
    // Room for the closing NULs of an empty result.
    return size < 2 ? 2 : size;
}

BOOL CIniFile::ReadSection(const char* section, CIniSection& values) const {
    values.RemoveAll();
    DWORD size = BufferSize();
    std::vector<char> buffer(size, '\0');
    // When the section does not fit, the call returns size - 2: for 100 bytes that is 98, and 98 +
    // 2 >= 100 then drops the last line.
    DWORD read = GetPrivateProfileSectionA(section, buffer.data(), size, m_path.c_str());
    if (read == 0)
        return FALSE;
    // A full buffer reads size - 2 and may end in a line cut short.
    ParseIniSectionLines(buffer.data(), read, read + 2 >= size, values);
    return TRUE;
}

void CIniFile::GetSectionNames(std::vector<std::string>& names) const {
    names.clear();
    DWORD size = BufferSize();
    std::vector<char> buffer(size, '\0');
    DWORD read = GetPrivateProfileSectionNamesA(buffer.data(), size, m_path.c_str());
    size_t pos = 0;
    // The names are separated by NULs and the count leaves out the closing one, so the last name
    // ends either at its own NUL or at read.
    while (pos < read) {
        size_t end = pos;
        while (end < read && buffer[end])
            ++end;
        if (end > pos)
            names.emplace_back(buffer.data() + pos, end - pos);
        pos = end + 1;
    }
}
