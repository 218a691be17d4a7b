// Paths rvhost names: the full form of what a user typed, and the files
// that travel beside rvhost.exe.
#pragma once

#include <string>

namespace rvhost {

// The full form of a path, or the path itself when it has none.
std::wstring FullPathOf(const std::wstring& path);

// `file` in the folder of rvhost.exe.
std::wstring BesideProgram(const wchar_t* file);

}  // namespace rvhost
