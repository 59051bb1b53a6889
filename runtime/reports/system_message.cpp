/*
 * Turns Win32 error codes into text by copying the buffer the system allocates into a string and
 * then freeing it.
 */
#include "runtime/reports/system_message.h"

std::string FormatSystemMessage(DWORD code) {
    char* buffer = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                      FORMAT_MESSAGE_FROM_SYSTEM,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text;
    if (length && buffer)
        text.assign(buffer, length);
    if (buffer)
        LocalFree(buffer);
    return text;
}

// Call it right after the failing function, since further API calls can replace the last error.
std::string GetLastErrorText() {
    return FormatSystemMessage(GetLastError());
}
