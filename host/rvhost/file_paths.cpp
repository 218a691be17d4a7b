#include "rvhost/file_paths.h"

#include <windows.h>

namespace rvhost {

std::wstring FullPathOf(const std::wstring& path) {
    // Asked once for the length, then for the path: a long path is never cut.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (!needed) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (!length || length >= needed) return path;
    full.resize(length);
    return full;
}

std::wstring BesideProgram(const wchar_t* file) {
    // GetModuleFileNameW cuts a path that does not fit and says so only by
    // filling the buffer: grow it until the path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + file;
}

}  // namespace rvhost
