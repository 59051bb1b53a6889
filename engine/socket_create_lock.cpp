#include "engine/socket_create_lock.h"

#include "afx/scoped_lock.h"

CRITICAL_SECTION* SocketCreateLock() {
    // Built on first use; the language makes that construction thread-safe.
    static COwnedCs lock;
    return lock.Get();
}
