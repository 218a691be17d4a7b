// Writing to a stream someone else implements: a Write that fails or takes
// less than it was given ends the save.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>

namespace rv {

// Writes `size` bytes at the stream's position in one Write. A Write that
// comes up short answers STG_E_MEDIUMFULL.
inline HRESULT WriteWhole(IStream* stream, const void* data, std::uint64_t size) {
    if (size == 0) return S_OK;
    if (size > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    ULONG written = 0;
    const HRESULT hr = stream->Write(data, ULONG(size), &written);
    if (FAILED(hr)) return hr;
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

}  // namespace rv
