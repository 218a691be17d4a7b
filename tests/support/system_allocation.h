// Failing allocations of the COM task allocator, which the system's BSTRs come
// from, made by a malloc spy.
#pragma once

#include <windows.h>

namespace rvtest {

// True when the system's BSTRs are allocated afresh every time, so that a
// failing task allocation reaches them: oleaut32 keeps a cache of freed
// strings unless the process starts with OANOCACHE=1 (ctest sets it for the
// programs that fail system allocations).
bool BstrCacheOff();

// Makes the n-th allocation of the COM task allocator from now fail for as
// long as it lives; switches failing off again when it goes.
class FailSystemAllocation {
public:
    explicit FailSystemAllocation(LONG nth);
    FailSystemAllocation(const FailSystemAllocation&) = delete;
    FailSystemAllocation& operator=(const FailSystemAllocation&) = delete;
    ~FailSystemAllocation();
    // True once the failing allocation has happened.
    bool Fired() const;
};

}  // namespace rvtest
