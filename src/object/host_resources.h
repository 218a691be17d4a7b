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

// Bitmap `name` of `module` at size x size pixels, loaded once per module,
// name and size: callers share the handle and should not destroy it. A handle
// that was destroyed all the same is noticed and the bitmap loaded again.
// Null when the module has no such bitmap or no module is given; throws
// std::bad_alloc (and destroys the bitmap) when there is no room to keep it.
//
// The bitmaps are never destroyed by this module, not even when it is
// unloaded: a host may go on showing them (in its ribbon) after an idle
// unload, and destroying them would blank its ribbon or leave it drawing with
// a handle the system may hand to another object. What that costs is bounded:
// the bitmaps a host asked for, once per load of the module.
HBITMAP LoadSharedBitmap(HMODULE module, const char* name, int size);
// Drops the record of the bitmaps handed out, leaving the bitmaps themselves
// to the host. Called at module shutdown.
void ForgetSharedBitmaps();

}  // namespace rv
