/*
 * Copies the part of the screen under a window into an off-screen bitmap and saves that as a PNG,
 * and reads from the environment the folder for such pictures.
 */
#include "support/screenshot.h"

#include "support/dib_canvas.h"
#include "support/ole_initialization.h"

namespace rvtest {

// What the screen shows in the window's rectangle, drawn into a canvas.
bool SaveWindowPicture(HWND window, const std::wstring& path) {
    RECT rc{};
    if (!GetWindowRect(window, &rc)) return false;
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0) return false;
    DibCanvas canvas(width, height);
    if (!canvas.Valid()) return false;
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    // The source is the screen, so anything covering the window is in the picture too.
    const bool copied = BitBlt(canvas.Dc(), 0, 0, width, height, screen, rc.left, rc.top, SRCCOPY) != FALSE;
    ReleaseDC(nullptr, screen);
    if (!copied) return false;
    const ScopedComInitialization com;
    return SUCCEEDED(canvas.SavePng(path.c_str()));
}

std::wstring ScreenshotFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"RV_SCREENSHOTS", folder, MAX_PATH);
    // When the value does not fit, the call returns the size it needs, so a folder that is too
    // long counts as not set.
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring result(folder, length);
    if (result.back() != L'\\' && result.back() != L'/') result += L'\\';
    return result;
}

}  // namespace rvtest
