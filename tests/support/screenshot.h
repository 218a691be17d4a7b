// Pictures of windows as they are on the screen, saved as PNG files, so that
// a person can look at a dialog the tests drove.
#pragma once

#include <windows.h>

#include <string>

namespace rvtest {

// Saves what the screen shows in the window's rectangle (its frame included)
// as a PNG file; false when the picture could not be taken or written.
bool SaveWindowPicture(HWND window, const std::wstring& path);

// The folder given by the environment variable RV_SCREENSHOTS, with a "\"
// at the end, or empty when it is not set.
std::wstring ScreenshotFolder();

}  // namespace rvtest
