#include "runtime/kelmar_app.h"

BOOL CKelmar_CApp::InitInstance() {
    return TRUE;
}
