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

}  // namespace rv
