// The module-wide counter of outstanding references and the reference counting
// all COM classes of the module share.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace rv {

// Outstanding interface references on all COM objects of the module together,
// and the locks taken with IClassFactory::LockServer. DllCanUnloadNow answers
// "yes" only when it is 0.
extern LONG g_nObjects;

// The reference counting all COM classes of the module share: the object's
// own count and the module counter move together.
inline LONG ModuleAddRef(LONG& nRef) {
    LONG r = InterlockedIncrement(&nRef);
    InterlockedIncrement(&g_nObjects);
    return r;
}

// Gives one reference back to the module counter. It comes last in a Release,
// after the object's own count and, for the last reference, after the object
// is destroyed: while the module counter is above 0 the host may not unload
// the code that is still running.
inline void ModuleReferenceGone() { InterlockedDecrement(&g_nObjects); }

// The Release of a module object: the object's own count goes down; at 0
// `destroy` runs (nRef, a field of the object, is gone afterwards); then the
// module counter. The new count of the object.
template <class Destroy>
LONG ModuleRelease(LONG& nRef, Destroy destroy) {
    const LONG r = InterlockedDecrement(&nRef);
    if (r == 0) destroy();
    ModuleReferenceGone();
    return r;
}

// A lock on the module (IClassFactory::LockServer): counted in g_nObjects like
// a reference, until it is taken back.
void ModuleLock();
// Takes back a lock; false, changing nothing, when no lock is held.
bool ModuleUnlock();

// A COM class of the module that implements one interface: the shared
// reference counting, and destruction when the last reference goes.
template <class Interface, class Derived>
class ModuleObject : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(ModuleAddRef(m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override {
        return ULONG(ModuleRelease(m_nRef, [this] { delete static_cast<Derived*>(this); }));
    }

protected:
    LONG m_nRef = 0;
};

}  // namespace rv
