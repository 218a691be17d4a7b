// A host notification sink that runs a probe each time a reference on it is
// released, so that a test can look at the module from inside the release a
// report object makes while it is destroyed. The test holds one reference of
// its own, so the probe runs while the sink is still alive.
#pragma once

#include "common/com_object.h"
#include "common/host_interfaces.h"
#include <wrl/client.h>

#include <functional>
#include <utility>

#include "support/test_support.h"

namespace rvtest {

class ReleaseProbeSink final
    : public rv::ComObject<ReleaseProbeSink, rv::OwnedByReferences<>, rv::IRvXObjectNtfySink> {
public:
    static Microsoft::WRL::ComPtr<ReleaseProbeSink> Create(std::function<void()> probe) {
        return Microsoft::WRL::ComPtr<ReleaseProbeSink>(new ReleaseProbeSink(std::move(probe)));
    }

    HRESULT STDMETHODCALLTYPE UpdateView(INT32, BOOL) override { return S_OK; }

private:
    friend ComBase;
    explicit ReleaseProbeSink(std::function<void()> probe) : m_probe(std::move(probe)) {}
    ~ReleaseProbeSink() = default;

    LONG AfterRelease(LONG left) {
        m_probe();
        return left;
    }

    std::function<void()> m_probe;
};

}  // namespace rvtest
