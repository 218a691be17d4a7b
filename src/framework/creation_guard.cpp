#include "framework/creation_guard.h"

namespace rv {

namespace {

// The open scopes of all threads, newest first. Each lives on the stack of
// the thread that creates the window.
SRWLOCK g_scopesLock = SRWLOCK_INIT;
FwCreationScope* g_scopes = nullptr;

class ExclusiveLock {
public:
    ExclusiveLock() { AcquireSRWLockExclusive(&g_scopesLock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&g_scopesLock); }
};

}  // namespace

FwCreationScope::FwCreationScope(const void* object) : object(object), threadId(GetCurrentThreadId()) {
    ExclusiveLock lock;
    next = g_scopes;
    g_scopes = this;
}

FwCreationScope::~FwCreationScope() {
    ExclusiveLock lock;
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
    ExclusiveLock lock;
    for (FwCreationScope* scope = g_scopes; scope; scope = scope->next) {
        if (scope->threadId == thread && scope->object == object && !scope->claimed) {
            scope->claimed = true;
            return true;
        }
    }
    return false;
}

}  // namespace rv
