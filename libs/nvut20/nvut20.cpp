// Jobs and heaps over Win32 private heaps. Bookkeeping lives on the process
// heap, never on a heap handed out to a caller.
#define NVUT20_BUILD
#include "nvut20.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

constexpr DWORD kJobMagic = 0x424F4A55;   // "UJOB"
constexpr DWORD kHeapMagic = 0x50414855;  // "UHAP"
constexpr size_t kNameChars = 64;
constexpr DWORD kMaxBlockOffset = 7;
constexpr unsigned char kGuard[4] = {0xFD, 0xFD, 0xFD, 0xFD};

// The record behind a UTIL_JOB. The magic is what AsJob recognises a handle by; `heaps` follows
// the heaps created in the job and deleted again.
struct Job {
    DWORD magic;
    LONG heaps;
    wchar_t name[kNameChars];
};

// The record behind a UTIL_HEAP. It keeps the block offset it was created with, so a later change
// of the global offset does not upset the freeing of blocks handed out earlier.
struct Heap {
    DWORD magic;
    Job* job;
    HANDLE win32;
    LONG blocks;
    DWORD blockOffset;  // bytes between the Win32 block and the one handed out
    wchar_t name[kNameChars];
};

// These counters and settings are changed with interlocked calls. InterlockedCompareExchange(&x,
// 0, 0) is used to read them: it replaces 0 by 0 at most, so it changes nothing.
LONG g_openJobs = 0;
LONG g_liveHeaps = 0;
LONG g_liveBlocks = 0;
LONG g_heapsEverCreated = 0;
// How many allocations are left until one is made to fail; 0 means off.
LONG g_failCountdown = 0;
LONG g_refused = 0;
LONG g_blockOffset = 0;
LONG g_latestAllocFlags = 0;

// What the latest opens received; guarded by its lock.
SRWLOCK g_latestOpenLock = SRWLOCK_INIT;
UtilTestLatestOpen g_latestOpen;
// Both job addresses are only compared with each other, never followed, so they may outlive their
// jobs.
const void* g_latestJob = nullptr;
const void* g_latestHeapJob = nullptr;
LONG g_brokenGuards = 0;

bool Refused(DWORD what) { return (DWORD(InterlockedCompareExchange(&g_refused, 0, 0)) & what) != 0; }

// Null when the process heap has no room. The zero fill also gives the names the final zero that
// CopyName relies on.
template <class T>
T* NewRecord() {
    return static_cast<T*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(T)));
}

// Writes at most 63 characters and never the last element, which must already be zero. A name of
// 70 characters is kept as its first 63; a null name leaves the target as it is.
void CopyName(wchar_t (&to)[kNameChars], LPCWSTR from) {
    if (from) wcsncpy(to, from, kNameChars - 1);
}

// Replaces a name of the latest opens' record (empty when there is none).
void SetName(wchar_t (&field)[kNameChars], LPCWSTR name) {
    // Emptied first, so that a null name does not leave the one from the previous open.
    field[0] = L'\0';
    CopyName(field, name);
}

// Changes the latest opens' record under its lock.
template <class Change>
void ChangeLatestOpen(Change change) {
    // `change` runs with the lock held and must not take it again: an SRW lock is not recursive.
    AcquireSRWLockExclusive(&g_latestOpenLock);
    change();
    ReleaseSRWLockExclusive(&g_latestOpenLock);
}

Job* AsJob(UTIL_JOB handle) {
    auto* job = static_cast<Job*>(handle);
    return job && job->magic == kJobMagic ? job : nullptr;
}

Heap* AsHeap(UTIL_HEAP handle) {
    auto* heap = static_cast<Heap*>(handle);
    return heap && heap->magic == kHeapMagic ? heap : nullptr;
}

// The Win32 block behind a block handed out, and the size that was asked for.
void* RawBlock(const Heap* heap, void* block) { return static_cast<unsigned char*>(block) - heap->blockOffset; }

// Works back from the size of the Win32 block: 100 bytes asked for at offset 3 were allocated as
// 107, and 107 - 3 - 4 gives 100 again.
INT32 AskedSize(const Heap* heap, void* block) {
    const SIZE_T size = HeapSize(heap->win32, 0, RawBlock(heap, block));
    // HeapSize reports failure with this value.
    if (size == SIZE_T(-1)) return 0;
    return INT32(size - heap->blockOffset - sizeof(kGuard));
}

// From a countdown of 2, the first call lowers it to 1 and lets the allocation pass, the second
// reaches 0 and fails it. After that the first line finds 0 and nothing more fails.
bool InjectedFailure() {
    if (InterlockedCompareExchange(&g_failCountdown, 0, 0) <= 0) return false;
    return InterlockedDecrement(&g_failCountdown) == 0;
}

}  // namespace

// The flags have no effect on the job; they are only noted for UtilTestGetLatestOpen.
UTIL_JOB WINAPI UtilJobOpen(LPCWSTR name, DWORD flags) {
    if (Refused(kUtilRefuseJob)) return nullptr;
    Job* job = NewRecord<Job>();
    if (!job) return nullptr;
    job->magic = kJobMagic;
    CopyName(job->name, name);
    ChangeLatestOpen([&] {
        SetName(g_latestOpen.jobName, name);
        g_latestOpen.jobFlags = flags;
        g_latestJob = job;
    });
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
    // A maximum size of 0 makes the heap growable; an `initialKiB` of 64 asks for 65536 bytes at
    // first.
    heap->win32 = HeapCreate(0, SIZE_T(initialKiB) * 1024, 0);
    if (!heap->win32) {
        HeapFree(GetProcessHeap(), 0, heap);
        return nullptr;
    }
    heap->magic = kHeapMagic;
    heap->job = job;
    heap->blockOffset = DWORD(InterlockedCompareExchange(&g_blockOffset, 0, 0));
    ChangeLatestOpen([&] {
        SetName(g_latestOpen.heapName, name);
        g_latestOpen.heapValue = initialKiB;
        g_latestHeapJob = job;
    });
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
    // Noted before any check, so that refused and failed calls leave their flags too.
    InterlockedExchange(&g_latestAllocFlags, LONG(flags));
    Heap* heap = AsHeap(handle);
    // The injected failure is asked last: a call with a bad handle or size does not use up the
    // countdown.
    if (!heap || size <= 0 || InjectedFailure()) return nullptr;
    // Keeps offset, size and guard together within INT32_MAX. The subtraction is on the side of
    // the constant, so nothing can overflow.
    if (SIZE_T(size) > SIZE_T(INT32_MAX) - heap->blockOffset - sizeof(kGuard)) return nullptr;
    // With offset 3 and size 10 this takes 17 bytes: 3 skipped, 10 for the caller, 4 of guard.
    auto* raw = static_cast<unsigned char*>(HeapAlloc(heap->win32, (flags & kUtilAllocZeroed) ? HEAP_ZERO_MEMORY : 0,
                                                      heap->blockOffset + SIZE_T(size) + sizeof(kGuard)));
    if (!raw) return nullptr;
    unsigned char* block = raw + heap->blockOffset;
    memcpy(block + size, kGuard, sizeof(kGuard));
    InterlockedIncrement(&heap->blocks);
    InterlockedIncrement(&g_liveBlocks);
    return block;
}

void WINAPI UtilHeapObjectFree(UTIL_HEAP handle, void* block) {
    Heap* heap = AsHeap(handle);
    if (!heap || !block) return;
    // The guard's place follows from the size of the Win32 block, so it has to be checked before
    // HeapFree.
    const INT32 size = AskedSize(heap, block);
    // An overwritten guard is only counted; the block is freed all the same.
    if (memcmp(static_cast<unsigned char*>(block) + size, kGuard, sizeof(kGuard)) != 0)
        InterlockedIncrement(&g_brokenGuards);
    // The counts go down only when Win32 really released the block.
    if (HeapFree(heap->win32, 0, RawBlock(heap, block))) {
        InterlockedDecrement(&heap->blocks);
        InterlockedDecrement(&g_liveBlocks);
    }
}

INT32 WINAPI UtilHeapObjectSize(UTIL_HEAP handle, void* block) {
    Heap* heap = AsHeap(handle);
    if (!heap || !block) return 0;
    return AskedSize(heap, block);
}

void WINAPI UtilTestFailAllocation(LONG nth) { InterlockedExchange(&g_failCountdown, nth > 0 ? nth : 0); }

void WINAPI UtilTestGetLatestOpen(UtilTestLatestOpen* latest) {
    if (!latest) return;
    AcquireSRWLockShared(&g_latestOpenLock);
    *latest = g_latestOpen;
    // Without the first test, two null addresses would count as a match before any job was opened.
    latest->heapInLatestJob = g_latestJob && g_latestHeapJob == g_latestJob;
    ReleaseSRWLockShared(&g_latestOpenLock);
}

DWORD WINAPI UtilTestLatestAllocFlags() { return DWORD(InterlockedCompareExchange(&g_latestAllocFlags, 0, 0)); }

void WINAPI UtilTestOffsetBlocks(DWORD offset) {
    // An offset above 7 is taken as 0, not cut down to 7.
    InterlockedExchange(&g_blockOffset, LONG(offset <= kMaxBlockOffset ? offset : 0));
}

// Replaces the whole mask: refusing heaps after refusing jobs accepts jobs again unless both bits
// are given.
void WINAPI UtilTestRefuse(DWORD what) { InterlockedExchange(&g_refused, LONG(what)); }

LONG WINAPI UtilTestPendingFailure() { return InterlockedCompareExchange(&g_failCountdown, 0, 0); }

// Each count is read atomically but on its own, so while other threads allocate, the five need not
// belong to the same moment.
void WINAPI UtilTestGetCounts(UtilTestCounts* counts) {
    if (!counts) return;
    counts->openJobs = InterlockedCompareExchange(&g_openJobs, 0, 0);
    counts->liveHeaps = InterlockedCompareExchange(&g_liveHeaps, 0, 0);
    counts->liveBlocks = InterlockedCompareExchange(&g_liveBlocks, 0, 0);
    counts->heapsEverCreated = InterlockedCompareExchange(&g_heapsEverCreated, 0, 0);
    counts->brokenGuards = InterlockedCompareExchange(&g_brokenGuards, 0, 0);
}
