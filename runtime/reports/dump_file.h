// The report file writer of the crash report and the fatal-error line.
#pragma once

#include <windows.h>

class CDumpFile {
public:
    CDumpFile() = default;
    ~CDumpFile() { Close(); }
    CDumpFile(const CDumpFile&) = delete;
    CDumpFile& operator=(const CDumpFile&) = delete;

    // Closes the file it holds, then creates `path` anew for reading and
    // writing with every kind of sharing (an existing file is emptied).
    BOOL Create(const char* path);
    // TRUE only when every byte was written.
    BOOL Write(const void* bytes, DWORD length);
    // The text, then CR LF; TRUE only when both writes were complete.
    BOOL WriteLine(const char* text);
    void Close();

    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
};
