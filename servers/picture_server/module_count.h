// The server's count of live objects and of locks held through
// IClassFactory::LockServer; DllCanUnloadNow answers from it.
#pragma once

#include <windows.h>

namespace picture_server {

class ModuleCount {
public:
    static void ObjectCreated() { InterlockedIncrement(&s_count); }
    static void ObjectDestroyed() { InterlockedDecrement(&s_count); }
    static bool Idle() { return InterlockedCompareExchange(&s_count, 0, 0) == 0; }

private:
    static inline LONG s_count = 0;
};

}  // namespace picture_server
