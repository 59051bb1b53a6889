/*
 * Converts numbers and texts between representations and cuts paths and lists into pieces. The two
 * code page conversions call Win32 twice, first to measure and then to fill a string of that size,
 * and return empty text when measuring fails. PutWidenedBstr builds on the widening one.
 */
#include "runtime/settings/text_utils.h"

#include <windows.h>

#include <cstdio>

std::string IntToString(int value) {
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    return text;
}

std::string DuplicateString(const char* text) {
    return text ? std::string(text) : std::string();
}

std::wstring WidenString(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text never gets that far.
    if (text.empty())
        return std::wstring();
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string NarrowString(const wchar_t* text) {
    if (!text || !*text)
        return std::string();
    // With -1 the count includes the terminating NUL, so a result of 1 means no characters.
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return std::string();
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], bytes, nullptr, nullptr);
    // Drops the NUL that the call wrote as the last element.
    narrow.resize(static_cast<size_t>(bytes - 1));
    return narrow;
}

// The old value of *out is overwritten without being freed, so it must not own a string.
void PutWidenedBstr(BSTR* out, const std::string& text) {
    if (!out)
        return;
    const std::wstring wide = WidenString(text);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

BOOL SplitPathW(const wchar_t* path, std::wstring* drive, std::wstring* directory, std::wstring* name,
                std::wstring* extension) {
    // Limits in characters with the terminating NUL, as the buffers of the
    // CRT's split call have them.
    const size_t kDriveSize = 3, kDirectorySize = 256, kNameSize = 256, kExtensionSize = 256;
    // Clearing comes first so that both FALSE returns leave the outputs empty; path must therefore
    // not point into one of them.
    std::wstring* outputs[] = {drive, directory, name, extension};
    for (std::wstring* out : outputs)
        if (out)
            out->clear();
    if (!path)
        return FALSE;

    std::wstring rest(path);
    std::wstring driveText, directoryText, nameText, extensionText;
    if (rest.size() >= 2 && rest[1] == L':') {
        driveText = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    // The directory is cut off before the dot is sought, so a dot in a folder name starts no
    // extension: "C:\a.b\c" gives "C:", "\a.b\", "c" and an empty extension.
    size_t slash = rest.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        directoryText = rest.substr(0, slash + 1);
        rest.erase(0, slash + 1);
    }
    size_t dot = rest.find_last_of(L'.');
    // The last dot counts, even in front: "a.tar.gz" gives ".gz", and ".cfg" gives an empty name.
    if (dot != std::wstring::npos) {
        extensionText = rest.substr(dot);
        rest.erase(dot);
    }
    nameText = rest;

    // All parts are checked before any output is written, so a part that is too long never leaves
    // a partial result.
    if (driveText.size() >= kDriveSize || directoryText.size() >= kDirectorySize || nameText.size() >= kNameSize ||
        extensionText.size() >= kExtensionSize)
        return FALSE;
    if (drive)
        *drive = driveText;
    if (directory)
        *directory = directoryText;
    if (name)
        *name = nameText;
    if (extension)
        *extension = extensionText;
    return TRUE;
}

void SplitString(std::vector<std::string>& out, const std::string& text, char separator) {
    // Emptied before text is read, so text must not be an element of out.
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t found = text.find(separator, start);
        if (found == std::string::npos)
            break;
        out.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    // After a trailing separator start equals the size, and no empty last piece is added.
    if (start < text.size())
        out.push_back(text.substr(start));
}
