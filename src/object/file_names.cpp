#include "object/file_names.h"

#include <windows.h>

#include "common/holders.h"

namespace rv {

namespace {

// Names in the device namespace ("\\.\..."): never a file to embed.
bool InDeviceNamespace(const std::wstring& name) {
    // The length test comes first so that the four indexes stay in range. Either slash matches, so
    // "//./NUL" is caught too.
    return name.size() >= 4 && (name[0] == L'\\' || name[0] == L'/') && (name[1] == L'\\' || name[1] == L'/') &&
           name[2] == L'.' && (name[3] == L'\\' || name[3] == L'/');
}

}  // namespace

bool FileExists(const std::wstring& name) {
    if (name.empty() || InDeviceNamespace(name)) return false;
    // Opening follows links to their target and tells a disk file from a
    // device; the open file's attributes tell a directory. Each is asked
    // once: GetFileInformationByHandle would also ask the volume for its
    // serial number, which costs more than the rest together under Wine.
    const HANDLE opened = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const UniqueHandleObject file(opened);
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) return false;
    FILE_BASIC_INFO info{};
    if (GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &info, sizeof info))
        return !(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring LastPathComponent(const std::wstring& path) {
    // "C:\a\b.txt" and "C:b.txt" both give "b.txt"; a path ending in a backslash gives an empty
    // text.
    const auto separator = path.find_last_of(L"\\:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

}  // namespace rv
