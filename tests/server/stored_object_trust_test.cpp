// What a stored object says of itself is not trusted: a stream's stated size
// is no allocation (the load goes by the bytes really there).
#include <windows.h>
#include <psapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture_files.h"
#include "picture_server_fixture.h"

namespace {

using namespace servertest;

// The bytes of a compound file held in memory.
std::vector<BYTE> LockBytesContent(ILockBytes* bytes) {
    STATSTG stat{};
    if (FAILED(bytes->Stat(&stat, STATFLAG_NONAME))) return {};
    std::vector<BYTE> content(static_cast<size_t>(stat.cbSize.QuadPart));
    ULARGE_INTEGER at{};
    ULONG read = 0;
    if (content.empty() || FAILED(bytes->ReadAt(at, content.data(), static_cast<ULONG>(content.size()), &read)))
        return {};
    content.resize(read);
    return content;
}

// A storage on memory of its own holding `content`.
ComPtr<IStorage> StorageOf(const std::vector<BYTE>& content) {
    ComPtr<ILockBytes> bytes;
    ComPtr<IStorage> storage;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes))) return nullptr;
    ULARGE_INTEGER at{};
    ULONG written = 0;
    if (FAILED(bytes->WriteAt(at, content.data(), static_cast<ULONG>(content.size()), &written))) return nullptr;
    if (FAILED(StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          &storage)))
        return nullptr;
    return storage;
}

// The compound file of an object embedded from `file` and saved.
std::vector<BYTE> StoredObject(const std::wstring& file) {
    ComPtr<ILockBytes> bytes;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes))) return {};
    {
        ComPtr<IStorage> storage;
        if (FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                &storage)))
            return {};
        ComPtr<IOleObject> object;
        if (FAILED(OleCreateFromFile(CLSID_NULL, file.c_str(), IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr,
                                     storage.Get(), reinterpret_cast<void**>(object.GetAddressOf()))))
            return {};
        if (FAILED(SaveObject(object.Get(), storage.Get())) || FAILED(storage->Commit(STGC_DEFAULT))) return {};
    }
    return LockBytesContent(bytes.Get());
}

// Sets the size the directory entry of stream `name` states (a version 3
// compound file: entries of 128 bytes, aligned to 128 bytes in the file).
bool StateStreamSize(std::vector<BYTE>& file, const wchar_t* name, DWORD size) {
    const size_t nameBytes = wcslen(name) * sizeof(wchar_t);
    for (size_t at = 512; at + 128 <= file.size(); at += 128) {
        if (std::memcmp(file.data() + at, name, nameBytes) != 0 || file[at + nameBytes] || file[at + nameBytes + 1])
            continue;
        std::memcpy(file.data() + at + 120, &size, sizeof size);
        std::memset(file.data() + at + 124, 0, 4);
        return true;
    }
    return false;
}

PROCESS_MEMORY_COUNTERS MemoryCounters() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

constexpr SIZE_T kMiB = 1024 * 1024;

using StoredObjectTrust = PictureServerTest;

// The picture stream of a 10 KB object states 768 MiB: the load reads what
// is there, finds the stream shorter than stated, refuses the object as
// damaged, and its memory never comes near the stated size.
TEST_F(StoredObjectTrust, AStreamStatingMoreThanItHoldsIsDamagedAndTakesNoMemoryForTheClaim) {
    std::vector<BYTE> file = StoredObject(DataFile(L"quadrants.bmp"));
    ASSERT_FALSE(file.empty());
    ASSERT_LT(file.size(), 64 * 1024u);
    ASSERT_TRUE(StateStreamSize(file, picture_server::kPictureStream, 768 * kMiB));
    ComPtr<IStorage> storage = StorageOf(file);
    ASSERT_TRUE(storage);
    STATSTG stat{};
    {
        ComPtr<IStream> stream;
        ASSERT_EQ(S_OK, storage->OpenStream(picture_server::kPictureStream, nullptr,
                                            STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
        ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    }
    ASSERT_EQ(768 * kMiB, stat.cbSize.QuadPart) << "the storage does not state the size written";

    // The counters see memory the process touches (Wine gives its own
    // process's counters from the system's figures of it).
    const PROCESS_MEMORY_COUNTERS before = MemoryCounters();
    {
        std::vector<BYTE> touched(32 * kMiB, 1);
        const PROCESS_MEMORY_COUNTERS holding = MemoryCounters();
        ASSERT_GE(holding.WorkingSetSize, before.WorkingSetSize + 30 * kMiB) << "the counters do not follow memory";
        ASSERT_GE(holding.PeakWorkingSetSize, holding.WorkingSetSize);
    }

    const SIZE_T peakBefore = MemoryCounters().PeakWorkingSetSize;
    HRESULT hr = S_OK;
    ComPtr<IOleObject> object = LoadObject(storage.Get(), hr);
    EXPECT_EQ(picture_server::kDamagedObject, hr);
    EXPECT_FALSE(object);
    const SIZE_T peakAfter = MemoryCounters().PeakWorkingSetSize;
    EXPECT_LT(peakAfter, peakBefore + 16 * kMiB) << "the load took " << (peakAfter - peakBefore) / kMiB << " MiB";
}

}  // namespace
