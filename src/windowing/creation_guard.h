// Which window objects the windowing layer is creating a window for, per thread.
// The window and dialog procedures take an object pointer out of a creation
// message only when it names an object that this thread is creating a window
// for right now, so a message from elsewhere cannot plant an object pointer.
#pragma once

#include <windows.h>

namespace rv {

class FwCreationScope {
public:
    // `object` is the value passed as the creation parameter.
    explicit FwCreationScope(const void* object);
    FwCreationScope(const FwCreationScope&) = delete;
    FwCreationScope& operator=(const FwCreationScope&) = delete;
    ~FwCreationScope();

    // True once for an open scope of this thread with that object; it then
    // counts as claimed. False for any other value.
    static bool Claim(const void* object);

private:
    const void* object;
    DWORD threadId;
    bool claimed = false;
    FwCreationScope* next = nullptr;
};

}  // namespace rv
