// rvhost end to end, as a user runs it: render a picture file into a PNG,
// save objects in a project, load the project after the file is deleted and
// the picture server unregistered, inspect it, and each bad input: a clear
// message, a non-zero exit, and no project left half-written.
#include <ole2.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <common/text_conversions.h>
#include <rvhost/project_file.h>

#include "host/rvhost_process.h"
#include "server/picture_server_fixture.h"
#include "support/registered_test_class.h"
#include "support/stored_streams.h"

namespace {

using servertest::DataFile;
using servertest::ScratchFolder;
using servertest::ServerDll;
using namespace hosttest;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteAll(const std::wstring& path, const std::string& bytes) {
    std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

class Rvhost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }
    void SetUp() override { ASSERT_EQ(S_OK, server.Register()); }
    void TearDown() override { server.Unregister(); }

    std::wstring Log() const { return scratch.File(L"rvhost.log"); }
    CommandRun RunRvhost(const std::wstring& arguments) const { return hosttest::RunRvhost(arguments, Log()); }

    RvhostUserHive userHive;
    ServerDll server;
    ScratchFolder scratch;
};

TEST_F(Rvhost, RenderDrawsThePictureFittedAndCentred) {
    const std::wstring page = scratch.File(L"page.png");
    const CommandRun run = RunRvhost(L"render " + Quoted(DataFile(L"quadrants.png")) + L" --out " + Quoted(page) +
                                  L" --size " + kQuadrantsPageSize);
    ASSERT_EQ(0u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("page.png")) << "prints where the page is: " << run.output;
    ExpectFittedQuadrants(ReadPng(page));
}

TEST_F(Rvhost, LoadDrawsTheStoredSnapshotWithTheFileAndTheServerGone) {
    const std::wstring picture = scratch.File(L"picture.png");
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.png").c_str(), picture.c_str(), FALSE));
    const std::wstring project = scratch.File(L"project.rvp");
    CommandRun run = RunRvhost(L"save " + Quoted(picture) + L" --project " + Quoted(project));
    ASSERT_EQ(0u, run.exitCode) << run.output;

    ASSERT_TRUE(DeleteFileW(picture.c_str()));
    ASSERT_EQ(S_OK, server.Unregister());
    const std::wstring page = scratch.File(L"loaded.png");
    run = RunRvhost(L"load " + Quoted(project) + L" --out " + Quoted(page) + L" --size " + kQuadrantsPageSize);
    ASSERT_EQ(0u, run.exitCode) << run.output;
    ExpectFittedQuadrants(ReadPng(page));
}

TEST_F(Rvhost, InspectPrintsTheRecordAndTheBlock) {
    const std::wstring project = scratch.File(L"project.rvp");
    ASSERT_EQ(0u, RunRvhost(L"save " + Quoted(DataFile(L"quadrants.png")) + L" " + Quoted(DataFile(L"quadrants.bmp")) +
                                L" --project " + Quoted(project))
                      .exitCode);
    const CommandRun run = RunRvhost(L"inspect " + Quoted(project));
    ASSERT_EQ(0u, run.exitCode) << run.output;
    for (const char* expected : {"2 objects", "field 1 record version    \"2\"", "field 2 content provided  \"1\"",
                                 "field 4 content type      \"1\"", "quadrants.bmp\"", "0x434F4442 (OLE container)",
                                 "draw aspect      1 (content)", "(all there)", "RvSample.Picture.1"})
        EXPECT_NE(std::string::npos, run.output.find(expected)) << expected << " in\n" << run.output;
}

TEST_F(Rvhost, BadInputGetsAMessageAndANonZeroExit) {
    const std::wstring project = scratch.File(L"bad.rvp");
    const std::wstring notProject = scratch.File(L"not_a_project.rvp");
    WriteAll(notProject, "hello, world");
    const std::wstring truncated = scratch.File(L"truncated.rvp");
    ASSERT_EQ(0u, RunRvhost(L"save " + Quoted(DataFile(L"quadrants.png")) + L" --project " + Quoted(project))
                      .exitCode);
    const std::string whole = ReadAll(project);
    WriteAll(truncated, whole.substr(0, whole.size() / 2));
    // A bitmap's headers for 12000 x 9000 pixels of 24 bits, past what the
    // picture server takes, and no pixels: the size alone refuses it.
    const std::wstring huge = scratch.File(L"huge.bmp");
    {
        std::string bmp = "BM";
        const auto le = [&bmp](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) bmp += char((v >> (8 * i)) & 0xFF);
        };
        le(54, 4), le(0, 4), le(54, 4);                 // file size, reserved, offset of the bits
        le(40, 4), le(12000, 4), le(9000, 4), le(1, 2), le(24, 2);
        for (int i = 0; i < 6; ++i) le(0, 4);          // compression, sizes, resolutions, colours
        WriteAll(huge, bmp);
    }
    const std::wstring out = L" --out " + Quoted(scratch.File(L"x.png"));

    const FailingRun cases[] = {
        {"no command", L"", 2, "no command given"},
        {"unknown command", L"paint", 2, "unknown command"},
        {"unknown option", L"render a.png --colour red" + out, 2, "unknown option --colour"},
        {"bad size", L"render a.png --size 0x10" + out, 2, "--size wants"},
        {"bad destination", L"render a.png --dest 7" + out, 2, "--dest wants"},
        {"option without its value", L"render a.png --out", 2, "needs a value"},
        {"an option of another command", L"load a.rvp --stretch" + out, 2, "load takes no --stretch"},
        {"a variable without its value", L"describe --set width", 2, "--set wants NAME=VALUE, not \"width\""},
        {"missing file", L"render " + Quoted(scratch.File(L"none.png")) + out, 1, "no such file"},
        // U+FF3C is no character of 1252 and U+0E01 none of 932.
        {"name the code page cannot store", L"render " + Quoted(scratch.File(L"a\uFF3C\u0E01.png")) + out, 1,
         "has characters that the ANSI code page"},
        {"file its server refuses", L"render " + Quoted(DataFile(L"not_a_picture.bmp")) + out, 1,
         "is damaged or not a picture"},
        {"picture past its server's limit", L"render " + Quoted(huge) + out, 1,
         "the picture is larger than its OLE server takes"},
        {"file no server embeds", L"render " + Quoted(notProject) + out, 1, "no OLE server on this machine"},
        {"missing project", L"load " + Quoted(scratch.File(L"none.rvp")) + out, 1, "cannot open project"},
        {"not a project", L"inspect " + Quoted(notProject), 1, "is not an rvhost project"},
        {"truncated project", L"load " + Quoted(truncated) + out, 1, "is truncated"},
    };
    for (const auto& c : cases) ExpectFailure(c, Log());
    EXPECT_FALSE(Exists(scratch.File(L"x.png"))) << "no page written for bad input";
}

// describe's variables: a whole number where the value is one, else a text.
TEST_F(Rvhost, DescribeGivesTheFormulasItsVariables) {
    struct Case {
        std::wstring arguments;
        const char* printed;
    } const cases[] = {
        {L"--set n=5 --formula n+1", "formula n+1: 6"},
        {L"--set n=-5 --formula n+1", "formula n+1: -4"},
        {L"--set n=5x --formula n", "formula n: 5x"},
        {L"--set n=99999999999 --formula n", "formula n: 99999999999"},  // past 32 bits: a text
    };
    for (const auto& c : cases) {
        const CommandRun run = RunRvhost(L"describe " + c.arguments);
        EXPECT_EQ(0u, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.printed)) << c.printed << " in\n" << run.output;
    }
}

// Work on several objects tells how far it got on stderr, a log getting plain
// lines; --quiet leaves only the final line.
TEST_F(Rvhost, SaveAndLoadReportTheirProgressUnlessQuiet) {
    const std::wstring project = scratch.File(L"three.rvp");
    const std::wstring files = Quoted(DataFile(L"quadrants.png")) + L" " + Quoted(DataFile(L"quadrants.bmp")) + L" " +
                               Quoted(DataFile(L"quadrants.png"));
    const std::wstring out = L" --out " + Quoted(scratch.File(L"three.png"));
    struct Case {
        const char* what;
        std::wstring arguments;
        std::vector<const char*> shown, hidden;
    } const cases[] = {
        {"save", L"save " + files + L" --project " + Quoted(project),
         {"saving 1 of 3\n", "saving 3 of 3\nsaved 3 objects"}, {}},
        {"load", L"load " + Quoted(project) + out, {"loading 1 of 3\n", "loading 3 of 3\nwrote "}, {}},
        {"quiet save", L"save " + files + L" --project " + Quoted(project) + L" --quiet", {"saved 3 objects"},
         {"saving"}},
        {"quiet load", L"load " + Quoted(project) + out + L" --quiet", {"wrote "}, {"loading"}},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunRvhost(c.arguments);
        ASSERT_EQ(0u, run.exitCode) << c.what << ": " << run.output;
        for (const char* text : c.shown) EXPECT_NE(std::string::npos, run.output.find(text)) << c.what << ": " << run.output;
        for (const char* text : c.hidden) EXPECT_EQ(std::string::npos, run.output.find(text)) << c.what << ": " << run.output;
    }
    // A failure's message follows the progress on a line of its own.
    const CommandRun failed = RunRvhost(L"save " + Quoted(DataFile(L"quadrants.bmp")) + L" " +
                                            Quoted(DataFile(L"not_a_picture.bmp")) + L" --project " +
                                            Quoted(scratch.File(L"failed.rvp")));
    EXPECT_EQ(1u, failed.exitCode);
    EXPECT_NE(std::string::npos, failed.output.find("saving 2 of 2\nrvhost: cannot embed")) << failed.output;
}

TEST_F(Rvhost, FailedSaveLeavesTheProjectAsItWas) {
    const std::wstring project = scratch.File(L"kept.rvp");
    ASSERT_EQ(0u, RunRvhost(L"save " + Quoted(DataFile(L"quadrants.png")) + L" --project " + Quoted(project))
                      .exitCode);
    const std::string before = ReadAll(project);
    // The second file cannot be embedded: nothing is written.
    const CommandRun run = RunRvhost(L"save " + Quoted(DataFile(L"quadrants.bmp")) + L" " +
                                  Quoted(DataFile(L"not_a_picture.bmp")) + L" --project " + Quoted(project));
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_TRUE(before == ReadAll(project)) << "the project changed";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(scratch.File(L"*.tmp*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, search) << "a temporary file left behind";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// {6A3E9D10-2B7C-4F58-9E41-0C8D7B6A5F33}: a component the test registers,
// with the recording server.
const CLSID kComponentClass = {0x6a3e9d10, 0x2b7c, 0x4f58, {0x9e, 0x41, 0x0c, 0x8d, 0x7b, 0x6a, 0x5f, 0x33}};
constexpr wchar_t kComponentProgId[] = L"RvTest.RvhostComponent";

// The kill flag of a class in the prefix's own local machine's hive (rvhost
// reads it there), while the holder lives.
class KilledInThePrefix {
public:
    explicit KilledInThePrefix(REFCLSID clsid) {
        wchar_t guid[40] = {};
        StringFromGUID2(clsid, guid, 40);
        m_key = std::wstring(L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\") + guid;
        rv::UniqueHkey key;
        const DWORD flags = 0x400;
        m_status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, key.Put(), nullptr);
        if (m_status == ERROR_SUCCESS)
            m_status = RegSetValueExW(key.Get(), L"Compatibility Flags", 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&flags), sizeof flags);
    }
    KilledInThePrefix(const KilledInThePrefix&) = delete;
    KilledInThePrefix& operator=(const KilledInThePrefix&) = delete;
    ~KilledInThePrefix() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_key.c_str()); }
    LSTATUS Status() const { return m_status; }

private:
    std::wstring m_key;
    LSTATUS m_status = ERROR_SUCCESS;
};

// A file or a stored object of a class the module refuses (no OLE object
// class, or killed) is refused by rvhost with the module's reason, and no
// object of the class is made to find it out: the class's server is never
// loaded, in the module or in rvhost.
TEST_F(Rvhost, ARefusedClassIsNamedWithoutMakingIt) {
    const std::wstring file = scratch.File(L"component.rvtestrvhost");
    WriteAll(file, "component");
    const std::wstring project = scratch.File(L"component.rvp");
    std::wstring error;
    ASSERT_TRUE(rvhost::WriteProjectFile(
        project, {{L"component.rvtestrvhost", rvtest::Record({"2", "1", "1", "0", ""}) +
                                                 rvtest::Framed(rvtest::ClassOnlyCompoundFile(kComponentClass))}},
        &error))
        << rv::ToUtf8(error);
    const std::wstring page = scratch.File(L"page.png");
    const std::wstring out = L" --out " + Quoted(page);
    constexpr char kNotOle[] = "class RvTest.RvhostComponent {6A3E9D10-2B7C-4F58-9E41-0C8D7B6A5F33} is not an OLE";
    constexpr char kKilled[] = "class RvTest.RvhostComponent {6A3E9D10-2B7C-4F58-9E41-0C8D7B6A5F33} is disabled";
    const struct {
        const char* what;
        bool killed;  // an OLE object class, killed; else a class that is no OLE object class
        std::wstring arguments;
        const char* message;
    } cases[] = {
        {"render a file", false, L"render " + Quoted(file) + out, kNotOle},
        {"save a file", false, L"save " + Quoted(file) + L" --project " + Quoted(scratch.File(L"saved.rvp")), kNotOle},
        {"load a stored object", false, L"load " + Quoted(project) + out, kNotOle},
        {"render a file of a killed class", true, L"render " + Quoted(file) + out, kKilled},
        {"load a stored object of a killed class", true, L"load " + Quoted(project) + out, kKilled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rvtest::LoadRecord record(scratch.File(L"loaded.txt"));
        rvtest::RegisteredTestClass component(kComponentClass, L"InprocServer32");
        ASSERT_EQ(ERROR_SUCCESS, component.Status());
        ASSERT_EQ(ERROR_SUCCESS, component.MapExtension(L".rvtestrvhost", kComponentProgId));
        std::optional<KilledInThePrefix> killed;
        if (c.killed) {
            ASSERT_EQ(ERROR_SUCCESS, component.AddMark(L"Insertable"));
            killed.emplace(kComponentClass);
            ASSERT_EQ(ERROR_SUCCESS, killed->Status());
        }
        const CommandRun run = RunRvhost(c.arguments);
        EXPECT_EQ(1u, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
        EXPECT_FALSE(record.Loaded()) << "the class's server was loaded";
        EXPECT_FALSE(Exists(page)) << "a page was written";
    }
    EXPECT_FALSE(Exists(scratch.File(L"saved.rvp"))) << "a project was written";
}

}  // namespace
