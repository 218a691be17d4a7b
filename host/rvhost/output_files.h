// The files rvhost writes. Each is checked before any work is done, then
// written into a temporary file beside it that is made anew under a name no
// one can guess, and renamed over it once it is complete: a planted file or
// link is never written through, and a failure leaves the target as it was.
#pragma once

#include <windows.h>

#include "common/holders.h"

#include <string>

namespace rvhost {

// Whether `path` may be replaced: its folder is there, and it is neither a
// folder nor read-only (a link is judged by what it points to). false with a
// message naming the path. A target that is a link is replaced by the
// rename, its own target left alone.
bool CheckOutputTarget(const std::wstring& path, std::wstring* error);

// Fills `bytes` with `count` random bytes; false when there are none.
using RandomBytes = bool (*)(BYTE* bytes, ULONG count);
// The system's random number generator.
bool SystemRandomBytes(BYTE* bytes, ULONG count);

// How many fresh names are tried before a temporary file is given up.
inline constexpr int kTemporaryNameTries = 16;

// A temporary file beside its target, "<target>.<16 hex digits>.tmp", made
// with CREATE_NEW (which fails on any existing name, a link included),
// removed again unless it replaced its target.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // Makes the file, open for writing; each name taken already is replaced
    // by a new one, at most kTemporaryNameTries times. false with a message.
    bool Create(const std::wstring& target, std::wstring* error, RandomBytes random = &SystemRandomBytes);

    const std::wstring& Path() const { return m_path; }
    bool Write(const std::string& bytes, std::wstring* error);
    // Lets another writer (the printer's spooler) open the file by its name.
    void Close() { m_file.Reset(); }
    // Flushes and closes the file and renames it over the target, checked
    // again first. false with a message; the file is then removed.
    bool ReplaceTarget(std::wstring* error);

private:
    void Remove();

    std::wstring m_target, m_path;
    std::wstring m_shown;  // the target as it was given, for messages
    rv::UniqueHandleObject m_file;
    bool m_made = false;  // the file is there and is ours to remove
};

// Writes `bytes` to `path` through a temporary file and a rename.
bool WriteFileReplacing(const std::wstring& path, const std::string& bytes, std::wstring* error);

}  // namespace rvhost
