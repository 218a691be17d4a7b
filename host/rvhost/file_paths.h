// Paths rvhost names: the full form of what a user typed, and the files
// that travel beside rvhost.exe.
#pragma once

#include <string>

namespace rvhost {

// The full form of a path, or the path itself when it has none.
std::wstring FullPathOf(const std::wstring& path);

// The temporary file a file is written through before it is renamed over
// `path`: beside it, named after it and this process.
std::wstring TemporaryPathFor(const std::wstring& path);

// Whether the folder `path` would be made in is there. false with a message
// in *error naming it.
bool FolderExistsFor(const std::wstring& path, std::wstring* error);

// `file` in the folder of rvhost.exe.
std::wstring BesideProgram(const wchar_t* file);

}  // namespace rvhost
