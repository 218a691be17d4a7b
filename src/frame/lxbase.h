// The extension interface object the class factory hands out. Asking it for
// the enumerator interface creates a new enumerator of the module's object types.
#pragma once

#include "frame/interf.h"

namespace rv {

class RvXInterface final : public IRvXInterface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

private:
    LONG m_nRef = 0;
};

}  // namespace rv
