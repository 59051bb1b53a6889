#include "engine/wire/socket_create_lock.h"

#include "afx/load_order.h"
#include "afx/scoped_lock.h"

namespace {
// Built at load, after the notify-window lock; no socket is made before.
COwnedCs g_socketCreateLock TARN_LOAD_ORDER(kLoadOrderSocketLock);
}

CRITICAL_SECTION* SocketCreateLock() {
    return g_socketCreateLock.Get();
}
