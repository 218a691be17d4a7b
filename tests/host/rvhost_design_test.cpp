// rvhost design and hit end to end: the configuration dialog of rvhost.exe
// answered from this process as a user answers it (its controls clicked and
// filled through window messages), the project it stores loaded, inspected
// and drawn; the hit tests of a stored object; and each bad input. (Without
// a display: a test of its own in tests/CMakeLists.txt, since a program
// started from here shares this one's display.)
#include <ole2.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "common/holders.h"
#include "config/ole_config_dialog_ids.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/text_conversions.h"

#include "host/rvhost_process.h"
#include "server/picture_server_fixture.h"
#include "support/dialog_driver.h"

namespace {

using Microsoft::WRL::ComPtr;
using servertest::DataFile;
using servertest::ScratchFolder;
using servertest::ServerDll;
using namespace hosttest;
using rvtest::PostClick;
using rvtest::SendClick;

constexpr wchar_t kConfigCaption[] = L"OLE Object";
constexpr wchar_t kInsertCaption[] = L"Insert Object";

// What a user does in another process's dialog. A click that may open a
// dialog is posted (PostClick); the others are sent (SendClick), so they
// have happened on return.
HWND Control(HWND dialog, int id) {
    // Window handles hold across processes, so GetDlgItem reaches into rvhost's dialog. A missing
    // control is recorded as a failure but does not stop the caller, which goes on with a null
    // handle.
    HWND control = GetDlgItem(dialog, id);
    EXPECT_TRUE(control) << "no control " << id;
    return control;
}
void Fill(HWND dialog, int id, const std::wstring& text) {
    // The system copies the text of WM_SETTEXT into the receiving process, so a pointer into this
    // process works. Sending rather than posting keeps the string alive until the control has
    // taken it.
    SendMessageW(Control(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
// A child of the system's insert dialog found by class and caption: its IDs
// are the system's own.
HWND ChildByText(HWND dialog, const wchar_t* cls, const wchar_t* text) {
    // Only the dialog's direct children are walked, in their Z order; the first match wins.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {}, caption[64] = {};
        GetClassNameW(child, name, 32);
        GetWindowTextW(child, caption, 64);
        // With a caption given, a control matches by class and exact caption, hidden or not. With
        // a null caption the class alone would fit several controls, so the child must also be
        // visible: that picks the edit box of the page now shown.
        if (lstrcmpiW(name, cls) == 0 && (!text || lstrcmpW(caption, text) == 0) && (text || IsWindowVisible(child)))
            return child;
    }
    ADD_FAILURE() << "the insert dialog has no such control";
    return nullptr;
}

// A COLORREF holds red in its low byte, while Picture::At gives 0x00RRGGBB. Pure red, 0x000000FF
// as a COLORREF, becomes 0x00FF0000 here.
std::uint32_t Rgb(COLORREF colour) { return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour); }

// A page of objects side by side, each in a 624 x 400 frame with a 16-pixel
// margin; the picture (4:3) fitted and centred in the frame.
constexpr int kFrameWidth = 624;
constexpr int kMargin = 16;
// Each object adds its frame and one margin to the first margin: one object gives 16 + 640 = 656,
// so "656x432", and two give "1296x432". The height is the 400 of the frame and a margin above and
// below.
std::wstring PageSize(int objects) { return std::to_wstring(kMargin + objects * (kFrameWidth + kMargin)) + L"x432"; }

// `object` counts from 1, as rvhost's --index does. The fatal checks of the page's size come
// first, so that the points below lie on the page; they end this function, not the calling test.
void ExpectQuadrants(const Picture& page, int objects, int object, const servertest::Quadrants& quadrants) {
    ASSERT_EQ(UINT(kMargin + objects * (kFrameWidth + kMargin)), page.width);
    ASSERT_EQ(432u, page.height);
    // The middle of the object's frame: 16 + 0 + 312 = 328 for the first object, 16 + 640 + 312 =
    // 968 for the second. The vertical middle is 16 + 200 = 216.
    const UINT x = UINT(kMargin + (object - 1) * (kFrameWidth + kMargin) + kFrameWidth / 2);
    // A 4:3 picture fitted in 624 x 400 is about 533 x 400, so each quadrant is about 266 x 200.
    // Going 130 across and 100 up or down from the centre lands near a quadrant's middle, far from
    // edges where scaling blends colours.
    EXPECT_EQ(Rgb(quadrants.topLeft), page.At(x - 130, 216 - 100));
    EXPECT_EQ(Rgb(quadrants.topRight), page.At(x + 130, 216 - 100));
    EXPECT_EQ(Rgb(quadrants.bottomLeft), page.At(x - 130, 216 + 100));
    EXPECT_EQ(Rgb(quadrants.bottomRight), page.At(x + 130, 216 + 100));
}

// Gives each test a project of one stored object and a way to run design while answering its
// dialog from this process.
class RvhostDesign : public RvhostTest {
protected:
    void SetUp() override {
        RVTEST_SKIP_WITHOUT_DISPLAY();
        RvhostTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only. Without this check
        // the save below would run on a half-prepared fixture.
        if (HasFatalFailure()) return;
        project = scratch.File(L"project.rvp");
        // The object starts from the picture that is not mirrored, so mirrored colours drawn later
        // show that the designed content was stored and used.
        ASSERT_EQ(kExitDone,
                  Run(L"save " + Quoted(DataFile(L"quadrants.png")) + L" --project " + Quoted(project)).exitCode);
    }
    void TearDown() override {
        RvhostTest::TearDown();
        EXPECT_FALSE(RealUserHiveHolds(L"Software\\Norvane")) << "rvhost wrote to the current user's own hive";
    }

    // Runs design with these arguments and answers its dialog with `answer`.
    CommandRun Design(const std::wstring& arguments, const std::function<void(RvhostProcess&, HWND)>& answer) {
        RvhostProcess process(L"design " + arguments, Log());
        HWND dialog = process.WaitForWindow(kConfigCaption);
        EXPECT_TRUE(dialog) << "the configuration dialog did not open";
        // The answer runs on this thread while rvhost waits in its dialog. It has to end by
        // closing the dialog, by OK, Cancel or the close box, or rvhost would have no reason to go
        // on to its exit.
        if (dialog) answer(process, dialog);
        CommandRun run;
        // Finish is called even when no dialog came up, so the exit code and the output are still
        // there to explain the failure.
        run.exitCode = process.Finish(&run.output);
        return run;
    }

    // Path of the project that SetUp saves. A test that changes the file in a loop has to put its
    // first bytes back for each case.
    std::wstring project;
};

TEST_F(RvhostDesign, EachChoiceIsStoredAndDrawsTheChosenContent) {
    const std::wstring mirrored = DataFile(L"quadrants_mirrored.bmp");
    const auto ok = [](RvhostProcess&, HWND dialog) { PostClick(dialog, IDOK); };
    // The answers capture `mirrored` by reference, which holds because the cases are run within
    // this test.
    struct Case {
        const char* what;
        std::wstring arguments;  // after "design"
        std::function<void(RvhostProcess&, HWND)> answer;
        const char* contentType;  // field 4 of the stored record
        std::wstring content;     // field 5; not looked at when empty
        const char* summary;      // design's answer
        int objects;              // in the project after it; the last is the one designed
    } const cases[] = {
        {"another file typed", L"--project " + Quoted(project),
         [&](RvhostProcess&, HWND d) {
             // The option is sent, so it is already chosen when the file name is filled in; OK is
             // posted last, after both have taken effect.
             SendClick(d, IDC_OLECONF_FILE_OPT);
             Fill(d, IDC_OLECONF_FILE_COMBO, mirrored);
             PostClick(d, IDOK);
         },
         "1", mirrored, "saved object 1 of 1", 1},
        {"a formula naming the file", L"--project " + Quoted(project) + L" --index 1",
         [&](RvhostProcess&, HWND d) {
             SendClick(d, IDC_OLECONF_FORMULA_OPT);
             // The formula is a string literal, so the path goes in with its quotes, and the
             // stored field 5 is expected to keep them.
             Fill(d, IDC_OLECONF_FORMULA_EDIT, L"\"" + mirrored + L"\"");
             PostClick(d, IDOK);
         },
         "2", L"\"" + mirrored + L"\"", "saved object 1 of 1", 1},
        {"an object inserted from the file", L"--project " + Quoted(project),
         [&](RvhostProcess& process, HWND d) {
             SendClick(d, IDC_OLECONF_EMBEDDED_OPT);
             // Posted, since the insert dialog runs inside the handling of this click. A sent
             // click would not return until that dialog closed, and it is this thread that has to
             // close it.
             PostClick(d, IDC_OLECONF_EMBEDDED_ADD);
             HWND insert = process.WaitForWindow(kInsertCaption);
             // A fatal assertion here leaves the lambda only; the configuration dialog is then
             // left unanswered.
             ASSERT_TRUE(insert) << "the insert dialog did not open";
             // Sent, so the choice has been handled before the next line looks for the visible
             // edit box, which is where the file name goes.
             SendMessageW(ChildByText(insert, L"Button", L"Create From File"), BM_CLICK, 0, 0);
             SendMessageW(ChildByText(insert, L"Edit", nullptr), WM_SETTEXT, 0,
                          reinterpret_cast<LPARAM>(mirrored.c_str()));
             PostMessageW(GetDlgItem(insert, IDOK), BM_CLICK, 0, 0);
             // The insert dialog must be gone before OK goes to the dialog beneath it; otherwise
             // that OK could arrive while the insertion is still under way.
             ASSERT_TRUE(process.WaitUntilGone(insert)) << "the insert dialog did not close";
             PostClick(d, IDOK);
         },
         "0", L"", "saved object 1 of 1", 1},
        {"a new object from a file, taken as it is", Quoted(mirrored) + L" --project " + Quoted(project), ok, "1",
         mirrored, "saved object 2 of 2", 2},
    };
    const std::string original = ReadAll(project);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same one-object project, which keeps the expected "1 of 1" and
        // "2 of 2" independent of the cases' order. The temporary stream closes at the end of this
        // statement, so the bytes are on file before rvhost opens it.
        std::ofstream(project.c_str(), std::ios::binary) << original;
        const CommandRun run = Design(c.arguments, c.answer);
        ASSERT_EQ(kExitDone, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.summary)) << run.output;

        const CommandRun inspect = Run(L"inspect " + Quoted(project));
        ASSERT_EQ(kExitDone, inspect.exitCode) << inspect.output;
        // Cuts the output down to the last object's part, the one just designed. In the two-object
        // case a match in the first object's fields would otherwise pass for the new one's.
        const std::string lastObject = inspect.output.substr(inspect.output.rfind("object "));
        std::vector<std::string> expectations{"field 2 content provided  \"1\"",
                                              std::string("field 4 content type      \"") + c.contentType + "\""};
        if (!c.content.empty()) expectations.push_back("field 5 string content    \"" + rv::ToUtf8(c.content) + "\"");
        for (const auto& expected : expectations)
            EXPECT_NE(std::string::npos, lastObject.find(expected)) << expected << " in\n" << lastObject;

        // The stored object draws the chosen picture.
        const std::wstring page = scratch.File(L"page.png");
        // The page widens with the number of objects, which keeps each frame at the 624 x 400 that
        // ExpectQuadrants reckons with.
        const CommandRun load =
            Run(L"load " + Quoted(project) + L" --out " + Quoted(page) + L" --size " + PageSize(c.objects));
        ASSERT_EQ(kExitDone, load.exitCode) << load.output;
        ExpectQuadrants(ReadPicture(page), c.objects, c.objects, servertest::kMirroredQuadrants);
    }
    // The dialog kept its recent files in the hive rvhost was given.
    EXPECT_TRUE(userHive.Holds(L"Software\\Norvane\\nrvnrv\\LRU Lists\\oc"));
}

TEST_F(RvhostDesign, CancelAndTheCloseBoxLeaveTheProjectAsItWas) {
    const std::string before = ReadAll(project);
    struct Case {
        const char* what;
        std::wstring arguments;
        std::function<void(RvhostProcess&, HWND)> answer;
    } const cases[] = {
        {"Cancel after choosing a formula", L"--project " + Quoted(project),
         [](RvhostProcess&, HWND d) {
             SendClick(d, IDC_OLECONF_FORMULA_OPT);
             // Something is really changed before Cancel, so that a dialog storing its state in
             // spite of Cancel would show up in the project's bytes.
             Fill(d, IDC_OLECONF_FORMULA_EDIT, L"\"C:\\other.bmp\"");
             PostClick(d, IDCANCEL);
         }},
        {"the close box", L"--project " + Quoted(project),
         [](RvhostProcess&, HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Cancel on a new object", Quoted(DataFile(L"quadrants.bmp")) + L" --project " + Quoted(project),
         [](RvhostProcess&, HWND d) { PostClick(d, IDCANCEL); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun run = Design(c.arguments, c.answer);
        EXPECT_EQ(kExitCancelled, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("cancelled")) << run.output;
        EXPECT_TRUE(before == ReadAll(project)) << "the project changed";
    }
}

TEST_F(RvhostDesign, BadInputGetsAMessageAndANonZeroExit) {
    const std::string before = ReadAll(project);
    const std::wstring p = L" --project " + Quoted(project);
    const std::wstring missing = L" --project " + Quoted(scratch.File(L"none.rvp"));
    // No one answers a dialog here, so each of these has to be refused before one opens.
    // 2147483648 is one more than the largest signed 32-bit number.
    const FailingRun cases[] = {
        {"design of nothing", L"design", kExitUsage, "design wants FILE or --project"},
        {"design FILE without a project", L"design " + Quoted(DataFile(L"quadrants.bmp")), kExitUsage,
         "wants --project"},
        {"design FILE with an index", L"design " + Quoted(DataFile(L"quadrants.bmp")) + p + L" --index 1", kExitUsage,
         "takes no --index"},
        {"two files", L"design a.bmp b.bmp" + p, kExitUsage, "at most one FILE"},
        {"index 0", L"design" + p + L" --index 0", kExitUsage, "--index wants"},
        {"index not a number", L"design" + p + L" --index two", kExitUsage, "--index wants"},
        {"index past the end", L"design" + p + L" --index 2", kExitFailed, "there is no object 2"},
        {"missing project", L"design" + missing, kExitFailed, "cannot open project"},
        {"missing file", L"design " + Quoted(scratch.File(L"none.bmp")) + p, kExitFailed, "no such file"},
        {"hit without a point", L"hit" + p, kExitUsage, "two 32-bit numbers"},
        {"hit with a point too large", L"hit" + p + L" 2147483648 0", kExitUsage, "two 32-bit numbers"},
        {"hit without a project", L"hit 1 2", kExitUsage, "wants --project"},
        {"hit with a bad rectangle", L"hit" + p + L" 1 2 --rect 1,2,3", kExitUsage, "--rect wants"},
        {"hit with a bad catch width", L"hit" + p + L" 1 2 --catch -1", kExitUsage, "--catch wants"},
        {"hit past the end", L"hit" + p + L" 1 2 --index 3", kExitFailed, "there is no object 3"},
        {"hit with an option of another command", L"hit" + p + L" 1 2 --out x.png", kExitUsage, "hit takes no --out"},
        {"hit in a missing project", L"hit" + missing + L" 1 2", kExitFailed, "cannot open project"},
    };
    for (const auto& c : cases) ExpectFailure(c, Log());
    EXPECT_TRUE(before == ReadAll(project)) << "bad input changed the project";
    // Being asked to design in or hit a missing project must not create it.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(scratch.File(L"none.rvp").c_str()));
}

// The answers for points around the frame: the one rvhost load gives the
// object on the page (16,16 to 784,584 for the only object on the default
// 800 x 600 page), or one given.
TEST_F(RvhostDesign, HitAnswersForPointsInsideOutsideAndOnTheFrame) {
    const std::wstring two = scratch.File(L"two.rvp");
    ASSERT_EQ(kExitDone, Run(L"save " + Quoted(DataFile(L"quadrants.png")) + L" " + Quoted(DataFile(L"quadrants.bmp")) +
                             L" --project " + Quoted(two))
                             .exitCode);
    struct Case {
        const char* what;
        std::wstring arguments;  // after --project PROJECT
        // The margins are taken off and the rest shared out: on the default page two objects get
        // (800 - 3 * 16) / 2 = 376 each, so the second runs from 16 + 376 + 16 = 408 to 784. The
        // point 400,300 falls in the gap between them.
        const char* frame;
        // The left and top edges belong to the frame, the right and bottom ones do not: x = 16 is
        // inside, x = 784 is outside.
        const char* inObject;
        // S_OK within the catch width of the frame's edge, on either side and with the width
        // itself counted. With --catch 3 and the top at 16, y = 19 is on it and y = 20 is not.
        const char* onObject;
    } const cases[] = {
        {"deep inside", L"400 300", "16,16 to 784,584", "S_OK", "S_FALSE"},
        {"on the left edge", L"16 300", "16,16 to 784,584", "S_OK", "S_OK"},
        {"on the right edge, outside by the rectangle rule", L"784 300", "16,16 to 784,584", "S_FALSE", "S_OK"},
        {"just outside", L"15 300", "16,16 to 784,584", "S_FALSE", "S_FALSE"},
        {"far away", L"-5000 9000", "16,16 to 784,584", "S_FALSE", "S_FALSE"},
        {"within the catch width outside", L"13 300 --catch 3", "16,16 to 784,584", "S_FALSE", "S_OK"},
        {"within the catch width inside", L"400 19 --catch 3", "16,16 to 784,584", "S_OK", "S_OK"},
        {"past the catch width inside", L"400 20 --catch 3", "16,16 to 784,584", "S_OK", "S_FALSE"},
        {"a frame given: inside", L"10 10 --rect 10,10,110,60 --catch 3", "10,10 to 110,60", "S_OK", "S_OK"},
        {"a frame given: deep inside", L"50 30 --rect 10,10,110,60 --catch 3", "10,10 to 110,60", "S_OK", "S_FALSE"},
        {"a frame given: beyond the band", L"114 30 --rect 10,10,110,60 --catch 3", "10,10 to 110,60", "S_FALSE",
         "S_FALSE"},
        // The frame load gives on a page of another size.
        {"a smaller page: inside on the default page, outside here", L"390 150 --size 400x300", "16,16 to 384,284",
         "S_FALSE", "S_FALSE"},
        {"a smaller page: on its bottom edge", L"200 284 --size 400x300", "16,16 to 384,284", "S_FALSE", "S_OK"},
        {"a page of 64 pixels has no margin", L"0 0 --size 64x64", "0,0 to 64,64", "S_OK", "S_OK"},
        {"the second of two objects", L"400 300 --index 2", "408,16 to 784,584", "S_FALSE", "S_FALSE"},
        {"the second of two objects on a wider page", L"900 300 --index 2 --size 1296x432", "656,16 to 1280,416",
         "S_OK", "S_FALSE"},
    };
    for (const auto& c : cases) {
        // The cases that ask for object 2 need the project of two; the others use the fixture's
        // project, whose only object has the whole page.
        const bool ofTwo = c.arguments.find(L"--index 2") != std::wstring::npos;
        const CommandRun run = Run(L"hit --project " + Quoted(ofTwo ? two : project) + L" " + c.arguments);
        ASSERT_EQ(kExitDone, run.exitCode) << c.what << ": " << run.output;
        EXPECT_NE(std::string::npos, run.output.find(std::string("frame ") + c.frame)) << c.what << ":\n" << run.output;
        // Takes the word after the method's name: the spaces behind the name are skipped and the
        // word ends at the next space. A line end does not end it, so the output has to have a
        // space after the code.
        const auto answer = [&](const char* method) {
            const std::size_t at = run.output.find(method);
            // A name that is not printed yields a text equal to no expected answer, so the
            // comparison fails and shows it.
            if (at == std::string::npos) return std::string("(missing)");
            const std::size_t begin = run.output.find_first_not_of(' ', at + strlen(method));
            return run.output.substr(begin, run.output.find(' ', begin) - begin);
        };
        EXPECT_EQ(c.inObject, answer("InObject")) << c.what << ":\n" << run.output;
        EXPECT_EQ(c.onObject, answer("OnObject")) << c.what << ":\n" << run.output;
        EXPECT_EQ(c.inObject, answer("OnMouseMove")) << c.what << ": answers as InObject\n" << run.output;
    }
}

}  // namespace
