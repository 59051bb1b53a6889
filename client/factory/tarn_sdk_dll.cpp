// tarn_sdk.dll entry points and the library's globals.
//
// Loading builds the globals in a fixed order (see afx/load_order.h): the
// module state, the client factory, the application object, the notify-window
// lock, the socket lock and the global log; unloading destroys them in
// reverse. Loading starts no thread, reads no setting and loads no plug-in.
#include <tarn/client.h>

#include "afx/load_order.h"
#include "afx/module_state.h"
#include "client/factory/tarn_client_factory.h"
#include "runtime/app/kelmar_app.h"

namespace {
CTarnClientFactory g_clientFactory TARN_LOAD_ORDER(kLoadOrderClientFactory);
CKelmar_CApp g_application TARN_LOAD_ORDER(kLoadOrderApplication);
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        RegisterLibraryModule(instance);   // resources come from this DLL
        DisableThreadLibraryCalls(instance);
        return g_application.InitInstance();
    }
    if (reason == DLL_PROCESS_DETACH)
        g_application.ExitInstance();
    return TRUE;
}

// Returns the one client factory of the process, without a reference.
extern "C" ITarnClientFactory* STDMETHODCALLTYPE GetTarnClientFactory() {
    return &g_clientFactory;
}
