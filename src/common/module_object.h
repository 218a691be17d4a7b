// The module-wide counter of outstanding references, and the base of the
// module's COM classes that keeps it.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "common/com_object.h"

namespace rv {

// Outstanding interface references on all COM objects of the module together,
// and the locks taken with IClassFactory::LockServer. DllCanUnloadNow answers
// "yes" only when it is 0.
extern LONG g_nObjects;

// What a reference on one of the module's objects counts besides the
// object's own count: the module counter.
struct ModuleReferences {
    static void ReferenceTaken() noexcept { InterlockedIncrement(&g_nObjects); }
    static void ReferenceGone() noexcept { InterlockedDecrement(&g_nObjects); }
};

// A COM class of the module: the interfaces it answers (see ComObject), its
// references counted by the module counter, and deleted by its last Release.
template <class Derived, class... Entries>
using ModuleObject = ComObject<Derived, OwnedByReferences<ModuleReferences>, Entries...>;

// A lock on the module (IClassFactory::LockServer): counted in g_nObjects like
// a reference, until it is taken back.
void ModuleLock();
// Takes back a lock; false, changing nothing, when no lock is held.
bool ModuleUnlock();

}  // namespace rv
