// New movable memory behind an ILockBytes (what CreateILockBytesOnHGlobal
// makes), filled in place before anything else sees it.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <utility>

namespace rv {

// An ILockBytes over movable memory of `size` bytes, filled by `fill`, which
// returns how many bytes it wrote; the ILockBytes is cut to that count.
template <class Fill>
HRESULT MakeLockBytes(std::uint64_t size, Fill&& fill, Microsoft::WRL::ComPtr<ILockBytes>* out,
                      std::uint64_t* filled) {
    if (size > 0x7FFFFFFFu) return E_OUTOFMEMORY;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size ? size : 1));
    if (!memory) return E_OUTOFMEMORY;
    BYTE* p = static_cast<BYTE*>(GlobalLock(memory));
    if (!p) {
        GlobalFree(memory);
        return E_OUTOFMEMORY;
    }
    *filled = fill(p);
    GlobalUnlock(memory);
    Microsoft::WRL::ComPtr<ILockBytes> bytes;
    HRESULT hr = CreateILockBytesOnHGlobal(memory, TRUE, &bytes);
    if (FAILED(hr)) {
        GlobalFree(memory);
        return hr;
    }
    ULARGE_INTEGER exact;
    exact.QuadPart = *filled;
    hr = bytes->SetSize(exact);
    if (FAILED(hr)) return hr;
    *out = std::move(bytes);
    return S_OK;
}

}  // namespace rv
