/*
 * Sends log lines to a target sink or gathers them in a string. Log and LogFormat both take the
 * lock and meet in LogLocked, which fills in defaults and picks the destination; only LogFormat
 * checks the enabled flag. The reference the constructor takes on the target is given back in the
 * destructor.
 */
#include "runtime/reports/log_wrapper.h"

#include <cstdarg>
#include <cstdio>

#include "afx/load_order.h"

CLogWrapper GlobalLog TARN_LOAD_ORDER(kLoadOrderGlobalLog)(nullptr, nullptr, nullptr);

CLogWrapper::CLogWrapper(IAppLog* target, const char* source, const char* extra)
    : m_source(source ? source : ""), m_extra(extra ? extra : ""), m_target(target) {
    if (m_target)
        m_target->AddRef();
}

CLogWrapper::~CLogWrapper() {
    if (m_target)
        m_target->Release();
}

int STDMETHODCALLTYPE CLogWrapper::Log(int level, const char* text, const char* source, const char* extra) {
    CCriticalSectionLock lock(m_lock);
    return LogLocked(level, text, source, extra);
}

int CLogWrapper::LogLocked(int level, const char* text, const char* source, const char* extra) {
    if (m_target) {
        if (level == 0)
            level = m_defaultLevel;
        if (!source)
            source = m_source.empty() ? nullptr : m_source.c_str();
        if (!extra)
            extra = m_extra.empty() ? nullptr : m_extra.c_str();
        m_target->Log(level, text, source, extra);
    } else {
        // Without a target only the text is kept: level, source and extra are dropped, and a NULL
        // text still adds an empty line.
        if (text)
            m_collected += text;
        m_collected += "\r\n";
    }
    return 1;
}

void CLogWrapper::LogFormat(const char* format, ...) {
    if (!format)
        return;
    CCriticalSectionLock lock(m_lock);
    if (!m_enabled)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // vsnprintf returns the length the full line needs, so 1023 fits with its NUL, while 1024 is
    // dropped rather than logged cut short.
    if (length < 0 || length >= static_cast<int>(sizeof(line)))
        return;
    LogLocked(m_defaultLevel, line, nullptr, nullptr);
}

void CLogWrapper::SetEnabled(BOOL enabled) {
    CCriticalSectionLock lock(m_lock);
    m_enabled = enabled;
}

void CLogWrapper::SetDefaultLevel(int level) {
    CCriticalSectionLock lock(m_lock);
    m_defaultLevel = level;
}

std::string CLogWrapper::CollectedText() {
    CCriticalSectionLock lock(m_lock);
    return m_collected;
}
