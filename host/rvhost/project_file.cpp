/*
 * Writes and reads a project: a signature, an object count, length-prefixed names and streams, and
 * an end mark. ProjectWriter must be driven as Start, then Add once for each promised object, then
 * Finish, which alone puts the file in its target's place. ProjectFile::Open walks the whole file
 * but keeps only names, offsets and lengths; the stream reads later seek back through the same
 * open handle, so they must come before Close. WriteProjectFile and ReadProjectFile do the whole
 * job in one call on top of these classes.
 */
#include "rvhost/project_file.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/holders.h"
#include "common/text_conversions.h"
#include "object/little_endian.h"

#include "rvhost/error_texts.h"
#include "rvhost/output_files.h"

namespace rvhost {

namespace {

constexpr char kMagic[8] = {'R', 'V', 'H', 'P', 'R', 'O', 'J', '1'};
constexpr char kEnd[4] = {'E', 'N', 'D', '.'};
// Checked before Open reserves its table, so a damaged count cannot ask for a huge one.
constexpr std::uint32_t kMostObjects = 10000;
// Largest single ReadFile asked for.
constexpr DWORD kReadPiece = 16u << 20;

// Lowest byte first, whatever the machine's own order: 300 (0x12C) becomes 2C 01 00 00.
void PutLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

// Reads a file from its current position, in pieces; false when it ends
// early or a read fails (GetLastError tells which: 0 for an early end).
bool ReadExactly(HANDLE file, void* out, std::uint64_t size) {
    auto* at = static_cast<BYTE*>(out);
    while (size) {
        const DWORD want = size < kReadPiece ? DWORD(size) : kReadPiece;
        DWORD got = 0;
        if (!ReadFile(file, at, want, &got, nullptr)) return false;
        // ReadFile succeeds with fewer bytes at the end of a file and need not set an error, so
        // the code is set to 0 here; ReadFailure turns that into its own message.
        if (got != want) {
            SetLastError(0);
            return false;
        }
        at += got;
        size -= got;
    }
    return true;
}

bool MoveTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != FALSE;
}

// The message for a read of the project that failed: the system's, or
// that the file ended (it shrank while being read).
std::wstring ReadFailure(const std::wstring& path, DWORD code) {
    return L"cannot read project " + path + L": " +
           (code ? SystemMessage(code) : std::wstring(L"it ended while being read"));
}

// Memory the process can take now: what is left of its address space and
// of the system's commit, whichever is less.
std::uint64_t FreeMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // On failure no memory counts as free, so StreamsFitInMemory then accepts only streams of no
    // bytes at all.
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullAvailVirtual < status.ullAvailPageFile ? status.ullAvailVirtual : status.ullAvailPageFile;
}

std::wstring Number(std::uint64_t n) { return std::to_wstring(n); }

}  // namespace

bool FindStoredObject(std::size_t count, int number, std::size_t* index, std::wstring* error) {
    // Numbers count from 1, indexes from 0: of 3 objects, number 3 gives index 2, while 0 and 4
    // fail and leave *index as it was.
    if (number >= 1 && std::size_t(number) <= count) {
        *index = std::size_t(number) - 1;
        return true;
    }
    *error = L"the project holds " + std::to_wstring(count) + L" object" + (count == 1 ? L"" : L"s") +
             L", so there is no object " + std::to_wstring(number);
    return false;
}

bool ProjectWriter::Start(const std::wstring& path, std::size_t count, std::wstring* error) {
    m_path = path;
    m_count = count;
    m_added = 0;
    std::string head(kMagic, sizeof kMagic);
    // The count goes in ahead of the objects, so it is a promise that Finish holds the caller to.
    PutLe32(head, std::uint32_t(count));
    return m_file.Create(path, error) && m_file.Write(head, error);
}

bool ProjectWriter::Add(const std::wstring& name, const std::string& stream, std::wstring* error) {
    const std::string utf8 = rv::ToUtf8(name);
    std::string head;
    // The length counts UTF-8 bytes, not characters. A 5-byte name and a 100-byte stream take 4 +
    // 5 + 4 + 100 = 113 bytes.
    PutLe32(head, std::uint32_t(utf8.size()));
    head += utf8;
    PutLe32(head, std::uint32_t(stream.size()));
    if (!m_file.Write(head, error) || !m_file.Write(stream, error)) return false;
    ++m_added;
    return true;
}

bool ProjectWriter::Finish(std::wstring* error) {
    // A file with fewer or more objects than its header says would not pass Open, so it must not
    // replace the target.
    if (m_added != m_count) {
        *error = L"project " + m_path + L" is incomplete: " + Number(m_added) + L" of " + Number(m_count) +
                 L" objects written";
        return false;
    }
    return m_file.Write(std::string(kEnd, sizeof kEnd), error) && m_file.ReplaceTarget(error);
}

bool WriteProjectFile(const std::wstring& path, const std::vector<StoredObject>& objects, std::wstring* error) {
    ProjectWriter project;
    if (!project.Start(path, objects.size(), error)) return false;
    for (const auto& object : objects)
        if (!project.Add(object.name, object.stream, error)) return false;
    return project.Finish(error);
}

bool ProjectFile::Open(const std::wstring& path, std::wstring* error) {
    m_path = path;
    m_objects.clear();
    // The share mode lets others open the file for reading but not for writing, which keeps the
    // offsets found here good for later reads.
    const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        *error = L"cannot open project " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    m_file.Reset(opened);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_file.Get(), &size)) {
        *error = L"cannot read project " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    const std::uint64_t fileSize = std::uint64_t(size.QuadPart);
    std::uint64_t at = 0;
    // Does not wrap below zero: `at` moves forward only after the step has been checked against
    // what is left.
    const auto left = [&] { return fileSize - at; };
    // Reads `n` bytes at `at` when the file has them; a failed read is told
    // in *error, and false with *error empty means the file ends first.
    const auto take = [&](void* out, std::uint64_t n) {
        if (n > left()) return false;
        if (!ReadExactly(m_file.Get(), out, n)) {
            *error = ReadFailure(path, GetLastError());
            return false;
        }
        at += n;
        return true;
    };
    const auto le32 = [&](std::uint32_t* v) {
        BYTE b[4];
        if (!take(b, 4)) return false;
        *v = rv::ReadLe32(b);
        return true;
    };
    const auto fail = [&](std::wstring message) {
        if (error->empty()) *error = std::move(message);
        m_objects.clear();
        return false;
    };
    // fail keeps a message that take has already left, so old text from the caller has to go first
    // or it would hide the real reason.
    error->clear();

    char magic[sizeof kMagic];
    if (!take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return fail(path + L" is not an rvhost project (no \"RVHPROJ1\" at its start)");
    std::uint32_t count = 0;
    if (!le32(&count)) return fail(L"project " + path + L" is truncated: it ends before its object count");
    if (count == 0 || count > kMostObjects)
        return fail(L"project " + path + L" is damaged: it claims " + Number(count) + L" objects");
    try {
        m_objects.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            Entry entry;
            std::uint32_t length = 0;
            std::string name;
            // The claimed length is held against the rest of the file before the string grows, so
            // a damaged length cannot ask for more memory than the file has bytes.
            bool named = le32(&length) && length <= left();
            if (named) {
                name.resize(length);
                named = take(name.data(), length);
            }
            if (!named) return fail(L"project " + path + L" is truncated in the name of object " + Number(i + 1));
            entry.name = rv::FromUtf8(name);
            if (!le32(&entry.length))
                return fail(L"project " + path + L" is truncated before the stream of object " + Number(i + 1));
            // The stream is only stepped over here: its size is known to be
            // there before any memory is taken for it.
            if (entry.length > left())
                return fail(L"project " + path + L" is truncated: object " + Number(i + 1) + L"'s stream claims " +
                            Number(entry.length) + L" bytes, " + Number(left()) + L" remain");
            entry.offset = at;
            at += entry.length;
            // take reads from the handle's own position, so that must follow `at` past the stream.
            // Seeking beyond a file's end does not fail, which is why the length is checked first.
            if (!MoveTo(m_file.Get(), at))
                return fail(L"cannot read project " + path + L": " + SystemMessage(GetLastError()));
            m_objects.push_back(std::move(entry));
        }
    } catch (const std::bad_alloc&) {
        return fail(L"project " + path + L" is too big for memory: the names of its objects cannot be held");
    }
    char end[sizeof kEnd];
    if (!take(end, sizeof end) || std::memcmp(end, kEnd, sizeof kEnd) != 0)
        return fail(L"project " + path + L" is truncated or damaged: no end mark after object " + Number(count));
    if (left() != 0)
        return fail(L"project " + path + L" is damaged: " + Number(left()) + L" bytes follow its end mark");
    return true;
}

std::wstring ProjectFile::TooBigForMemory(std::size_t index) const {
    return L"project " + m_path + L" is too big for memory: object " + Number(index + 1) + L"'s stream of " +
           Number(m_objects[index].length) + L" bytes cannot be held";
}

bool ProjectFile::StreamsFitInMemory(std::wstring* error) const {
    // 64 bits hold the sum even for the most objects at their longest, 10000 times just under 4
    // GiB, or about 43 million million bytes. The answer is for this moment only; ReadStream still
    // catches a failed allocation.
    std::uint64_t total = 0;
    for (const Entry& entry : m_objects) total += entry.length;
    const std::uint64_t free = FreeMemory();
    if (total <= free) return true;
    *error = L"project " + m_path + L" is too big for memory: its objects' streams take " + Number(total) +
             L" bytes, and " + Number(free) + L" bytes are free";
    return false;
}

// Seeks first, so streams can be read in any order. Although const, it moves the one file position
// of the handle, so calls on the same ProjectFile must not overlap. `index` must be below Count().
bool ProjectFile::ReadStreamInto(std::size_t index, void* out, std::wstring* error) const {
    const Entry& entry = m_objects[index];
    // The steps stop at the first failure, so GetLastError belongs to it; after Close there is no
    // handle and the code is given by hand.
    if (!m_file || !MoveTo(m_file.Get(), entry.offset) || !ReadExactly(m_file.Get(), out, entry.length)) {
        *error = ReadFailure(m_path, m_file ? GetLastError() : ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

bool ProjectFile::ReadStream(std::size_t index, std::string* stream, std::wstring* error) const {
    try {
        stream->resize(m_objects[index].length);
    } catch (const std::bad_alloc&) {
        *error = TooBigForMemory(index);
        return false;
    } catch (const std::length_error&) {  // more than a string of this build holds
        *error = TooBigForMemory(index);
        return false;
    }
    return ReadStreamInto(index, stream->data(), error);
}

bool ReadProjectFile(const std::wstring& path, std::vector<StoredObject>* objects, std::wstring* error) {
    objects->clear();
    ProjectFile project;
    if (!project.Open(path, error) || !project.StreamsFitInMemory(error)) return false;
    try {
        objects->resize(project.Count());
    } catch (const std::bad_alloc&) {
        *error = L"project " + path + L" is too big for memory";
        return false;
    }
    for (std::size_t i = 0; i < project.Count(); ++i) {
        (*objects)[i].name = project.Name(i);
        // One failed stream empties the whole result, so the caller does not get some objects
        // without the others.
        if (!project.ReadStream(i, &(*objects)[i].stream, error)) {
            objects->clear();
            return false;
        }
    }
    return true;
}

}  // namespace rvhost
