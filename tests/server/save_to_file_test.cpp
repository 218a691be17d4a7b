// IPersistFile::Save with a name writes the picture file whole or not at all:
// a write that fails part way, or a read-only file, leaves the file that was
// there, and nothing else is left beside it.
#include <optional>
#include <string>
#include <vector>

#include "server/picture_files.h"
#include "server/picture_server_fixture.h"
#include "support/import_hook.h"

namespace {

using namespace servertest;

// WriteFile as a disk that fills up: half of what is asked is written, then
// the write fails.
using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
// Saves an embedded quadrants.bmp over target.bmp, which starts as a copy of another picture, so
// old and new bytes can be told apart. One test makes the save fail, through a hook on the DLL's
// WriteFile import or a read-only target, and expects the old bytes, no extra file and no current
// name. The other lets it succeed and expects the new bytes and the name remembered. The
// replacement function calls the real one through this pointer, which must be set before Save
// runs.
WriteFileFunction g_realWriteFile = nullptr;

BOOL WINAPI WriteHalfThenFail(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    DWORD done = 0;
    // Asked for 1000 bytes, it really writes 500, so a partly written file exists when the failure
    // is reported.
    g_realWriteFile(file, data, size / 2, &done, overlapped);
    if (written) *written = done;
    // Set after the real write, which may change the last error itself; the test expects this code
    // back from Save.
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// The names of the files in `folder`.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // Leaves out "." and ".." along with real subfolders.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

class SaveToFile : public PictureServerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyFileW(DataFile(L"quadrants_mirrored.bmp").c_str(), target.c_str(), FALSE));
        Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"));
        ASSERT_EQ(S_OK, embedded.hr);
        ASSERT_EQ(S_OK, embedded.object.As(&file));
    }
    // The read-only case leaves the attribute set, which would stop the file from being deleted.
    // Runs before the members, the scratch folder included, are destroyed.
    void TearDown() override { SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL); }

    ScratchFolder scratch;
    // The order of these members matters: target is built from scratch, and folder from target.
    const std::wstring target = scratch.File(L"target.bmp");
    const std::wstring folder = target.substr(0, target.rfind(L'\\'));
    ComPtr<IPersistFile> file;
};

TEST_F(SaveToFile, ASaveThatFailsLeavesTheFileThatWasThere) {
    const std::vector<BYTE> before = FileBytes(target);
    const struct {
        const char* what;
        bool readOnly;
        bool failingWrites;
        HRESULT expected;
    } cases[] = {
        {"a write that fails part way", false, true, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
        {"a read-only file", true, false, E_ACCESSDENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), c.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
        {
            std::optional<rvtest::ImportHook> hook;
            if (c.failingWrites) {
                hook.emplace(GetModuleHandleW(picture_server::kDllFile), "WriteFile",
                             reinterpret_cast<void*>(&WriteHalfThenFail));
                g_realWriteFile = reinterpret_cast<WriteFileFunction>(hook->Original());
                ASSERT_TRUE(g_realWriteFile) << "the server writes files without WriteFile";
            }
            EXPECT_EQ(c.expected, file->Save(target.c_str(), TRUE));
        }
        EXPECT_EQ(before, FileBytes(target));
        EXPECT_EQ(std::vector<std::wstring>{L"target.bmp"}, FilesIn(folder));
        LPOLESTR current = nullptr;
        // S_FALSE means no current file: a failed save must not adopt the name, even though TRUE
        // asked for it to be remembered. The string returned is still the caller's to free.
        EXPECT_EQ(S_FALSE, file->GetCurFile(&current));
        CoTaskMemFree(current);
    }
}

TEST_F(SaveToFile, ASaveReplacesTheFileWhole) {
    ASSERT_EQ(S_OK, file->Save(target.c_str(), TRUE));
    EXPECT_EQ(FileBytes(DataFile(L"quadrants.bmp")), FileBytes(target));
    EXPECT_EQ(std::vector<std::wstring>{L"target.bmp"}, FilesIn(folder));
    LPOLESTR current = nullptr;
    ASSERT_EQ(S_OK, file->GetCurFile(&current));
    EXPECT_EQ(0, _wcsicmp(target.c_str(), current));
    CoTaskMemFree(current);
}

}  // namespace
