// What a stored object says of itself is not trusted: a stream's stated size
// is no allocation (the load goes by the bytes really there), and the file
// name a storage records is read or written only when that file was named
// in this process.
#include <windows.h>
#include <psapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/picture_files.h"
#include "server/picture_server_fixture.h"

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

// The file names a stored object may bring, and what each lets it do.
class RecordedFile : public PictureServerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.bmp").c_str(), named.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(DataFile(L"quadrants_mirrored.bmp").c_str(), other.c_str(), FALSE));
    }

    // An object embedded from `named` (which names it in this process),
    // stored with `recorded` as the file it came from, and loaded again.
    ComPtr<IOleObject> StoredRecording(const std::wstring& recorded) {
        std::vector<BYTE> file = StoredObject(named);
        ComPtr<IStorage> storage = file.empty() ? nullptr : StorageOf(file);
        if (!storage) return nullptr;
        ComPtr<IStream> stream;
        if (FAILED(storage->CreateStream(picture_server::kSourceStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE,
                                         0, 0, &stream)))
            return nullptr;
        ULONG written = 0;
        stream->Write(recorded.data(), static_cast<ULONG>(recorded.size() * sizeof(wchar_t)), &written);
        stream.Reset();
        HRESULT hr = E_FAIL;
        return LoadObject(storage.Get(), hr);
    }

    // Files of this test's own: what one test names stays unnamed for the others.
    static std::wstring TestFile(const ScratchFolder& folder, const char* role) {
        const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                                 role + ".bmp";
        return folder.File(std::wstring(name.begin(), name.end()).c_str());
    }

    ScratchFolder scratch;
    const std::wstring named = TestFile(scratch, "named");
    // A file the test does not name at first: its picture is the mirrored one.
    const std::wstring other = TestFile(scratch, "other");
};

// What GetCurFile answers: the name and S_OK, or S_FALSE.
HRESULT CurrentFile(IOleObject* object, std::wstring& name) {
    ComPtr<IPersistFile> file;
    HRESULT hr = object->QueryInterface(IID_PPV_ARGS(&file));
    if (FAILED(hr)) return hr;
    LPOLESTR current = nullptr;
    hr = file->GetCurFile(&current);
    name = current ? current : L"";
    CoTaskMemFree(current);
    return hr;
}

HRESULT SaveToCurrentFile(IOleObject* object) {
    ComPtr<IPersistFile> file;
    HRESULT hr = object->QueryInterface(IID_PPV_ARGS(&file));
    return SUCCEEDED(hr) ? file->Save(nullptr, FALSE) : hr;
}

bool DrawsMirrored(IOleObject* object) {
    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    return DrawInto(object, canvas, {0, 0, kPictureWidth, kPictureHeight}) == S_OK &&
           ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, kMirroredQuadrants);
}

// A stored object naming a file no one named here neither reads it (reload)
// nor writes it (Save without a name), and has no file of its own; nor
// does one naming a file under another spelling, or with a NUL in it.
TEST_F(RecordedFile, AFileNotNamedInThisProcessIsNeitherReadNorWritten) {
    const std::vector<BYTE> otherBytes = FileBytes(other);
    const std::wstring withNul = named + std::wstring(1, L'\0') + L"x";
    const struct {
        const char* what;
        std::wstring recorded;
    } cases[] = {
        {"another file", other},
        {"a file on a share", L"\\\\no-such-host\\share\\picture.bmp"},
        {"a named file's name with a NUL and more", withNul},
        {"nothing", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IOleObject> object = StoredRecording(c.recorded);
        ASSERT_TRUE(object);
        EXPECT_EQ(picture_server::kNoFileNamed,
                  object->DoVerb(picture_server::kVerbReload, nullptr, nullptr, 0, nullptr, nullptr));
        EXPECT_FALSE(DrawsMirrored(object.Get()));
        EXPECT_EQ(picture_server::kNoFileNamed, SaveToCurrentFile(object.Get()));
        std::wstring current;
        EXPECT_EQ(S_FALSE, CurrentFile(object.Get(), current));
        EXPECT_EQ(L"*.bmp;*.png;*.jpg;*.jpeg;*.gif", current);
    }
    EXPECT_EQ(otherBytes, FileBytes(other));
}

// A file named in this process (here by embedding it) may be read again by a
// stored object that records it, but Save without a name writes only the
// object's own file: one given to that object by name.
TEST_F(RecordedFile, AFileNamedInThisProcessIsReadAgainButOnlyTheObjectsOwnFileIsWritten) {
    ComPtr<IOleObject> object = StoredRecording(named);
    ASSERT_TRUE(object);
    const std::vector<BYTE> before = FileBytes(named);
    EXPECT_EQ(picture_server::kNoFileNamed, SaveToCurrentFile(object.Get()));
    std::wstring current;
    EXPECT_EQ(S_FALSE, CurrentFile(object.Get(), current));
    ASSERT_TRUE(CopyFileW(other.c_str(), named.c_str(), FALSE));
    ASSERT_EQ(S_OK, object->DoVerb(picture_server::kVerbReload, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(DrawsMirrored(object.Get()));
    EXPECT_EQ(S_FALSE, CurrentFile(object.Get(), current));

    // Named to the object: its own file, which Save without a name writes.
    ComPtr<IPersistFile> file;
    ASSERT_EQ(S_OK, object.As(&file));
    const std::wstring target = scratch.File(L"saved.bmp");
    ASSERT_EQ(S_OK, file->Save(target.c_str(), TRUE));
    EXPECT_EQ(S_OK, CurrentFile(object.Get(), current));
    EXPECT_EQ(0, _wcsicmp(target.c_str(), current.c_str()));
    ASSERT_TRUE(DeleteFileW(target.c_str()));
    EXPECT_EQ(S_OK, file->Save(nullptr, FALSE));
    EXPECT_EQ(FileBytes(other), FileBytes(target));
    EXPECT_EQ(before, FileBytes(DataFile(L"quadrants.bmp")));
}

// A stored object whose file the user then names (IPersistFile::Load) has
// that file as its own.
TEST_F(RecordedFile, AFileGivenByNameBecomesTheObjectsOwn) {
    ComPtr<IOleObject> object = StoredRecording(other);
    ASSERT_TRUE(object);
    ComPtr<IPersistFile> file;
    ASSERT_EQ(S_OK, object.As(&file));
    ASSERT_EQ(S_OK, file->Load(other.c_str(), STGM_READ));
    std::wstring current;
    EXPECT_EQ(S_OK, CurrentFile(object.Get(), current));
    EXPECT_EQ(0, _wcsicmp(other.c_str(), current.c_str()));
    EXPECT_EQ(S_OK, object->DoVerb(picture_server::kVerbReload, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(DrawsMirrored(object.Get()));
    EXPECT_EQ(S_OK, SaveToCurrentFile(object.Get()));
}

}  // namespace
