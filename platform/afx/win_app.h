// The class library's application object, as small as the library uses it:
// a name, start-up and exit hooks, and the module's one current instance.
#pragma once

#include <windows.h>

class CWinApp {
public:
    // The newest application object built becomes the current one.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up when the module is attached; FALSE fails the attach.
    virtual BOOL InitInstance();
    // Clean-up when the module is detached; the result is the exit code.
    virtual int ExitInstance();

    // NULL when built without a name.
    const char* GetAppName() const { return m_appName; }

    // The module's application object, NULL when none is built.
    static CWinApp* GetCurrent();

private:
    const char* m_appName;
};

// Lets the module's dialogs host ActiveX controls. The dialogs of this layer
// host none, so there is nothing to set up; the call keeps the start-up order.
inline void AfxEnableControlContainer() {}
