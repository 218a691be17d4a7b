// The OLE container on Wine's real ole32: objects embedded from picture files
// by the sample server, the stream form the container writes and reads back,
// drawing from the stored presentation where the server is missing, and the
// container's own view advise.
#include "common/com_object.h"
#include "container/hidden_form.h"
#include "container/ole_container.h"

#include <cstring>
#include <vector>

#include "server/picture_server_fixture.h"
#include "support/scripted_ole_object.h"
#include "support/stored_streams.h"

namespace {

using namespace servertest;
using rv::TOleContainer;

// Judges the container from outside, by return codes, saved bytes, reference counts, notifications
// and drawn pixels. A test takes containers from the one hidden form, fills them through
// CreateObjectFromFile or a maker handed to CreateObject, then saves, loads, replaces or destroys
// them. Saved turns a container into plain bytes and StreamOf turns bytes back into a stream, so a
// test can measure, cut or alter the stored form in between. DrawsQuadrants is the common proof
// that an object still shows its picture. MakeStaticPicture is declared early and defined at the
// end, and serves as a maker that needs no picture server.
constexpr BYTE kCompoundFileSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Works only for a stream on global memory; any other gives an empty vector. The memory stays the
// stream's own, so it is copied and not freed here.
std::vector<BYTE> StreamBytes(IStream* stream) {
    HGLOBAL memory = nullptr;
    STATSTG stat{};
    if (FAILED(GetHGlobalFromStream(stream, &memory)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    // The length comes from Stat because the global block can be larger than what was written to
    // the stream.
    std::vector<BYTE> bytes(stat.cbSize.LowPart);
    if (const void* data = GlobalLock(memory)) {
        std::memcpy(bytes.data(), data, bytes.size());
        GlobalUnlock(memory);
    }
    return bytes;
}

using rvtest::StreamOf;

// Answers 0 when fewer than four bytes are left at the offset, so a short save fails the caller's
// comparison instead of being read past its end. The copy also avoids an unaligned read.
DWORD Dword(const std::vector<BYTE>& bytes, size_t at) {
    DWORD value = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// What the container writes for its object.
std::vector<BYTE> Saved(TOleContainer& container, HRESULT* hr = nullptr) {
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    // The bytes are returned even when the save fails, which is how a test can see that a failed
    // save wrote nothing.
    const HRESULT result = container.SaveToStream(stream.Get());
    if (hr) *hr = result;
    return StreamBytes(stream.Get());
}

// The compound file inside the container's stream form, opened as a storage.
ComPtr<IStorage> StorageIn(const std::vector<BYTE>& saved) {
    // The header is 12 bytes: four of signature, four of draw aspect, four of data size. The
    // compound file starts right behind it.
    if (saved.size() < 12) return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, saved.size() - 12);
    std::memcpy(GlobalLock(memory), saved.data() + 12, saved.size() - 12);
    GlobalUnlock(memory);
    ComPtr<ILockBytes> bytes;
    ComPtr<IStorage> storage;
    // With TRUE the byte array owns the memory and frees it on its last release. The opened
    // storage keeps its own reference to the array, so the block outlives this function's local
    // pointers.
    if (FAILED(CreateILockBytesOnHGlobal(memory, TRUE, &bytes))) return nullptr;
    if (FAILED(StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          &storage)))
        return nullptr;
    return storage;
}

// The stream is opened exclusively, as compound files demand of their elements, and let go on
// return, so the storage can be loaded afterwards.
bool HasStream(IStorage* storage, const wchar_t* name) {
    ComPtr<IStream> stream;
    return SUCCEEDED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
}

// A static picture object of ole32's own (no server): a DIB of the quadrants.
HRESULT MakeStaticPicture(IStorage* storage, IOleClientSite* site, IOleObject** object);

// The container's object drawn at the size of the sample pictures.
::testing::AssertionResult DrawsQuadrants(TOleContainer& container, const wchar_t* png = nullptr) {
    auto object = container.OleObjectInterface();
    if (!object) return ::testing::AssertionFailure() << "no object";
    // The canvas is twice the picture's size in each direction, so the object has to scale its
    // picture to the rectangle instead of copying it pixel for pixel.
    rvtest::DibCanvas canvas(2 * kPictureWidth, 2 * kPictureHeight);
    const HRESULT hr = DrawInto(object.Get(), canvas, {0, 0, canvas.Width(), canvas.Height()});
    // Written before the result is judged, so that a failed draw leaves an image to look at as
    // well.
    if (png) canvas.SavePng(png);
    if (hr != S_OK) return ::testing::AssertionFailure() << "Draw answered 0x" << std::hex << hr;
    return ShowsQuadrants(canvas, {0, 0, canvas.Width(), canvas.Height()}, kQuadrants);
}

// Puts `scripted` into `container` as its object.
HRESULT HoldScripted(TOleContainer& container, rvtest::ScriptedOleObject* scripted) {
    // The maker ignores the storage and the site it is given. CopyTo adds a reference for the
    // container, while the test keeps its own and can question the object after the container has
    // let go.
    return container.CreateObject([scripted](IStorage*, IOleClientSite*, IOleObject** out) {
        return scripted->OleObject().CopyTo(out);
    });
}

class Container : public PictureServerTest {
protected:
    // Gives null when there is no form. The container belongs to the test that asked for it, not
    // to the form.
    std::unique_ptr<TOleContainer> NewContainer() {
        rv::TForm1* form = rv::GetParentForm();
        return form ? form->CreateContainer() : nullptr;
    }
    // A static function hides the base's instead of overriding it, so the base's teardown must be
    // called by name or it would not run.
    static void TearDownTestSuite() {
        rv::FreeParentForm();
        PictureServerTest::TearDownTestSuite();
    }
};

TEST_F(Container, APictureFileBecomesAnEmbeddedObjectOfTheServer) {
    auto container = NewContainer();
    ASSERT_TRUE(container);
    EXPECT_FALSE(container->HasObject());
    EXPECT_EQ(nullptr, container->OleObjectInterface());

    // The second argument asks for an icon: false gives the content aspect, true the icon aspect.
    ASSERT_EQ(S_OK, container->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    ASSERT_TRUE(container->HasObject());
    EXPECT_EQ(DWORD(DVASPECT_CONTENT), container->DrawAspect());
    EXPECT_FALSE(container->Linked());
    CLSID clsid{};
    ASSERT_EQ(S_OK, container->OleObjectInterface()->GetUserClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(picture_server::kClsidPicture, clsid));
    EXPECT_TRUE(DrawsQuadrants(*container));
}

// The stream form: signature, draw aspect, size of the data, then a compound
// file holding the object and a presentation that draws without the server.
TEST_F(Container, SavesTheSignatureAspectSizeAndACompoundFile) {
    auto container = NewContainer();
    ASSERT_EQ(S_OK, container->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    // Starts as a failure, so that S_OK can only have come from the save.
    HRESULT hr = E_FAIL;
    const std::vector<BYTE> saved = Saved(*container, &hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_GT(saved.size(), 12u + sizeof kCompoundFileSignature);
    EXPECT_EQ(0x42, saved[0]);
    EXPECT_EQ(0x44, saved[1]);
    EXPECT_EQ(0x4F, saved[2]);
    EXPECT_EQ(0x43, saved[3]);
    EXPECT_EQ(DWORD(DVASPECT_CONTENT), Dword(saved, 4));
    // The size field counts the data alone. A form of 5132 bytes in all would hold 5120 here.
    EXPECT_EQ(saved.size() - 12, Dword(saved, 8));
    EXPECT_EQ(0, std::memcmp(saved.data() + 12, kCompoundFileSignature, sizeof kCompoundFileSignature));

    ComPtr<IStorage> storage = StorageIn(saved);
    ASSERT_TRUE(storage);
    STATSTG stat{};
    ASSERT_EQ(S_OK, storage->Stat(&stat, STATFLAG_NONAME));
    // The class identifier on the root storage is what OleLoad goes by when it chooses the server
    // or handler.
    EXPECT_TRUE(IsEqualCLSID(picture_server::kClsidPicture, stat.clsid));
    EXPECT_TRUE(HasStream(storage.Get(), picture_server::kPictureStream));
    // OLE keeps cached presentations in streams whose names start with the character of value 2.
    // This one lets the object draw without its server.
    EXPECT_TRUE(HasStream(storage.Get(), L"\2OlePres000"));

    // OleLoad reads it back.
    ComPtr<IOleObject> loaded = LoadObject(storage.Get(), hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_TRUE(loaded);
    loaded->Close(OLECLOSE_NOSAVE);
}

TEST_F(Container, WritesNothingWithoutAnObject) {
    auto container = NewContainer();
    // Starts as a success, so the E_FAIL expected below must come from the container.
    HRESULT hr = S_OK;
    EXPECT_TRUE(Saved(*container, &hr).empty());
    EXPECT_EQ(E_FAIL, hr);
    // The container has no object here, which alone would give E_FAIL. E_POINTER therefore shows
    // that the stream pointer is judged first.
    EXPECT_EQ(E_POINTER, container->SaveToStream(nullptr));
    EXPECT_EQ(E_POINTER, container->LoadFromStream(nullptr));
}

TEST_F(Container, WhatItSavedLoadsBackIntoAnotherContainer) {
    auto first = NewContainer();
    ASSERT_EQ(S_OK, first->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    const std::vector<BYTE> saved = Saved(*first);
    // The first container is gone before the load, so the second can draw only from the saved
    // bytes.
    first.reset();

    auto second = NewContainer();
    ComPtr<IStream> stream = StreamOf(saved);
    ASSERT_EQ(S_OK, second->LoadFromStream(stream.Get()));
    ASSERT_TRUE(second->HasObject());
    EXPECT_EQ(DWORD(DVASPECT_CONTENT), second->DrawAspect());
    EXPECT_TRUE(DrawsQuadrants(*second));
    // The reader stops right behind the block.
    ULARGE_INTEGER position{};
    // A move of zero from the current place just reports the position. As the stream holds nothing
    // but the block, this catches a reader that stops short of its end.
    stream->Seek({}, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(saved.size(), position.QuadPart);
}

// The picture is stored with the object: after the server is unregistered,
// the object loads through ole32's default handler and still draws it.
TEST_F(Container, AStoredObjectDrawsWhereItsServerIsMissing) {
    auto first = NewContainer();
    ASSERT_EQ(S_OK, first->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    const std::vector<BYTE> saved = Saved(*first);
    first.reset();

    // The server may go only now, since making the object from the file needed it. Locals are
    // destroyed in reverse order, so the containers declared below go before this does.
    Unregistered gone(Server());
    ASSERT_EQ(S_OK, gone.Result());
    auto second = NewContainer();
    ASSERT_EQ(S_OK, second->LoadFromStream(StreamOf(saved).Get()));
    ComPtr<IPersistFile> serverOnly;
    // IPersistFile serves as the probe: the server's own object offers it and ole32's default
    // handler does not.
    EXPECT_EQ(E_NOINTERFACE, second->OleObjectInterface().As(&serverOnly)) << "the server's own object answered";
    ScratchFolder scratch;
    EXPECT_TRUE(DrawsQuadrants(*second, scratch.File(L"without_server.png").c_str()));

    // Saved again without its server, it keeps its picture.
    const std::vector<BYTE> again = Saved(*second);
    auto third = NewContainer();
    ASSERT_EQ(S_OK, third->LoadFromStream(StreamOf(again).Get()));
    EXPECT_TRUE(DrawsQuadrants(*third));
}

// Shown as an icon: the container caches an icon presentation of its own
// (labelled with the file's name), stores the aspect and draws it back
// without the server.
TEST_F(Container, AnIconicObjectKeepsItsIconWhereItsServerIsMissing) {
    auto first = NewContainer();
    ASSERT_EQ(S_OK, first->CreateObjectFromFile(DataFile(L"quadrants.bmp"), true));
    EXPECT_EQ(DWORD(DVASPECT_ICON), first->DrawAspect());
    const std::vector<BYTE> saved = Saved(*first);
    // The aspect lies right behind the four signature bytes, at offset 4.
    EXPECT_EQ(DWORD(DVASPECT_ICON), Dword(saved, 4));
    first.reset();

    Unregistered gone(Server());
    auto second = NewContainer();
    ASSERT_EQ(S_OK, second->LoadFromStream(StreamOf(saved).Get()));
    EXPECT_EQ(DWORD(DVASPECT_ICON), second->DrawAspect());
    rvtest::DibCanvas canvas(96, 64);
    ASSERT_EQ(S_OK, DrawInto(second->OleObjectInterface().Get(), canvas, {0, 0, 96, 64}, DVASPECT_ICON));
    // The icon above, its label below.
    const auto drawnIn = [&](int top, int bottom) {
        int drawn = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 96; ++x) drawn += canvas.Pixel(x, y) != RGB(255, 255, 255);
        return drawn;
    };
    // The thresholds are low on purpose: 100 of 96 x 32 = 3072 pixels for the icon, 10 of 96 x 14
    // = 1344 for the label. Rows 32 to 49 count for neither, so the place where the label begins
    // may vary.
    EXPECT_GT(drawnIn(0, 32), 100) << "no icon";
    EXPECT_GT(drawnIn(50, 64), 10) << "no label";
}

// ole32's static picture objects need no server at all.
TEST_F(Container, AStaticPictureRoundTripsAndDraws) {
    auto first = NewContainer();
    ASSERT_EQ(S_OK, first->CreateObject(MakeStaticPicture));
    EXPECT_TRUE(DrawsQuadrants(*first));
    auto second = NewContainer();
    // The temporary stream lives until the whole statement ends, so it is still there while the
    // container reads it.
    ASSERT_EQ(S_OK, second->LoadFromStream(StreamOf(Saved(*first)).Get()));
    EXPECT_TRUE(DrawsQuadrants(*second));
}

// A file that cannot be embedded leaves the object held before in place.
TEST_F(Container, AFileThatCannotBeEmbeddedKeepsTheObjectHeld) {
    ScratchFolder scratch;
    const std::wstring noClass = scratch.File(L"notes.rvtxt");
    HANDLE file = CreateFileW(noClass.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "text", 4, &written, nullptr);
    // The handle was opened without sharing. Left open, it would make the container fail on a
    // locked file and not on the extension.
    CloseHandle(file);
    // The directory bears a picture's extension, so its name alone would lead to the picture
    // class.
    CreateDirectoryW(scratch.File(L"folder.bmp").c_str(), nullptr);

    // The names fail at different stages, from finding a class to the server's own reading of the
    // file. The last is 260 + 20 + 4 = 284 characters long, above MAX_PATH.
    const std::wstring names[] = {
        DataFile(L"not_a_picture.bmp"),   // the server refuses it
        DataFile(L"truncated.png"),       // no codec decodes it
        noClass,                          // no class for the extension
        DataFile(L"missing.bmp"),         // no such file
        scratch.File(L"folder.bmp"),      // a directory
        L"",                              // no name
        L"CON",                           // a device
        L"\\\\.\\NUL",
        std::wstring(MAX_PATH + 20, L'x') + L".bmp",
    };
    auto container = NewContainer();
    ASSERT_EQ(S_OK, container->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    // Holding a reference keeps the address from being used again, so equal pointers below do mean
    // the same object.
    ComPtr<IOleObject> held = container->OleObjectInterface();
    for (const auto& name : names) {
        // The name is narrowed character by character and cut at 80, which is enough for a trace
        // and keeps the overlong name out of it.
        SCOPED_TRACE(testing::Message() << "file name of " << name.size() << " characters: "
                                        << std::string(name.begin(), name.begin() + std::min<size_t>(name.size(), 80)));
        EXPECT_TRUE(FAILED(container->CreateObjectFromFile(name, false)));
        EXPECT_EQ(held.Get(), container->OleObjectInterface().Get());
    }
    RemoveDirectoryW(scratch.File(L"folder.bmp").c_str());
    EXPECT_TRUE(DrawsQuadrants(*container));
}

// What LoadFromStream refuses; the container is then without an object.
struct DamagedCase {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture. It receives its own
    // copy of a good save and returns the damaged one.
    std::vector<BYTE> (*damage)(std::vector<BYTE>);
};

// GoogleTest finds this by argument lookup and prints the case's name; without it the raw bytes of
// the struct would be shown.
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedStream : public Container, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedStream, LeavesTheContainerWithoutAnObject) {
    auto source = NewContainer();
    ASSERT_EQ(S_OK, source->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    // The damage is done to a real save, so nothing but the damage can explain the refusal.
    const std::vector<BYTE> damaged = GetParam().damage(Saved(*source));

    auto container = NewContainer();
    // The container holds an object before the load. Unlike a failed CreateObjectFromFile, a
    // failed load must drop it, which an empty container could not show.
    ASSERT_EQ(S_OK, container->CreateObject(MakeStaticPicture));
    EXPECT_TRUE(FAILED(container->LoadFromStream(StreamOf(damaged).Get())));
    EXPECT_FALSE(container->HasObject());
    // The aspect must not be taken from a refused stream either.
    EXPECT_EQ(DWORD(DVASPECT_CONTENT), container->DrawAspect());
}

// An offset past the end returns the bytes unchanged, so a case must pick one that lies inside the
// save.
std::vector<BYTE> Set(std::vector<BYTE> bytes, size_t at, BYTE value) {
    if (at < bytes.size()) bytes[at] = value;
    return bytes;
}

// Offsets follow the 12-byte header. HeaderCut ends inside the aspect. Byte 11 is the top byte of
// the little-endian size, so 0x7F there claims at least 0x7F000000 bytes. ZeroSize clears bytes 8
// to 10 and relies on byte 11 being 0 already, true for data below 16 MB. DataCut keeps the size
// but drops the last 100 bytes. Byte 12 is the first of the compound file's signature. The names
// become parts of test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, DamagedStream,
    ::testing::Values(
        DamagedCase{"Empty", [](std::vector<BYTE>) { return std::vector<BYTE>(); }},
        DamagedCase{"HeaderCut", [](std::vector<BYTE> b) { return std::vector<BYTE>(b.begin(), b.begin() + 7); }},
        DamagedCase{"OtherSignature", [](std::vector<BYTE> b) { return Set(b, 0, 0x43); }},
        DamagedCase{"UnknownAspect", [](std::vector<BYTE> b) { return Set(b, 4, 2); }},
        DamagedCase{"SizeBeyondTheStream", [](std::vector<BYTE> b) { return Set(b, 11, 0x7F); }},
        DamagedCase{"ZeroSize", [](std::vector<BYTE> b) { return Set(Set(Set(b, 8, 0), 9, 0), 10, 0); }},
        DamagedCase{"DataCut", [](std::vector<BYTE> b) { b.resize(b.size() - 100); return b; }},
        DamagedCase{"NotACompoundFile", [](std::vector<BYTE> b) { return Set(b, 12, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream whose reads and writes fail once `limit` bytes have passed; the
// bytes before go to (or come from) a memory stream.
class FailingStream final
    : public rv::ComObject<FailingStream, rv::OwnedByReferences<>, IStream, rv::Via<ISequentialStream, IStream>> {
public:
    FailingStream(ComPtr<IStream> inner, ULONG limit) : m_inner(std::move(inner)), m_left(limit) {}
    STDMETHODIMP Read(void* data, ULONG size, ULONG* done) override { return Pass(data, size, done, false); }
    // Pass takes a pointer to changeable data because it serves reads too. On this path it only
    // hands the data to the inner Write.
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* done) override {
        return Pass(const_cast<void*>(data), size, done, true);
    }
    // Moving does not give back any of the limit: bytes read twice are counted twice.
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        return m_inner->Seek(move, origin, position);
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    // Reports the inner stream's true size, so a reader that compares sizes first finds nothing
    // wrong and meets the failure only when it reads.
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override { return m_inner->Stat(stat, flags); }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
    // A request passes whole or not at all. With a limit of 12 the header gets through, in one
    // call or in several, and the next request for even one byte fails. A refused request leaves
    // the limit as it was, so a smaller one may still pass.
    HRESULT Pass(void* data, ULONG size, ULONG* done, bool write) {
        // Set first, so that a refused call reports no bytes done.
        if (done) *done = 0;
        if (size > m_left) return STG_E_MEDIUMFULL;
        m_left -= size;
        return write ? m_inner->Write(data, size, done) : m_inner->Read(data, size, done);
    }
    ComPtr<IStream> m_inner;
    // Counts the bytes asked for, not those the inner stream really moved, and reads and writes
    // draw on the same number.
    ULONG m_left;
};

TEST_F(Container, AStreamThatFailsGivesAnErrorAndLosesNothing) {
    auto container = NewContainer();
    ASSERT_EQ(S_OK, container->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    ComPtr<IOleObject> held = container->OleObjectInterface();
    const std::vector<BYTE> saved = Saved(*container);
    // The limits fail at the first byte, after the signature, right behind the header and inside
    // the compound file.
    for (ULONG limit : {0u, 4u, 12u, 100u}) {
        SCOPED_TRACE(testing::Message() << "failing after " << limit << " bytes");
        ComPtr<IStream> memory;
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &memory));
        ComPtr<IStream> writing(new FailingStream(memory, limit));
        EXPECT_TRUE(FAILED(container->SaveToStream(writing.Get())));
        EXPECT_EQ(held.Get(), container->OleObjectInterface().Get());

        auto reader = NewContainer();
        ComPtr<IStream> reading(new FailingStream(StreamOf(saved), limit));
        EXPECT_TRUE(FAILED(reader->LoadFromStream(reading.Get())));
        // The reader was empty before, so this shows that no half-loaded object is left in it.
        EXPECT_FALSE(reader->HasObject());
    }
    EXPECT_TRUE(DrawsQuadrants(*container));
}

// The container registers a view advise of its own for each object it makes
// or loads; a change of the object's view marks its picture out of date.
TEST_F(Container, AViewChangeOfItsObjectInvalidatesIt) {
    auto container = NewContainer();
    ASSERT_EQ(S_OK, container->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    ComPtr<IViewObject> view;
    ASSERT_EQ(S_OK, container->OleObjectInterface().As(&view));
    ComPtr<IAdviseSink> sink;
    DWORD aspects = 0, flags = 0;
    // A view object keeps a single advise connection. GetAdvise thus gives back the container's
    // own, and a SetAdvise made by the test would have replaced it.
    ASSERT_EQ(S_OK, view->GetAdvise(&aspects, &flags, &sink));
    EXPECT_TRUE(sink);
    EXPECT_EQ(DWORD(DVASPECT_CONTENT), aspects);

    const ULONG before = container->Invalidations();
    ASSERT_EQ(S_OK, container->DoVerb(picture_server::kVerbReload));
    // Only an increase is asked for, since one reload may notify the sink more than once.
    EXPECT_GT(container->Invalidations(), before);
}

TEST_F(Container, DoVerbAndLinkedWithoutAnObject) {
    auto container = NewContainer();
    EXPECT_EQ(E_FAIL, container->DoVerb(OLEIVERB_SHOW));
    EXPECT_FALSE(container->Linked());
}

TEST_F(Container, TellsALinkedObjectFromAnEmbeddedOne) {
    for (bool linked : {false, true}) {
        // The second script serves here only as an object that is not a link; nothing is drawn.
        auto script = linked ? rvtest::LinkedObject() : rvtest::DrawsOnlyAsIcon();
        auto object = rvtest::ScriptedOleObject::Create(script);
        auto container = NewContainer();
        ASSERT_EQ(S_OK, HoldScripted(*container, object.Get()));
        EXPECT_EQ(linked, container->Linked());
    }
}

// Replacing and destroying give back every reference to the object; the
// object lets go of the container's client site and advise sink.
TEST_F(Container, ReleasesItsObjectWhenReplacedAndWhenDestroyed) {
    auto first = rvtest::ScriptedOleObject::Create(rvtest::LinkedObject());
    auto second = rvtest::ScriptedOleObject::Create(rvtest::LinkedObject());
    // Taken before the container sees the object, so it counts just the references the test side
    // holds. Equality later catches a reference released too often as well as one kept.
    const ULONG baseline = first->References();
    auto container = NewContainer();
    // The second pass replaces the first object, which is the replacement judged below.
    for (auto* object : {first.Get(), second.Get()}) {
        ASSERT_EQ(S_OK, HoldScripted(*container, object));
    }
    EXPECT_EQ(baseline, first->References());
    // A sink left behind would let the object call into a container that no longer holds it.
    EXPECT_EQ(nullptr, first->ViewSink());
    EXPECT_NE(nullptr, second->ViewSink());
    container.reset();
    // The first object's count serves for the second too, as both were made from the same script
    // in the same way.
    EXPECT_EQ(baseline, second->References());
    EXPECT_EQ(nullptr, second->ViewSink());
}

// An object replaced into a SetAside is neither closed nor changed; put back
// it is the container's object exactly as before: its number, memory,
// aspect, container's sink and whether a save refreshes its presentations.
TEST_F(Container, AnObjectSetAsideComesBackAsItWas) {
    auto container = NewContainer();
    // Made as an icon while its replacement has the content aspect, so an aspect that is not put
    // back shows.
    ASSERT_EQ(S_OK, container->CreateObjectFromFile(DataFile(L"quadrants.bmp"), true));
    const ComPtr<IOleObject> original = container->OleObjectInterface();
    const std::uint32_t id = container->ObjectId();
    // The first save of a new object orders its storage's directory anew;
    // from then on a save without changes writes the same bytes.
    Saved(*container);
    const std::vector<BYTE> before = Saved(*container);
    ASSERT_EQ(before, Saved(*container)) << "a save without changes writes the same bytes";
    // Compared by address later: the memory itself has to come back, not an equal copy. The
    // reference held here keeps that address from being given to another block.
    const ComPtr<ILockBytes> bytes = container->SavedBytes();

    auto scripted = rvtest::ScriptedOleObject::Create(rvtest::ObjectScript{});
    TOleContainer::SetAside aside;
    ASSERT_EQ(S_OK, container->CreateObject(
                        [&](IStorage*, IOleClientSite*, IOleObject** out) { return scripted->OleObject().CopyTo(out); },
                        DVASPECT_CONTENT, &aside));
    EXPECT_TRUE(aside.HasObject());
    EXPECT_NE(id, container->ObjectId());

    // Read after the replacement, so that only the notification from putting back is counted.
    const ULONG invalidations = container->Invalidations();
    container->PutObjectBack(aside);
    EXPECT_FALSE(aside.HasObject());
    EXPECT_EQ(1, scripted->CloseCalls()) << "the object that took its place goes";
    EXPECT_EQ(original.Get(), container->OleObjectInterface().Get());
    EXPECT_EQ(id, container->ObjectId());
    EXPECT_EQ(bytes.Get(), container->SavedBytes().Get());
    EXPECT_EQ(DWORD(DVASPECT_ICON), container->DrawAspect());
    EXPECT_LT(invalidations, container->Invalidations()) << "what it shows changed back";
    // Compared with == inside EXPECT_TRUE, so a failure prints the message and not the contents of
    // both vectors.
    EXPECT_TRUE(Saved(*container) == before) << "the object put back saves other bytes";

    // Nothing set aside: putting back empties the container; a SetAside let
    // go closes its object.
    ASSERT_EQ(S_OK, container->CreateObject(
                        [&](IStorage*, IOleClientSite*, IOleObject** out) { return scripted->OleObject().CopyTo(out); },
                        DVASPECT_CONTENT, &aside));
    // An empty SetAside stands for a container that held nothing. Putting it back closes the
    // scripted object a second time, hence the count of 2, and leaves object number 0.
    TOleContainer::SetAside nothing;
    container->PutObjectBack(nothing);
    EXPECT_FALSE(container->HasObject());
    EXPECT_EQ(0u, container->ObjectId());
    EXPECT_EQ(2, scripted->CloseCalls());
    // The picture object is still in here, as the container was emptied without it.
    aside.Close();
    EXPECT_FALSE(aside.HasObject());
}

TEST_F(Container, AFailedMakerLeavesTheObjectHeld) {
    auto container = NewContainer();
    ASSERT_EQ(S_OK, container->CreateObject(MakeStaticPicture));
    ComPtr<IOleObject> held = container->OleObjectInterface();
    EXPECT_EQ(E_ACCESSDENIED, container->CreateObject([](IStorage*, IOleClientSite*, IOleObject**) {
        return E_ACCESSDENIED;
    }));
    // A maker that reports success but delivers no object is an error of its own, so the container
    // must check the pointer as well as the result.
    EXPECT_EQ(E_UNEXPECTED, container->CreateObject([](IStorage*, IOleClientSite*, IOleObject**) { return S_OK; }));
    EXPECT_EQ(E_INVALIDARG, container->CreateObject(nullptr));
    EXPECT_EQ(held.Get(), container->OleObjectInterface().Get());
}

// ---- The hidden form ----------------------------------------------------------

TEST_F(Container, TheHiddenFormIsOneHiddenWhiteWindowMadeAgainWhenDestroyed) {
    RVTEST_SKIP_WITHOUT_DISPLAY();
    rv::TForm1* form = rv::GetParentForm();
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(form, rv::GetParentForm());
    HWND window = form->Handle();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, form->Handle());
    EXPECT_FALSE(IsWindowVisible(window));
    // For a top-level window GetParent names an owner only if it is a popup, so the owner is asked
    // for separately.
    EXPECT_EQ(nullptr, GetParent(window));
    EXPECT_EQ(nullptr, GetWindow(window, GW_OWNER));
    wchar_t caption[16] = {};
    GetWindowTextW(window, caption, 16);
    EXPECT_STREQ(L"ZEDOD", caption);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    EXPECT_EQ(113, bounds.left);
    EXPECT_EQ(187, bounds.top);
    // A window's right and bottom edges lie just outside it, so the differences are the full size:
    // 113 + 675 puts the right edge at 788.
    EXPECT_EQ(675, bounds.right - bounds.left);
    EXPECT_EQ(454, bounds.bottom - bounds.top);
    // A stock brush has one handle for the process, so comparing handles is enough.
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(GetStockObject(WHITE_BRUSH)), GetClassLongPtrW(window, GCLP_HBRBACKGROUND));

    // A container made before the window went keeps its object and works on.
    auto container = NewContainer();
    ASSERT_EQ(S_OK, container->CreateObjectFromFile(DataFile(L"quadrants.bmp"), false));
    ASSERT_TRUE(DestroyWindow(window));
    // ExistingHandle only tells what is there. Handle would make a new window at this point and
    // hide that the old one had been forgotten.
    EXPECT_EQ(nullptr, form->ExistingHandle());
    HWND again = form->Handle();
    // Not compared with the old handle, because Windows may give the same value out again.
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(IsWindow(again));
    EXPECT_EQ(nullptr, GetWindow(again, GW_OWNER));
    EXPECT_TRUE(container->HasObject());
    EXPECT_EQ(S_OK, container->DoVerb(picture_server::kVerbReload));
    EXPECT_TRUE(DrawsQuadrants(*container));
}

// ---- A static picture ------------------------------------------------------

// The quadrants as a packed DIB, drawn with GDI.
HGLOBAL QuadrantsDib() {
    rvtest::DibCanvas canvas(kPictureWidth, kPictureHeight);
    const COLORREF colours[] = {kQuadrants.topLeft, kQuadrants.topRight, kQuadrants.bottomLeft,
                                kQuadrants.bottomRight};
    for (int i = 0; i < 4; ++i) {
        // The remainder of i picks the column and the quotient the row, in the order of the
        // colours: i = 2 gives column 0, row 1, the bottom left. Multiplying before halving makes
        // the second column end at the full width even when that is odd.
        RECT r{(i % 2) * kPictureWidth / 2, (i / 2) * kPictureHeight / 2, (i % 2 + 1) * kPictureWidth / 2,
               (i / 2 + 1) * kPictureHeight / 2};
        HBRUSH brush = CreateSolidBrush(colours[i]);
        FillRect(canvas.Dc(), &r, brush);
        DeleteObject(brush);
    }
    // GDI may hold fills back in a batch; they must be carried out before the bits are read.
    GdiFlush();
    // The positive height makes the rows run from the bottom up. At 24 bits there is no colour
    // table, so the pixels follow the header directly.
    BITMAPINFOHEADER header{sizeof header, kPictureWidth, kPictureHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Rows of a DIB are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored
    // in 16.
    const DWORD stride = ((kPictureWidth * 3 + 3) & ~3u);
    header.biSizeImage = stride * kPictureHeight;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof header + header.biSizeImage);
    auto* bytes = static_cast<BYTE*>(GlobalLock(memory));
    std::memcpy(bytes, &header, sizeof header);
    HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(canvas.Dc(), OBJ_BITMAP));
    GetDIBits(canvas.Dc(), bitmap, 0, kPictureHeight, bytes + sizeof header, reinterpret_cast<BITMAPINFO*>(bytes),
              DIB_RGB_COLORS);
    GlobalUnlock(memory);
    return memory;
}

// A data object that gives one CF_DIB.
class DibData final : public rv::ComObject<DibData, rv::OwnedByReferences<>, IDataObject> {
public:
    explicit DibData(HGLOBAL dib) : m_dib(dib) {}
    ~DibData() { GlobalFree(m_dib); }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        const SIZE_T size = GlobalSize(m_dib);
        // The receiver gets a copy because a null pUnkForRelease makes it free the memory itself.
        // Handing out m_dib would free that block twice, the second time in the destructor.
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
        std::memcpy(GlobalLock(copy), GlobalLock(m_dib), size);
        GlobalUnlock(copy);
        GlobalUnlock(m_dib);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Only the format and the memory medium are looked at; the aspect and index asked for make no
    // difference. A null format is answered as an unsupported one.
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        return format && format->cfFormat == CF_DIB && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // The target device must be null even when the call is not implemented, since callers may
        // look at it regardless of the result.
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    HGLOBAL m_dib;
};

HRESULT MakeStaticPicture(IStorage* storage, IOleClientSite* site, IOleObject** object) {
    // A new DIB is made for each call, as the data object frees its memory when it goes.
    ComPtr<IDataObject> data(new DibData(QuadrantsDib()));
    FORMATETC format = PictureFormat(CF_DIB);
    // OLERENDER_FORMAT with CF_DIB has ole32 keep the picture as a DIB in the given storage, from
    // which the object can be saved and drawn later.
    return OleCreateStaticFromData(data.Get(), IID_IOleObject, OLERENDER_FORMAT, &format, site, storage,
                                   reinterpret_cast<void**>(object));
}

}  // namespace
