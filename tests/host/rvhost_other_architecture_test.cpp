// Projects taken between the 32-bit and the 64-bit build: this build's rvhost
// and the other build's (its folder given by the build configuration) save
// the same picture into the same bytes, each loads and draws what the other
// saved, and this build's module writes back what the other saved byte for
// byte. Both picture servers are registered, each by the regsvr32 of its own
// bitness. Skipped, saying why, when the other build is not there.
#include <ole2.h>

#include <optional>
#include <string>
#include <vector>

#include "common/text_conversions.h"
#include "rvhost/project_file.h"

#include "host/rvhost_process.h"
#include "server/picture_server_fixture.h"
#include "support/stored_streams.h"
#include "support/system_bitness.h"
#include "support/files.h"

namespace {

using rvtest::Exists;
using rvtest::ReadAll;

using servertest::DataFile;
using servertest::ScratchFolder;
using servertest::ServerDll;
using namespace hosttest;
using rvtest::ComPtr;

constexpr bool k64Bit = sizeof(void*) == 8;
constexpr const char* kThisBuild = k64Bit ? "64-bit" : "32-bit";
constexpr const char* kOtherBuild = k64Bit ? "32-bit" : "64-bit";

// The other build's folder of programs as this process names it: the build
// gives a Unix path, which Wine shows on drive Z:.
std::wstring OtherBuildBin() {
    const std::string unix = RV_OTHER_BUILD_BIN;
    if (unix.empty() || unix.front() != '/') return std::wstring(unix.begin(), unix.end());
    std::wstring path = L"Z:";
    for (char c : unix) path += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
    return path;
}

// The regsvr32 of the other bitness: seen from a 64-bit process the 32-bit
// one is in SysWOW64; from a 32-bit one the 64-bit one is in "sysnative",
// since "system32" names SysWOW64 there.
std::wstring OtherRegsvr32() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + (k64Bit ? L"\\SysWOW64\\regsvr32.exe" : L"\\sysnative\\regsvr32.exe");
}

// Runs the program to its end; its exit code, 0xFFFFFFFF when it did not run or end.
DWORD RunToEnd(const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = Quoted(program) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 0xFFFFFFFF;
    const rv::UniqueHandleObject processHandle(process.hProcess), thread(process.hThread);
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    return code;
}

std::vector<rvhost::StoredObject> ReadProject(const std::wstring& path) {
    std::vector<rvhost::StoredObject> objects;
    std::wstring error;
    EXPECT_TRUE(rvhost::ReadProjectFile(path, &objects, &error)) << rv::ToUtf8(error);
    return objects;
}

class OtherArchitecture : public rvtest::ModuleTest {
protected:
    static void SetUpTestSuite() {
        ModuleTest::SetUpTestSuite();
        s_ole.emplace();
        ASSERT_TRUE(s_ole->Started());
    }
    static void TearDownTestSuite() {
        s_ole.reset();
        ModuleTest::TearDownTestSuite();
    }

    void SetUp() override {
        if (OtherBuildBin().empty()) GTEST_SKIP() << "configured without the " << kOtherBuild << " build";
        if (!rvtest::SystemHasBothBitnesses())
            GTEST_SKIP() << "this is a 32-bit system (a 32-bit Wine prefix): no 64-bit program runs here";
        if (!Exists(OtherRvhost()))
            GTEST_SKIP() << "the " << kOtherBuild << " build has no rvhost.exe in "
                         << rv::ToUtf8(OtherBuildBin()) << ": build it first";
        ASSERT_EQ(S_OK, server.Register());
        ASSERT_EQ(0u, RunToEnd(OtherRegsvr32(), L"/s " + Quoted(OtherServer())))
            << "the " << kOtherBuild << " picture server registered by the " << kOtherBuild << " regsvr32";
        otherServerRegistered = true;
    }
    void TearDown() override {
        if (otherServerRegistered) RunToEnd(OtherRegsvr32(), L"/u /s " + Quoted(OtherServer()));
        server.Unregister();
        ModuleTest::TearDown();
    }

    static std::wstring OtherRvhost() { return OtherBuildBin() + L"\\rvhost.exe"; }
    static std::wstring OtherServer() { return OtherBuildBin() + L"\\picture_server.dll"; }

    // rvhost of this build (program empty) or of the other.
    CommandRun RunRvhost(const std::wstring& program, const std::wstring& arguments) const {
        return hosttest::RunRvhost(arguments, scratch.File(L"rvhost.log"), program);
    }

    std::wstring SaveQuadrants(const std::wstring& program, const wchar_t* projectName) const {
        const std::wstring project = scratch.File(projectName);
        const CommandRun run =
            RunRvhost(program, L"save " + Quoted(DataFile(L"quadrants.png")) + L" --project " + Quoted(project));
        EXPECT_EQ(kExitDone, run.exitCode) << run.output;
        return project;
    }

    RvhostUserHive userHive;
    ServerDll server;
    ScratchFolder scratch;
    bool otherServerRegistered = false;

private:
    static inline std::optional<rvtest::ScopedOleInitialization> s_ole;
};

TEST_F(OtherArchitecture, BothSaveThePictureIntoTheSameBytes) {
    const std::string own = ReadAll(SaveQuadrants({}, L"own.rvp"));
    const std::string other = ReadAll(SaveQuadrants(OtherRvhost(), L"other.rvp"));
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(own == other) << kThisBuild << " " << own.size() << " bytes, " << kOtherBuild << " " << other.size();
}

TEST_F(OtherArchitecture, EachLoadsAndDrawsWhatTheOtherSaved) {
    const struct {
        const char* what;
        std::wstring saver, loader;
    } cases[] = {
        {"saved by the other build, drawn by this one", OtherRvhost(), {}},
        {"saved by this build, drawn by the other", {}, OtherRvhost()},
    };
    std::vector<Picture> pages;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring project = SaveQuadrants(c.saver, L"project.rvp");
        const std::wstring page = scratch.File(L"page.png");
        const CommandRun run = RunRvhost(
            c.loader, L"load " + Quoted(project) + L" --out " + Quoted(page) + L" --size " + kQuadrantsPageSize);
        ASSERT_EQ(kExitDone, run.exitCode) << run.output;
        pages.push_back(ReadPicture(page));
        ExpectFittedQuadrants(pages.back());
    }
    EXPECT_TRUE(pages[0].pixels == pages[1].pixels) << "both builds draw the same pixels";
}

// Loaded and unchanged, the object writes back the block the other build
// stored, and so the whole stream, byte for byte.
TEST_F(OtherArchitecture, ThisModuleWritesBackWhatTheOtherStoredByteForByte) {
    const std::vector<rvhost::StoredObject> objects = ReadProject(SaveQuadrants(OtherRvhost(), L"other.rvp"));
    ASSERT_EQ(1u, objects.size());
    const std::string& stored = objects[0].stream;
    HRESULT hr = E_UNEXPECTED;
    ComPtr<rv::IRvXObject> object = Module().NewObject(&hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_EQ(S_OK, object->SetParameters(rvtest::StreamOf(stored).Get()));
    ComPtr<IStream> written = rvtest::StreamOf("");
    ASSERT_EQ(S_OK, object->GetParameters(written.Get()));
    const std::string resaved = rvtest::BytesOf(written.Get());
    EXPECT_TRUE(resaved == stored) << "stored " << stored.size() << " bytes, written back " << resaved.size();
}

// The two servers share the ProgIDs and the file extensions: unregistering
// one leaves what the other needs, and files still embed with the other.
TEST_F(OtherArchitecture, UnregisteringOneServerLeavesTheOtherWorking) {
    const struct {
        const char* what;
        std::wstring host;  // the rvhost of the server left registered
    } cases[] = {
        {"the other build's server unregistered", {}},
        {"this build's server unregistered", OtherRvhost()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.host.empty()) {
            ASSERT_EQ(0u, RunToEnd(OtherRegsvr32(), L"/u /s " + Quoted(OtherServer())));
        } else {
            ASSERT_EQ(0u, RunToEnd(OtherRegsvr32(), L"/s " + Quoted(OtherServer())));
            ASSERT_EQ(S_OK, server.Unregister());
        }
        const CommandRun run = RunRvhost(c.host, L"save " + Quoted(DataFile(L"quadrants.png")) + L" --project " +
                                                     Quoted(scratch.File(L"project.rvp")));
        EXPECT_EQ(kExitDone, run.exitCode) << run.output;
    }
}

// A module of the other architecture cannot be loaded, and rvhost says why.
TEST_F(OtherArchitecture, AModuleOfTheOtherBuildIsRefusedWithAMessage) {
    const std::wstring otherModule = OtherBuildBin() + L"\\nvrv20oc.rvx";
    ASSERT_TRUE(Exists(otherModule));
    const std::string bits = k64Bit ? "64" : "32";
    const std::string message = "is no module for a " + bits + "-bit program like this rvhost";
    ExpectFailure({"the other build's module", L"describe " + Quoted(otherModule), 1, message.c_str()},
                  scratch.File(L"rvhost.log"));
}

}  // namespace
