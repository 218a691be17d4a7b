// The module's hidden form: one top-level window that parents every OLE
// container of the module. It is never shown. The containers belong to their
// report objects; the form only parents them, so a form whose window went away
// is simply made again, and nothing is lost with it.
#pragma once

#include <windows.h>

#include <memory>

namespace rv {

class TOleContainer;

// Any thread may call it: the form and its window are made once, under a lock.
//
// Without a display (a service, a build server) no window can be made, and
// each try costs milliseconds: after a failed try the form does not try again
// for kHiddenFormRetryMs. Nothing else needs the window: containers and their
// objects work without it.
class TForm1 {
public:
    // The form's window, made on first need and made again (with no owner, as
    // at first) when it was destroyed; null when no window can be made. Never
    // call this while the loader lock is held.
    HWND Handle();
    // The form's window if it exists; never makes one.
    HWND ExistingHandle() const;

    // A new, empty container parented to this form.
    std::unique_ptr<TOleContainer> CreateContainer();

    TForm1() = default;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1();

private:
    HWND ExistingHandleLocked() const;

    mutable SRWLOCK m_windowLock = SRWLOCK_INIT;
    HWND m_hWindow = nullptr;
    bool m_bClassRegistered = false;
    // When the latest try to make the window failed (GetTickCount64), or 0.
    ULONGLONG m_nFailedAt = 0;
};

// The module's one form, parent of every container, made on first need.
// Threads that ask at once get the same form.
TForm1* GetParentForm();

// The module's form if it was made; never makes one.
TForm1* ExistingParentForm();

// Destroys the form's window if it still exists and frees the form. Module
// shutdown calls it; containers still alive keep working without it.
void FreeParentForm();

// What the form's window is made with.
inline constexpr wchar_t kHiddenFormCaption[] = L"ZEDOD";
inline constexpr wchar_t kHiddenFormClassName[] = L"TForm1";
// How long the form waits after a failed try before it tries to make its
// window again.
inline constexpr ULONGLONG kHiddenFormRetryMs = 5000;
inline constexpr RECT kHiddenFormBounds{113, 187, 113 + 675, 187 + 454};  // left, top, right, bottom

}  // namespace rv
