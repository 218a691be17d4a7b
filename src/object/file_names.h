// Names of the files a report object's content is made from.
#pragma once

#include <string>

namespace rv {

// True when `name` names an existing file on a disk: not a directory, not a
// device (CON, NUL, "\\.\..."), links followed.
bool FileExists(const std::wstring& name);

// The part of a path after its last backslash or colon.
std::wstring LastPathComponent(const std::wstring& path);

}  // namespace rv
