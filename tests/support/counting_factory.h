// A class factory that counts the instances asked of it and makes none: put
// in place of a class's server with CoRegisterClassObject, it tells whether
// anything tried to make an object of the class.
#pragma once

#include <objbase.h>

#include "common/com_object.h"

namespace rvtest {

class CountingFactory final : public rv::ComObject<CountingFactory, rv::OwnedByScope<>, IClassFactory> {
public:
    int created = 0;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** obj) override {
        ++created;
        if (obj) *obj = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// The factory registered for `clsid` in this process for the holder's lifetime.
class CountedClass {
public:
    explicit CountedClass(REFCLSID clsid) {
        m_hr = CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    CountedClass(const CountedClass&) = delete;
    CountedClass& operator=(const CountedClass&) = delete;
    ~CountedClass() {
        if (SUCCEEDED(m_hr)) CoRevokeClassObject(m_cookie);
    }
    HRESULT Registered() const { return m_hr; }

    CountingFactory factory;

private:
    HRESULT m_hr = E_FAIL;
    DWORD m_cookie = 0;
};

}  // namespace rvtest
