// A stored object opened in the configuration dialog and confirmed with OK:
// one of a class without a server here is written back byte for byte by the
// next save, whoever wrote the compound file; a picture edited meanwhile,
// which its server saved when it closed, is written as edited.
#include "picture_server/picture_server_ids.h"

#include "config/config_dialog_fixture.h"
#include "support/dib_canvas.h"
#include "support/stored_streams.h"

namespace {

using namespace configtest;
using rvtest::DialogScript;
using rvtest::Framed;
using rvtest::PostClick;
using rvtest::Record;

TEST_F(ConfigDialogTest, ABlockWithoutAServerIsWrittenBackUnchangedAfterOk) {
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"written by hand", rvtest::HandWrittenCompoundFile(rvtest::kUnregisteredClass)},
        {"saved by OLE", rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 40, 30)},
    };
    for (const auto& c : cases) {
        const std::string stored = Record({"2", "1", "1", "0", ""}) + Framed(c.file);
        ASSERT_EQ(S_OK, Object().SetParameters(rvtest::StreamOf(stored).Get())) << c.what;
        ASSERT_TRUE(OleObject()) << c.what << ": the block did not load";
        DialogScript script;
        script.On(kConfigCaption, [](HWND dialog) { PostClick(dialog, IDOK); });
        EXPECT_EQ(S_OK, Edit(script)) << c.what;
        auto out = rvtest::StreamOf("");
        EXPECT_EQ(S_OK, Object().GetParameters(out.Get())) << c.what;
        const std::string saved = rvtest::BytesOf(out.Get());
        EXPECT_EQ(stored.size(), saved.size()) << c.what;
        EXPECT_TRUE(stored == saved) << c.what;
    }
}

// The user's whole path: a stored picture loaded, Edit object, the picture
// changed in its server, which saves it through its client site as it closes
// (and is clean then), OK, and the project saved. The picture saved is the
// edited one. The sample server has no window to edit in: the test does what
// its user would, a reload of the picture from its changed file (the
// server's second verb), and closes the object as the server's window would.
TEST_F(ConfigDialogTest, APictureEditedAndSavedByItsServerIsSavedAsEdited) {
    const std::wstring picture = folder_.File(L"edited.png");
    ASSERT_TRUE(CopyFileW(servertest::DataFile(L"quadrants.png").c_str(), picture.c_str(), FALSE));
    // The picture stored as an embedded object, as a project holds it.
    ASSERT_EQ(S_OK, Object().SetParameters(rvtest::StreamOf(rvtest::Record({"2", "0", "1", "1", ""})).Get()));
    Object().SetStringContent(picture);
    auto fromFile = rvtest::StreamOf("");
    ASSERT_EQ(S_OK, Object().GetParameters(fromFile.Get()));
    const std::string fileStream = rvtest::BytesOf(fromFile.Get());
    const std::string stored = rvtest::Record({"2", "1", "1", "0", ""}) + fileStream.substr(fileStream.find('\0') + 1);
    ASSERT_GT(stored.size(), 200u) << "no picture stored";
    ASSERT_EQ(S_OK, Object().SetParameters(rvtest::StreamOf(stored).Get()));
    ASSERT_TRUE(OleObject()) << "the stored picture did not load";
    ASSERT_TRUE(CopyFileW(servertest::DataFile(L"quadrants_mirrored.bmp").c_str(), picture.c_str(), FALSE));

    DialogScript script;
    script.On(kConfigCaption, [](HWND dialog) { PostClick(dialog, IDC_OLECONF_EMBEDDED_EDIT); });
    script.On(kConfigCaption, [this](HWND dialog) {
        ComPtr<IOleObject> edited = OleObject();
        ASSERT_TRUE(edited);
        ComPtr<IOleClientSite> site;
        ASSERT_EQ(S_OK, edited->GetClientSite(&site));
        EXPECT_EQ(S_OK, edited->DoVerb(picture_server::kVerbReload, nullptr, site.Get(), 0, nullptr, nullptr));
        EXPECT_EQ(S_OK, edited->Close(OLECLOSE_SAVEIFDIRTY));
        ComPtr<IPersistStorage> persist;
        ASSERT_EQ(S_OK, edited.As(&persist));
        EXPECT_EQ(S_FALSE, persist->IsDirty()) << "the server did not save through its site";
        PostClick(dialog, IDOK);
    });
    EXPECT_EQ(S_OK, Edit(script));
    auto out = rvtest::StreamOf("");
    EXPECT_EQ(S_OK, Object().GetParameters(out.Get()));
    const std::string saved = rvtest::BytesOf(out.Get());

    // What was saved, loaded by another object: the edited picture.
    ComPtr<rv::IRvXObject> reader = rvtest::Adopt(RvXOleContainerObject::CreateNew());
    ASSERT_TRUE(reader);
    ASSERT_EQ(S_OK, reader->SetParameters(rvtest::StreamOf(saved).Get()));
    rvtest::DibCanvas canvas(servertest::kPictureWidth, servertest::kPictureHeight);
    const RECT frame{0, 0, servertest::kPictureWidth, servertest::kPictureHeight};
    EXPECT_EQ(S_OK, reader->Show(canvas.Dc(), &frame, 0, nullptr, 0, rv::kDestinationContent, false));
    EXPECT_TRUE(servertest::ShowsQuadrants(canvas, frame, servertest::kMirroredQuadrants));
}

}  // namespace
