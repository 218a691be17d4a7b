// Advise sinks of the picture object: a container's view sink hears of every
// change of the picture (the reload verb, IPersistFile::Load of another
// file), data sinks hear of the new data, and OLE sinks of saving and closing.
#include "common/com_object.h"
#include "server/picture_server_fixture.h"

namespace {

using namespace servertest;

// Counts notifications by kind and ignores renames. A test keeps its own reference, so it can
// still read the counts after the object has let go of the sink.
class RecordingSink final : public rv::ComObject<RecordingSink, rv::OwnedByReferences<>, IAdviseSink> {
public:
    static ComPtr<RecordingSink> Create() { return ComPtr<RecordingSink>(new RecordingSink()); }
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override { ++dataChanges; }
    // The aspect and index of the latest call replace those of the one before; only the count
    // covers them all.
    STDMETHODIMP_(void) OnViewChange(DWORD aspect, LONG index) override {
        ++viewChanges;
        lastAspect = aspect;
        lastIndex = index;
    }
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override { ++saves; }
    STDMETHODIMP_(void) OnClose() override { ++closes; }

    int dataChanges = 0;
    int viewChanges = 0;
    int saves = 0;
    int closes = 0;
    // The starting zeros differ from the content aspect (1) and the index -1 that the tests
    // expect, so those checks cannot pass without a notification.
    DWORD lastAspect = 0;
    LONG lastIndex = 0;
};

// A picture object embedded from a file, with the interfaces these tests use.
struct AdvisedPicture {
    // Members are destroyed in reverse order, so the three interface pointers are released before
    // the embedding they came from. The tests unpack this struct by position, so a new order here
    // would change what their names refer to.
    Embedded embedded;
    ComPtr<IViewObject2> view;
    ComPtr<IDataObject> data;
    ComPtr<IPersistFile> file;
};

// Fills a parameter instead of returning a value because the ASSERT macros need a void function.
// They leave only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
// well.
void EmbedPicture(const std::wstring& path, AdvisedPicture& picture) {
    picture.embedded = EmbedFile(path);
    ASSERT_EQ(S_OK, picture.embedded.hr);
    ASSERT_EQ(S_OK, picture.embedded.object.As(&picture.view));
    ASSERT_EQ(S_OK, picture.embedded.object.As(&picture.data));
    ASSERT_EQ(S_OK, picture.embedded.object.As(&picture.file));
}

// How a test changes the picture of an object made from `file`.
enum class Change { ReloadVerb, LoadAnotherFile };

struct ChangeCase {
    const char* name;
    Change change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

// Takes the parameter through WithParamInterface because TestWithParam would bring in a second
// Test base beside the fixture's own.
class PictureChange : public PictureServerTest, public ::testing::WithParamInterface<ChangeCase> {
protected:
    ScratchFolder scratch;
};

TEST_P(PictureChange, TellsTheViewAndDataSinksAndDrawsTheNewPicture) {
    // The reload case overwrites the file it embedded, so it works on a copy and leaves the shared
    // data file as it was.
    const std::wstring file = scratch.File(L"picture.bmp");
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.bmp").c_str(), file.c_str(), FALSE));
    AdvisedPicture picture;
    ASSERT_NO_FATAL_FAILURE(EmbedPicture(file, picture));
    auto& [embedded, view, data, persist] = picture;
    auto viewSink = RecordingSink::Create();
    auto dataSink = RecordingSink::Create();
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, viewSink.Get()));
    // ADVF_NODATA asks for the notice without the data itself; the sink only counts, so it needs
    // none.
    FORMATETC format = PictureFormat(CF_DIB);
    DWORD connection = 0;
    ASSERT_EQ(S_OK, data->DAdvise(&format, ADVF_NODATA, dataSink.Get(), &connection));
    // Registering without ADVF_PRIMEFIRST sends nothing, so the 1 expected later comes from the
    // change alone.
    EXPECT_EQ(0, viewSink->viewChanges);

    // The verb reads the embedded file again, so that file's content is swapped first. Load names
    // another file and leaves the copy untouched.
    if (GetParam().change == Change::ReloadVerb) {
        ASSERT_TRUE(CopyFileW(DataFile(L"quadrants_mirrored.bmp").c_str(), file.c_str(), FALSE));
        ASSERT_EQ(S_OK, embedded.object->DoVerb(picture_server::kVerbReload, nullptr, nullptr, 0, nullptr, nullptr));
    } else {
        ASSERT_EQ(S_OK, persist->Load(DataFile(L"quadrants_mirrored.bmp").c_str(), STGM_READ));
    }
    EXPECT_EQ(1, viewSink->viewChanges);
    EXPECT_EQ(static_cast<DWORD>(DVASPECT_CONTENT), viewSink->lastAspect);
    // An index of -1 stands for the whole view.
    EXPECT_EQ(-1, viewSink->lastIndex);
    EXPECT_EQ(1, dataSink->dataChanges);
    EXPECT_EQ(S_OK, embedded.object->IsUpToDate());

    // Drawing shows that the object really has the new picture and did not merely announce one.
    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    ASSERT_EQ(S_OK, DrawInto(embedded.object.Get(), canvas, {0, 0, kPictureWidth, kPictureHeight}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, kMirroredQuadrants));
    EXPECT_EQ(S_OK, data->DUnadvise(connection));
    EXPECT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Changes, PictureChange,
                         ::testing::Values(ChangeCase{"ReloadVerb", Change::ReloadVerb},
                                           ChangeCase{"LoadAnotherFile", Change::LoadAnotherFile}),
                         [](const auto& info) { return std::string(info.param.name); });

using ViewAdvise = PictureServerTest;

// The view sink's flags: each case registers with `flags`, then the picture
// changes twice.
TEST_F(ViewAdvise, FlagsDecideWhenAndHowOftenTheSinkHears) {
    // Priming sends one notice at registration: 1 + 2 changes = 3. With ADVF_ONLYONCE that first
    // notice is also the last, so the count stays at 1. The icon sink hears nothing because these
    // changes concern the content aspect.
    const struct {
        const char* name;
        DWORD aspects;
        DWORD flags;
        int atRegistration;
        int afterTwoChanges;
    } cases[] = {
        {"no flags", DVASPECT_CONTENT, 0, 0, 2},
        {"only once", DVASPECT_CONTENT, ADVF_ONLYONCE, 0, 1},
        {"prime first", DVASPECT_CONTENT, ADVF_PRIMEFIRST, 1, 3},
        {"prime first, only once", DVASPECT_CONTENT, ADVF_PRIMEFIRST | ADVF_ONLYONCE, 1, 1},
        {"icon aspect only", DVASPECT_ICON, 0, 0, 0},
    };
    // A new object and sink for each case keep one registration from reaching into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdvisedPicture picture;
        ASSERT_NO_FATAL_FAILURE(EmbedPicture(DataFile(L"quadrants.bmp"), picture));
        auto& [embedded, view, data, file] = picture;
        auto sink = RecordingSink::Create();
        ASSERT_EQ(S_OK, view->SetAdvise(c.aspects, c.flags, sink.Get()));
        EXPECT_EQ(c.atRegistration, sink->viewChanges);
        // The second load goes back to the first picture, so both loads are real changes.
        ASSERT_EQ(S_OK, file->Load(DataFile(L"quadrants_mirrored.bmp").c_str(), STGM_READ));
        ASSERT_EQ(S_OK, file->Load(DataFile(L"quadrants.bmp").c_str(), STGM_READ));
        EXPECT_EQ(c.afterTwoChanges, sink->viewChanges);
    }
}

TEST_F(ViewAdvise, ARemovedOrReplacedSinkHearsNothingMore) {
    AdvisedPicture picture;
    ASSERT_NO_FATAL_FAILURE(EmbedPicture(DataFile(L"quadrants.bmp"), picture));
    auto& [embedded, view, data, file] = picture;
    auto first = RecordingSink::Create();
    auto second = RecordingSink::Create();

    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, first.Get()));
    ComPtr<IAdviseSink> registered;
    // The flags start at 1 so that the 0 read back must have been written by GetAdvise.
    DWORD aspects = 0, flags = 1;
    ASSERT_EQ(S_OK, view->GetAdvise(&aspects, &flags, &registered));
    EXPECT_EQ(static_cast<IAdviseSink*>(first.Get()), registered.Get());
    EXPECT_EQ(static_cast<DWORD>(DVASPECT_CONTENT), aspects);
    EXPECT_EQ(0u, flags);
    registered.Reset();

    // The view holds a single sink, so this call drops the first without a separate removal.
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, second.Get()));
    ASSERT_EQ(S_OK, file->Load(DataFile(L"quadrants_mirrored.bmp").c_str(), STGM_READ));
    EXPECT_EQ(0, first->viewChanges);
    EXPECT_EQ(1, second->viewChanges);

    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, nullptr));
    // GetAdvise accepts null for results the caller does not want.
    ASSERT_EQ(S_OK, view->GetAdvise(nullptr, nullptr, &registered));
    EXPECT_FALSE(registered);
    ASSERT_EQ(S_OK, file->Load(DataFile(L"quadrants.bmp").c_str(), STGM_READ));
    EXPECT_EQ(1, second->viewChanges);
}

// A file that fails to load changes nothing: no notification, the old picture.
TEST_F(ViewAdvise, AFailedLoadKeepsThePictureAndTellsNoOne) {
    AdvisedPicture picture;
    ASSERT_NO_FATAL_FAILURE(EmbedPicture(DataFile(L"quadrants.bmp"), picture));
    auto& [embedded, view, data, file] = picture;
    auto sink = RecordingSink::Create();
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, sink.Get()));

    // Two ways to fail: a file that opens but holds no picture, and one that does not exist. Each
    // has its own error code.
    EXPECT_EQ(picture_server::kNotAPicture, file->Load(DataFile(L"not_a_picture.bmp").c_str(), STGM_READ));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              file->Load(DataFile(L"no_such_picture.bmp").c_str(), STGM_READ));
    EXPECT_EQ(0, sink->viewChanges);
    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    ASSERT_EQ(S_OK, DrawInto(embedded.object.Get(), canvas, {0, 0, kPictureWidth, kPictureHeight}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, kQuadrants));
}

TEST_F(ViewAdvise, OleSinksHearOfSavingAndClosing) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"));
    ASSERT_EQ(S_OK, embedded.hr);
    auto sink = RecordingSink::Create();
    DWORD connection = 0;
    ASSERT_EQ(S_OK, embedded.object->Advise(sink.Get(), &connection));
    EXPECT_NE(0u, connection);

    ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));
    EXPECT_EQ(1, sink->saves);
    // Closing is announced even when the caller asks for no save.
    ASSERT_EQ(S_OK, embedded.object->Close(OLECLOSE_NOSAVE));
    EXPECT_EQ(1, sink->closes);

    ASSERT_EQ(S_OK, embedded.object->Unadvise(connection));
    // This second Close would raise the count to 2 if the sink were still connected.
    ASSERT_EQ(S_OK, embedded.object->Close(OLECLOSE_NOSAVE));
    EXPECT_EQ(1, sink->closes);
    // The connection number is spent after the first Unadvise, so using it again is an error.
    EXPECT_EQ(OLE_E_NOCONNECTION, embedded.object->Unadvise(connection));
}

}  // namespace
