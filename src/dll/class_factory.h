// The class factory the module hands the host: it creates extension interface
// objects.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "common/module_object.h"

namespace rv {

class ClassFactory final : public ModuleObject<ClassFactory, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* unkOuter, REFIID iid, void** obj) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;
};

}  // namespace rv
