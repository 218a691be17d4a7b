// The module's memory manager: a private heap of the utility library serves
// every dynamic allocation of the module once start-up has installed it.
#pragma once

#include <windows.h>

#include <cstddef>

namespace rv {

// The three entry points of an allocator.
struct TMemoryManager {
    void* (*GetMem)(INT32 size);
    INT32 (*FreeMem)(void* block);
    void* (*ReallocMem)(void* block, INT32 size);
};

// Allocator entry points over the private heap.
void* MyGetMem(INT32 size);
INT32 MyFreeMem(void* block);
void* MyReallocMem(void* block, INT32 size);

// Opens the job, creates the private heap and installs it as the module's
// allocator. When the utility library cannot provide a job or a heap, the
// allocator in force stays.
void InitPrivateHeap();
// Reinstates the previous allocator, deletes the heap and closes the job.
void DonePrivateHeap();
bool PrivateHeapInstalled();

const TMemoryManager* GetMemoryManager();

// The allocation front end behind operator new and delete. A block remembers
// the allocator that made it, so memory taken before the private heap was
// installed goes back to the allocator it came from. AllocBlock answers null
// when the allocator cannot provide the block.
void* AllocBlock(std::size_t size, std::size_t alignment);
void FreeBlock(void* p);

}  // namespace rv
