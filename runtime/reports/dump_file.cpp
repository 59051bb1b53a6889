/*
 * Writes text lines to a file through one handle that the object owns; after a failed Create each
 * write just returns FALSE.
 */
#include "runtime/reports/dump_file.h"

#include <string.h>

BOOL CDumpFile::Create(const char* path) {
    Close();
    m_file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_file != INVALID_HANDLE_VALUE;
}

BOOL CDumpFile::Write(const void* bytes, DWORD length) {
    if (m_file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    return WriteFile(m_file, bytes, length, &written, nullptr) && written == length;
}

BOOL CDumpFile::WriteLine(const char* text) {
    BOOL textWritten = Write(text, static_cast<DWORD>(strlen(text)));
    // The line end is tried even when the text failed, so that the next line can still start on
    // its own.
    BOOL endWritten = Write("\r\n", 2);
    return textWritten && endWritten;
}

void CDumpFile::Close() {
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        // Resetting the handle lets Close run again, as it does from the destructor.
        m_file = INVALID_HANDLE_VALUE;
    }
}
