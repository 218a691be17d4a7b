// The module-wide counter of outstanding references and the reference counting
// all COM classes of the module share.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace rv {

// Outstanding interface references on all COM objects of the module together.
// DllCanUnloadNow answers "yes" only when it is 0.
extern LONG g_nObjects;

// The reference counting all COM classes of the module share: the object's
// own count and the module counter move together.
inline LONG ModuleAddRef(LONG& nRef) {
    LONG r = InterlockedIncrement(&nRef);
    InterlockedIncrement(&g_nObjects);
    return r;
}
inline LONG ModuleRelease(LONG& nRef) {
    InterlockedDecrement(&g_nObjects);
    return InterlockedDecrement(&nRef);
}

// A COM class of the module that implements one interface: the shared
// reference counting, and destruction when the last reference goes.
template <class Interface, class Derived>
class ModuleObject : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(ModuleAddRef(m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG r = ModuleRelease(m_nRef);
        if (r == 0) delete static_cast<Derived*>(this);
        return ULONG(r);
    }

protected:
    LONG m_nRef = 0;
};

}  // namespace rv
