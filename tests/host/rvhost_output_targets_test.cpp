// The files rvhost writes, end to end: a target it cannot replace (a folder,
// a read-only file, a link to a folder) is refused with a message naming it
// before any work is done; links planted under the names its temporary
// files once had are never written through, nor moved; and a target that is
// itself a link is replaced by the new file, the file it pointed to left
// alone. The links are planted by a Linux stage before this program runs
// (plant_output_links.sh): Wine makes no symbolic links of its own.
#include <ole2.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/text_conversions.h"

#include "host/rvhost_process.h"
#include "server/picture_server_fixture.h"
#include "support/test_support.h"
#include "support/files.h"

namespace {

using rvtest::Exists;
using rvtest::ReadAll;
using rvtest::WriteAll;

using servertest::DataFile;
using servertest::ScratchFolder;
using servertest::ServerDll;
using namespace hosttest;

constexpr char kVictimText[] = "precious: no one may write this file through a link\n";
// The names the plant stage used: "<target>.tmp<N>" for these N.
constexpr int kFirstPlantedId = 0, kPlantedIdEnd = 20000, kPlantedIdStep = 4;

// No temporary file ("<target>.<16 hex digits>.tmp") left in the folder.
void ExpectNoTemporaryFile(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, L".tmp") == 0)
            << "a temporary file left behind: " << rv::ToUtf8(folder + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

class OutputTargets : public hosttest::RvhostTest {};

// Each command that writes, given a target it cannot replace, says so and
// stops before it reads, draws or prints anything: its input here is missing
// or its printer unknown, and it is the target that the message names.
TEST_F(OutputTargets, ATargetThatCannotBeReplacedIsRefusedBeforeAnyWork) {
    const std::wstring readOnly = scratch.File(L"readonly.png");
    WriteAll(readOnly, "an earlier file");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring folder = scratch.File(L"folder.png");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring missing = Quoted(scratch.File(L"none.png"));
    const std::wstring missingProject = Quoted(scratch.File(L"none.rvp"));
    const std::wstring picture = Quoted(DataFile(L"quadrants.png"));
    const std::string readOnlyRefusal = "cannot write " + rv::ToUtf8(readOnly) + ": the file is read-only";
    const std::string folderRefusal = "cannot write " + rv::ToUtf8(folder) + ": it is a folder";
    struct Case {
        const char* what;
        std::wstring arguments;
        const std::string& message;
    } const cases[] = {
        {"render --out, read-only", L"render " + missing + L" --out " + Quoted(readOnly), readOnlyRefusal},
        {"render --out, a picture that draws", L"render " + picture + L" --out " + Quoted(readOnly), readOnlyRefusal},
        {"render --out, a folder", L"render " + missing + L" --out " + Quoted(folder), folderRefusal},
        {"render --emf", L"render " + missing + L" --emf " + Quoted(readOnly) + L" --printer Nowhere", readOnlyRefusal},
        {"load", L"load " + missingProject + L" --out " + Quoted(readOnly), readOnlyRefusal},
        {"save", L"save " + missing + L" --project " + Quoted(readOnly), readOnlyRefusal},
        {"save into a folder", L"save " + picture + L" --project " + Quoted(folder), folderRefusal},
        {"design", L"design " + missing + L" --project " + Quoted(readOnly), readOnlyRefusal},
        {"print", L"print " + missingProject + L" --out " + Quoted(readOnly) + L" --printer Nowhere", readOnlyRefusal},
        {"print into a folder", L"print " + missingProject + L" --out " + Quoted(folder), folderRefusal},
    };
    for (const Case& c : cases) {
        const CommandRun run = Run(c.arguments);
        EXPECT_EQ(kExitFailed, run.exitCode) << c.what << ": " << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << c.what << ": " << run.output;
    }
    EXPECT_EQ("an earlier file", ReadAll(readOnly));
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectNoTemporaryFile(scratch.File(L"."));
    RemoveDirectoryW(folder.c_str());
}

// ---- Against links planted by the Linux stage ---------------------------

class PlantedLinks : public OutputTargets {
protected:
    void SetUp() override {
        OutputTargets::SetUp();
        ASSERT_EQ(kVictimText, ReadAll(File(L"victim"))) << "the plant stage (plant_output_links.sh) runs first";
    }
    static std::wstring Folder() { return rvtest::BesideExe(L"planted_links"); }
    static std::wstring File(const wchar_t* name) { return Folder() + L"\\" + name; }

    // The victim as it was, and every link planted for `target` still there:
    // none was written through, none moved onto the target.
    static void ExpectUntouched(const wchar_t* target) {
        EXPECT_EQ(kVictimText, ReadAll(File(L"victim"))) << "written through a link for " << rv::ToUtf8(target);
        int gone = 0;
        for (int id = kFirstPlantedId; id < kPlantedIdEnd; id += kPlantedIdStep)
            if (!Exists(File((std::wstring(target) + L".tmp" + std::to_wstring(id)).c_str()))) ++gone;
        EXPECT_EQ(0, gone) << "planted links moved away for " << rv::ToUtf8(target);
        ExpectNoTemporaryFile(Folder());
    }
};

TEST_F(PlantedLinks, RenderAndSaveNeverWriteThroughThem) {
    const std::wstring page = File(L"page.png");
    CommandRun run = Run(L"render " + Quoted(DataFile(L"quadrants.png")) + L" --out " + Quoted(page) + L" --size " +
                         kQuadrantsPageSize);
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    ExpectUntouched(L"page.png");
    ExpectFittedQuadrants(ReadPicture(page));

    const std::wstring project = File(L"project.rvp");
    run = Run(L"save " + Quoted(DataFile(L"quadrants.png")) + L" --project " + Quoted(project));
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    ExpectUntouched(L"project.rvp");
    EXPECT_EQ("RVHPROJ1", ReadAll(project).substr(0, 8));
}

TEST_F(PlantedLinks, PrintAndTheMetafileNeverWriteThroughThem) {
    const CommandRun setup = Run(L"setup-printer");
    if (setup.exitCode != 0) GTEST_SKIP() << "no PostScript printer in this prefix: " << setup.output;
    const std::wstring metafile = File(L"page.emf");
    CommandRun run = Run(L"render " + Quoted(DataFile(L"quadrants.png")) + L" --emf " + Quoted(metafile));
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    ExpectUntouched(L"page.emf");
    const std::string recorded = ReadAll(metafile);
    ASSERT_GT(recorded.size(), 44u);
    EXPECT_EQ(" EMF", recorded.substr(40, 4)) << "an enhanced metafile's signature";

    const std::wstring project = scratch.File(L"printed.rvp");
    ASSERT_EQ(kExitDone,
              Run(L"save " + Quoted(DataFile(L"quadrants.bmp")) + L" --project " + Quoted(project)).exitCode);
    const std::wstring printed = File(L"printed.ps");
    run = Run(L"print " + Quoted(project) + L" --out " + Quoted(printed));
    ASSERT_EQ(kExitDone, run.exitCode) << run.output;
    ExpectUntouched(L"printed.ps");
    EXPECT_EQ("%!PS", ReadAll(printed).substr(0, 4));
}

// A target that is a link: the rename puts the new file in the link's place.
// One that points to a folder is a folder, and refused.
TEST_F(PlantedLinks, ATargetThatIsALinkIsReplacedNotWhatItPointsTo) {
    const std::wstring render = L"render " + Quoted(DataFile(L"quadrants.png")) + L" --size " + kQuadrantsPageSize;
    for (const wchar_t* name : {L"linked.png", L"dangling.png"}) {
        const CommandRun run = Run(render + L" --out " + Quoted(File(name)));
        ASSERT_EQ(kExitDone, run.exitCode) << rv::ToUtf8(name) << ": " << run.output;
        ExpectFittedQuadrants(ReadPicture(File(name)));
    }
    EXPECT_EQ(kVictimText, ReadAll(File(L"victim")));
    EXPECT_FALSE(Exists(File(L"nowhere"))) << "the dangling link's target was made";

    const std::wstring folderLink = File(L"folder_link.png");
    const CommandRun run = Run(render + L" --out " + Quoted(folderLink));
    EXPECT_EQ(kExitFailed, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("cannot write " + rv::ToUtf8(folderLink) + ": it is a folder"))
        << run.output;
    ExpectNoTemporaryFile(File(L"subdir"));
}

}  // namespace
