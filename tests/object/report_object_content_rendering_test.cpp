// Show with content in the report object's container, as the host calls it:
// the fitting table read back from the pixels of a stored picture, the print
// states, links to files of this machine brought up to date on paper only,
// the device context's graphics mode and text alignment on the content paths,
// and paper:
// a 600 dpi picture file embedded through the picture server, stored, and
// drawn from the snapshot after the server is gone, into a 600 dpi page and
// into an enhanced metafile.
#include "common/text_conversions.h"
#include "container/hidden_form.h"
#include "container/ole_container.h"
#include <urlmon.h>

#include <string>

#include "object/paper_support.h"
#include "object/rendering_support.h"
#include "server/picture_server_fixture.h"
#include "support/scripted_ole_object.h"

namespace {

using rendertest::ReportObject;
using rendertest::SameRect;
using rendertest::UniqueGlobal;
using rv::TOleContainer;
using rvtest::DibCanvas;
using rvtest::ObjectScript;
using rvtest::ScriptedOleObject;
using servertest::ComPtr;

using rv::kDestinationContent;
using rv::kDestinationPlaceholder;
using rv::kDestinationPrintedContent;

class ContentShow : public servertest::PictureServerTest {
protected:
    // Hides the base fixture's function of the same name and so has to call it itself. The parent
    // form goes first, while whatever the base set up for the suite still stands.
    static void TearDownTestSuite() {
        rv::FreeParentForm();
        servertest::PictureServerTest::TearDownTestSuite();
    }
};

// The report object holds `object` in its container, as content.
::testing::AssertionResult Holds(ReportObject& report, ComPtr<IOleObject> object) {
    TOleContainer* container = report->GetOleContainer();
    if (!container) return ::testing::AssertionFailure() << "no container";
    // The container makes its object through this callback. It gets an existing object instead of
    // a new one: the storage and site are ignored, and CopyTo hands out a reference of its own, so
    // the test can keep using the object to read its counters.
    const HRESULT hr = container->CreateObject([object](IStorage*, IOleClientSite*, IOleObject** out) {
        return object.CopyTo(out);
    });
    // Anything but S_OK counts as a failure, S_FALSE included.
    if (hr != S_OK) return ::testing::AssertionFailure() << "CreateObject: 0x" << std::hex << hr;
    // Does the host's part, and only once the container really holds the object. With the flag
    // off, a content Show leaves the print state alone, as the print state test checks.
    report->SetContentProvided(true);
    return ::testing::AssertionSuccess();
}

// The container's stream form of what `report` holds.
ComPtr<IStream> Snapshot(ReportObject& report) {
    ComPtr<IStream> stream;
    // TRUE ties the memory to the stream: it is freed with the last reference, so the snapshot can
    // outlive the report object it was taken from.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    if (FAILED(report->GetOleContainer()->SaveToStream(stream.Get()))) return nullptr;
    // Saving leaves the position behind the last byte written; without going back to the start, a
    // load would begin at the end of the data.
    stream->Seek({}, STREAM_SEEK_SET, nullptr);
    return stream;
}

::testing::AssertionResult LoadsSnapshot(ReportObject& report, IStream* snapshot) {
    // Reading moves the stream's position, so loading the same snapshot a second time needs
    // another Seek to the start first.
    const HRESULT hr = report->GetOleContainer()->LoadFromStream(snapshot);
    if (hr != S_OK) return ::testing::AssertionFailure() << "LoadFromStream: 0x" << std::hex << hr;
    report->SetContentProvided(true);
    return ::testing::AssertionSuccess();
}

// ---- The fitting table ---------------------------------------------------------

TEST_F(ContentShow, TheFittingTableReadBackFromThePixels) {
    for (const auto& c : rendertest::kSquareLayouts) {
        SCOPED_TRACE(c.what);
        // Each row gets a new report object and a new picture, so no fit setting or cached state
        // carries over from the row before.
        ReportObject report;
        ASSERT_TRUE(report);
        ComPtr<IOleObject> picture = rendertest::SquarePicture();
        ASSERT_TRUE(picture);
        ASSERT_TRUE(Holds(report, picture));
        report->SetFitToFrame(c.fit);
        // At 240 pixels the canvas is larger than any frame in the table, which reach 200 across
        // and 230 down, so drawing that spills over the right or bottom edge is seen.
        DibCanvas canvas(rendertest::kLayoutCanvasSide, rendertest::kLayoutCanvasSide);
        EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &c.frame, kDestinationContent));
        // None of the quadrant colours is white, the default background, so the bounding box of
        // the other pixels is the picture itself. For the frame {0, 0, 105, 100} the square is 100
        // wide, the 5 left over halve to 2.5, rounded to 2, and the box must be {2, 0, 102, 100}.
        EXPECT_TRUE(SameRect(c.drawn, rendertest::DrawnArea(canvas)));
        EXPECT_TRUE(rendertest::ShowsQuadrantsIn(canvas, c.drawn));
        // The workspace is the frame as the host passed it, not the smaller rectangle the picture
        // was fitted into.
        EXPECT_TRUE(SameRect(c.frame, report->Workspace()));
    }
}

// ---- Print states ----------------------------------------------------------------

TEST_F(ContentShow, PrintStatesFollowTheDestinations) {
    ReportObject report;
    ASSERT_TRUE(report);
    auto object = ScriptedOleObject::Create(rvtest::LinkedObject());
    ASSERT_TRUE(Holds(report, object->OleObject()));
    DibCanvas canvas(200, 200);
    const RECT frame{0, 0, 200, 200};
    // The state queries answer S_OK for yes and S_FALSE for no. Waiting and finished must be exact
    // opposites, and the other two say no at every step of this test.
    auto expectState = [&](bool finished) {
        EXPECT_EQ(finished ? S_FALSE : S_OK, report->PrintWaiting());
        EXPECT_EQ(finished ? S_OK : S_FALSE, report->PrintFinished());
        EXPECT_EQ(S_FALSE, report->PrintUnfinished());
        EXPECT_EQ(S_FALSE, report->PrintPastFinished());
    };
    EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, kDestinationPrintedContent));
    expectState(true);
    // The state is already finished at this point, so the step shows that a placeholder does not
    // set it back to waiting; that the placeholder does not finish a waiting state is not tested
    // here.
    EXPECT_EQ(S_FALSE, report.Show(canvas.Dc(), &frame, kDestinationPlaceholder));
    expectState(true);
    EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, 5));
    expectState(true);
    // Both resets lead from finished to waiting, so the object is shown on paper again before the
    // second one; otherwise that reset would have nothing to change.
    EXPECT_EQ(S_OK, report->ResetPrintState());
    expectState(false);
    EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, kDestinationPrintedContent));
    EXPECT_EQ(S_OK, report->ForceResetPrintState());
    expectState(false);
    EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, kDestinationPrintedContent));
    // Showing content for the screen after paper also sets the state back to waiting, without any
    // reset call.
    EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, kDestinationContent));
    expectState(false);
    EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, kDestinationPrintedContent));
    // With content no longer provided, the same screen destination still answers S_OK but leaves
    // the finished state in place, unlike the step just before.
    report->SetContentProvided(false);
    EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, kDestinationContent));
    expectState(true);
}

TEST_F(ContentShow, WithoutAViewTheStateStaysAndBothDrawsFailingStillCount) {
    {
        SCOPED_TRACE("no view");
        ReportObject report;
        auto object = ScriptedOleObject::Create(rvtest::WithoutViewObject());
        ASSERT_TRUE(Holds(report, object->OleObject()));
        DibCanvas canvas(200, 200);
        const RECT frame{0, 0, 200, 200};
        // S_FALSE, a state still waiting and an untouched canvas belong together: an object
        // without a view leaves not even a substitute drawing behind.
        EXPECT_EQ(S_FALSE, report.Show(canvas.Dc(), &frame, kDestinationPrintedContent));
        EXPECT_EQ(S_OK, report->PrintWaiting());
        EXPECT_TRUE(SameRect({0, 0, 0, 0}, rendertest::DrawnArea(canvas)));
    }
    {
        SCOPED_TRACE("both draws fail");
        ObjectScript script;
        script.content.draw = E_FAIL;
        script.icon.draw = E_FAIL;
        ReportObject report;
        auto object = ScriptedOleObject::Create(script);
        ASSERT_TRUE(Holds(report, object->OleObject()));
        DibCanvas canvas(200, 200);
        const RECT frame{0, 0, 200, 200};
        // Show answers S_OK and the state becomes finished though neither aspect could draw. The
        // counts below show that content and icon were each tried exactly once, with no repeat.
        EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, kDestinationPrintedContent));
        EXPECT_EQ(S_OK, report->PrintFinished());
        EXPECT_EQ(1, object->DrawCalls(DVASPECT_CONTENT));
        EXPECT_EQ(1, object->DrawCalls(DVASPECT_ICON));
    }
}

// Monikers of link sources, made by the system's own moniker classes.
ComPtr<IMoniker> FileMoniker(const wchar_t* path) {
    ComPtr<IMoniker> moniker;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failure
    // the null moniker is returned and the test goes on with it.
    EXPECT_EQ(S_OK, CreateFileMoniker(path, &moniker)) << "file moniker";
    return moniker;
}
ComPtr<IMoniker> ItemMoniker(const wchar_t* item) {
    ComPtr<IMoniker> moniker;
    // The "!" is the delimiter that sets the item off from what stands before it, as in
    // C:\data\sheet.xls!R1C1:R4C2.
    EXPECT_EQ(S_OK, CreateItemMoniker(L"!", item, &moniker)) << "item moniker";
    return moniker;
}
ComPtr<IMoniker> UrlMoniker(const wchar_t* url) {
    ComPtr<IMoniker> moniker;
    EXPECT_EQ(S_OK, CreateURLMonikerEx(nullptr, url, &moniker, URL_MK_UNIFORM)) << "URL moniker";
    return moniker;
}
ComPtr<IMoniker> Composite(ComPtr<IMoniker> first, ComPtr<IMoniker> rest) {
    ComPtr<IMoniker> moniker;
    // Puts `rest` to the right of `first`. Longer chains are nested from the left: file and sheet
    // are joined first, then the range is added to that.
    EXPECT_EQ(S_OK, CreateGenericComposite(first.Get(), rest.Get(), &moniker)) << "composite";
    return moniker;
}

// Printing brings a link up to date only when it names a file on this
// machine, by itself or with items inside it; a link to another machine or
// to a URL, or one whose source cannot be told, draws from its cache.
TEST_F(ContentShow, OnlyPaperBringsALinkToALocalFileUpToDate) {
    struct Case {
        const char* what;
        ObjectScript script;
        INT32 destination;
        LONG updates;
    };
    // A linked script without a source is what LinkedObject gives by itself, and one row uses it
    // like that; this adds only the moniker.
    auto linkTo = [](ComPtr<IMoniker> source) {
        ObjectScript script = rvtest::LinkedObject();
        script.source = source;
        return script;
    };
    // The path need not exist: a file moniker just stores its name, and the scripted object only
    // counts the update calls.
    const ComPtr<IMoniker> localFile = FileMoniker(L"C:\\data\\sheet.xls");
    ObjectScript failingUpdate = linkTo(localFile);
    failingUpdate.update = E_FAIL;
    ObjectScript embedded = linkTo(localFile);
    // Keeps the local source but is no link, so the row shows that a suitable moniker alone does
    // not cause an update.
    embedded.linked = false;
    const Case cases[] = {
        {"a file here, paper", linkTo(localFile), kDestinationPrintedContent, 1},
        {"a file here, screen", linkTo(localFile), kDestinationContent, 0},
        {"a relative file", linkTo(FileMoniker(L"data\\sheet.xls")), kDestinationPrintedContent, 1},
        {"a range of a file here", linkTo(Composite(localFile, ItemMoniker(L"R1C1:R4C2"))), kDestinationPrintedContent, 1},
        {"a range of a sheet of a file here",
         linkTo(Composite(Composite(localFile, ItemMoniker(L"Sheet1")), ItemMoniker(L"R1C1:R4C2"))),
         kDestinationPrintedContent, 1},
        {"update fails: drawn all the same", failingUpdate, kDestinationPrintedContent, 1},
        {"a share of another machine", linkTo(FileMoniker(L"\\\\server\\share\\sheet.xls")), kDestinationPrintedContent, 0},
        {"a share written with slashes", linkTo(FileMoniker(L"//server/share/sheet.xls")), kDestinationPrintedContent, 0},
        {"a long path of a share", linkTo(FileMoniker(L"\\\\?\\UNC\\server\\share\\sheet.xls")),
         kDestinationPrintedContent, 0},
        {"a share through the system's prefix", linkTo(FileMoniker(L"\\?" L"?\\UNC\\server\\share\\sheet.xls")),
         kDestinationPrintedContent, 0},
        {"a range of a file on a share",
         linkTo(Composite(FileMoniker(L"\\\\server\\share\\sheet.xls"), ItemMoniker(L"R1C1:R4C2"))),
         kDestinationPrintedContent, 0},
        {"a URL", linkTo(UrlMoniker(L"http://example.com/sheet.xls")), kDestinationPrintedContent, 0},
        {"a URL named by a file moniker", linkTo(FileMoniker(L"http://example.com/sheet.xls")), kDestinationPrintedContent, 0},
        {"a file here, then a URL",
         linkTo(Composite(localFile, UrlMoniker(L"http://example.com/sheet.xls"))), kDestinationPrintedContent, 0},
        {"an item alone", linkTo(ItemMoniker(L"R1C1:R4C2")), kDestinationPrintedContent, 0},
        {"no source moniker", rvtest::LinkedObject(), kDestinationPrintedContent, 0},
        {"embedded, paper", embedded, kDestinationPrintedContent, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportObject report;
        auto object = ScriptedOleObject::Create(c.script);
        ASSERT_TRUE(Holds(report, object->OleObject()));
        // Read after the container took the object, so updates made while it was being set up are
        // not counted against Show.
        const LONG before = object->UpdateCalls();
        DibCanvas canvas(200, 200);
        const RECT frame{0, 0, 200, 200};
        EXPECT_EQ(S_OK, report.Show(canvas.Dc(), &frame, c.destination));
        EXPECT_EQ(c.updates, object->UpdateCalls() - before);
        // The two counters are separate: updates must arrive where UpdateCalls counts them, and
        // none where LinkUpdateCalls does.
        EXPECT_EQ(0, object->LinkUpdateCalls());
        // The content is twice as wide as high: 200 across the frame gives a height of 100, and
        // (200 - 100) / 2 = 50 stays free above and below. It is the same for every row, so a
        // skipped or failed update never costs the drawing.
        EXPECT_TRUE(SameRect({0, 50, 200, 150}, rendertest::DrawnArea(canvas)));
    }
}

TEST_F(ContentShow, TheContentPathsGiveBackGraphicsModeAndTextAlignment) {
    ComPtr<IOleObject> picture = rendertest::SquarePicture();
    ASSERT_TRUE(picture);
    auto noView = ScriptedOleObject::Create(rvtest::WithoutViewObject());
    const struct {
        const char* what;
        ComPtr<IOleObject> object;
        INT32 destination;
    } paths[] = {
        {"drawn", picture, kDestinationContent},
        {"drawn on paper", picture, kDestinationPrintedContent},
        {"no view", noView->OleObject(), kDestinationContent},
    };
    for (const auto& p : paths) {
        // Both modes are tried because code that simply left the context in one fixed mode would
        // pass with that one and fail with the other.
        for (int mode : {GM_COMPATIBLE, GM_ADVANCED}) {
            SCOPED_TRACE(testing::Message() << p.what << ", mode " << mode);
            ReportObject report;
            ASSERT_TRUE(Holds(report, p.object));
            DibCanvas canvas(200, 200);
            SetGraphicsMode(canvas.Dc(), mode);
            // Differs from a new context's TA_LEFT | TA_TOP in both directions, so putting back
            // the defaults instead of the caller's setting is caught too.
            SetTextAlign(canvas.Dc(), TA_RIGHT | TA_BOTTOM);
            const RECT frame{0, 0, 200, 200};
            report.Show(canvas.Dc(), &frame, p.destination);
            EXPECT_EQ(mode, GetGraphicsMode(canvas.Dc()));
            EXPECT_EQ(UINT(TA_RIGHT | TA_BOTTOM), GetTextAlign(canvas.Dc()));
        }
    }
}

// ---- Paper -------------------------------------------------------------------------

// Where the picture goes on the page at its own size: an inch from the corner.
constexpr RECT kOwnSize{papertest::kDpi, papertest::kDpi, papertest::kDpi + papertest::kPictureWidth,
                        papertest::kDpi + papertest::kPictureHeight};

// `report` shown on paper at the picture's own size on a 600 dpi page and
// into an enhanced metafile: every pixel of the picture comes through.
void ExpectPaperAtFullResolution(ReportObject& report, const wchar_t* png) {
    {
        SCOPED_TRACE("600 dpi page bitmap");
        DibCanvas page(papertest::kPageWidth, papertest::kPageHeight);
        // A failed ASSERT leaves only this function, not the test that called it; the caller goes
        // on with its next step.
        ASSERT_TRUE(page.Valid());
        // The frame has the picture's own size in pixels, so one picture pixel falls on one page
        // pixel and no scaling can hide lost detail.
        EXPECT_EQ(S_OK, report.Show(page.Dc(), &kOwnSize, kDestinationPrintedContent));
        EXPECT_TRUE(papertest::ShowsEveryPixel(page, {kOwnSize.left, kOwnSize.top}, 1));
        EXPECT_EQ(S_OK, report->PrintFinished());
        // The picture and its surroundings at full size, where the checks show.
        DibCanvas detail(2 * papertest::kPictureWidth, 2 * papertest::kPictureHeight);
        // The copy starts half a picture to the left of and above the picture and is two pictures
        // wide and high, so the picture sits in the middle with a margin of half its size on each
        // side.
        BitBlt(detail.Dc(), 0, 0, detail.Width(), detail.Height(), page.Dc(),
               kOwnSize.left - papertest::kPictureWidth / 2, kOwnSize.top - papertest::kPictureHeight / 2, SRCCOPY);
        std::printf("%s\n", rv::ToUtf8(rendertest::SaveForLooking(detail, png)).c_str());
    }
    {
        SCOPED_TRACE("enhanced metafile");
        const RECT frame{0, 0, papertest::kPictureWidth, papertest::kPictureHeight};
        // With no reference device the display's measures are used, with no name the metafile
        // stays in memory, and with no rectangle its bounds are taken from what is drawn.
        HDC recording = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, recording);
        const HRESULT shown = report.Show(recording, &frame, kDestinationPrintedContent);
        // Closed before the result of Show is checked: an ASSERT returning earlier would leave the
        // recording context open. Closing ends that context and gives the metafile, which the
        // holder then owns.
        papertest::UniqueEnhMetaFile metafile(CloseEnhMetaFile(recording));
        ASSERT_EQ(S_OK, shown);
        ASSERT_TRUE(metafile);
        EXPECT_TRUE(papertest::HoldsThePictureAtFullResolution(metafile.Get(), frame));
    }
}

TEST_F(ContentShow, PaperDrawsA600DpiPictureFileAtItsOwnResolutionAlsoFromTheSnapshotWithoutTheServer) {
    servertest::ScratchFolder scratch;
    const std::wstring file = scratch.File(L"fine_detail_600dpi.bmp");
    {
        UniqueGlobal dib = papertest::FinePicture();
        ASSERT_TRUE(rendertest::WriteBmpFile(dib.Get(), file));
    }
    // Declared outside the next block because it is the one thing carried from the embedded object
    // to the loaded one.
    ComPtr<IStream> snapshot;
    {
        SCOPED_TRACE("embedded from the file, the server running");
        ReportObject original;
        ASSERT_TRUE(original);
        ASSERT_EQ(S_OK, original->GetOleContainer()->CreateObjectFromFile(file, false));
        original->SetContentProvided(true);
        ExpectPaperAtFullResolution(original, L"show_paper_server");
        // Taken while the server can still be reached and after the object was drawn on paper; the
        // checks on the loaded object depend on what was stored at this moment.
        snapshot = Snapshot(original);
        ASSERT_TRUE(snapshot);
    }
    // With the picture file deleted and the server unregistered, the second round can draw only
    // from what the snapshot holds. `gone` stands in the test's outer scope, so it lasts through
    // the load and both drawings below.
    DeleteFileW(file.c_str());
    servertest::Unregistered gone(Server());
    ASSERT_EQ(S_OK, gone.Result());
    {
        SCOPED_TRACE("the stored snapshot, the file and the server gone");
        ReportObject loaded;
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(LoadsSnapshot(loaded, snapshot.Get()));
        // The same checks as for the embedded object, under another PNG name so that the first
        // image is kept: the snapshot must give every pixel, not a reduced preview.
        ExpectPaperAtFullResolution(loaded, L"show_paper_snapshot");
    }
}

}  // namespace
