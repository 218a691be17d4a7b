#include "rvhost/output_files.h"

#include <bcrypt.h>

#include "rvhost/error_texts.h"
#include "rvhost/file_paths.h"

namespace rvhost {

namespace {

// 64 random bits: a name to plant ahead would have to be one of 2^64.
constexpr ULONG kNameRandomBytes = 8;
// The most WriteFile is given at once.
constexpr DWORD kLargestWrite = 1u << 24;

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

// "<target>.<16 hex digits>.tmp", or empty when no random bytes come.
std::wstring TemporaryName(const std::wstring& target, RandomBytes random) {
    BYTE bytes[kNameRandomBytes] = {};
    if (!random(bytes, kNameRandomBytes)) return {};
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring name = target + L".";
    for (BYTE b : bytes) {
        name += kHex[b >> 4];
        name += kHex[b & 0xF];
    }
    return name + L".tmp";
}

}  // namespace

bool CheckOutputTarget(const std::wstring& path, std::wstring* error) {
    const std::wstring full = FullPathOf(path);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A file to be made (or a link to nothing, which the rename replaces):
        // its folder must be there.
        const std::wstring folder = FolderOf(full);
        const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
        if (folderAttributes != INVALID_FILE_ATTRIBUTES && (folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
        // The folder as the path names it, where it names one.
        const std::wstring named = FolderOf(path);
        *error = L"cannot write " + path + L": there is no folder " + (named.empty() ? folder : named);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *error = L"cannot write " + path + L": it is a folder";
        return false;
    }
    // Checked here, not left to the rename: under Wine a process that may
    // write anything replaces a read-only file with MoveFileEx.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        *error = L"cannot write " + path + L": the file is read-only";
        return false;
    }
    return true;
}

bool SystemRandomBytes(BYTE* bytes, ULONG count) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

TemporaryFile::~TemporaryFile() { Remove(); }

void TemporaryFile::Remove() {
    m_file.Reset();
    if (m_made) DeleteFileW(m_path.c_str());
    m_made = false;
}

bool TemporaryFile::Create(const std::wstring& target, std::wstring* error, RandomBytes random) {
    Remove();
    m_target = FullPathOf(target);
    m_shown = target;
    DWORD lastError = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < kTemporaryNameTries && lastError == ERROR_FILE_EXISTS; ++attempt) {
        const std::wstring name = TemporaryName(m_target, random);
        if (name.empty()) {
            *error = L"cannot write " + target + L": the system gives no random name for its temporary file";
            return false;
        }
        // CREATE_NEW fails on any name that is there, a dangling link
        // included; and it opens no reparse point in its place.
        const HANDLE opened = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            m_file.Reset(opened);
            m_path = name;
            m_made = true;
            return true;
        }
        lastError = GetLastError();
        if (lastError == ERROR_ALREADY_EXISTS) lastError = ERROR_FILE_EXISTS;
    }
    *error = L"cannot write " + target + L": " +
             (lastError == ERROR_FILE_EXISTS ? L"every name tried for its temporary file is taken"
                                             : L"cannot make its temporary file: " + SystemMessage(lastError));
    return false;
}

bool TemporaryFile::Write(const std::string& bytes, std::wstring* error) {
    std::size_t done = 0;
    while (m_file && done < bytes.size()) {
        const DWORD piece = DWORD(bytes.size() - done < kLargestWrite ? bytes.size() - done : kLargestWrite);
        DWORD written = 0;
        if (!WriteFile(m_file.Get(), bytes.data() + done, piece, &written, nullptr)) {
            *error = L"cannot write " + m_shown + L": " + SystemMessage(GetLastError());
            return false;
        }
        // A write that takes less than it was given and tells no error: the
        // disk has no room for the rest.
        if (written != piece) {
            *error = L"cannot write " + m_shown + L": the disk took " + std::to_wstring(done + written) + L" of " +
                     std::to_wstring(bytes.size()) + L" bytes (is it full?)";
            return false;
        }
        done += written;
    }
    if (done == bytes.size()) return true;
    *error = L"cannot write " + m_shown + L": its temporary file is closed";
    return false;
}

bool TemporaryFile::ReplaceTarget(std::wstring* error) {
    if (!m_made) {
        *error = L"cannot write " + m_shown + L": there is no temporary file";
        return false;
    }
    bool replaced = !m_file || FlushFileBuffers(m_file.Get());
    if (!replaced) *error = L"cannot write " + m_shown + L": " + SystemMessage(GetLastError());
    m_file.Reset();
    // The target may have become a folder or read-only while we worked.
    if (replaced) replaced = CheckOutputTarget(m_shown, error);
    if (replaced) {
        replaced = MoveFileExW(m_path.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!replaced) *error = L"cannot write " + m_shown + L": " + SystemMessage(GetLastError());
    }
    if (replaced)
        m_made = false;
    else
        Remove();
    return replaced;
}

bool WriteFileReplacing(const std::wstring& path, const std::string& bytes, std::wstring* error) {
    TemporaryFile file;
    return file.Create(path, error) && file.Write(bytes, error) && file.ReplaceTarget(error);
}

}  // namespace rvhost
