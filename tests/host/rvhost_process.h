// rvhost.exe run from a test as a user runs it: its output in a log file,
// its current user's hive a scratch key of the test's own, and the pages it
// writes read back.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <ole2.h>

#include "common/holders.h"
#include "rvhost/exit_codes.h"

#include "server/picture_server_fixture.h"
#include "support/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

// rvhost's exit codes, as the exit status of its process.
inline constexpr DWORD kExitDone = rvhost::kExitDone;
inline constexpr DWORD kExitFailed = rvhost::kExitFailed;
inline constexpr DWORD kExitUsage = rvhost::kExitUsage;
inline constexpr DWORD kExitCancelled = rvhost::kExitCancelled;
inline constexpr DWORD kExitPartlyPrinted = rvhost::kExitPartlyPrinted;

std::wstring Quoted(const std::wstring& path);
using rvtest::ReadAll;

// For the holder's lifetime every rvhost started from this process takes a
// scratch key below the real current user as its hive (rvhost's
// RVHOST_USER_HIVE); the key goes with the holder.
class RvhostUserHive {
public:
    RvhostUserHive();
    RvhostUserHive(const RvhostUserHive&) = delete;
    RvhostUserHive& operator=(const RvhostUserHive&) = delete;
    ~RvhostUserHive();

    // Whether the scratch hive holds the key (a path below it).
    bool Holds(const wchar_t* key) const;

private:
    std::wstring m_name;
};

// Whether the real current user's hive holds the key: what rvhost under test
// must never write there.
bool RealUserHiveHolds(const wchar_t* key);

// rvhost.exe started with these arguments, its stdout and stderr together
// in `log`: the one beside the test, or the program given.
class RvhostProcess {
public:
    RvhostProcess(const std::wstring& arguments, const std::wstring& log, const std::wstring& program = {});
    RvhostProcess(const RvhostProcess&) = delete;
    RvhostProcess& operator=(const RvhostProcess&) = delete;
    // Ends one left waiting in a dialog that no step answered.
    ~RvhostProcess();

    // The visible, enabled top-level window of the process with that
    // caption, waited for; null when none comes or the process ends first.
    HWND WaitForWindow(const wchar_t* caption) const;
    bool WaitUntilGone(HWND window) const;
    // Waits for the end; the exit code (0xFFFFFFFF when it did not end), and
    // the output in *output.
    DWORD Finish(std::string* output);

private:
    std::wstring m_log;
    rv::UniqueHandleObject m_process;
    DWORD m_id = 0;
};

struct CommandRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;  // stdout and stderr together
};

// Runs rvhost to its end: the one beside the test, or the program given.
CommandRun RunRvhost(const std::wstring& arguments, const std::wstring& log, const std::wstring& program = {});

// What the tests of rvhost as a program share: OLE started for the program,
// the picture server registered for each test, the hive of every rvhost it
// starts redirected, a scratch folder, and rvhost run with its log there.
class RvhostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ole.emplace();
        ASSERT_TRUE(s_ole->Started());
    }
    static void TearDownTestSuite() { s_ole.reset(); }
    void SetUp() override { ASSERT_EQ(S_OK, server.Register()); }
    void TearDown() override { server.Unregister(); }

    std::wstring Log() const { return scratch.File(L"rvhost.log"); }
    CommandRun Run(const std::wstring& arguments) const { return RunRvhost(arguments, Log()); }

    RvhostUserHive userHive;
    servertest::ServerDll server;
    servertest::ScratchFolder scratch;

private:
    static inline std::optional<rvtest::ScopedOleInitialization> s_ole;
};

// A run that must fail: its exit code, and a part of its message.
struct FailingRun {
    const char* what;
    std::wstring arguments;
    DWORD exitCode;
    const char* message;
};
// Runs rvhost and expects that exit code and the message in its output.
void ExpectFailure(const FailingRun& run, const std::wstring& log);

// A picture file read back through WIC: its container format (PNG, BMP...),
// width, height and 0x00RRGGBB pixels; no pixels when it cannot be read.
struct Picture {
    GUID format{};
    UINT width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(UINT x, UINT y) const { return pixels[std::size_t(y) * width + x] & 0x00FFFFFF; }
};
Picture ReadPicture(const std::wstring& path);

// The quadrants picture (red, green / blue, yellow, 4:3) fitted and centred
// into a 656 x 432 page with a 16-pixel margin: a 624 x 400 frame, so the
// picture is 533 x 400 with white bands left and right.
inline constexpr wchar_t kQuadrantsPageSize[] = L"656x432";
void ExpectFittedQuadrants(const Picture& page);

}  // namespace hosttest
