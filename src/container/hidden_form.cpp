#include "container/hidden_form.h"

#include <algorithm>
#include <utility>

#include "common/holders.h"
#include "container/ole_container.h"

namespace rv {

namespace {

// The module's one form: null until first needed and again after
// FreeParentForm. Read and written under g_parentFormLock only.
TForm1* ParentForm = nullptr;
SRWLOCK g_parentFormLock = SRWLOCK_INIT;

// The module the form's window class belongs to: the one this code lives in.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

}  // namespace

TForm1::~TForm1() {
    // A window of another thread cannot be destroyed from here; it goes with
    // its thread. Its window procedure is the system's, so it outlives the module safely.
    if (HWND window = ExistingHandle()) {
        if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) DestroyWindow(window);
    }
    if (m_bClassRegistered) UnregisterClassW(kHiddenFormClassName, ThisModule());
}

HWND TForm1::ExistingHandle() const {
    ExclusiveSrwLock lock(m_windowLock);
    return ExistingHandleLocked();
}

HWND TForm1::ExistingHandleLocked() const {
    if (!m_hWindow || !IsWindow(m_hWindow)) return nullptr;
    // The handle may have been reused by a window that is not the form.
    wchar_t className[64] = {};
    GetClassNameW(m_hWindow, className, 64);
    if (wcscmp(className, kHiddenFormClassName) != 0) return nullptr;
    if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(m_hWindow, GWLP_HINSTANCE)) != ThisModule()) return nullptr;
    return m_hWindow;
}

HWND TForm1::Handle() {
    ExclusiveSrwLock lock(m_windowLock);
    if (HWND window = ExistingHandleLocked()) return window;
    m_hWindow = nullptr;
    if (m_nFailedAt && GetTickCount64() - m_nFailedAt < kHiddenFormRetryMs) return nullptr;
    const HINSTANCE module = ThisModule();
    if (!m_bClassRegistered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // The form handles no message of its own: the system's procedure serves.
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = module;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = kHiddenFormClassName;
        if (RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) m_bClassRegistered = true;
    }
    if (!m_bClassRegistered) return nullptr;
    // Never shown; no owner.
    m_hWindow = CreateWindowExW(0, kHiddenFormClassName, kHiddenFormCaption, WS_OVERLAPPEDWINDOW,
                                kHiddenFormBounds.left, kHiddenFormBounds.top,
                                kHiddenFormBounds.right - kHiddenFormBounds.left,
                                kHiddenFormBounds.bottom - kHiddenFormBounds.top, nullptr, nullptr, module, nullptr);
    // GetTickCount64 is never 0 on a running system; 1 stands in for it all the same.
    m_nFailedAt = m_hWindow ? 0 : std::max<ULONGLONG>(GetTickCount64(), 1);
    return m_hWindow;
}

std::unique_ptr<TOleContainer> TForm1::CreateContainer() {
    Handle();  // the parent of the container, when a window can be made
    return std::make_unique<TOleContainer>();
}

TForm1* GetParentForm() {
    ExclusiveSrwLock lock(g_parentFormLock);
    if (!ParentForm) ParentForm = new TForm1();
    return ParentForm;
}

TForm1* ExistingParentForm() {
    ExclusiveSrwLock lock(g_parentFormLock);
    return ParentForm;
}

void FreeParentForm() {
    TForm1* form = nullptr;
    {
        ExclusiveSrwLock lock(g_parentFormLock);
        form = std::exchange(ParentForm, nullptr);
    }
    delete form;
}

}  // namespace rv
