// rvhost's output files: the temporary file beside a target, made under a
// fresh random name with CREATE_NEW, never in place of a file that is there,
// given up after a bounded number of names, removed unless it replaced its
// target; and the check of a target before any work.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/text_conversions.h"
#include "rvhost/output_files.h"

#include "support/import_hook.h"
#include "support/files.h"

namespace {

using rvtest::Exists;
using rvtest::ReadAll;
using rvtest::WriteAll;

using rvhost::TemporaryFile;

// Random bytes a test chooses: every call gives the byte `g_byte`, then
// moves it on by `g_step`; the calls are counted.
BYTE g_byte = 0;
BYTE g_step = 0;
int g_calls = 0;
bool ChosenBytes(BYTE* bytes, ULONG count) {
    ++g_calls;
    for (ULONG i = 0; i < count; ++i) bytes[i] = g_byte;
    g_byte = BYTE(g_byte + g_step);
    return true;
}
bool NoBytes(BYTE*, ULONG) {
    ++g_calls;
    return false;
}

// The name ChosenBytes gives beside `target` for the byte b.
std::wstring NameOfByte(const std::wstring& target, BYTE b) {
    wchar_t hex[3];
    wsprintfW(hex, L"%02x", b);
    std::wstring name = target + L".";
    for (int i = 0; i < 8; ++i) name += hex;
    return name + L".tmp";
}

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"rvhost_temporary_file_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        g_byte = 0, g_step = 0, g_calls = 0;
    }
    void TearDown() override {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((m_folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring path = File(found.cFileName);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveDirectoryW(path.c_str());
                } else {
                    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(m_folder.c_str());
    }
    std::wstring File(const std::wstring& name) const { return m_folder + L"\\" + name; }
    // The names of the folder's files that are not `but`.
    int OtherFiles(const std::wstring& but) const {
        int count = 0;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((m_folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return 0;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && File(found.cFileName) != but) ++count;
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return count;
    }

    std::wstring m_folder;
};

TEST_F(TemporaryFileTest, IsMadeBesideItsTargetUnderAFreshRandomName) {
    const std::wstring target = File(L"page.png");
    TemporaryFile first, second;
    std::wstring error;
    ASSERT_TRUE(first.Create(target, &error)) << rv::ToUtf8(error);
    ASSERT_TRUE(second.Create(target, &error)) << rv::ToUtf8(error);
    for (const TemporaryFile* file : {&first, &second}) {
        const std::wstring& path = file->Path();
        ASSERT_EQ(target.size() + 1 + 16 + 4, path.size()) << rv::ToUtf8(path);
        EXPECT_EQ(target + L".", path.substr(0, target.size() + 1));
        EXPECT_EQ(L".tmp", path.substr(path.size() - 4));
        EXPECT_EQ(std::wstring::npos, path.substr(target.size() + 1, 16).find_first_not_of(L"0123456789abcdef"));
        EXPECT_TRUE(Exists(path));
    }
    EXPECT_NE(first.Path(), second.Path()) << "one process, one target: still two names";
}

TEST_F(TemporaryFileTest, ANameThatIsThereIsNeverOpenedAndTheNextOneIsTried) {
    const std::wstring target = File(L"project.rvp");
    const std::wstring planted = NameOfByte(target, 0x00);
    WriteAll(planted, "planted by someone else");
    g_step = 1;
    std::wstring error;
    {
        TemporaryFile file;
        ASSERT_TRUE(file.Create(target, &error, &ChosenBytes)) << rv::ToUtf8(error);
        EXPECT_EQ(NameOfByte(target, 0x01), file.Path());
        EXPECT_EQ(2, g_calls);
        ASSERT_TRUE(file.Write("the project", &error)) << rv::ToUtf8(error);
        ASSERT_TRUE(file.ReplaceTarget(&error)) << rv::ToUtf8(error);
    }
    EXPECT_EQ("planted by someone else", ReadAll(planted));
    EXPECT_EQ("the project", ReadAll(target));
    EXPECT_FALSE(Exists(NameOfByte(target, 0x01))) << "renamed, so gone";
}

TEST_F(TemporaryFileTest, IsGivenUpAfterABoundedNumberOfTakenNames) {
    const std::wstring target = File(L"page.emf");
    const std::wstring planted = NameOfByte(target, 0x5A);
    WriteAll(planted, "planted");
    g_byte = 0x5A;  // every try the same name
    TemporaryFile file;
    std::wstring error;
    EXPECT_FALSE(file.Create(target, &error, &ChosenBytes));
    EXPECT_EQ(rvhost::kTemporaryNameTries, g_calls);
    EXPECT_NE(std::string::npos, rv::ToUtf8(error).find("every name tried for its temporary file is taken"))
        << rv::ToUtf8(error);
    EXPECT_NE(std::string::npos, error.find(target)) << rv::ToUtf8(error);
    EXPECT_EQ("planted", ReadAll(planted));
    EXPECT_EQ(0, OtherFiles(planted));
}

TEST_F(TemporaryFileTest, WithoutRandomBytesNoFileIsMade) {
    TemporaryFile file;
    std::wstring error;
    EXPECT_FALSE(file.Create(File(L"page.png"), &error, &NoBytes));
    EXPECT_EQ(1, g_calls);
    EXPECT_NE(std::string::npos, rv::ToUtf8(error).find("no random name")) << rv::ToUtf8(error);
    EXPECT_EQ(0, OtherFiles(L""));
}

TEST_F(TemporaryFileTest, GoesAwayUnlessItReplacedItsTarget) {
    const std::wstring target = File(L"page.png");
    WriteAll(target, "the page before");
    std::wstring path, error;
    {
        TemporaryFile file;
        ASSERT_TRUE(file.Create(target, &error)) << rv::ToUtf8(error);
        ASSERT_TRUE(file.Write("half a page", &error));
        path = file.Path();
    }
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ("the page before", ReadAll(target));
}

// WriteFile as a full disk answers it: failing with ERROR_DISK_FULL, or
// taking part of what it was given and saying nothing.
BOOL WINAPI FailingWrite(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
    *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFunction g_realWrite = nullptr;  // the system's, past the hook
BOOL WINAPI ShortWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    const BOOL done = g_realWrite(file, data, size / 2, written, overlapped);
    SetLastError(ERROR_SUCCESS);
    return done;
}

// A write the disk refuses says why, never "Success"; the target stays as it
// was and the temporary file goes.
TEST_F(TemporaryFileTest, AWriteTheDiskRefusesSaysWhy) {
    wchar_t diskFull[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_DISK_FULL, 0, diskFull,
                   256, nullptr);
    struct Case {
        const char* what;
        void* write;
        std::string said;
    } const cases[] = {
        {"a failing write", reinterpret_cast<void*>(&FailingWrite), rv::ToUtf8(diskFull).substr(0, 10)},
        {"a short write", reinterpret_cast<void*>(&ShortWrite), "the disk took 5 of 10 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring target = File(L"project.rvp");
        WriteAll(target, "before");
        std::wstring path, error;
        {
            TemporaryFile file;
            ASSERT_TRUE(file.Create(target, &error)) << rv::ToUtf8(error);
            path = file.Path();
            rvtest::ImportHook hook(GetModuleHandleW(nullptr), "WriteFile", c.write);
            ASSERT_TRUE(hook.Original()) << "the test program does not import WriteFile";
            g_realWrite = reinterpret_cast<WriteFileFunction>(hook.Original());
            EXPECT_FALSE(file.Write("0123456789", &error));
        }
        const std::string message = rv::ToUtf8(error);
        EXPECT_NE(std::string::npos, message.find(c.said)) << message;
        EXPECT_EQ(std::string::npos, message.find("Success")) << message;
        EXPECT_EQ("before", ReadAll(target));
        EXPECT_FALSE(Exists(path));
    }
}

// The target became read-only while the file was written: the rename is
// refused (under Wine it would replace the file), and the temporary goes.
TEST_F(TemporaryFileTest, ATargetMadeReadOnlyMeanwhileIsNotReplaced) {
    const std::wstring target = File(L"page.png");
    WriteAll(target, "kept");
    std::wstring path, error;
    {
        TemporaryFile file;
        ASSERT_TRUE(file.Create(target, &error)) << rv::ToUtf8(error);
        ASSERT_TRUE(file.Write("new page", &error));
        path = file.Path();
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
        EXPECT_FALSE(file.ReplaceTarget(&error));
        EXPECT_NE(std::string::npos, rv::ToUtf8(error).find("read-only")) << rv::ToUtf8(error);
        EXPECT_FALSE(Exists(path)) << "removed with the failure";
    }
    EXPECT_EQ("kept", ReadAll(target));
    EXPECT_FALSE(Exists(path));
}

TEST_F(TemporaryFileTest, TargetsAreCheckedForWhatWouldStopTheWrite) {
    WriteAll(File(L"existing.png"), "x");
    WriteAll(File(L"readonly.png"), "x");
    ASSERT_TRUE(SetFileAttributesW(File(L"readonly.png").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryW(File(L"folder.png").c_str(), nullptr));
    struct Case {
        const char* what;
        std::wstring path;
        const char* refusal;  // null: accepted
    } const cases[] = {
        {"a new file", File(L"new.png"), nullptr},
        {"a file that is there", File(L"existing.png"), nullptr},
        {"a read-only file", File(L"readonly.png"), "the file is read-only"},
        {"a folder", File(L"folder.png"), "it is a folder"},
        {"a folder, named with its backslash", File(L"folder.png\\"), "it is a folder"},
        {"a file in no folder", File(L"none\\new.png"), "there is no folder"},
    };
    for (const Case& c : cases) {
        std::wstring error;
        const bool accepted = rvhost::CheckOutputTarget(c.path, &error);
        EXPECT_EQ(c.refusal == nullptr, accepted) << c.what << ": " << rv::ToUtf8(error);
        if (!c.refusal) continue;
        const std::string message = rv::ToUtf8(error);
        EXPECT_NE(std::string::npos, message.find("cannot write " + rv::ToUtf8(c.path) + ": ")) << c.what << ": " << message;
        EXPECT_NE(std::string::npos, message.find(c.refusal)) << c.what << ": " << message;
    }
}

}  // namespace
