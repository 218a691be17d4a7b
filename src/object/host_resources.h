// Small helpers of the report object: string resources of the host's
// resource module.
#pragma once

#include <windows.h>

#include <string>

namespace rv {

// Longest string resource MyLoadStr returns, in characters.
inline constexpr int kMaxResourceString = 255;

// String `id` of `module`, cut to kMaxResourceString characters; the empty text
// when the module has no such string or no module is given.
std::wstring MyLoadStr(HMODULE module, UINT id);

// Icon `name` of `module` at size x size pixels, shared by the system: the
// caller must not destroy it. Null when missing or no module is given.
HICON LoadSharedIcon(HMODULE module, const char* name, int size);

// Bitmap `name` of `module` at size x size pixels, loaded once per module and
// name and kept until FreeSharedBitmaps: callers share the handle and must not
// destroy it. Null when the module has no such bitmap or no module is given.
HBITMAP LoadSharedBitmap(HMODULE module, const char* name, int size);
// Destroys every bitmap LoadSharedBitmap handed out. Called at module shutdown.
void FreeSharedBitmaps();

}  // namespace rv
