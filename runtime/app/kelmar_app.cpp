#include "runtime/app/kelmar_app.h"

BOOL CKelmar_CApp::InitInstance() {
    return TRUE;
}
