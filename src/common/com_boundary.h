// The one guard at the COM boundary, in the manner of WIL's catch-and-return:
// a method that the host or the system calls runs its body inside CatchReturn,
// so that no C++ exception leaves the module and every kind of failure gets
// the same answer everywhere. And the answers of out strings.
//
// Memory running out is an exception in this module: its operator new
// throws std::bad_alloc when the private heap has no block, as every string,
// vector and function object does anyway, and the guard of the method that
// the host or the system called turns it into that method's answer (mostly
// E_OUTOFMEMORY). So objects are made with plain new, never new
// (std::nothrow): a null check of our own beside containers that throw
// would be a second way of saying the same thing, and would still need the
// guard. Code that hands out null for "no memory" does so by catching at the
// place that defines that answer (CatchReturnValue).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <stdexcept>
#include <string_view>

namespace rv {

// The HRESULT that stands for the exception being handled: E_OUTOFMEMORY when
// memory ran out (also a string or list asked to grow beyond its limit),
// E_UNEXPECTED for anything else. Call it only from inside a catch block.
inline HRESULT ResultFromCaughtException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Runs `body`, which answers an HRESULT; an exception it throws becomes the
// HRESULT that stands for it.
template <class Body>
HRESULT CatchReturn(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return ResultFromCaughtException();
    }
}

// Runs `body`; any exception it throws becomes `onFailure`. For methods with one
// fixed answer to every failure, and for results that are not HRESULTs.
template <class Result, class Body>
Result CatchReturnValue(Result onFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

// A new BSTR holding `text` into *out, which must not be null. Only the system
// allocator is asked: a literal passed here makes no copy of its own on the way.
// *out stays untouched when the BSTR cannot be made.
inline HRESULT ReturnBstr(std::wstring_view text, BSTR* out) noexcept {
    BSTR s = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!s) return E_OUTOFMEMORY;
    *out = s;
    return S_OK;
}

}  // namespace rv
