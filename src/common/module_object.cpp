#include "common/module_object.h"

namespace rv {

LONG g_nObjects = 0;

namespace {
// Locks held, by every class factory of the module together: a host may lock
// through one factory and unlock through another.
LONG g_nLocks = 0;
}  // namespace

void ModuleLock() {
    // The module counter first, so that it never counts fewer than the locks.
    InterlockedIncrement(&g_nObjects);
    InterlockedIncrement(&g_nLocks);
}

bool ModuleUnlock() {
    LONG locks = InterlockedCompareExchange(&g_nLocks, 0, 0);
    for (;;) {
        // An unlock without a lock would take a reference's count away.
        if (locks <= 0) return false;
        const LONG seen = InterlockedCompareExchange(&g_nLocks, locks - 1, locks);
        if (seen == locks) break;
        locks = seen;
    }
    InterlockedDecrement(&g_nObjects);
    return true;
}

}  // namespace rv
