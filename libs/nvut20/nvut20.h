// NVUT20.DLL: the maker's utility library. Jobs group named private heaps;
// every block a module allocates lives in one of its job's heaps.
#pragma once

#include <windows.h>

#ifdef NVUT20_BUILD
#define NVUT20_API extern "C" __declspec(dllexport)
#else
#define NVUT20_API extern "C" __declspec(dllimport)
#endif

// Opaque handles of a job and of a heap. Null means "none".
using UTIL_JOB = void*;
using UTIL_HEAP = void*;

// Allocation flags of UtilHeapObjectAlloc.
inline constexpr DWORD kUtilAllocObject = 0x1;  // an ordinary object block
inline constexpr DWORD kUtilAllocZeroed = 0x4;  // the block is zero-filled

// The value passed to UtilHeapCreate is the heap's initial size in KiB.

NVUT20_API UTIL_JOB WINAPI UtilJobOpen(LPCWSTR name, DWORD flags);
NVUT20_API void WINAPI UtilJobClose(UTIL_JOB job);
NVUT20_API UTIL_HEAP WINAPI UtilHeapCreate(UTIL_JOB job, LPCWSTR name, DWORD initialKiB);
NVUT20_API void WINAPI UtilHeapDelete(UTIL_HEAP heap);
NVUT20_API void* WINAPI UtilHeapObjectAlloc(UTIL_HEAP heap, INT32 size, DWORD flags);
NVUT20_API void WINAPI UtilHeapObjectFree(UTIL_HEAP heap, void* block);
NVUT20_API INT32 WINAPI UtilHeapObjectSize(UTIL_HEAP heap, void* block);

// Test support. Not used by modules in production.
//
// UtilTestFailAllocation(n): the n-th allocation from now, in any heap, fails;
// 0 switches failing off. UtilTestPendingFailure() tells how many allocations
// are still to come before it fails (0 once it has fired or when off).
NVUT20_API void WINAPI UtilTestFailAllocation(LONG nth);
NVUT20_API LONG WINAPI UtilTestPendingFailure();

// UtilTestRefuse(what): from now on UtilJobOpen (kUtilRefuseJob) or
// UtilHeapCreate (kUtilRefuseHeap) answer null; 0 accepts again.
inline constexpr DWORD kUtilRefuseJob = 0x1;
inline constexpr DWORD kUtilRefuseHeap = 0x2;
NVUT20_API void WINAPI UtilTestRefuse(DWORD what);

// UtilTestOffsetBlocks(offset): heaps created from now on hand out blocks
// `offset` bytes (0 to 7) past the 8-aligned addresses they would otherwise
// give; 0 switches this off for heaps created afterwards.
NVUT20_API void WINAPI UtilTestOffsetBlocks(DWORD offset);

// Every block carries guard bytes right after the size it was asked for;
// freeing a block whose guard was overwritten counts it in brokenGuards.
struct UtilTestCounts {
    LONG openJobs;    // jobs opened and not yet closed
    LONG liveHeaps;   // heaps created and not yet deleted
    LONG liveBlocks;  // blocks allocated and not yet freed, in live heaps
    LONG heapsEverCreated;
    LONG brokenGuards;  // blocks freed with their guard bytes overwritten
};
NVUT20_API void WINAPI UtilTestGetCounts(UtilTestCounts* counts);

// What the latest UtilJobOpen and UtilHeapCreate received, names cut to 63
// characters. heapInLatestJob tells whether that heap was made in that job.
struct UtilTestLatestOpen {
    wchar_t jobName[64];
    DWORD jobFlags;
    wchar_t heapName[64];
    DWORD heapValue;
    BOOL heapInLatestJob;
};
NVUT20_API void WINAPI UtilTestGetLatestOpen(UtilTestLatestOpen* latest);
// The flags of the latest UtilHeapObjectAlloc, whether it succeeded or not.
NVUT20_API DWORD WINAPI UtilTestLatestAllocFlags();
