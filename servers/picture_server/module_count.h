// The server's count of references on its objects (its class factory's
// included) and of locks held through IClassFactory::LockServer;
// DllCanUnloadNow answers from it.
#pragma once

#include <windows.h>

#include "common/com_object.h"

namespace picture_server {

class ModuleCount {
public:
    static void ReferenceTaken() noexcept { InterlockedIncrement(&s_count); }
    static void ReferenceGone() noexcept { InterlockedDecrement(&s_count); }
    static bool Idle() { return InterlockedCompareExchange(&s_count, 0, 0) == 0; }

private:
    static inline LONG s_count = 0;
};

// A COM class of the server: the interfaces it answers (see rv::ComObject),
// its references counted by the server, and deleted by its last Release.
template <class Derived, class... Entries>
using ServerObject = rv::ComObject<Derived, rv::OwnedByReferences<ModuleCount>, Entries...>;

}  // namespace picture_server
