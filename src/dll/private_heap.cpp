#include "dll/private_heap.h"

#include <nvut20.h>

#include <cstdint>
#include <cstring>

namespace rv {

namespace {

constexpr wchar_t kJobName[] = L"nvrv20oc.rvx";
constexpr wchar_t kHeapName[] = L"nvRVOCHeap";
constexpr DWORD kJobFlags = 0;
constexpr DWORD kHeapInitialKiB = 384;

UTIL_JOB hModule = nullptr;
UTIL_HEAP hHeap = nullptr;

void* ProcessGetMem(INT32 size) { return size > 0 ? HeapAlloc(GetProcessHeap(), 0, SIZE_T(size)) : nullptr; }
INT32 ProcessFreeMem(void* block) { return HeapFree(GetProcessHeap(), 0, block) ? 0 : 1; }
void* ProcessReallocMem(void* block, INT32 size) {
    if (!block) return ProcessGetMem(size);
    return HeapReAlloc(GetProcessHeap(), 0, block, SIZE_T(size));
}

constexpr TMemoryManager kProcessHeapManager{ProcessGetMem, ProcessFreeMem, ProcessReallocMem};
constexpr TMemoryManager kPrivateHeapManager{MyGetMem, MyFreeMem, MyReallocMem};

const TMemoryManager* g_memoryManager = &kProcessHeapManager;
const TMemoryManager* OldMemMgr = nullptr;

// Every block of the front end starts with this header, directly in front of
// the pointer handed out.
struct BlockHeader {
    const TMemoryManager* manager;
    void* block;  // what the manager returned
};
static_assert(sizeof(BlockHeader) == 2 * sizeof(void*));

}  // namespace

void* MyGetMem(INT32 size) { return UtilHeapObjectAlloc(hHeap, size, kUtilAllocObject); }

INT32 MyFreeMem(void* block) {
    UtilHeapObjectFree(hHeap, block);
    return 0;
}

void* MyReallocMem(void* block, INT32 size) {
    INT32 old = 0;
    if (block) {
        old = UtilHeapObjectSize(hHeap, block);
        if (old >= size) return block;  // blocks never shrink
    }
    void* grown = UtilHeapObjectAlloc(hHeap, size, kUtilAllocObject | kUtilAllocZeroed);
    if (!grown) return nullptr;
    if (block) {
        std::memcpy(grown, block, std::size_t(old));
        MyFreeMem(block);
    }
    return grown;
}

void InitPrivateHeap() {
    hModule = UtilJobOpen(kJobName, kJobFlags);
    if (!hModule) return;
    hHeap = UtilHeapCreate(hModule, kHeapName, kHeapInitialKiB);
    if (!hHeap) {
        UtilJobClose(hModule);
        hModule = nullptr;
        return;
    }
    OldMemMgr = g_memoryManager;
    g_memoryManager = &kPrivateHeapManager;
}

void DonePrivateHeap() {
    if (!hHeap) return;
    g_memoryManager = OldMemMgr;
    OldMemMgr = nullptr;
    UtilHeapDelete(hHeap);
    hHeap = nullptr;
    UtilJobClose(hModule);
    hModule = nullptr;
}

bool PrivateHeapInstalled() { return g_memoryManager == &kPrivateHeapManager; }

const TMemoryManager* GetMemoryManager() { return g_memoryManager; }

void* AllocBlock(std::size_t size, std::size_t alignment) {
    if (alignment < alignof(BlockHeader)) alignment = alignof(BlockHeader);
    // Room for the header and for moving the caller's part up to the next
    // multiple of the alignment, however the allocator aligns its blocks:
    // nothing is assumed of them, the padding is taken from the block itself.
    const std::size_t overhead = sizeof(BlockHeader) + alignment - 1;
    constexpr std::size_t kMax = INT32_MAX;
    if (alignment > kMax || size > kMax - overhead) return nullptr;

    const TMemoryManager* manager = g_memoryManager;
    void* block = manager->GetMem(INT32(size + overhead));
    if (!block) return nullptr;

    std::uintptr_t user = reinterpret_cast<std::uintptr_t>(block) + sizeof(BlockHeader);
    user = (user + alignment - 1) & ~std::uintptr_t(alignment - 1);
    auto* header = reinterpret_cast<BlockHeader*>(user) - 1;
    header->manager = manager;
    header->block = block;
    return reinterpret_cast<void*>(user);
}

void FreeBlock(void* p) {
    if (!p) return;
    const BlockHeader* header = static_cast<BlockHeader*>(p) - 1;
    header->manager->FreeMem(header->block);
}

}  // namespace rv
