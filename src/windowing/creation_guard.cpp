#include "windowing/creation_guard.h"

#include "common/holders.h"

namespace rv {

namespace {

// The open scopes of all threads, newest first. Each lives on the stack of
// the thread that creates the window.
SRWLOCK g_scopesLock = SRWLOCK_INIT;
FwCreationScope* g_scopes = nullptr;

}  // namespace

FwCreationScope::FwCreationScope(const void* object) : object(object), threadId(GetCurrentThreadId()) {
    ExclusiveSrwLock lock(g_scopesLock);
    next = g_scopes;
    g_scopes = this;
}

FwCreationScope::~FwCreationScope() {
    ExclusiveSrwLock lock(g_scopesLock);
    for (FwCreationScope** link = &g_scopes; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

bool FwCreationScope::Claim(const void* object) {
    if (!object) return false;
    const DWORD thread = GetCurrentThreadId();
    ExclusiveSrwLock lock(g_scopesLock);
    for (FwCreationScope* scope = g_scopes; scope; scope = scope->next) {
        if (scope->threadId == thread && scope->object == object && !scope->claimed) {
            scope->claimed = true;
            return true;
        }
    }
    return false;
}

}  // namespace rv
