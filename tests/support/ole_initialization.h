// OLE, or COM alone, started on the calling thread for as long as a holder
// lives: stopped again when it goes, if the holder's start succeeded (a
// thread already started answers S_FALSE, and must be stopped as well).
#pragma once

#include <windows.h>
#include <ole2.h>

namespace rvtest {

namespace detail {

inline HRESULT StartOle() { return OleInitialize(nullptr); }
inline HRESULT StartComApartment() { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

template <HRESULT (*Start)(), void(WINAPI* Stop)()>
class ScopedInitialization {
public:
    ScopedInitialization() : m_result(Start()) {}
    ScopedInitialization(const ScopedInitialization&) = delete;
    ScopedInitialization& operator=(const ScopedInitialization&) = delete;
    ~ScopedInitialization() {
        if (SUCCEEDED(m_result)) Stop();
    }

    // What the start answered.
    HRESULT Result() const { return m_result; }
    bool Started() const { return SUCCEEDED(m_result); }

private:
    HRESULT m_result;
};

}  // namespace detail

// OleInitialize ... OleUninitialize.
using ScopedOleInitialization = detail::ScopedInitialization<&detail::StartOle, &OleUninitialize>;
// CoInitializeEx (single-threaded apartment) ... CoUninitialize.
using ScopedComInitialization = detail::ScopedInitialization<&detail::StartComApartment, &CoUninitialize>;

}  // namespace rvtest
