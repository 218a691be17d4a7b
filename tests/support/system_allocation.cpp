#include "support/system_allocation.h"

#include <objidl.h>

#include "common/com_object.h"

namespace rvtest {

namespace {

// Passes every call through; fails allocations while its countdown runs out.
// It lives as long as the process.
class FailingMallocSpy final : public rv::ComObject<FailingMallocSpy, rv::OwnedByScope<>, IMallocSpy> {
public:
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* block) override {
        // A block that is already null does not use up the countdown. With Arm(2), the first
        // allocation takes it from 2 to 1 and passes, the second reaches 0 and fails, and later
        // ones see 0 and pass.
        if (!block || InterlockedCompareExchange(&m_countdown, 0, 0) <= 0) return block;
        if (InterlockedDecrement(&m_countdown) != 0) return block;
        // The allocation really succeeded, so the block is released here; returning null alone
        // would leak it.
        CoTaskMemFree(block);
        return nullptr;
    }
    void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override { return block; }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** newBlock, BOOL) override {
        *newBlock = block;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
    void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int answer) override { return answer; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

    void Arm(LONG nth) { InterlockedExchange(&m_countdown, nth > 0 ? nth : 0); }
    LONG Pending() { return InterlockedCompareExchange(&m_countdown, 0, 0); }

private:
    LONG m_countdown = 0;
};

FailingMallocSpy g_spy;

// Registered on first use and never revoked: the system refuses to revoke a
// spy while blocks allocated under it are alive.
void Register() {
    // The static initializer runs once, so later calls do not register again. A failed
    // registration is not reported: a positive countdown then stays put and Fired() remains false.
    static const bool registered = SUCCEEDED(CoRegisterMallocSpy(&g_spy));
    (void)registered;
}

}  // namespace

bool BstrCacheOff() {
    wchar_t value[4] = {};
    return GetEnvironmentVariableW(L"OANOCACHE", value, 4) && value[0] == L'1';
}

FailSystemAllocation::FailSystemAllocation(LONG nth) {
    Register();
    g_spy.Arm(nth);
}

FailSystemAllocation::~FailSystemAllocation() { g_spy.Arm(0); }

bool FailSystemAllocation::Fired() const { return g_spy.Pending() == 0; }

}  // namespace rvtest
