// CLogWrapper: an IAppLog that forwards each line to a target sink, or
// collects the lines as text when it has none. Every operation holds the
// wrapper's lock, also while the target is called.
#pragma once

#include <tarn/app_log.h>

#include "afx/afx_sync.h"
#include "runtime/app/object_block.h"

#include <string>

class CLogWrapper final : public CUnknownObject<CLogWrapper, IAppLog> {
public:
    static REFIID Iid() { return IID_IAppLog; }

    // target may be NULL (then lines are collected); it gets one reference.
    CLogWrapper(IAppLog* target, const char* source, const char* extra);
    ~CLogWrapper();

    // Level 0 means the default level; a NULL source or extra means the
    // default text (NULL when that is empty). Does not look at the enabled flag.
    int STDMETHODCALLTYPE Log(int level, const char* text, const char* source, const char* extra) override;

    // A printf-style line with the default level, source and extra; only when
    // enabled. A line of 1024 characters or more is dropped.
    void LogFormat(const char* format, ...);

    void SetEnabled(BOOL enabled);
    void SetDefaultLevel(int level);
    std::string CollectedText();

private:
    int LogLocked(int level, const char* text, const char* source, const char* extra);

    CCriticalSection m_lock;
    BOOL m_enabled = FALSE;        // guarded by m_lock, as is everything below
    int m_defaultLevel = 0;
    std::string m_source;
    std::string m_extra;
    std::string m_collected;       // lines with "\r\n" when there is no target
    IAppLog* m_target;
};

// The library's one log wrapper: no target and never enabled, so the library
// writes no log.
extern CLogWrapper GlobalLog;
