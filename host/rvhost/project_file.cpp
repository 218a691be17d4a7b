#include "rvhost/project_file.h"

#include <cstdint>
#include <cstring>

#include <common/holders.h>
#include <common/text_conversions.h>

#include "rvhost/error_texts.h"
#include "rvhost/output_files.h"

namespace rvhost {

namespace {

constexpr char kMagic[8] = {'R', 'V', 'H', 'P', 'R', 'O', 'J', '1'};
constexpr char kEnd[4] = {'E', 'N', 'D', '.'};
constexpr std::uint32_t kMostObjects = 10000;
// Files larger than this are not projects of ours (the module is 32-bit).
constexpr ULONGLONG kLargestProject = 1ull << 30;

void PutLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

// Reads the project's bytes in order, never past their end.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    std::size_t Left() const { return m_bytes.size() - m_at; }
    bool Take(std::size_t n, std::string* out) {
        if (n > Left()) return false;
        out->assign(m_bytes, m_at, n);
        m_at += n;
        return true;
    }
    bool Le32(std::uint32_t* v) {
        std::string b;
        if (!Take(4, &b)) return false;
        *v = 0;
        for (int i = 3; i >= 0; --i) *v = *v << 8 | std::uint8_t(b[std::size_t(i)]);
        return true;
    }

private:
    const std::string& m_bytes;
    std::size_t m_at = 0;
};

std::wstring Number(std::uint64_t n) { return std::to_wstring(n); }

}  // namespace

bool FindStoredObject(const std::vector<StoredObject>& objects, int number, std::size_t* index, std::wstring* error) {
    if (number >= 1 && std::size_t(number) <= objects.size()) {
        *index = std::size_t(number) - 1;
        return true;
    }
    *error = L"the project holds " + std::to_wstring(objects.size()) + L" object" + (objects.size() == 1 ? L"" : L"s") +
             L", so there is no object " + std::to_wstring(number);
    return false;
}

bool WriteProjectFile(const std::wstring& path, const std::vector<StoredObject>& objects, std::wstring* error) {
    std::string bytes(kMagic, sizeof kMagic);
    PutLe32(bytes, std::uint32_t(objects.size()));
    for (const auto& object : objects) {
        const std::string name = rv::ToUtf8(object.name);
        PutLe32(bytes, std::uint32_t(name.size()));
        bytes += name;
        PutLe32(bytes, std::uint32_t(object.stream.size()));
        bytes += object.stream;
    }
    bytes.append(kEnd, sizeof kEnd);
    return WriteFileReplacing(path, bytes, error);
}

bool ReadProjectFile(const std::wstring& path, std::vector<StoredObject>* objects, std::wstring* error) {
    objects->clear();
    const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        *error = L"cannot open project " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    rv::UniqueHandleObject file(opened);
    LARGE_INTEGER size{};
    std::string bytes;
    bool ok = GetFileSizeEx(file.Get(), &size) != FALSE;
    if (ok && ULONGLONG(size.QuadPart) > kLargestProject) {
        *error = path + L" is not an rvhost project: larger than any project";
        return false;
    }
    if (ok) {
        bytes.resize(std::size_t(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() ||
             (ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) && read == bytes.size());
    }
    const DWORD readError = GetLastError();
    file.Reset();
    if (!ok) {
        *error = L"cannot read project " + path + L": " + SystemMessage(readError);
        return false;
    }

    Reader reader(bytes);
    std::string magic;
    if (!reader.Take(sizeof kMagic, &magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) {
        *error = path + L" is not an rvhost project (no \"RVHPROJ1\" at its start)";
        return false;
    }
    std::uint32_t count = 0;
    if (!reader.Le32(&count)) {
        *error = L"project " + path + L" is truncated: it ends before its object count";
        return false;
    }
    if (count == 0 || count > kMostObjects) {
        *error = L"project " + path + L" is damaged: it claims " + Number(count) + L" objects";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        StoredObject object;
        std::uint32_t length = 0;
        std::string name;
        if (!reader.Le32(&length) || !reader.Take(length, &name)) {
            *error = L"project " + path + L" is truncated in the name of object " + Number(i + 1);
            return false;
        }
        object.name = rv::FromUtf8(name);
        if (!reader.Le32(&length)) {
            *error = L"project " + path + L" is truncated before the stream of object " + Number(i + 1);
            return false;
        }
        if (!reader.Take(length, &object.stream)) {
            *error = L"project " + path + L" is truncated: object " + Number(i + 1) + L"'s stream claims " +
                     Number(length) + L" bytes, " + Number(reader.Left()) + L" remain";
            return false;
        }
        objects->push_back(std::move(object));
    }
    std::string end;
    if (!reader.Take(sizeof kEnd, &end) || std::memcmp(end.data(), kEnd, sizeof kEnd) != 0) {
        *error = L"project " + path + L" is truncated or damaged: no end mark after object " + Number(count);
        objects->clear();
        return false;
    }
    if (reader.Left() != 0) {
        *error = L"project " + path + L" is damaged: " + Number(reader.Left()) + L" bytes follow its end mark";
        objects->clear();
        return false;
    }
    return true;
}

}  // namespace rvhost
