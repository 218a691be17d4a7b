// The files named in this process: each one a caller gave an object by name
// (IPersistFile::Load, IPersistFile::Save with a name). The file name a
// stored object brings in its storage records where its picture came from;
// the object reads that file again only when it was named here, so a stored
// object from elsewhere cannot make the server read a file of its choice.
#pragma once

#include <windows.h>

#include <string>

namespace picture_server {

// The full name of `path` (as GetFullPathNameW makes it), or `path` itself
// when it has none.
std::wstring FullFileName(const wchar_t* path);

// Notes `path` as named in this process.
void RememberNamedFile(const wchar_t* path);

// True when `path` names a file named in this process (letter case aside).
bool WasNamedInThisProcess(const std::wstring& path);

}  // namespace picture_server
