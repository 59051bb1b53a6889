#include "afx/win_app.h"

namespace {
// Set and cleared while the module's globals are built and destroyed, on the
// loader's thread.
CWinApp* g_currentApp = nullptr;
}

CWinApp::CWinApp(const char* appName) : m_appName(appName) {
    g_currentApp = this;
}

CWinApp::~CWinApp() {
    if (g_currentApp == this)
        g_currentApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

CWinApp* CWinApp::GetCurrent() {
    return g_currentApp;
}
