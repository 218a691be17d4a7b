// The picture object as a container meets it: storing and loading it with
// OleSave and OleLoad while the server is there, storages that are damaged,
// its verbs and names, and out pointers passed as null.
#include <algorithm>
#include <string>
#include <vector>

#include "server/picture_files.h"
#include "server/picture_server_fixture.h"

namespace {

using namespace servertest;
using picture_server::kClsidPicture;

// Creates an object with nothing loaded and no storage. The HRESULT is dropped and a failure shows
// as a null pointer, which the callers check.
template <class Interface>
ComPtr<Interface> NewPicture() {
    ComPtr<Interface> object;
    CoCreateInstance(kClsidPicture, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object));
    return object;
}

std::vector<BYTE> StreamBytes(IStorage* storage, const wchar_t* name) {
    std::vector<BYTE> bytes;
    ComPtr<IStream> stream;
    // Streams of a compound file can only be opened with exclusive sharing, so this fails while
    // someone else holds the stream open. A stream that cannot be opened gives no bytes, just like
    // an empty one.
    if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) return bytes;
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    // Cut to what was really read, so a short read does not leave zeros at the end that look like
    // content.
    bytes.resize(read);
    return bytes;
}

using PictureObject = PictureServerTest;

// Follows a picture from its file into a storage and back into a new object, checking the stored
// class and bytes, the drawing and the recorded source name in turn.
TEST_F(PictureObject, SavedAndLoadedItIsTheSamePictureFromTheFileBytes) {
    const std::wstring source = DataFile(L"quadrants.png");
    Embedded embedded = EmbedFile(source);
    ASSERT_EQ(S_OK, embedded.hr);
    ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));
    // The first object goes before the load, so that the object drawn below is a new one built
    // from the storage and not the one still in memory.
    embedded.object.Reset();

    // The storage holds the class and the picture file exactly as it was.
    STATSTG stat{};
    ASSERT_EQ(S_OK, embedded.storage->Stat(&stat, STATFLAG_NONAME));
    EXPECT_TRUE(IsEqualCLSID(kClsidPicture, stat.clsid));
    EXPECT_EQ(FileBytes(source), StreamBytes(embedded.storage.Get(), picture_server::kPictureStream));

    // Starts as a failure, so a load that never set it could not pass for a success. The tests
    // that expect a failure start from S_OK for the same reason.
    HRESULT hr = E_FAIL;
    ComPtr<IOleObject> loaded = LoadObject(embedded.storage.Get(), hr);
    ASSERT_EQ(S_OK, hr);
    CLSID user{};
    ASSERT_EQ(S_OK, loaded->GetUserClassID(&user));
    EXPECT_TRUE(IsEqualCLSID(kClsidPicture, user));
    // Three times the picture's size, so the loaded object has to scale and not just copy its
    // pixels.
    rvtest::DibCanvas canvas(3 * kPictureWidth, 3 * kPictureHeight);
    ASSERT_EQ(S_OK, DrawInto(loaded.Get(), canvas, {0, 0, canvas.Width(), canvas.Height()}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, canvas.Width(), canvas.Height()}, kQuadrants));

    // It keeps the name of the file it came from as a record in its storage,
    // not as a file of its own: nothing gave the loaded object a name.
    const std::vector<BYTE> recorded = StreamBytes(embedded.storage.Get(), picture_server::kSourceStream);
    // The stream holds UTF-16 text, so 40 bytes make 20 characters. The comparison below goes
    // through c_str() and stops at the first null, so it does not matter whether a terminator was
    // stored. It ignores case, as Windows paths usually do.
    const std::wstring recordedName(reinterpret_cast<const wchar_t*>(recorded.data()), recorded.size() / sizeof(wchar_t));
    EXPECT_EQ(0, _wcsicmp(source.c_str(), recordedName.c_str()));
    ComPtr<IPersistFile> file;
    ASSERT_EQ(S_OK, loaded.As(&file));
    LPOLESTR current = nullptr;
    // S_FALSE means that there is no current file. The string returned is then a default name
    // pattern, which the caller must still free.
    EXPECT_EQ(S_FALSE, file->GetCurFile(&current));
    CoTaskMemFree(current);
}

// Before it has a file, the object offers a save dialog's pattern of the
// files it embeds; each is an extension registration maps to its class.
TEST_F(PictureObject, WithoutAFileItOffersThePatternOfTheFilesItIsRegisteredFor) {
    ComPtr<IPersistFile> file = NewPicture<IPersistFile>();
    ASSERT_TRUE(file);
    LPOLESTR current = nullptr;
    // The pattern is copied into a string at once, so that the allocated one can be freed before
    // any later check fails.
    ASSERT_EQ(S_FALSE, file->GetCurFile(&current));
    const std::wstring pattern(current);
    CoTaskMemFree(current);
    EXPECT_EQ(L"*.bmp;*.png;*.jpg;*.jpeg;*.gif", pattern);
    // Walks the parts between semicolons. In "*.bmp;*.png" the first part starts at 0 and ends at
    // 5, which gives the 4 characters ".bmp", and the next starts at 6. After the last part find
    // returns npos, min turns that into the pattern's length, and start then lies past the end and
    // stops the loop.
    for (std::size_t start = 0; start < pattern.size();) {
        const std::size_t end = std::min(pattern.find(L';', start), pattern.size());
        const std::wstring extension = pattern.substr(start + 1, end - start - 1);  // after the "*"
        wchar_t progId[64] = {};
        // A size in bytes, not characters. The call overwrites it with the length it found, so it
        // is set anew for each extension.
        LONG size = sizeof progId;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueW(HKEY_CLASSES_ROOT, extension.c_str(), progId, &size)) << extension;
        EXPECT_STREQ(picture_server::kProgId, progId) << extension;
        start = end + 1;
    }
}

// A stored object names itself to any reader: the "\1CompObj" stream holds
// the user type and the clipboard format of its data.
TEST_F(PictureObject, AStoredObjectNamesItsUserTypeAndFormat) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.png"));
    ASSERT_EQ(S_OK, embedded.hr);
    ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));

    CLIPFORMAT format = 0;
    LPOLESTR userType = nullptr;
    // Reads the stream with OLE's own function, as any other program would, instead of taking its
    // bytes apart here.
    ASSERT_EQ(S_OK, ReadFmtUserTypeStg(embedded.storage.Get(), &format, &userType));
    EXPECT_STREQ(picture_server::kUserTypeFull, userType);
    CoTaskMemFree(userType);
    wchar_t name[64] = {};
    // The number of a registered clipboard format is given out at run time and can differ between
    // sessions, so the name is compared. Predefined formats have no name to return and would give
    // 0 here.
    ASSERT_LT(0, GetClipboardFormatNameW(format, name, ARRAYSIZE(name)));
    EXPECT_STREQ(picture_server::kNativeFormatName, name);
}

// Objects stored before the server wrote "\1CompObj" load and draw as well.
TEST_F(PictureObject, AStoredObjectWithoutCompObjLoads) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.png"));
    ASSERT_EQ(S_OK, embedded.hr);
    ASSERT_EQ(S_OK, SaveObject(embedded.object.Get(), embedded.storage.Get()));
    embedded.object.Reset();
    // Must succeed, or the load below would find a complete storage and prove nothing. The object
    // was released first, so it no longer holds anything in the storage. The escape is octal on
    // purpose of its length: written as \x1, it would take the C that follows as another
    // hexadecimal digit.
    ASSERT_EQ(S_OK, embedded.storage->DestroyElement(L"\1CompObj"));

    HRESULT hr = E_FAIL;
    ComPtr<IOleObject> loaded = LoadObject(embedded.storage.Get(), hr);
    ASSERT_EQ(S_OK, hr);
    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    ASSERT_EQ(S_OK, DrawInto(loaded.Get(), canvas, {0, 0, kPictureWidth, kPictureHeight}));
    EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, kQuadrants));
}

// Objects of the same file share its decoded picture while both are alive;
// one that takes another picture leaves the other's as it was.
TEST_F(PictureObject, ObjectsOfOneFileKeepTheirOwnPictureWhenOneChanges) {
    // Both objects are held until the end of the test, since a picture is shared only between
    // living objects.
    Embedded first = EmbedFile(DataFile(L"quadrants.png"));
    Embedded second = EmbedFile(DataFile(L"quadrants.png"));
    ASSERT_EQ(S_OK, first.hr);
    ASSERT_EQ(S_OK, second.hr);
    ComPtr<IPersistFile> file;
    ASSERT_EQ(S_OK, first.object.As(&file));
    // Loads a second file into an object that already has a picture. If this wrote into the shared
    // pixels instead of taking a new picture, the other object would draw mirrored quadrants too.
    ASSERT_EQ(S_OK, file->Load(DataFile(L"quadrants_mirrored.bmp").c_str(), STGM_READ));

    // The pointers are borrowed; first and second own the objects until the test ends.
    const struct {
        const char* what;
        IOleObject* object;
        Quadrants expected;
    } cases[] = {{"the one changed", first.object.Get(), kMirroredQuadrants},
                 {"the other", second.object.Get(), kQuadrants}};
    for (const auto& c : cases) {
        rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
        ASSERT_EQ(S_OK, DrawInto(c.object, canvas, {0, 0, kPictureWidth, kPictureHeight})) << c.what;
        EXPECT_TRUE(ShowsQuadrants(canvas, {0, 0, kPictureWidth, kPictureHeight}, c.expected)) << c.what;
    }
}

// Pictures are shared by the bytes of their files, compared whole: two files
// of one size that differ only far from their start and end, alive at once,
// each keep their own picture.
TEST_F(PictureObject, FilesThatDifferOnlyInTheMiddleKeepTheirOwnPictures) {
    // 24-bit BMP files of 393 KB, their rows stored bottom row first: grey
    // but for a band across the middle rows, red in one file and blue in the
    // other.
    constexpr UINT kWidth = 512, kHeight = 256, kBandTop = 112, kBandBottom = 144;
    // Declared before the embedded objects, so it is destroyed after them and they are gone by the
    // time the folder is.
    ScratchFolder folder;
    const struct {
        const wchar_t* name;
        COLORREF band;
    } files[] = {{L"red_band.bmp", RGB(255, 0, 0)}, {L"blue_band.bmp", RGB(0, 0, 255)}};
    // Keeps the first object alive while the second file is embedded. Otherwise the first picture
    // could be gone before there was anything to confuse it with.
    std::vector<Embedded> embedded;
    for (const auto& file : files) {
        // The format, bits per pixel and resolution keep their defaults, 24bppBGR, 24 and 96 dpi.
        // The filler below relies on that when it writes three bytes for a pixel, blue first.
        const PictureLayout layout{GUID_ContainerFormatBmp, kWidth, kHeight};
        const HRESULT written = WritePicture(folder.File(file.name), layout, [&](UINT y, BYTE* row) {
            // Rows 112 to 143 of 256, with 112 grey rows on either side. A row takes 512 * 3 =
            // 1536 bytes, so 172032 equal pixel bytes lie before the band and as many after it,
            // whichever row is stored first. A comparison of only the first and last few kilobytes
            // would take the files for the same.
            const COLORREF colour = y >= kBandTop && y < kBandBottom ? file.band : RGB(128, 128, 128);
            for (UINT x = 0; x < kWidth; ++x) {
                row[3 * x] = GetBValue(colour);
                row[3 * x + 1] = GetGValue(colour);
                row[3 * x + 2] = GetRValue(colour);
            }
        });
        ASSERT_EQ(S_OK, written);
        embedded.push_back(EmbedFile(folder.File(file.name)));
        ASSERT_EQ(S_OK, embedded.back().hr);
    }
    // Equal sizes are part of the case: with different ones, the files could be told apart without
    // looking at their bytes.
    ASSERT_EQ(FileSize(folder.File(files[0].name)), FileSize(folder.File(files[1].name)));
    for (size_t i = 0; i < embedded.size(); ++i) {
        // The canvas has the picture's size, so the pixels map one to one. The points checked are
        // (256, 128), in the middle of the band, and (256, 56), in the grey above it.
        rvtest::DibCanvas canvas(kWidth, kHeight);
        ASSERT_EQ(S_OK, DrawInto(embedded[i].object.Get(), canvas, {0, 0, kWidth, kHeight}));
        EXPECT_EQ(files[i].band, canvas.Pixel(kWidth / 2, (kBandTop + kBandBottom) / 2)) << i;
        EXPECT_EQ(RGB(128, 128, 128), canvas.Pixel(kWidth / 2, kBandTop / 2)) << i;
    }
}

// A storage of the picture class with the given picture stream (none when null).
ComPtr<IStorage> PictureStorage(const std::vector<BYTE>* picture) {
    ComPtr<IStorage> storage = MemoryStorage();
    if (!storage || FAILED(WriteClassStg(storage.Get(), kClsidPicture))) return nullptr;
    // Null leaves the stream out altogether, while an empty vector would create a stream of no
    // bytes. The two are different cases for the loader.
    if (picture) {
        // Lives only in this block. The stream is opened for exclusive use, so it has to be closed
        // before the storage is returned, or the object could not open it to load.
        ComPtr<IStream> stream;
        if (FAILED(storage->CreateStream(picture_server::kPictureStream,
                                         STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)))
            return nullptr;
        ULONG written = 0;
        if (!picture->empty()) stream->Write(picture->data(), static_cast<ULONG>(picture->size()), &written);
    }
    return storage;
}

// Builds the storages by hand, because the server refuses to embed such files and so could not
// save them. The codes for bad content are those a bad file gives. A missing stream keeps the
// storage's own error, so a container can tell the two apart.
TEST_F(PictureObject, ADamagedStorageFailsToLoad) {
    const std::vector<BYTE> text = FileBytes(DataFile(L"not_a_picture.bmp"));
    const std::vector<BYTE> truncated = FileBytes(DataFile(L"truncated.png"));
    const struct {
        const char* what;
        const std::vector<BYTE>* picture;
        HRESULT expected;
    } cases[] = {
        {"no picture stream", nullptr, STG_E_FILENOTFOUND},
        {"text in the picture stream", &text, picture_server::kNotAPicture},
        {"a cut-off PNG in the picture stream", &truncated, picture_server::kNotAPicture},
    };
    // Each case gets a fresh storage, so nothing from one load can reach the next.
    for (const auto& c : cases) {
        ComPtr<IStorage> storage = PictureStorage(c.picture);
        ASSERT_TRUE(storage) << c.what;
        HRESULT hr = S_OK;
        ComPtr<IOleObject> loaded = LoadObject(storage.Get(), hr);
        EXPECT_EQ(c.expected, hr) << c.what;
        EXPECT_FALSE(loaded) << c.what;
    }
}

// What a blank object (InitNew, nothing loaded) saves, it loads again as blank.
TEST_F(PictureObject, ABlankObjectSavesAndLoadsAsBlank) {
    auto persist = NewPicture<IPersistStorage>();
    ASSERT_TRUE(persist);
    ComPtr<IStorage> storage = MemoryStorage();
    ASSERT_EQ(S_OK, persist->InitNew(storage.Get()));
    // An object takes a storage only once; a second InitNew is refused even with the same storage.
    EXPECT_EQ(CO_E_ALREADYINITIALIZED, persist->InitNew(storage.Get()));
    // TRUE says that this is the storage the object was initialised with. OleSave writes the class
    // and calls Save but not SaveCompleted, so the caller has to end the save itself, as the next
    // line does.
    ASSERT_EQ(S_OK, OleSave(persist.Get(), storage.Get(), TRUE));
    // Null means that the object stays with the storage it already has.
    ASSERT_EQ(S_OK, persist->SaveCompleted(nullptr));
    persist.Reset();

    HRESULT hr = E_FAIL;
    ComPtr<IOleObject> loaded = LoadObject(storage.Get(), hr);
    ASSERT_EQ(S_OK, hr);
    rvtest::DibCanvas canvas(8, 8);
    // The load itself succeeded, so being blank is a valid state that shows only when a picture or
    // its size is asked for.
    EXPECT_EQ(OLE_E_BLANK, DrawInto(loaded.Get(), canvas, {0, 0, 8, 8}));
    SIZEL extent{};
    EXPECT_EQ(OLE_E_BLANK, loaded->GetExtent(DVASPECT_CONTENT, &extent));
}

TEST_F(PictureObject, VerbsNamesAndStatusAreThoseOfAnInsertablePicture) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"));
    ASSERT_EQ(S_OK, embedded.hr);
    IOleObject* object = embedded.object.Get();

    ComPtr<IEnumOLEVERB> verbs;
    ASSERT_EQ(S_OK, object->EnumVerbs(&verbs));
    // One slot more than the verbs expected, so that an unexpected third verb would show in the
    // count. The order matters as well, since each name is checked at its place.
    OLEVERB listed[3] = {};
    ULONG count = 0;
    verbs->Next(3, listed, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(picture_server::kVerbOpen, listed[0].lVerb);
    EXPECT_STREQ(L"&Open", listed[0].lpszVerbName);
    EXPECT_EQ(picture_server::kVerbReload, listed[1].lVerb);
    EXPECT_STREQ(L"&Reload from file", listed[1].lpszVerbName);
    // The enumerator allocates the names and the caller frees them.
    for (ULONG i = 0; i < count; ++i) CoTaskMemFree(listed[i].lpszVerbName);

    // The verbs run without a client site, message or window. Reload succeeds because the object
    // came from a file that is still there. An unknown positive verb such as 7 gets
    // OLEOBJ_S_INVALIDVERB, which is a success code, so SUCCEEDED alone would not notice it. The
    // in-place verbs are refused with a real error.
    const struct {
        LONG verb;
        HRESULT expected;
    } doVerbs[] = {
        {OLEIVERB_PRIMARY, S_OK}, {OLEIVERB_OPEN, S_OK}, {OLEIVERB_SHOW, S_OK},
        {OLEIVERB_HIDE, S_OK},    {picture_server::kVerbReload, S_OK}, {7, OLEOBJ_S_INVALIDVERB},
        {OLEIVERB_UIACTIVATE, E_NOTIMPL}, {OLEIVERB_INPLACEACTIVATE, E_NOTIMPL},
    };
    for (const auto& c : doVerbs)
        EXPECT_EQ(c.expected, object->DoVerb(c.verb, nullptr, nullptr, 0, nullptr, nullptr)) << "verb " << c.verb;

    const struct {
        DWORD form;
        const wchar_t* expected;
    } types[] = {
        {USERCLASSTYPE_FULL, picture_server::kUserTypeFull},
        {USERCLASSTYPE_SHORT, picture_server::kUserTypeShort},
        {USERCLASSTYPE_APPNAME, picture_server::kUserTypeApplication},
    };
    // Each call allocates a new string that the caller frees.
    for (const auto& c : types) {
        LPOLESTR type = nullptr;
        ASSERT_EQ(S_OK, object->GetUserType(c.form, &type));
        EXPECT_STREQ(c.expected, type);
        CoTaskMemFree(type);
    }
    DWORD status = 0;
    ASSERT_EQ(S_OK, object->GetMiscStatus(DVASPECT_CONTENT, &status));
    EXPECT_EQ(picture_server::kMiscStatus, status);
}

// A new object was never given a file, so there is no source to read again. The verb is known, and
// the error is about the source and not about the verb.
TEST_F(PictureObject, AReloadWithoutASourceFileFails) {
    auto object = NewPicture<IOleObject>();
    ASSERT_TRUE(object);
    EXPECT_EQ(OLE_E_CANT_BINDTOSOURCE,
              object->DoVerb(picture_server::kVerbReload, nullptr, nullptr, 0, nullptr, nullptr));
}

TEST_F(PictureObject, NullOutPointersAreRefused) {
    Embedded embedded = EmbedFile(DataFile(L"quadrants.bmp"));
    ASSERT_EQ(S_OK, embedded.hr);
    ComPtr<IOleObject> object = embedded.object;
    ComPtr<IViewObject2> view;
    ComPtr<IDataObject> data;
    ComPtr<IPersistStorage> storage;
    ComPtr<IPersistFile> file;
    ASSERT_EQ(S_OK, object.As(&view));
    ASSERT_EQ(S_OK, object.As(&data));
    ASSERT_EQ(S_OK, object.As(&storage));
    ASSERT_EQ(S_OK, object.As(&file));
    // A valid request, so that in the calls using it the null pointer is what has to be refused.
    FORMATETC format = PictureFormat(CF_DIB);
    STGMEDIUM medium{};
    ComPtr<IAdviseSink> sink;
    // The calls are made here, while the table is built, in the order written; the loop below only
    // compares the results. A method that used its null pointer would therefore crash before any
    // case is reported, and the last name in the test output would be the test's own.
    const struct {
        const char* call;
        HRESULT result;
    } cases[] = {
        {"QueryInterface", object->QueryInterface(IID_IOleObject, nullptr)},
        {"GetClientSite", object->GetClientSite(nullptr)},
        {"GetMoniker", object->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJREL, nullptr)},
        {"GetClipboardData", object->GetClipboardData(0, nullptr)},
        {"EnumVerbs", object->EnumVerbs(nullptr)},
        {"GetUserClassID", object->GetUserClassID(nullptr)},
        {"GetUserType", object->GetUserType(USERCLASSTYPE_FULL, nullptr)},
        {"SetExtent", object->SetExtent(DVASPECT_CONTENT, nullptr)},
        {"IOleObject::GetExtent", object->GetExtent(DVASPECT_CONTENT, nullptr)},
        {"Advise", object->Advise(nullptr, nullptr)},
        {"EnumAdvise", object->EnumAdvise(nullptr)},
        {"GetMiscStatus", object->GetMiscStatus(DVASPECT_CONTENT, nullptr)},
        {"IViewObject2::GetExtent", view->GetExtent(DVASPECT_CONTENT, -1, nullptr, nullptr)},
        {"GetColorSet", view->GetColorSet(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr)},
        {"Freeze", view->Freeze(DVASPECT_CONTENT, -1, nullptr, nullptr)},
        {"GetData format", data->GetData(nullptr, &medium)},
        {"GetData medium", data->GetData(&format, nullptr)},
        {"GetDataHere", data->GetDataHere(&format, nullptr)},
        {"QueryGetData", data->QueryGetData(nullptr)},
        {"GetCanonicalFormatEtc", data->GetCanonicalFormatEtc(&format, nullptr)},
        {"EnumFormatEtc", data->EnumFormatEtc(DATADIR_GET, nullptr)},
        {"DAdvise", data->DAdvise(&format, 0, nullptr, nullptr)},
        {"EnumDAdvise", data->EnumDAdvise(nullptr)},
        {"GetClassID", storage->GetClassID(nullptr)},
        {"InitNew", storage->InitNew(nullptr)},
        {"IPersistStorage::Load", storage->Load(static_cast<IStorage*>(nullptr))},
        {"IPersistStorage::Save", storage->Save(static_cast<IStorage*>(nullptr), FALSE)},
        {"IPersistFile::Load", file->Load(nullptr, STGM_READ)},
        {"GetCurFile", file->GetCurFile(nullptr)},
    };
    for (const auto& c : cases) EXPECT_EQ(E_POINTER, c.result) << c.call;
    // Draw has no out pointer; a missing device context or rectangle is bad input.
    RECTL bounds = {0, 0, 8, 8};
    rvtest::DibCanvas canvas(8, 8);
    // Each of the two calls leaves out one argument and gives a valid other one, so both checks
    // are tested separately.
    EXPECT_EQ(E_INVALIDARG, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr,
                                       nullptr, 0));
    EXPECT_EQ(E_INVALIDARG, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.Dc(), nullptr,
                                       nullptr, nullptr, 0));
}

}  // namespace
