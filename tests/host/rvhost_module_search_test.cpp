// Where the module's libraries come from. A host loads the module from a
// folder of its own with the maker's libraries beside it: they are taken
// from there, and copies of their names planted in the current folder never
// are; the system's dialog libraries come from the system's folder only.
// rvhost runs from a folder of its own here too, with nothing beside it.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/module_function.h"

#include "host/rvhost_process.h"
#include "support/test_support.h"

namespace {

using namespace hosttest;

constexpr wchar_t kPlantedLibrary[] = L"planted_library.dll";
const wchar_t* const kMakerLibraries[] = {L"NVUT20.DLL", L"ZADI20.DLL"};

// A folder of the test's own with the folders below it, removed with them.
class FolderTree {
public:
    FolderTree() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_root = std::wstring(temp) + L"rvhost_module_search_" + std::to_wstring(GetCurrentProcessId());
        Remove(m_root);
        CreateDirectoryW(m_root.c_str(), nullptr);
    }
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;
    ~FolderTree() { Remove(m_root); }

    std::wstring Folder(const wchar_t* name) const {
        const std::wstring path = m_root + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }

private:
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring path = folder + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_root;
};

// The current folder for the holder's lifetime; rvhost started meanwhile
// starts in it.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t old[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, old);
        m_old = old;
        SetCurrentDirectoryW(folder.c_str());
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    ~CurrentFolder() { SetCurrentDirectoryW(m_old.c_str()); }

private:
    std::wstring m_old;
};

bool Copy(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE; }

class ModuleSearch : public ::testing::Test {
protected:
    void SetUp() override {
        host = tree.Folder(L"host");
        module = tree.Folder(L"module");
        work = tree.Folder(L"work");
        ASSERT_TRUE(Copy(rvtest::BesideExe(L"rvhost.exe"), host + L"\\rvhost.exe"));
        ASSERT_TRUE(Copy(rvtest::BesideExe(L"nvrv20oc.rvx"), module + L"\\nvrv20oc.rvx"));
        for (const wchar_t* library : kMakerLibraries)
            ASSERT_TRUE(Copy(rvtest::BesideExe(library), module + L"\\" + library));
    }

    // rvhost describe of the module in the module folder, started from the
    // work folder.
    CommandRun Describe(const std::wstring& modulePath) const {
        const CurrentFolder current(work);
        return RunRvhost(L"describe " + Quoted(modulePath), tree.Folder(L"log") + L"\\rvhost.log", host + L"\\rvhost.exe");
    }
    static void ExpectLoaded(const CommandRun& run, const char* what) {
        EXPECT_EQ(kExitDone, run.exitCode) << what << ": " << run.output;
        EXPECT_NE(std::string::npos, run.output.find("nvrv20oc.rvx loaded")) << what << ": " << run.output;
        EXPECT_NE(std::string::npos, run.output.find("new report object:")) << what << ": " << run.output;
    }

    RvhostUserHive userHive;
    FolderTree tree;
    std::wstring host, module, work;
};

TEST_F(ModuleSearch, TheMakersLibrariesComeFromBesideTheModule) {
    ExpectLoaded(Describe(module + L"\\nvrv20oc.rvx"), "the module in a folder of its own");
}

// Copies without the libraries' functions in the current folder: were they
// taken, the module would not load.
TEST_F(ModuleSearch, CopiesPlantedInTheCurrentFolderAreNeverTaken) {
    for (const wchar_t* library : kMakerLibraries)
        ASSERT_TRUE(Copy(rvtest::BesideExe(kPlantedLibrary), work + L"\\" + library));
    ExpectLoaded(Describe(module + L"\\nvrv20oc.rvx"), "planted copies in the current folder");
}

// A module named relative to the current folder is that folder's file, its
// libraries beside it.
TEST_F(ModuleSearch, AModuleNamedRelativeToTheCurrentFolderIsFound) {
    work = module;
    ExpectLoaded(Describe(L"nvrv20oc.rvx"), "the module named by its name alone");
}

// A library of the system is taken from the system's folder only: the copy
// of that name in the current folder (and beside this program) is not.
TEST(SystemLibrary, IsTakenFromTheSystemFolderOnly) {
    const CurrentFolder current(rvtest::BesideExe(L""));
    // Asked first: once loaded, a library is found by its name alone.
    EXPECT_FALSE(rv::UniqueModule(rv::LoadSystemLibrary(kPlantedLibrary)));
    EXPECT_TRUE(rv::UniqueModule(LoadLibraryW(kPlantedLibrary))) << "the plain search finds the planted library";

    const rv::UniqueModule oledlg(rv::LoadSystemLibrary(L"oledlg.dll"));
    ASSERT_TRUE(oledlg);
    wchar_t path[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetModuleFileNameW(oledlg.Get(), path, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(CSTR_EQUAL, CompareStringOrdinal(path, int(wcslen(system)), system, -1, TRUE)) << "from " << path;
    EXPECT_NE(nullptr, rv::ModuleFunction<void (*)()>(oledlg.Get(), "OleUIInsertObjectA"));
}

}  // namespace
