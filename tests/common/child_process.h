// Child programs and scratch folders for tests that need a process of their
// own (a crash, a host executable in a folder of its own).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A new empty folder under the system's temporary folder, deleted with
// everything in it when the object goes.
class CScratchFolder {
public:
    explicit CScratchFolder(const char* tag) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        for (unsigned attempt = 0; attempt < 1000 && m_path.empty(); ++attempt) {
            char name[MAX_PATH];
            wsprintfA(name, "%s%s_%lu_%u", temp, tag, GetCurrentProcessId(), attempt);
            if (CreateDirectoryA(name, nullptr))
                m_path = name;
        }
    }
    ~CScratchFolder() {
        if (!m_path.empty())
            RemoveTree(m_path);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "\\" + name; }

    static void RemoveTree(const std::string& path) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name == "." || name == "..")
                    continue;
                std::string child = path + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(child);
                else
                    DeleteFileA(child.c_str());
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(path.c_str());
    }

private:
    std::string m_path;
};

inline bool WriteTextFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// The whole file, or false when it cannot be opened.
inline bool ReadTextFile(const std::string& path, std::string* text) {
    text->clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text->append(buffer, got);
    CloseHandle(file);
    return true;
}

// Lines ended by CR LF; a last piece without an end is kept as a line too.
inline std::vector<std::string> SplitCrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

struct ChildResult {
    bool started = false;
    DWORD exitCode = 0xdeadbeef;
    std::string output;   // what the child wrote to its standard output
};

// Runs `program` with `arguments` in `folder`, collecting its standard output,
// and waits for it to end (at most `timeoutMs`; a child still running then is
// ended and reported with exit code 0xdeadbeef).
inline ChildResult RunChild(const std::string& program, const std::string& arguments,
                            const std::string& folder, DWORD timeoutMs = 60000) {
    ChildResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // Large enough for everything a test child writes, so the child never
    // blocks on a full pipe while the test waits for it to end.
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20))
        return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + program + "\" " + arguments;
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    result.started = CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0,
                                    nullptr, folder.c_str(), &startup, &process) != FALSE;
    CloseHandle(writeEnd);
    if (result.started) {
        if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &result.exitCode);
        } else {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            result.exitCode = 0xdeadbeef;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            result.output.append(buffer, got);
    }
    CloseHandle(readEnd);
    return result;
}
