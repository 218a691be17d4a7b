// A compound file in memory, as a container gives one to each object.
#pragma once

#include <ole2.h>
#include <wrl/client.h>

namespace rvtest {

// A new storage on memory of its own; null when it cannot be made.
inline Microsoft::WRL::ComPtr<IStorage> MemoryStorage() {
    Microsoft::WRL::ComPtr<ILockBytes> bytes;
    Microsoft::WRL::ComPtr<IStorage> storage;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes))) return nullptr;
    if (FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                            &storage)))
        return nullptr;
    return storage;
}

}  // namespace rvtest
