// A host notification sink that runs a probe each time a reference on it is
// released, so that a test can look at the module from inside the release a
// report object makes while it is destroyed. The test holds one reference of
// its own, so the probe runs while the sink is still alive.
#pragma once

#include "common/host_interfaces.h"
#include <wrl/client.h>

#include <functional>
#include <utility>

#include "support/test_support.h"

namespace rvtest {

class ReleaseProbeSink final : public rv::IRvXObjectNtfySink {
public:
    static Microsoft::WRL::ComPtr<ReleaseProbeSink> Create(std::function<void()> probe) {
        return rvtest::Adopt(new ReleaseProbeSink(std::move(probe)));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
        if (!obj) return E_POINTER;
        *obj = nullptr;
        if (iid != IID_IUnknown && iid != __uuidof(rv::IRvXObjectNtfySink)) return E_NOINTERFACE;
        *obj = static_cast<rv::IRvXObjectNtfySink*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG r = InterlockedDecrement(&m_nRef);
        if (r == 0) {
            delete this;
        } else {
            m_probe();
        }
        return ULONG(r);
    }
    HRESULT STDMETHODCALLTYPE UpdateView(INT32, BOOL) override { return S_OK; }

private:
    explicit ReleaseProbeSink(std::function<void()> probe) : m_probe(std::move(probe)) {}
    ~ReleaseProbeSink() = default;

    LONG m_nRef = 1;
    std::function<void()> m_probe;
};

}  // namespace rvtest
