// Routes every C++ allocation of the module through its memory manager.
#include "dll/private_heap.h"

#include <new>

namespace {

// What the compiler assumes of every block a plain new hands out (16 here,
// also on 32-bit: it may use aligned SSE stores on such blocks).
constexpr std::size_t kDefaultAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(kDefaultAlignment >= alignof(std::max_align_t));

void* AllocOrThrow(std::size_t size, std::size_t alignment) {
    void* p = rv::AllocBlock(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return AllocOrThrow(size, kDefaultAlignment); }
void* operator new[](std::size_t size) { return AllocOrThrow(size, kDefaultAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return rv::AllocBlock(size, kDefaultAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return rv::AllocBlock(size, kDefaultAlignment);
}
void* operator new(std::size_t size, std::align_val_t al) { return AllocOrThrow(size, std::size_t(al)); }
void* operator new[](std::size_t size, std::align_val_t al) { return AllocOrThrow(size, std::size_t(al)); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return rv::AllocBlock(size, std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return rv::AllocBlock(size, std::size_t(al));
}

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
