// New movable memory behind an ILockBytes (what CreateILockBytesOnHGlobal
// makes), filled in place before anything else sees it.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <utility>

#include "common/holders.h"

namespace rv {

// An ILockBytes over movable memory of `size` bytes, filled by `fill`, which
// returns how many bytes it wrote; the ILockBytes is cut to that count.
template <class Fill>
HRESULT MakeLockBytes(std::uint64_t size, Fill&& fill, Microsoft::WRL::ComPtr<ILockBytes>* out,
                      std::uint64_t* filled) {
    if (size > 0x7FFFFFFFu) return E_OUTOFMEMORY;
    UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size ? size : 1)));
    if (!memory) return E_OUTOFMEMORY;
    {
        const LockedGlobal locked(memory.Get());
        if (!locked.Data()) return E_OUTOFMEMORY;
        *filled = fill(static_cast<BYTE*>(locked.Data()));
    }
    Microsoft::WRL::ComPtr<ILockBytes> bytes;
    HRESULT hr = CreateILockBytesOnHGlobal(memory.Get(), TRUE, &bytes);
    if (FAILED(hr)) return hr;
    memory.Release();  // the lock bytes free it now
    ULARGE_INTEGER exact;
    exact.QuadPart = *filled;
    hr = bytes->SetSize(exact);
    if (FAILED(hr)) return hr;
    *out = std::move(bytes);
    return S_OK;
}

// The movable memory behind lock bytes made on it (CreateILockBytesOnHGlobal);
// null when they have none.
inline HGLOBAL MemoryOf(ILockBytes* bytes) {
    HGLOBAL memory = nullptr;
    return bytes && SUCCEEDED(GetHGlobalFromILockBytes(bytes, &memory)) ? memory : nullptr;
}

}  // namespace rv
