// rvhost end to end, as a user runs it: render a picture file into a PNG,
// save objects in a project, load the project after the file is deleted and
// the picture server unregistered, inspect it, and each bad input: a clear
// message, a non-zero exit, and no project left half-written.
#include <ole2.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/text_conversions.h"
#include "rvhost/project_file.h"

#include "host/rvhost_process.h"
#include "server/picture_server_fixture.h"
#include "support/registered_test_class.h"
#include "support/stored_streams.h"
#include "support/files.h"

namespace {

using rvtest::Exists;
using rvtest::ReadAll;
using rvtest::WriteAll;

using servertest::DataFile;
using servertest::ScratchFolder;
using servertest::ServerDll;
using namespace hosttest;

// What a console program prints, its text-mode line ends made plain.
std::string PlainLines(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

void PutLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

// A project file of one object: its name and its stream.
std::string ProjectOfOne(const std::string& name, const std::string& stream) {
    std::string bytes = "RVHPROJ1";
    PutLe32(bytes, 1);
    PutLe32(bytes, std::uint32_t(name.size()));
    bytes += name;
    PutLe32(bytes, std::uint32_t(stream.size()));
    return bytes + stream + "END.";
}

class Rvhost : public RvhostTest {};

TEST_F(Rvhost, RenderDrawsThePictureFittedAndCentred) {
    const std::wstring page = scratch.File(L"page.png");
    const CommandRun run = Run(L"render " + Quoted(DataFile(L"quadrants.png")) + L" --out " + Quoted(page) +
                                  L" --size " + kQuadrantsPageSize);
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("page.png")) << "prints where the page is: " << run.output;
    ExpectFittedQuadrants(ReadPicture(page));
}

// Messages name a file as it was given: a relative page is told relative,
// the same way in what was written and in a refusal.
TEST_F(Rvhost, MessagesNameFilesAsTheyWereGiven) {
    // rvhost runs in the test's own folder: the name is relative to it.
    const std::wstring name = L"relative_page_" + std::to_wstring(GetCurrentProcessId()) + L".png";
    const CommandRun run = Run(L"render " + Quoted(DataFile(L"quadrants.png")) + L" --out " + name);
    EXPECT_EQ(kExitDone, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("wrote " + rv::ToUtf8(name) + " (800 x 600)")) << run.output;
    const std::wstring written = rvtest::BesideExe(name.c_str());
    ASSERT_TRUE(Exists(written));
    ASSERT_TRUE(SetFileAttributesW(written.c_str(), FILE_ATTRIBUTE_READONLY));
    const CommandRun refused = Run(L"render " + Quoted(DataFile(L"quadrants.png")) + L" --out " + name);
    EXPECT_EQ(kExitFailed, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.output.find("cannot write " + rv::ToUtf8(name) + ": the file is read-only"))
        << refused.output;
    SetFileAttributesW(written.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(written.c_str());
}

// The page is written in the format its name's extension says; a name no
// format goes with is refused before anything is made.
TEST_F(Rvhost, ThePageTakesTheFormatOfItsExtension) {
    struct Case {
        const wchar_t* name;
        GUID format;
        bool lossless;
    } const cases[] = {
        {L"page.png", GUID_ContainerFormatPng, true},   {L"page.BMP", GUID_ContainerFormatBmp, true},
        {L"page.tif", GUID_ContainerFormatTiff, true},  {L"page.tiff", GUID_ContainerFormatTiff, true},
        {L"page.jpg", GUID_ContainerFormatJpeg, false}, {L"page.jpeg", GUID_ContainerFormatJpeg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << rv::ToUtf8(c.name));
        const std::wstring page = scratch.File(c.name);
        const CommandRun run = Run(L"render " + Quoted(DataFile(L"quadrants.png")) + L" --out " + Quoted(page) +
                                         L" --size " + kQuadrantsPageSize);
        ASSERT_EQ(kExitDone, run.exitCode) << run.output;
        const Picture picture = ReadPicture(page);
        EXPECT_TRUE(IsEqualGUID(c.format, picture.format)) << "another container format";
        if (c.lossless) {
            ExpectFittedQuadrants(picture);
            continue;
        }
        // JPEG keeps the colours of the quadrants' middles close, not exact.
        ASSERT_EQ(656u, picture.width);
        const std::uint32_t topLeft = picture.At(328 - 130, 216 - 100);  // 0x00RRGGBB, red
        EXPECT_GE((topLeft >> 16) & 0xFF, 0xF0u) << std::hex << topLeft;
        EXPECT_LE((topLeft >> 8) & 0xFF, 0x10u) << std::hex << topLeft;
        EXPECT_LE(topLeft & 0xFF, 0x10u) << std::hex << topLeft;
    }
    const FailingRun refused[] = {
        {"a page of no format",
         L"render " + Quoted(DataFile(L"quadrants.png")) + L" --out " + Quoted(scratch.File(L"page.gif")), kExitUsage,
         "--out wants a page whose name ends in"},
        {"a page without extension", L"load p.rvp --out " + Quoted(scratch.File(L"page")), kExitUsage,
         "--out wants a page"},
    };
    for (const auto& c : refused) ExpectFailure(c, Log());
    EXPECT_FALSE(Exists(scratch.File(L"page.gif")));
}

TEST_F(Rvhost, LoadDrawsTheStoredSnapshotWithTheFileAndTheServerGone) {
    const std::wstring picture = scratch.File(L"picture.png");
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.png").c_str(), picture.c_str(), FALSE));
    const std::wstring project = scratch.File(L"project.rvp");
    CommandRun run = Run(L"save " + Quoted(picture) + L" --project " + Quoted(project));
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;

    ASSERT_TRUE(DeleteFileW(picture.c_str()));
    ASSERT_EQ(S_OK, server.Unregister());
    const std::wstring page = scratch.File(L"loaded.png");
    run = Run(L"load " + Quoted(project) + L" --out " + Quoted(page) + L" --size " + kQuadrantsPageSize);
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    ExpectFittedQuadrants(ReadPicture(page));
}

TEST_F(Rvhost, InspectPrintsTheRecordAndTheBlock) {
    const std::wstring project = scratch.File(L"project.rvp");
    ASSERT_EQ(kExitDone, Run(L"save " + Quoted(DataFile(L"quadrants.png")) + L" " + Quoted(DataFile(L"quadrants.bmp")) +
                             L" --project " + Quoted(project))
                             .exitCode);
    const CommandRun run = Run(L"inspect " + Quoted(project));
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    for (const char* expected : {"2 objects", "field 1 record version    \"2\"", "field 2 content provided  \"1\"",
                                 "field 4 content type      \"1\"", "quadrants.bmp\"", "0x434F4442 (OLE container)",
                                 "draw aspect      1 (content)", "(all there)", "RvSample.Picture.1"})
        EXPECT_NE(std::string::npos, run.output.find(expected)) << expected << " in\n" << run.output;
}

// A record of a million fields, printed field by field in one pass over
// it: finding each field from the record's start took 23 s for 200,000
// fields, and would take far longer than the test may for this one.
TEST_F(Rvhost, InspectPrintsEveryFieldOfAMillionFieldRecord) {
    constexpr std::size_t kFields = 1000000;
    const std::string record = "2\x17" + std::string(kFields - 2, '\x17') + "last\x17" + '\0';
    const std::wstring project = scratch.File(L"many_fields.rvp");
    WriteAll(project, ProjectOfOne("many_fields.bmp", record));
    CommandRun run = Run(L"inspect " + Quoted(project));
    ASSERT_EQ(kExitDone, run.exitCode) << run.output.substr(0, 2000);
    std::erase(run.output, '\r');  // stdout ends its lines with CR LF
    std::size_t printed = 0;
    for (std::size_t at = run.output.find("\n    field "); at != std::string::npos;
         at = run.output.find("\n    field ", at + 1))
        ++printed;
    EXPECT_EQ(kFields, printed);
    for (const char* expected : {"record           1000000 fields, 1000006 bytes\n",
                                 "\n    field 1 record version    \"2\"\n    field 2 content provided  \"\"\n",
                                 "\n    field 999999 (not used)        \"\"\n    field 1000000 (not used)        \"last\"\n"
                                 "  embedded block   none\n"})
        EXPECT_NE(std::string::npos, run.output.find(expected)) << expected;
}

TEST_F(Rvhost, BadInputGetsAMessageAndANonZeroExit) {
    const std::wstring project = scratch.File(L"bad.rvp");
    const std::wstring notProject = scratch.File(L"not_a_project.rvp");
    WriteAll(notProject, "hello, world");
    const std::wstring truncated = scratch.File(L"truncated.rvp");
    ASSERT_EQ(kExitDone,
              Run(L"save " + Quoted(DataFile(L"quadrants.png")) + L" --project " + Quoted(project)).exitCode);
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
        {"no command", L"", kExitUsage, "no command given"},
        {"unknown command", L"paint", kExitUsage, "unknown command"},
        {"unknown option", L"render a.png --colour red" + out, kExitUsage, "unknown option --colour"},
        {"bad size", L"render a.png --size 0x10" + out, kExitUsage, "--size wants"},
        {"bad destination", L"render a.png --dest 7" + out, kExitUsage, "--dest wants"},
        {"option without its value", L"render a.png --out", kExitUsage, "needs a value"},
        {"an option of another command", L"load a.rvp --stretch" + out, kExitUsage, "load takes no --stretch"},
        {"a variable without its value", L"describe --set width", kExitUsage, "--set wants NAME=VALUE, not \"width\""},
        {"missing file", L"render " + Quoted(scratch.File(L"none.png")) + out, kExitFailed, "no such file"},
        // U+FF3C is no character of 1252 and U+0E01 none of 932.
        {"name the code page cannot store", L"render " + Quoted(scratch.File(L"a\uFF3C\u0E01.png")) + out, kExitFailed,
         "has characters that the ANSI code page"},
        {"file its server refuses", L"render " + Quoted(DataFile(L"not_a_picture.bmp")) + out, kExitFailed,
         "is damaged or not a picture"},
        {"picture past its server's limit", L"render " + Quoted(huge) + out, kExitFailed,
         "the picture is larger than its OLE server takes"},
        {"file no server embeds", L"render " + Quoted(notProject) + out, kExitFailed, "no OLE server on this machine"},
        {"missing project", L"load " + Quoted(scratch.File(L"none.rvp")) + out, kExitFailed, "cannot open project"},
        {"not a project", L"inspect " + Quoted(notProject), kExitFailed, "is not an rvhost project"},
        {"truncated project", L"load " + Quoted(truncated) + out, kExitFailed, "is truncated"},
    };
    for (const auto& c : cases) ExpectFailure(c, Log());
    EXPECT_FALSE(Exists(scratch.File(L"x.png"))) << "no page written for bad input";
}

// A bad command line is told in one line and the way to the help, never the
// whole help; an option that would silently replace another is one of them.
TEST_F(Rvhost, UsageErrorsTakeOneLine) {
    const std::wstring out = L" --out " + Quoted(scratch.File(L"x.png"));
    const FailingRun cases[] = {
        {"an option given twice", L"render a.png" + out + L" --out b.png", kExitUsage, "option --out is given twice"},
        {"a flag given twice", L"render a.png --stretch --stretch" + out, kExitUsage,
         "option --stretch is given twice"},
        {"--size with --emf alone", L"render a.png --emf a.emf --size 10x10", kExitUsage,
         "takes --size only with --out"},
        {"an inverted frame", L"hit --project p.rvp 1 2 --rect 10,10,5,20", kExitUsage,
         "LEFT <= RIGHT and TOP <= BOTTOM"},
        {"the help of no command", L"help paint", kExitUsage, "help: unknown command \"paint\""},
        {"anything after --version", L"--version now", kExitUsage, "--version takes nothing after it"},
    };
    for (const auto& c : cases) {
        const CommandRun run = Run(c.arguments);
        EXPECT_EQ(kExitUsage, run.exitCode) << c.what << ": " << run.output;
        const std::string output = PlainLines(run.output);
        const std::size_t end = output.find('\n');
        ASSERT_NE(std::string::npos, end) << c.what;
        const std::string first = output.substr(0, end);
        EXPECT_EQ(0u, first.find("rvhost: ")) << c.what << ": " << first;
        EXPECT_NE(std::string::npos, first.find(c.message)) << c.what << ": " << first;
        EXPECT_EQ("try 'rvhost --help'\n", output.substr(end + 1)) << c.what << ": " << output;
    }
    EXPECT_FALSE(Exists(scratch.File(L"x.png")));
    // Variables of the formulas add up instead.
    const CommandRun variables = Run(L"describe --set a=1 --set b=2 --formula a+b");
    EXPECT_EQ(kExitDone, variables.exitCode) << variables.output;
    EXPECT_NE(std::string::npos, variables.output.find("formula a+b: 3")) << variables.output;
}

// The whole help lists every command and the exit codes; a command's own help
// (help COMMAND, or COMMAND --help) gives its forms and its options alone.
TEST_F(Rvhost, HelpOfAllAndOfOneCommand) {
    const CommandRun all = Run(L"--help");
    EXPECT_EQ(kExitDone, all.exitCode);
    for (const char* text : {"rvhost render FILE", "rvhost print PROJECT", "rvhost --version", "exit codes:",
                             "  2  a bad command line", "  4  print: the document was written"})
        EXPECT_NE(std::string::npos, all.output.find(text)) << text << " in\n" << all.output;

    for (const std::wstring& arguments : {std::wstring(L"help inspect"), std::wstring(L"inspect --help")}) {
        const CommandRun one = Run(arguments);
        EXPECT_EQ(kExitDone, one.exitCode) << one.output;
        EXPECT_NE(std::string::npos, one.output.find("rvhost inspect PROJECT")) << one.output;
        EXPECT_EQ(std::string::npos, one.output.find("rvhost render")) << one.output;
        EXPECT_EQ(std::string::npos, one.output.find("options:")) << "inspect takes none: " << one.output;
    }
    const CommandRun print = Run(L"help print");
    EXPECT_NE(std::string::npos, print.output.find("--per-page N")) << print.output;
    EXPECT_EQ(std::string::npos, print.output.find("--catch")) << "an option print does not take: " << print.output;
}

// --version reads the versions from the version resources of rvhost and of
// the module beside it.
TEST_F(Rvhost, VersionOfItselfAndOfTheModule) {
    const CommandRun run = Run(L"--version");
    EXPECT_EQ(kExitDone, run.exitCode) << run.output;
    const std::string output = PlainLines(run.output);
    EXPECT_EQ(0u, output.find("rvhost " RV_VERSION_TEXT "\n")) << output;
    EXPECT_NE(std::string::npos, output.find("\nnvrv20oc.rvx " RV_VERSION_TEXT " (")) << output;
}

// A sparse project bigger than the memory rvhost can take, its sizes all
// real: each command that reads it ends with a message and exit 1, having
// taken no memory for it (a 64-bit rvhost would otherwise read tens of
// gigabytes of zeros). The file takes no disk space.
TEST_F(Rvhost, AProjectTooBigForMemoryEndsWithAMessage) {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    // A 32-bit rvhost may have all of its 4 GiB address space.
    const std::uint64_t space = sizeof(void*) == 4 ? 1ull << 32 : memory.ullTotalVirtual;
    const std::uint64_t most = space < memory.ullTotalPageFile ? space : memory.ullTotalPageFile;
    constexpr std::uint32_t kStream = 0xFFFF0000u;
    const std::uint64_t objects = (most + (1ull << 30)) / kStream + 1;
    if (objects > 10000) GTEST_SKIP() << "more memory than a project can exceed";

    const std::wstring project = scratch.File(L"too_big.rvp");
    {
        rv::UniqueHandleObject file(
            CreateFileW(project.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, file.Get());
        const auto write = [&](const std::string& bytes) {
            DWORD written = 0;
            return WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                   written == bytes.size();
        };
        std::string head = "RVHPROJ1";
        PutLe32(head, std::uint32_t(objects));
        ASSERT_TRUE(write(head));
        for (std::uint64_t i = 0; i < objects; ++i) {
            std::string entry;
            PutLe32(entry, 5);
            entry += "a.bmp";
            PutLe32(entry, kStream);
            ASSERT_TRUE(write(entry));
            LARGE_INTEGER skip;
            skip.QuadPart = kStream;
            ASSERT_TRUE(SetFilePointerEx(file.Get(), skip, nullptr, FILE_CURRENT));  // a hole
        }
        ASSERT_TRUE(write("END."));
    }
    struct Deleted {
        std::wstring path;
        ~Deleted() { DeleteFileW(path.c_str()); }
    } deleted{project};

    const std::wstring page = scratch.File(L"too_big.png");
    std::vector<FailingRun> cases = {
        {"load", L"load " + Quoted(project) + L" --out " + Quoted(page), kExitFailed,
         "is too big for memory: its objects'"},
        {"design", L"design --project " + Quoted(project), kExitFailed, "is too big for memory: its objects'"},
    };
    // inspect and hit hold one object's stream at a time: one that a 32-bit
    // address space cannot hold.
    if (sizeof(void*) == 4) {
        const char* const oneObject = "is too big for memory: object 1's stream of 4294901760 bytes cannot be held";
        cases.push_back({"inspect", L"inspect " + Quoted(project), 1, oneObject});
        cases.push_back({"hit", L"hit --project " + Quoted(project) + L" 1 1", 1, oneObject});
    }
    for (const auto& c : cases) ExpectFailure(c, Log());
    EXPECT_FALSE(Exists(page));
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
        const CommandRun run = Run(L"describe " + c.arguments);
        EXPECT_EQ(kExitDone, run.exitCode) << run.output;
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
        const CommandRun run = Run(c.arguments);
        ASSERT_EQ(kExitDone, run.exitCode) << c.what << ": " << run.output;
        for (const char* text : c.shown) EXPECT_NE(std::string::npos, run.output.find(text)) << c.what << ": " << run.output;
        for (const char* text : c.hidden) EXPECT_EQ(std::string::npos, run.output.find(text)) << c.what << ": " << run.output;
    }
    // A failure's message follows the progress on a line of its own.
    const CommandRun failed = Run(L"save " + Quoted(DataFile(L"quadrants.bmp")) + L" " +
                                            Quoted(DataFile(L"not_a_picture.bmp")) + L" --project " +
                                            Quoted(scratch.File(L"failed.rvp")));
    EXPECT_EQ(kExitFailed, failed.exitCode);
    EXPECT_NE(std::string::npos, failed.output.find("saving 2 of 2\nrvhost: cannot embed")) << failed.output;
}

TEST_F(Rvhost, FailedSaveLeavesTheProjectAsItWas) {
    const std::wstring project = scratch.File(L"kept.rvp");
    ASSERT_EQ(kExitDone,
              Run(L"save " + Quoted(DataFile(L"quadrants.png")) + L" --project " + Quoted(project)).exitCode);
    const std::string before = ReadAll(project);
    // The second file cannot be embedded: nothing is written.
    const CommandRun run = Run(L"save " + Quoted(DataFile(L"quadrants.bmp")) + L" " +
                                  Quoted(DataFile(L"not_a_picture.bmp")) + L" --project " + Quoted(project));
    EXPECT_EQ(kExitFailed, run.exitCode) << run.output;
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
        const CommandRun run = Run(c.arguments);
        EXPECT_EQ(kExitFailed, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
        EXPECT_FALSE(record.Loaded()) << "the class's server was loaded";
        EXPECT_FALSE(Exists(page)) << "a page was written";
    }
    EXPECT_FALSE(Exists(scratch.File(L"saved.rvp"))) << "a project was written";
}

}  // namespace
