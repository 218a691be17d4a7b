#include "config/recent_files.h"

#include <windows.h>

#include <algorithm>

#include "common/holders.h"

namespace rv {

namespace {

// The text of a REG_SZ value, or nothing for a value that is missing, empty,
// no text or too long. The size is asked first; the text read is always
// terminated, whatever the value holds.
bool ReadTextValue(HKEY key, const std::wstring& name, std::wstring& text) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
    if (type != REG_SZ || bytes < sizeof(wchar_t) || bytes > (kRecentFileMaxChars + 1) * sizeof(wchar_t))
        return false;
    // Room for an odd byte count and a terminator the value may lack.
    std::wstring buffer(bytes / sizeof(wchar_t) + 2, L'\0');
    DWORD read = DWORD(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    buffer.back() = L'\0';
    buffer.resize(std::min(buffer.find(L'\0'), size_t(read / sizeof(wchar_t))));
    if (buffer.empty()) return false;
    text = std::move(buffer);
    return true;
}

}  // namespace

std::wstring RecentFileValueName(int number) { return L"File." + std::to_wstring(number); }

std::vector<std::wstring> LoadRecentFiles() {
    std::vector<std::wstring> names;
    UniqueHkey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecentFilesKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return names;
    for (int number = 1; number <= kRecentFilesLimit; ++number) {
        std::wstring text;
        if (ReadTextValue(key.Get(), RecentFileValueName(number), text)) names.push_back(std::move(text));
    }
    return names;
}

void SaveRecentFiles(const std::vector<std::wstring>& names) {
    UniqueHkey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecentFilesKey, 0, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS) {
        for (int number = 1; number <= kRecentFilesLimit; ++number)
            RegDeleteValueW(key.Get(), RecentFileValueName(number).c_str());
    } else if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecentFilesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
        return;
    }
    const size_t count = std::min(names.size(), size_t(kRecentFilesLimit));
    for (size_t i = 0; i < count; ++i) {
        const std::wstring& name = names[i];
        RegSetValueExW(key.Get(), RecentFileValueName(int(i) + 1).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(name.c_str()), DWORD((name.size() + 1) * sizeof(wchar_t)));
    }
}

}  // namespace rv
