// The message record every handler receives, the handlers registered per
// command ID, and the lists that hold them.
#pragma once

#include <windows.h>

#include <vector>

#include "windowing/interface_object.h"

namespace rv {

class FwWindow;

// One window message as the window procedure received it. A handler may set
// Result, which the window procedure returns.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// A handler registered for a control, menu or accelerator ID. It is a plain
// function, fixed when it is registered: calling it never goes through the
// virtual table. FW_HANDLER makes one from a member function.
using FwHandler = void (*)(FwWindow& window, TMessage& msg);

// The handler that calls exactly Class::Method on the window, even where a
// subclass of Class overrides Method. The window must be a Class.
#define FW_HANDLER(Class, Method)                                          \
    (+[](::rv::FwWindow& fwWindow_, ::rv::TMessage& fwMsg_) {              \
        static_cast<Class&>(fwWindow_).Class::Method(fwMsg_);              \
    })

// One registered command handler.
class FwDispatchEntry : public FwObject {
public:
    FwDispatchEntry(int id, FwHandler handler) : nID(id), pfnHandler(handler) {}
    FwDispatchEntry(FwDispatchEntry&& other) noexcept : nID(other.nID), pfnHandler(other.pfnHandler) {}
    FwDispatchEntry& operator=(FwDispatchEntry&& other) noexcept {
        nID = other.nID;
        pfnHandler = other.pfnHandler;
        return *this;
    }

    int nID;
    FwHandler pfnHandler;
};

// Command handlers in the order they were first registered, at most one per ID.
class FwDispatchList {
public:
    // The handler of the first entry with that ID, or null.
    FwHandler Find(int nID) const;
    // Replaces the handler of the entry with that ID, or appends a new entry.
    void AddOrReplace(int nID, FwHandler pfnHandler);
    int Count() const { return int(entries.size()); }

private:
    std::vector<FwDispatchEntry> entries;
};

}  // namespace rv
