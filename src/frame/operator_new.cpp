// Routes every C++ allocation of the module through its memory manager.
#include "frame/private_heap.h"

#include <new>

namespace {

constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;

// Turns the null that AllocBlock answers on failure into the exception the throwing forms owe
// their callers. A size of zero needs no special case: AllocBlock adds its header to the request,
// so the manager is asked for a positive size.
void* AllocOrThrow(std::size_t size, std::size_t alignment) {
    void* p = rv::AllocBlock(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return AllocOrThrow(size, kDefaultAlignment); }
void* operator new[](std::size_t size) { return AllocOrThrow(size, kDefaultAlignment); }
// The nothrow forms call AllocBlock directly and pass its null on; an exception leaving a noexcept
// function would end the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return rv::AllocBlock(size, kDefaultAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return rv::AllocBlock(size, kDefaultAlignment);
}
// Chosen by the compiler for types aligned more strictly than the default, for example 64 for
// alignas(64). The value must be a power of two, because AllocBlock rounds with a bit mask.
void* operator new(std::size_t size, std::align_val_t al) { return AllocOrThrow(size, std::size_t(al)); }
void* operator new[](std::size_t size, std::align_val_t al) { return AllocOrThrow(size, std::size_t(al)); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return rv::AllocBlock(size, std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return rv::AllocBlock(size, std::size_t(al));
}

// Size and alignment are ignored in all the forms below, since the header in front of p already
// names the manager and the start of its block. Memory from any form of new above must come back
// through here: p is not the address the manager returned, so no other deallocator can take it.
void operator delete(void* p) noexcept { rv::FreeBlock(p); }
void operator delete[](void* p) noexcept { rv::FreeBlock(p); }
void operator delete(void* p, std::size_t) noexcept { rv::FreeBlock(p); }
void operator delete[](void* p, std::size_t) noexcept { rv::FreeBlock(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { rv::FreeBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { rv::FreeBlock(p); }
void operator delete(void* p, std::align_val_t) noexcept { rv::FreeBlock(p); }
void operator delete[](void* p, std::align_val_t) noexcept { rv::FreeBlock(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { rv::FreeBlock(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { rv::FreeBlock(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { rv::FreeBlock(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { rv::FreeBlock(p); }
