// Placeholders for the methods of a host interface that the module never calls,
// so that every method it does call lands on its slot number.
#pragma once

#include <windows.h>

namespace rv {

template <int Slot>
struct SlotTag {};

// Base followed by Count reserved slots, numbered First to First + Count - 1.
// Each level adds one virtual with its own signature, so each is a new slot.
// The placeholders are never called by the module; they answer E_NOTIMPL.
template <class Base, int First, int Count>
struct ReservedSlots : ReservedSlots<Base, First, Count - 1> {
    virtual HRESULT STDMETHODCALLTYPE ReservedSlot(SlotTag<First + Count - 1>*) { return E_NOTIMPL; }
};
template <class Base, int First>
struct ReservedSlots<Base, First, 0> : Base {};

}  // namespace rv
