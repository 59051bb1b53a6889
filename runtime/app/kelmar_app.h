// The library's application object: start-up does nothing of its own (no
// thread, no setting, no plug-in), exit is the class library's. The one
// global instance is built with the library's other globals at load.
#pragma once

#include "afx/win_app.h"

class CKelmar_CApp : public CWinApp {
public:
    CKelmar_CApp() : CWinApp(nullptr) {}

    BOOL InitInstance() override;
};
