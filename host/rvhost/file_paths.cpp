#include "rvhost/file_paths.h"

#include <windows.h>

#include <iterator>

namespace rvhost {

std::wstring FullPathOf(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
    return length && length < std::size(full) ? std::wstring(full, length) : path;
}

std::wstring BesideProgram(const wchar_t* file) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + file;
}

}  // namespace rvhost
