// Owning holders for what the platform hands out where it has no holder of its
// own: BSTRs, VARIANTs, registry keys, module handles, kernel handles, GDI
// objects, metafiles, global memory and its locks, device context state and
// locks. Each holder owns exactly one resource and frees it exactly
// once. COM references are held by Microsoft::WRL::ComPtr (<wrl/client.h>).
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <utility>

namespace rv {

// The one owning holder of a resource that is a plain value: Traits names
// the value's type (Type), the value that holds nothing (kNone) and how the
// resource goes (Close). Move, reset and release are written here once; every
// holder of a handle, a string or a block is one of these.
template <class Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() = default;
    explicit UniqueResource(Type r) : m_r(r) {}
    UniqueResource(UniqueResource&& other) noexcept : m_r(other.Release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { Reset(); }

    // Closes what is held and holds `r` instead.
    void Reset(Type r = Traits::kNone) {
        Type old = std::exchange(m_r, r);
        if (old != Traits::kNone) Traits::Close(old);
    }
    // The location for an out argument; what was held is closed first.
    Type* Put() {
        Reset();
        return &m_r;
    }
    Type Get() const { return m_r; }
    // Gives up what is held without closing it.
    Type Release() { return std::exchange(m_r, Traits::kNone); }
    explicit operator bool() const { return m_r != Traits::kNone; }

protected:
    // For holders whose callee may replace the value in place.
    Type* Location() { return &m_r; }

private:
    Type m_r = Traits::kNone;
};

// The traits of a handle type with a close function.
template <class H, auto CloseFunction, H None>
struct CloseFunctionTraits {
    using Type = H;
    static constexpr H kNone = None;
    static void Close(H h) { CloseFunction(h); }
};

template <class H, auto Close, H None = H{}>
using UniqueHandle = UniqueResource<CloseFunctionTraits<H, Close, None>>;

// A BSTR of the system allocator.
class Bstr : public UniqueResource<CloseFunctionTraits<BSTR, &SysFreeString, nullptr>> {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : UniqueResource(SysAllocString(text)) {}
    Bstr(const wchar_t* text, UINT length) : UniqueResource(SysAllocStringLen(text, length)) {}

    // The location for an [in, out] argument: the callee reads the string and
    // may free it and put another there, which the holder then owns.
    BSTR* InOut() { return Location(); }
    // Release under the name a BSTR handed out goes by (ComPtr's, CComBSTR's).
    BSTR Detach() { return Release(); }
    UINT Length() const { return SysStringLen(Get()); }
};

// A VARIANT, initialised on construction and cleared on destruction.
class Variant {
public:
    Variant() { VariantInit(&m_v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&m_v); }

    VARIANT* Put() {
        VariantClear(&m_v);
        return &m_v;
    }
    VARIANT* Get() { return &m_v; }
    const VARIANT* Get() const { return &m_v; }

private:
    VARIANT m_v;
};

using UniqueHkey = UniqueHandle<HKEY, &RegCloseKey>;
using UniqueModule = UniqueHandle<HMODULE, &FreeLibrary>;
// GDI objects by kind: a holder of a bitmap takes no font.
template <class H>
inline BOOL DeleteGdiObject(H object) {
    return DeleteObject(object);
}
template <class H>
using UniqueGdi = UniqueHandle<H, &DeleteGdiObject<H>>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniqueDC = UniqueHandle<HDC, &DeleteDC>;
// A kernel handle whose failure value is null; hold a file only once it is
// known not to be INVALID_HANDLE_VALUE.
using UniqueHandleObject = UniqueHandle<HANDLE, &CloseHandle>;
using UniqueMetafile = UniqueHandle<HMETAFILE, &DeleteMetaFile>;
using UniqueGlobal = UniqueHandle<HGLOBAL, &GlobalFree>;
// A text the COM task allocator gave (ProgIDFromCLSID, StringFromCLSID).
using UniqueCoTaskMemText = UniqueHandle<LPOLESTR, &CoTaskMemFree>;

// A global memory block locked for the holder's lifetime; Data() is null when
// the lock failed.
class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL memory) : m_memory(memory), m_data(GlobalLock(memory)) {}
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    ~LockedGlobal() {
        if (m_data) GlobalUnlock(m_memory);
    }
    void* Data() const { return m_data; }

private:
    HGLOBAL m_memory;
    void* m_data;
};

// A change to a device context undone on scope exit: `Restore(dc, old)` puts
// back what the change answered, unless that is `Failed` (nothing changed).
template <class Old, auto Restore, Old Failed>
class ScopedDcChange {
public:
    ScopedDcChange(HDC dc, Old old) : m_dc(dc), m_old(old) {}
    ScopedDcChange(const ScopedDcChange&) = delete;
    ScopedDcChange& operator=(const ScopedDcChange&) = delete;
    ~ScopedDcChange() {
        if (m_old != Failed) Restore(m_dc, m_old);
    }

private:
    HDC m_dc;
    Old m_old;
};

// Saves a device context's state and restores it on scope exit.
class SavedDC : public ScopedDcChange<int, &RestoreDC, 0> {
public:
    explicit SavedDC(HDC dc) : ScopedDcChange(dc, SaveDC(dc)) {}
};

// Sets a device context's graphics mode and puts back the mode it had on
// scope exit.
class ScopedGraphicsMode : public ScopedDcChange<int, &SetGraphicsMode, 0> {
public:
    ScopedGraphicsMode(HDC dc, int mode) : ScopedDcChange(dc, SetGraphicsMode(dc, mode)) {}
};

// Sets a device context's text alignment and puts back the alignment it had
// on scope exit.
class ScopedTextAlign : public ScopedDcChange<UINT, &SetTextAlign, UINT(GDI_ERROR)> {
public:
    ScopedTextAlign(HDC dc, UINT align) : ScopedDcChange(dc, SetTextAlign(dc, align)) {}
};

// A slim reader/writer lock held exclusively for the holder's lifetime.
class ExclusiveSrwLock {
public:
    explicit ExclusiveSrwLock(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ExclusiveSrwLock(const ExclusiveSrwLock&) = delete;
    ExclusiveSrwLock& operator=(const ExclusiveSrwLock&) = delete;
    ~ExclusiveSrwLock() { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK& m_lock;
};

// A Win32 critical section with its lifetime tied to the holder.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&m_cs); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { DeleteCriticalSection(&m_cs); }

    void Enter() { EnterCriticalSection(&m_cs); }
    void Leave() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
    ~CriticalSectionLock() { m_cs.Leave(); }

private:
    CriticalSection& m_cs;
};

}  // namespace rv
