#include "windowing/windowing_test_support.h"

#include "common/holders.h"

#include "support/known_gaps.h"

#include <cstdio>

namespace fwtest {

SentMessages* SentMessages::current_ = nullptr;

namespace {

// The private X display of the tests has no window manager, and Wine's X11
// driver waits two seconds for one each time a managed window is hidden.
// Under Wine, and before the first window of the process, tell the driver to
// manage no window of this program. Changes nothing on Windows.
bool UnmanagedWindowsUnderWine() {
    if (!rvtest::RunningUnderWine()) return false;
    wchar_t exe[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (!length || length >= MAX_PATH) return false;
    const wchar_t* name = exe;
    for (const wchar_t* p = exe; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    const std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
    rv::UniqueHkey hkey;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, hkey.Put(), nullptr))
        return false;
    const wchar_t no[] = L"N";
    return RegSetValueExW(hkey.Get(), L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(no), sizeof no) ==
           ERROR_SUCCESS;
}

const bool g_unmanaged = UnmanagedWindowsUnderWine();

}  // namespace

namespace {
BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}
}  // namespace

std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), &AddWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool TakeQuitMessage(int* exitCode) {
    MSG msg{};
    if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    if (exitCode) *exitCode = int(msg.wParam);
    return true;
}

void Pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::string HexNumber(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%x", unsigned(value));
    return text;
}

HMODULE TestModule() { return GetModuleHandleW(nullptr); }

void WindowingTest::SetUp() {
    RVTEST_SKIP_WITHOUT_DISPLAY();
    ASSERT_FALSE(TakeQuitMessage()) << "an earlier test left a quit message";
    windowsBefore_ = ThreadWindows();
}

void WindowingTest::TearDown() {
    Pump();
    const std::vector<HWND> windowsAfter = ThreadWindows();
    EXPECT_EQ(windowsBefore_, windowsAfter) << "the test left a window of the thread";
    for (HWND window : windowsAfter)
        EXPECT_EQ(nullptr, GetPropW(window, rv::kFwSelfProperty)) << "a window still points at an object";
    WNDCLASSW wndClass{};
    EXPECT_FALSE(GetClassInfoW(rv::FwModuleInstance(), rv::kFwWindowClassName, &wndClass))
        << "the windowing layer's window class is still registered";
    EXPECT_FALSE(TakeQuitMessage()) << "the test left a quit message";
}

SentMessages::SentMessages() {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &Hook, nullptr, GetCurrentThreadId());
    EXPECT_NE(nullptr, hook_);
}

SentMessages::~SentMessages() {
    if (hook_) UnhookWindowsHookEx(hook_);
    current_ = nullptr;
}

LRESULT CALLBACK SentMessages::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && current_) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        current_->sent_.emplace_back(sent->hwnd, sent->message);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<UINT> SentMessages::To(HWND window) const {
    std::vector<UINT> messages;
    for (const auto& [to, message] : sent_)
        if (to == window) messages.push_back(message);
    return messages;
}

PlainWindow::PlainWindow(DWORD style, HWND parent, int id)
    : window_(CreateWindowExW(0, L"STATIC", L"plain", style, 0, 0, 200, 100, parent,
                              reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr)) {
    // Without a display no window is made; the fixture skips the test then.
    if (rvtest::HasDisplay()) {
        EXPECT_NE(nullptr, window_);
    }
}

PlainWindow::~PlainWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
}

namespace {
constexpr wchar_t kOwnProcClass[] = L"FwTestOwnProc";
constexpr wchar_t kOwnProcProperty[] = L"FwTestOwnProc";
}  // namespace

OwnProcWindow::OwnProcWindow(DWORD style, HWND parent) {
    WNDCLASSW wndClass{};
    wndClass.lpfnWndProc = &Proc;
    wndClass.hInstance = GetModuleHandleW(nullptr);
    wndClass.lpszClassName = kOwnProcClass;
    RegisterClassW(&wndClass);  // already registered serves as well
    window_ = CreateWindowExW(0, kOwnProcClass, L"own procedure", style, 0, 0, 200, 100, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(nullptr, window_);
    SetPropW(window_, kOwnProcProperty, this);
}

OwnProcWindow::~OwnProcWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
    UnregisterClassW(kOwnProcClass, GetModuleHandleW(nullptr));
}

LRESULT CALLBACK OwnProcWindow::Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto* self = static_cast<OwnProcWindow*>(GetPropW(window, kOwnProcProperty))) {
        self->received_.push_back(msg);
        if (msg == WM_NCDESTROY) RemovePropW(window, kOwnProcProperty);
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace fwtest
