#include "container/copy_on_write_lock_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "common/memory_lock_bytes.h"

namespace rv {

using Microsoft::WRL::ComPtr;

namespace {

// A null base or one whose Stat fails counts as 0 bytes, so a view of it starts empty.
std::uint64_t SizeOf(ILockBytes* bytes) {
    STATSTG stat{};
    return bytes && SUCCEEDED(bytes->Stat(&stat, STATFLAG_NONAME)) ? stat.cbSize.QuadPart : 0;
}

}  // namespace

ComPtr<CopyOnWriteLockBytes> CopyOnWriteLockBytes::Create(ComPtr<ILockBytes> base) {
    ComPtr<CopyOnWriteLockBytes> view(new CopyOnWriteLockBytes());
    view->Rebase(std::move(base));
    return view;
}

void CopyOnWriteLockBytes::Rebase(ComPtr<ILockBytes> base) {
    // The size is taken while `base` still holds its pointer; after the move below it would be
    // null and measure 0.
    m_size = SizeOf(base.Get());
    m_baseVisible = m_size;
    m_base = std::move(base);
    m_pages.clear();
    m_pages.shrink_to_fit();
}

HRESULT CopyOnWriteLockBytes::CopyToNewMemory(ComPtr<ILockBytes>* copy) const {
    std::uint64_t filled = 0;
    return MakeLockBytes(
        m_size,
        [this](BYTE* p) {
            Copy(0, p, std::size_t(m_size));
            return m_size;
        },
        copy, &filled);
}

void CopyOnWriteLockBytes::Copy(std::uint64_t offset, BYTE* out, std::size_t size) const {
    while (size) {
        const std::size_t index = std::size_t(offset / kPageSize);
        const std::size_t within = std::size_t(offset % kPageSize);
        std::size_t run = std::min(size, kPageSize - within);
        if (index < m_pages.size() && m_pages[index]) {
            std::memcpy(out, m_pages[index].get() + within, run);
        } else {
            // Pages the view reads through to lie side by side in the base:
            // one read for the whole run of them.
            for (std::size_t next = index + 1; run < size && (next >= m_pages.size() || !m_pages[next]); ++next)
                run = std::min(size, run + kPageSize);
            // With m_baseVisible at 5000, a run of 4096 bytes from offset 4096 asks the base for
            // 904 bytes; a run starting at 5000 or later doesn't touch the base.
            const std::uint64_t fromBase = offset < m_baseVisible ? std::min<std::uint64_t>(run, m_baseVisible - offset) : 0;
            ULONG read = 0;
            if (fromBase) {
                ULARGE_INTEGER at;
                at.QuadPart = offset;
                if (FAILED(m_base->ReadAt(at, out, ULONG(fromBase), &read)) || read > fromBase) read = 0;
            }
            // Whatever the base did not deliver becomes zeros, so `out` is filled for the whole
            // run.
            std::memset(out + read, 0, run - read);
        }
        offset += run;
        out += run;
        size -= run;
    }
}

BYTE* CopyOnWriteLockBytes::WritablePage(std::uint64_t offset) {
    const std::size_t index = std::size_t(offset / kPageSize);
    if (index >= m_pages.size()) m_pages.resize(index + 1);
    Page& page = m_pages[index];
    if (!page) {
        Page made(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, kPageSize)));
        if (!made) throw std::bad_alloc();
        const std::uint64_t start = std::uint64_t(index) * kPageSize;
        // The view's end may lie inside this page or before it: with m_size 5000, page 1 holds 904
        // bytes and page 2 none. The heap memory isn't cleared, so the rest is zeroed below.
        const std::size_t held = start < m_size ? std::size_t(std::min<std::uint64_t>(kPageSize, m_size - start)) : 0;
        // The table entry is still null here, so Copy reads through to the base instead of the
        // unfinished page.
        Copy(start, made.get(), held);
        std::memset(made.get() + held, 0, kPageSize - held);
        page = std::move(made);
    }
    return page.get();
}

HRESULT STDMETHODCALLTYPE CopyOnWriteLockBytes::ReadAt(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // Reading at or past the end succeeds with a count of 0, which also keeps the subtraction
    // below from wrapping.
    if (offset.QuadPart >= m_size) return S_OK;
    const ULONG size = ULONG(std::min<std::uint64_t>(cb, m_size - offset.QuadPart));
    Copy(offset.QuadPart, static_cast<BYTE*>(pv), size);
    if (pcbRead) *pcbRead = size;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CopyOnWriteLockBytes::WriteAt(ULARGE_INTEGER offset, const void* pv, ULONG cb,
                                                         ULONG* pcbWritten) {
    if (pcbWritten) *pcbWritten = 0;
    if (!cb) return S_OK;
    if (!pv) return STG_E_INVALIDPOINTER;
    const std::uint64_t end = offset.QuadPart + cb;
    // The first test catches a sum that wrapped past 64 bits; the second keeps the view below 2
    // GB.
    if (end < offset.QuadPart || end > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
    try {
        const BYTE* in = static_cast<const BYTE*>(pv);
        std::uint64_t at = offset.QuadPart;
        while (at < end) {
            BYTE* page = WritablePage(at);
            const std::size_t within = std::size_t(at % kPageSize);
            const std::size_t run = std::size_t(std::min<std::uint64_t>(end - at, kPageSize - within));
            std::memcpy(page + within, in, run);
            // The size grows run by run, so when a later page can't be allocated, the bytes
            // already stored and counted in pcbWritten are part of the view.
            if (at + run > m_size) m_size = at + run;
            in += run;
            at += run;
            if (pcbWritten) *pcbWritten += ULONG(run);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
}

HRESULT STDMETHODCALLTYPE CopyOnWriteLockBytes::SetSize(ULARGE_INTEGER cb) {
    const std::uint64_t size = cb.QuadPart;
    if (size > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
    if (size < m_size) {
        // This limit only drops until the next Rebase: a base of 10000 bytes cut to 5000 and grown
        // back reads zeros from 5000 on.
        m_baseVisible = std::min(m_baseVisible, size);
        // Rounds up to whole pages: 5000 bytes keep two, the second cleared from its byte 904.
        const std::size_t kept = std::size_t((size + kPageSize - 1) / kPageSize);
        if (m_pages.size() > kept) m_pages.resize(kept);
        // What lies beyond the new end reads as zeros if the view grows again.
        if (size % kPageSize && kept <= m_pages.size() && kept && m_pages[kept - 1])
            std::memset(m_pages[kept - 1].get() + size % kPageSize, 0, kPageSize - size % kPageSize);
    }
    // Growing allocates nothing, since places without a page read as zeros beyond m_baseVisible.
    m_size = size;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CopyOnWriteLockBytes::Stat(STATSTG* stat, DWORD) {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_LOCKBYTES;
    stat->cbSize.QuadPart = m_size;
    return S_OK;
}

}  // namespace rv
