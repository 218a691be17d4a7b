// The memory an OLE object's storage lives in: it reads through to bytes it
// never writes (the compound file the object was loaded from or last saved
// as) and keeps every change in pages of its own. So whatever the object or
// OLE writes, and however a save ends, those bytes stay as they were.
//
// Like the HGLOBAL memory OLE's own ILockBytes uses, the pages come from the
// process heap, not the module's.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "common/module_object.h"

namespace rv {

class CopyOnWriteLockBytes final : public ModuleObject<CopyOnWriteLockBytes, ILockBytes> {
public:
    // A view of `base` (null: of no bytes).
    static Microsoft::WRL::ComPtr<CopyOnWriteLockBytes> Create(Microsoft::WRL::ComPtr<ILockBytes> base);

    // What the view holds now, copied into new movable memory of exactly its
    // size (an ILockBytes on an HGLOBAL, which nothing else writes).
    HRESULT CopyToNewMemory(Microsoft::WRL::ComPtr<ILockBytes>* copy) const;
    // Reads through to `base` from now on and forgets its own pages. The
    // caller vouches that `base` holds what the view holds (a copy made by
    // CopyToNewMemory, with no write since).
    void Rebase(Microsoft::WRL::ComPtr<ILockBytes> base);

    // ILockBytes
    HRESULT STDMETHODCALLTYPE ReadAt(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE WriteAt(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER cb) override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;

private:
    static constexpr std::size_t kPageSize = 4096;
    struct PageFree {
        void operator()(BYTE* page) const { HeapFree(GetProcessHeap(), 0, page); }
    };
    using Page = std::unique_ptr<BYTE, PageFree>;
    template <class T>
    struct ProcessHeapAllocator {
        using value_type = T;
        ProcessHeapAllocator() = default;
        template <class U>
        ProcessHeapAllocator(const ProcessHeapAllocator<U>&) {}
        T* allocate(std::size_t n) {
            void* p = n <= SIZE_MAX / sizeof(T) ? HeapAlloc(GetProcessHeap(), 0, n * sizeof(T)) : nullptr;
            if (!p) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void deallocate(T* p, std::size_t) { HeapFree(GetProcessHeap(), 0, p); }
        bool operator==(const ProcessHeapAllocator&) const { return true; }
    };

    CopyOnWriteLockBytes() = default;
    // The page holding byte `offset`, made (from the base, or zeros) when the
    // view has none yet. Throws std::bad_alloc when out of memory.
    BYTE* WritablePage(std::uint64_t offset);
    // `size` bytes from `offset`, all within the view's size, into `out`.
    void Copy(std::uint64_t offset, BYTE* out, std::size_t size) const;

    Microsoft::WRL::ComPtr<ILockBytes> m_base;
    // The base's bytes below this are the view's; above it, bytes not in a
    // page read as zeros (the view was cut below the base's end).
    std::uint64_t m_baseVisible = 0;
    std::uint64_t m_size = 0;
    // One entry per page of the view; null where the view reads through.
    // Bytes of a page beyond m_size are zeros.
    std::vector<Page, ProcessHeapAllocator<Page>> m_pages;
};

}  // namespace rv
