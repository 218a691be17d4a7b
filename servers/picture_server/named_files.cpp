#include "picture_server/named_files.h"

#include <mutex>
#include <vector>

namespace picture_server {

namespace {

class NamedFiles {
public:
    static NamedFiles& Instance() {
        static NamedFiles files;
        return files;
    }
    void Add(std::wstring fullName) {
        std::lock_guard lock(m_lock);
        if (!ContainsLocked(fullName)) m_names.push_back(std::move(fullName));
    }
    bool Contains(const std::wstring& fullName) {
        std::lock_guard lock(m_lock);
        return ContainsLocked(fullName);
    }

private:
    bool ContainsLocked(const std::wstring& fullName) const {
        for (const std::wstring& name : m_names) {
            if (name.size() == fullName.size() &&
                CompareStringOrdinal(name.data(), static_cast<int>(name.size()), fullName.data(),
                                     static_cast<int>(fullName.size()), TRUE) == CSTR_EQUAL)
                return true;
        }
        return false;
    }
    std::mutex m_lock;
    std::vector<std::wstring> m_names;
};

}  // namespace

std::wstring FullFileName(const wchar_t* path) {
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path, needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

void RememberNamedFile(const wchar_t* path) { NamedFiles::Instance().Add(FullFileName(path)); }

bool WasNamedInThisProcess(const std::wstring& path) {
    // A stored name with a NUL in it would be read up to the NUL: it names no file.
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
    return NamedFiles::Instance().Contains(FullFileName(path.c_str()));
}

}  // namespace picture_server
