// Jobs and heaps over Win32 private heaps. Bookkeeping lives on the process
// heap, never on a heap handed out to a caller.
#define NVUT20_BUILD
#include "nvut20.h"

#include <cwchar>

namespace {

constexpr DWORD kJobMagic = 0x424F4A55;   // "UJOB"
constexpr DWORD kHeapMagic = 0x50414855;  // "UHAP"
constexpr size_t kNameChars = 64;

struct Job {
    DWORD magic;
    LONG heaps;
    wchar_t name[kNameChars];
};

struct Heap {
    DWORD magic;
    Job* job;
    HANDLE win32;
    LONG blocks;
    wchar_t name[kNameChars];
};

LONG g_openJobs = 0;
LONG g_liveHeaps = 0;
LONG g_liveBlocks = 0;
LONG g_heapsEverCreated = 0;
LONG g_failCountdown = 0;
LONG g_refused = 0;

bool Refused(DWORD what) { return (DWORD(InterlockedCompareExchange(&g_refused, 0, 0)) & what) != 0; }

template <class T>
T* NewRecord() {
    return static_cast<T*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(T)));
}

void CopyName(wchar_t (&to)[kNameChars], LPCWSTR from) {
    if (from) wcsncpy(to, from, kNameChars - 1);
}

Job* AsJob(UTIL_JOB handle) {
    auto* job = static_cast<Job*>(handle);
    return job && job->magic == kJobMagic ? job : nullptr;
}

Heap* AsHeap(UTIL_HEAP handle) {
    auto* heap = static_cast<Heap*>(handle);
    return heap && heap->magic == kHeapMagic ? heap : nullptr;
}

bool InjectedFailure() {
    if (InterlockedCompareExchange(&g_failCountdown, 0, 0) <= 0) return false;
    return InterlockedDecrement(&g_failCountdown) == 0;
}

}  // namespace

UTIL_JOB WINAPI UtilJobOpen(LPCWSTR name, DWORD /*flags*/) {
    if (Refused(kUtilRefuseJob)) return nullptr;
    Job* job = NewRecord<Job>();
    if (!job) return nullptr;
    job->magic = kJobMagic;
    CopyName(job->name, name);
    InterlockedIncrement(&g_openJobs);
    return job;
}

void WINAPI UtilJobClose(UTIL_JOB handle) {
    Job* job = AsJob(handle);
    if (!job) return;
    job->magic = 0;
    InterlockedDecrement(&g_openJobs);
    HeapFree(GetProcessHeap(), 0, job);
}

UTIL_HEAP WINAPI UtilHeapCreate(UTIL_JOB jobHandle, LPCWSTR name, DWORD initialKiB) {
    Job* job = AsJob(jobHandle);
    if (!job || Refused(kUtilRefuseHeap)) return nullptr;
    Heap* heap = NewRecord<Heap>();
    if (!heap) return nullptr;
    heap->win32 = HeapCreate(0, SIZE_T(initialKiB) * 1024, 0);
    if (!heap->win32) {
        HeapFree(GetProcessHeap(), 0, heap);
        return nullptr;
    }
    heap->magic = kHeapMagic;
    heap->job = job;
    CopyName(heap->name, name);
    InterlockedIncrement(&job->heaps);
    InterlockedIncrement(&g_liveHeaps);
    InterlockedIncrement(&g_heapsEverCreated);
    return heap;
}

void WINAPI UtilHeapDelete(UTIL_HEAP handle) {
    Heap* heap = AsHeap(handle);
    if (!heap) return;
    heap->magic = 0;
    // Blocks still allocated go with the heap.
    InterlockedExchangeAdd(&g_liveBlocks, -heap->blocks);
    HeapDestroy(heap->win32);
    if (Job* job = AsJob(heap->job)) InterlockedDecrement(&job->heaps);
    InterlockedDecrement(&g_liveHeaps);
    HeapFree(GetProcessHeap(), 0, heap);
}

void* WINAPI UtilHeapObjectAlloc(UTIL_HEAP handle, INT32 size, DWORD flags) {
    Heap* heap = AsHeap(handle);
    if (!heap || size <= 0 || InjectedFailure()) return nullptr;
    void* block = HeapAlloc(heap->win32, (flags & kUtilAllocZeroed) ? HEAP_ZERO_MEMORY : 0, SIZE_T(size));
    if (block) {
        InterlockedIncrement(&heap->blocks);
        InterlockedIncrement(&g_liveBlocks);
    }
    return block;
}

void WINAPI UtilHeapObjectFree(UTIL_HEAP handle, void* block) {
    Heap* heap = AsHeap(handle);
    if (!heap || !block) return;
    if (HeapFree(heap->win32, 0, block)) {
        InterlockedDecrement(&heap->blocks);
        InterlockedDecrement(&g_liveBlocks);
    }
}

INT32 WINAPI UtilHeapObjectSize(UTIL_HEAP handle, void* block) {
    Heap* heap = AsHeap(handle);
    if (!heap || !block) return 0;
    SIZE_T size = HeapSize(heap->win32, 0, block);
    return size == SIZE_T(-1) ? 0 : INT32(size);
}

void WINAPI UtilTestFailAllocation(LONG nth) { InterlockedExchange(&g_failCountdown, nth > 0 ? nth : 0); }

void WINAPI UtilTestRefuse(DWORD what) { InterlockedExchange(&g_refused, LONG(what)); }

LONG WINAPI UtilTestPendingFailure() { return InterlockedCompareExchange(&g_failCountdown, 0, 0); }

void WINAPI UtilTestGetCounts(UtilTestCounts* counts) {
    if (!counts) return;
    counts->openJobs = InterlockedCompareExchange(&g_openJobs, 0, 0);
    counts->liveHeaps = InterlockedCompareExchange(&g_liveHeaps, 0, 0);
    counts->liveBlocks = InterlockedCompareExchange(&g_liveBlocks, 0, 0);
    counts->heapsEverCreated = InterlockedCompareExchange(&g_heapsEverCreated, 0, 0);
}
