// The report object's content on Wine's real ole32, with the module's code
// linked in and its allocator (the private heap) in force: content from
// picture files and formulas, the view notification, the release rule and
// Clone. Every test ends with the module counter and the private heap's live
// blocks where they began.
#include "common/module_object.h"
#include "common/text_conversions.h"
#include "dll/private_heap.h"
#include "object/file_names.h"
#include "object/variant_text.h"
#include "object/report_object.h"
#include "container/hidden_form.h"
#include "container/refused_classes.h"

#include <cstring>
#include <vector>

#include "server/picture_server_fixture.h"
#include "support/counting_factory.h"
#include "support/registered_test_class.h"
#include "support/release_probe_sink.h"
#include "support/scratch_machine_hive.h"
#include "support/scripted_ole_object.h"
#include "support/stored_streams.h"

namespace {

using namespace servertest;
using rv::RvXOleContainerObject;
using rv::TOleContainer;
using rvhost::ObjectSink;

constexpr rv::RVJOB kJob = 7;
constexpr rv::RVJOB kOtherJob = 8;
constexpr BYTE kCompoundFileSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The module's allocator for the whole program, as start-up installs it.
class ModuleAllocator : public ::testing::Environment {
public:
    void SetUp() override {
        rv::InitPrivateHeap();
        // GoogleTest makes its per-thread trace stack on first use, and keeps it.
        SCOPED_TRACE(testing::Message() << "warming up" << 1);
    }
};
const auto* const kAllocator = ::testing::AddGlobalTestEnvironment(new ModuleAllocator);

LONG Outstanding() { return InterlockedCompareExchange(&rv::g_nObjects, 0, 0); }
LONG LiveBlocks() { return rvtest::Counts().liveBlocks; }

// ---- The fixture ------------------------------------------------------------

class Content : public PictureServerTest {
protected:
    void SetUp() override {
        objects_ = Outstanding();
        blocks_ = LiveBlocks();
    }
    void TearDown() override {
        // What the module frees at unload.
        rv::FreeParentForm();
        EXPECT_EQ(objects_, Outstanding()) << "references on the module's objects left";
        EXPECT_EQ(blocks_, LiveBlocks()) << "blocks of the private heap left";
    }

    using ObjectPtr = ComPtr<RvXOleContainerObject>;

    // A new report object, its one reference held by the caller.
    static ObjectPtr NewObject() {
        return rvtest::Adopt(static_cast<RvXOleContainerObject*>(RvXOleContainerObject::CreateNew()));
    }
    // A new ctFile object whose content is the sample picture.
    static ObjectPtr PictureObject() {
        ObjectPtr object = NewObject();
        object->SetContentType(rv::ctFile);
        object->SetStringContent(DataFile(L"quadrants.bmp"));
        return object;
    }

    static std::wstring Field(const RvXOleContainerObject* object, int index) {
        const auto& list = object->ParamList();
        return index < list.Count() ? list[index] : L"<none>";
    }
    static ComPtr<IOleObject> OleObjectOf(RvXOleContainerObject* object) {
        TOleContainer* container = object->OleContainerIfAny();
        return container ? container->OleObjectInterface() : nullptr;
    }
    // The sink the OLE object's view holds; null when none.
    static ComPtr<IAdviseSink> ViewSinkOf(RvXOleContainerObject* object) {
        ComPtr<IViewObject> view;
        ComPtr<IAdviseSink> sink;
        DWORD aspects = 0, flags = 0;
        if (auto ole = OleObjectOf(object); ole && SUCCEEDED(ole.As(&view))) view->GetAdvise(&aspects, &flags, &sink);
        return sink;
    }
    // Puts `scripted` into the object's container as its OLE object.
    static HRESULT HoldScripted(RvXOleContainerObject* object, rvtest::ScriptedOleObject* scripted) {
        TOleContainer* container = object->GetOleContainer();
        if (!container) return E_OUTOFMEMORY;
        return container->CreateObject([scripted](IStorage*, IOleClientSite*, IOleObject** out) {
            return scripted->OleObject().CopyTo(out);
        });
    }
    static bool SinkIsTheObject(RvXOleContainerObject* object) {
        return ViewSinkOf(object).Get() == static_cast<IAdviseSink*>(object);
    }

    LONG objects_ = 0;
    LONG blocks_ = 0;
};

::testing::AssertionResult DrawsQuadrants(IOleObject* object, Quadrants expected = kQuadrants) {
    if (!object) return ::testing::AssertionFailure() << "no OLE object";
    rvtest::DibCanvas canvas(2 * kPictureWidth, 2 * kPictureHeight);
    const HRESULT hr = DrawInto(object, canvas, {0, 0, canvas.Width(), canvas.Height()});
    if (hr != S_OK) return ::testing::AssertionFailure() << "Draw answered 0x" << std::hex << hr;
    return ShowsQuadrants(canvas, {0, 0, canvas.Width(), canvas.Height()}, expected);
}

std::vector<BYTE> SavedContainer(TOleContainer* container) {
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (!container || FAILED(container->SaveToStream(stream.Get()))) return {};
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream.Get(), &memory);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(stat.cbSize.LowPart);
    std::memcpy(bytes.data(), GlobalLock(memory), bytes.size());
    GlobalUnlock(memory);
    return bytes;
}

// ---- Content from a file ------------------------------------------------------

TEST_F(Content, APictureFileBecomesTheContent) {
    ObjectPtr object = PictureObject();
    EXPECT_EQ(DataFile(L"quadrants.bmp"), object->GetStringContent());
    EXPECT_EQ(DataFile(L"quadrants.bmp"), Field(object.Get(), 4));
    EXPECT_TRUE(object->ContentProvided());
    EXPECT_EQ(L"1", Field(object.Get(), 1));
    EXPECT_EQ(L"1", Field(object.Get(), 3));
    ASSERT_NE(nullptr, object->OleContainerIfAny());
    EXPECT_EQ(object->OleContainerIfAny(), object->GetOleContainer());
    ComPtr<IOleObject> ole = OleObjectOf(object.Get());
    ASSERT_TRUE(ole);
    CLSID clsid{};
    ole->GetUserClassID(&clsid);
    EXPECT_TRUE(IsEqualCLSID(picture_server::kClsidPicture, clsid));
    EXPECT_TRUE(object->AdviseSinkSet());
    EXPECT_TRUE(SinkIsTheObject(object.Get()));
    EXPECT_TRUE(DrawsQuadrants(ole.Get()));

    // What the container writes for it: signature, aspect, size, compound file.
    const std::vector<BYTE> saved = SavedContainer(object->GetOleContainer());
    ASSERT_GT(saved.size(), 20u);
    DWORD header[3] = {};
    std::memcpy(header, saved.data(), sizeof header);
    EXPECT_EQ(0x434F4442u, header[0]);
    EXPECT_EQ(DWORD(DVASPECT_CONTENT), header[1]);
    EXPECT_EQ(saved.size() - sizeof header, header[2]);
    EXPECT_EQ(0, std::memcmp(saved.data() + 12, kCompoundFileSignature, sizeof kCompoundFileSignature));

}

// Names that give no new content: the string content changes, the object
// held before stays with its flag, its record and its view notification.
TEST_F(Content, ANameWithoutAnEmbeddableFileKeepsTheContent) {
    ScratchFolder scratch;
    CreateDirectoryW(scratch.File(L"folder.bmp").c_str(), nullptr);
    const std::wstring locked = scratch.File(L"locked.bmp");
    CopyFileW(DataFile(L"quadrants.bmp").c_str(), locked.c_str(), FALSE);
    HANDLE lock = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);

    const struct {
        const char* what;
        std::wstring name;
    } cases[] = {
        {"missing", DataFile(L"missing.bmp")},
        {"empty", L""},
        {"overlong", DataFile((std::wstring(MAX_PATH, L'x') + L".bmp").c_str())},
        {"directory", scratch.File(L"folder.bmp")},
        {"console device", L"CON"},
        {"null device", L"\\\\.\\NUL"},
        {"device path", L"\\\\.\\C:"},
        {"unreadable", locked},
        {"not a picture", DataFile(L"not_a_picture.bmp")},
        {"damaged picture", DataFile(L"truncated.png")},
    };
    ObjectPtr object = PictureObject();
    ComPtr<IOleObject> held = OleObjectOf(object.Get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        object->SetStringContent(c.name);
        EXPECT_EQ(c.name, object->GetStringContent());
        EXPECT_EQ(held.Get(), OleObjectOf(object.Get()).Get());
        EXPECT_TRUE(object->ContentProvided());
        EXPECT_EQ(L"1", Field(object.Get(), 1));
        EXPECT_TRUE(object->AdviseSinkSet());
        EXPECT_TRUE(SinkIsTheObject(object.Get()));
    }
    CloseHandle(lock);
    RemoveDirectoryW(scratch.File(L"folder.bmp").c_str());
    EXPECT_TRUE(DrawsQuadrants(held.Get()));
}

// A picture whose full name is longer than MAX_PATH, where the system allows it.
TEST_F(Content, APictureBehindALongPathBecomesTheContent) {
    ScratchFolder scratch;
    std::wstring folder = scratch.File(L"");
    folder.pop_back();
    std::vector<std::wstring> folders;
    while (folder.size() < MAX_PATH) {
        folder += L"\\" + std::wstring(40, wchar_t(L'a' + folders.size()));
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << "no long paths here";
        folders.push_back(folder);
    }
    const std::wstring picture = folder + L"\\quadrants.bmp";
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.bmp").c_str(), picture.c_str(), FALSE));

    ObjectPtr object = NewObject();
    object->SetContentType(rv::ctFile);
    object->SetStringContent(picture);
    EXPECT_TRUE(object->ContentProvided());
    EXPECT_TRUE(DrawsQuadrants(OleObjectOf(object.Get()).Get()));
    object.Reset();

    DeleteFileW(picture.c_str());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
}

TEST_F(Content, AMissingNameOnANewObjectMakesNoContainer) {
    ObjectPtr object = NewObject();
    object->SetContentType(rv::ctFile);
    for (const wchar_t* name : {L"", L"C:\\nowhere\\missing.bmp"}) {
        object->SetStringContent(name);
        EXPECT_EQ(name, object->GetStringContent());
        EXPECT_FALSE(object->ContentProvided());
        EXPECT_EQ(L"0", Field(object.Get(), 1));
        EXPECT_EQ(nullptr, object->OleContainerIfAny());
    }
}

// A new file replaces the object: the old one goes, taking the old
// registration with it; the new one holds the sink. The host holds the only
// reference meanwhile, so the release of the old sink inside the replacement
// must not reach the release rule.
TEST_F(Content, ANewFileReplacesTheObjectWhileTheHostHoldsTheOnlyReference) {
    ObjectPtr object = PictureObject();
    auto first = rvtest::ScriptedOleObject::Create(rvtest::LinkedObject());
    const ULONG baseline = first->References();
    ASSERT_EQ(S_OK, HoldScripted(object.Get(), first.Get()));
    object->SetContentProvided(true);
    ASSERT_EQ(static_cast<IAdviseSink*>(object.Get()), first->ViewSink());

    object->SetStringContent(DataFile(L"quadrants.png"));
    EXPECT_EQ(nullptr, first->ViewSink());
    EXPECT_EQ(baseline, first->References());
    EXPECT_TRUE(object->AdviseSinkSet());
    EXPECT_TRUE(SinkIsTheObject(object.Get()));
    EXPECT_TRUE(DrawsQuadrants(OleObjectOf(object.Get()).Get()));
}

TEST_F(Content, StringContentLosesTheCharactersThatEndAFieldOrTheRecord) {
    ObjectPtr object = NewObject();
    object->SetStringContent(std::wstring(L"a\x17" L"b\0c\x17", 6));
    EXPECT_EQ(L"abc", object->GetStringContent());
    EXPECT_EQ(5, object->ParamList().Count());
}

// Without IViewObject the object is held as content, with no notification.
TEST_F(Content, AnObjectWithoutAViewIsContentWithoutNotification) {
    ObjectPtr object = NewObject();
    auto scripted = rvtest::ScriptedOleObject::Create(rvtest::WithoutViewObject());
    ASSERT_EQ(S_OK, HoldScripted(object.Get(), scripted.Get()));
    object->SetContentProvided(true);
    EXPECT_TRUE(object->ContentProvided());
    EXPECT_FALSE(object->AdviseSinkSet());
}

TEST_F(Content, ContentProvidedFalseLeavesTheObjectAndItsNotification) {
    ObjectPtr object = PictureObject();
    ComPtr<IOleObject> held = OleObjectOf(object.Get());
    object->SetContentProvided(false);
    EXPECT_EQ(L"0", Field(object.Get(), 1));
    EXPECT_EQ(held.Get(), OleObjectOf(object.Get()).Get());
    EXPECT_TRUE(object->AdviseSinkSet());
    EXPECT_TRUE(SinkIsTheObject(object.Get()));
    // Removing the notification leaves the view without any sink.
    object->SetViewAdviseSink(false);
    EXPECT_FALSE(object->AdviseSinkSet());
    EXPECT_EQ(nullptr, ViewSinkOf(object.Get()));
}

TEST_F(Content, FitToFrameChangesTheFlagOnly) {
    ObjectPtr object = NewObject();
    object->SetFitToFrame(false);
    EXPECT_FALSE(object->FitToFrame());
    EXPECT_EQ(L"1", Field(object.Get(), 2));
}

// ---- The view notification --------------------------------------------------------

// The server's reload verb changes the picture and tells the view's sink.
TEST_F(Content, AViewChangeReachesTheHostsSinkOrOnlyInvalidates) {
    for (bool withSink : {true, false}) {
        SCOPED_TRACE(withSink ? "with the host's sink" : "without a sink");
        ObjectPtr object = PictureObject();
        auto sink = ObjectSink::Create();
        if (withSink) object->SetNtfySink(sink.Get());
        TOleContainer* container = object->GetOleContainer();
        const ULONG invalidated = container->Invalidations();
        ASSERT_EQ(S_OK, container->DoVerb(picture_server::kVerbReload));
        EXPECT_EQ(withSink ? 1 : 0, sink->UpdateViews());
        if (withSink) {
            EXPECT_EQ(2, sink->LastReason());
            EXPECT_EQ(TRUE, sink->LastRedraw());
        }
        EXPECT_EQ(invalidated + 1, container->Invalidations());
        object.Reset();
    }
}

TEST_F(Content, TheSinkDoesNothingForAnObjectWithoutAContainer) {
    ObjectPtr object = NewObject();
    auto sink = ObjectSink::Create();
    object->SetNtfySink(sink.Get());
    object->OnViewChange(DVASPECT_CONTENT, -1);
    object->OnDataChange(nullptr, nullptr);
    EXPECT_EQ(0, sink->UpdateViews());
    EXPECT_EQ(nullptr, object->OleContainerIfAny());
}

// ---- Releasing the host's last reference ---------------------------------------------

// With the notification registered, the OLE object's hold on the sink is the
// last reference: releasing the host's frees the container, whose OLE object
// drops the sink, which destroys the object. Without it the object goes at once.
TEST_F(Content, ReleasingTheHostsLastReferenceFreesObjectAndContainer) {
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "notification registered" : "no notification");
        auto scripted = rvtest::ScriptedOleObject::Create(rvtest::LinkedObject());
        const ULONG baseline = scripted->References();
        ObjectPtr object = NewObject();
        auto sink = ObjectSink::Create();
        object->SetNtfySink(sink.Get());
        ASSERT_EQ(S_OK, HoldScripted(object.Get(), scripted.Get()));
        object->SetContentProvided(true);
        if (!registered) object->SetViewAdviseSink(false);
        ASSERT_EQ(registered, object->AdviseSinkSet());

        EXPECT_EQ(0u, object.Detach()->Release());
        EXPECT_EQ(objects_, Outstanding());
        EXPECT_EQ(baseline, scripted->References()) << "the OLE object is still held";
        EXPECT_EQ(nullptr, scripted->ViewSink());
        EXPECT_EQ(1, sink->References()) << "the host's sink is still held";
    }
}

// The object is destroyed inside the release of its advise sink that freeing
// the container brings about, and releases the host's sink there: the module
// still counts both of its references then, the host's (whose Release began
// it) and the OLE object's (whose Release is running), beside those on the
// container's client site, which goes after the OLE object.
TEST_F(Content, TheModuleCountsTheObjectWhileItIsDestroyedThroughItsAdviseSink) {
    auto scripted = rvtest::ScriptedOleObject::Create(rvtest::LinkedObject());
    ObjectPtr object = NewObject();
    ASSERT_EQ(S_OK, HoldScripted(object.Get(), scripted.Get()));
    object->SetContentProvided(true);
    ASSERT_TRUE(object->AdviseSinkSet());
    ComPtr<IOleClientSite> site;
    ASSERT_EQ(S_OK, scripted->OleObject()->GetClientSite(&site));
    ASSERT_TRUE(site);
    struct Probe {
        LONG outstanding;
        ULONG siteReferences;
    };
    std::vector<Probe> probes;
    auto sink = rvtest::ReleaseProbeSink::Create([&] {
        const LONG outstanding = Outstanding();
        probes.push_back({outstanding, rvtest::References(site.Get())});
    });
    object->SetNtfySink(sink.Get());

    EXPECT_EQ(0u, object.Detach()->Release());
    ASSERT_EQ(1u, probes.size()) << "the host's sink is released once, by the destruction";
    EXPECT_LE(2, probes[0].outstanding - objects_ - LONG(probes[0].siteReferences))
        << "counted while the sink was released, beside the client site: " << probes[0].outstanding - objects_
        << ", of which on the site " << probes[0].siteReferences;
    site.Reset();
    EXPECT_EQ(objects_, Outstanding());
    EXPECT_EQ(nullptr, scripted->ViewSink());
}

TEST_F(Content, ReleasingAnObjectWithAnEmbeddedPictureGivesBackEverything) {
    ObjectPtr object = PictureObject();
    ASSERT_TRUE(object->AdviseSinkSet());
    EXPECT_EQ(0u, object.Detach()->Release());
}

TEST_F(Content, AThousandObjectsWithContentLeaveNothingBehind) {
    constexpr int kObjects = 1000;
    for (int i = 0; i < kObjects; ++i) {
        ObjectPtr object = PictureObject();
        ASSERT_TRUE(object->ContentProvided()) << "object " << i;
        object.Reset();
    }
    // The fixture checks the counter and the heap.
}

// ---- Formulas ----------------------------------------------------------------------

// Formulas go to the host stand-in's formula language; its handles are
// counted and bound to the job they were parsed for.
class FormulaContent : public Content {
protected:
    void SetUp() override {
        Content::SetUp();
        host_ = rvhost::HostEngine::Create();
        host_->OfferAll();
    }
    void TearDown() override {
        EXPECT_EQ(0, host_->LiveFormulas()) << "parsed formulas not freed";
        EXPECT_EQ(0, host_->Formulas().RefusedHandles()) << "a handle freed with the wrong job";
        host_.Reset();
        Content::TearDown();
    }
    ObjectPtr FormulaObject(rv::RVJOB job = kJob) {
        ObjectPtr object = NewObject();
        object->SetRVJob(job, host_.Get());
        object->SetContentType(rv::ctFormula);
        return object;
    }
    ComPtr<rvhost::HostEngine> host_;
};

// A text value is the file name; the formula is stored in the host's global form.
TEST_F(FormulaContent, ATextValueNamesTheFile) {
    const struct {
        const wchar_t* formula;
        const wchar_t* stored;
    } cases[] = {
        {L"Picture", L"PICTURE"},
        {L"Folder + \"quadrants.bmp\"", L"FOLDER + \"quadrants.bmp\""},
    };
    host_->SetVariable(L"Picture", DataFile(L"quadrants.bmp"));
    host_->SetVariable(L"Folder", DataFile(L""));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.formula);
        ObjectPtr object = FormulaObject();
        object->SetStringContent(c.formula);
        EXPECT_EQ(c.stored, object->GetStringContent());
        EXPECT_EQ(c.stored, host_->Formulas().LastParsed());
        EXPECT_EQ(1, host_->LiveFormulas());
        EXPECT_TRUE(object->ContentProvided());
        EXPECT_TRUE(object->AdviseSinkSet());
        EXPECT_TRUE(DrawsQuadrants(OleObjectOf(object.Get()).Get()));
        object.Reset();
    }
}

// Values that name no file: no value (-995), a number naming no file, values
// without a text form, a formula that does not parse. Each is parsed anew
// (the one before freed) and the content stays.
TEST_F(FormulaContent, ValuesThatNameNoFileKeepTheContent) {
    VARIANT null;
    null.vt = VT_NULL;
    VARIANT error;
    error.vt = VT_ERROR;
    error.scode = DISP_E_PARAMNOTFOUND;
    host_->SetVariable(L"Picture", DataFile(L"quadrants.bmp"));
    host_->SetVariable(L"Nothing", null);
    host_->SetVariable(L"Failed", error);

    ObjectPtr object = FormulaObject();
    object->SetStringContent(L"Picture");
    ComPtr<IOleObject> held = OleObjectOf(object.Get());
    ASSERT_TRUE(held);
    for (const wchar_t* formula : {L"NotSet", L"40 + 2", L"Nothing", L"Failed", L")unparsable(", L""}) {
        SCOPED_TRACE(testing::Message() << "formula " << testing::PrintToString(std::wstring(formula)));
        const int parses = host_->Calls(rvhost::HostCall::ExprParse);
        object->SetStringContent(formula);
        EXPECT_EQ(parses + 1, host_->Calls(rvhost::HostCall::ExprParse));
        EXPECT_EQ(1, host_->LiveFormulas()) << "the previous formula is freed on the new parse";
        EXPECT_EQ(held.Get(), OleObjectOf(object.Get()).Get());
        EXPECT_TRUE(object->ContentProvided());
        EXPECT_TRUE(object->AdviseSinkSet());
    }
}

TEST_F(FormulaContent, WithoutAJobTheFormulaIsStoredUnconvertedAndNothingLoads) {
    host_->SetVariable(L"Picture", DataFile(L"quadrants.bmp"));
    ObjectPtr object = NewObject();
    object->SetContentType(rv::ctFormula);
    object->SetStringContent(L"Picture");
    EXPECT_EQ(L"Picture", object->GetStringContent());
    EXPECT_FALSE(object->ContentProvided());
    EXPECT_EQ(nullptr, object->OleContainerIfAny());
    EXPECT_EQ(0, host_->Calls(rvhost::HostCall::ExprParse));
}

TEST_F(FormulaContent, AFileTypeObjectStoresTheTextUnconverted) {
    ObjectPtr object = FormulaObject();
    object->SetContentType(rv::ctFile);
    object->SetStringContent(L"Picture");
    EXPECT_EQ(L"Picture", object->GetStringContent());
    EXPECT_EQ(0, host_->Calls(rvhost::HostCall::ConvertToGlobal));
    EXPECT_EQ(0, host_->Calls(rvhost::HostCall::ExprParse));
}

// The parsed formula lives until the next parse, the job's unbinding, a
// change to another job (freed with the job it was parsed in) or destruction.
TEST_F(FormulaContent, TheParsedFormulaIsFreedWithItsJob) {
    const struct {
        const char* what;
        rv::RVJOB newJob;  // -1: destroy the object instead
        int formulasAfter;
    } cases[] = {
        {"unbound", 0, 0},
        {"bound to another job", kOtherJob, 0},
        {"bound to the same job again", kJob, 1},
        {"destroyed", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectPtr object = FormulaObject();
        object->SetStringContent(L"Picture");
        ASSERT_EQ(1, host_->LiveFormulas());
        if (c.newJob < 0) {
            object.Reset();
        } else {
            object->SetRVJob(c.newJob, c.newJob ? host_.Get() : nullptr);
        }
        EXPECT_EQ(c.formulasAfter, host_->LiveFormulas());
        if (c.formulasAfter == 0) {
            EXPECT_EQ(kJob, host_->LastFreedJob());
        }
        if (c.newJob >= 0) object.Reset();
        EXPECT_EQ(0, host_->LiveFormulas());
    }
}

// ---- The project path ----------------------------------------------------------------

// ---- Files of a killed class -----------------------------------------------------

// The picture server's class marked as killed, or allowed again, in a
// scratch machine hive. The lookup starts afresh under the hive, as at the
// module's load, and again after it.
class KilledFileClass : public FormulaContent {
protected:
    void SetUp() override {
        FormulaContent::SetUp();
        ASSERT_TRUE(hive_.Redirected());
        rv::ForgetClassRefusals();
        host_->SetVariable(L"Picture", DataFile(L"quadrants.bmp"));
    }
    void TearDown() override {
        rv::ForgetClassRefusals();
        FormulaContent::TearDown();
    }
    void Kill(bool killed) {
        ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlags(rvtest::CompatibilityPlace::InternetExplorer,
                                                picture_server::kClsidPicture, killed ? rvtest::kKillFlag : 0));
    }
    // An object of `type`, bound to the host's job.
    ObjectPtr ObjectOfType(rv::TOLEContentType type) {
        ObjectPtr object = FormulaObject();
        object->SetContentType(type);
        return object;
    }

    rvtest::ScratchMachineHive hive_;
};

// Content a file or a formula names: the file's name, or the formula that
// gives it through the host's variable "Picture".
struct NamedFile {
    const char* what;
    rv::TOLEContentType type;
    const char* typeText;
};
constexpr NamedFile kNamedFiles[] = {{"file", rv::ctFile, "1"}, {"formula", rv::ctFormula, "2"}};

// A file of a killed class is not opened by its server: the object held
// stays, the string content changes. Allowed again, the file is made the
// content at once.
TEST_F(KilledFileClass, AFileOfAKilledClassIsNotMadeAndTheObjectHeldStays) {
    const std::wstring mirrored = DataFile(L"quadrants_mirrored.bmp");
    for (const NamedFile& named : kNamedFiles) {
        SCOPED_TRACE(named.what);
        host_->SetVariable(L"Picture", DataFile(L"quadrants.bmp"));
        ObjectPtr object = ObjectOfType(named.type);
        const std::wstring content = named.type == rv::ctFile ? DataFile(L"quadrants.bmp") : L"PICTURE";
        object->SetStringContent(content);
        ComPtr<IOleObject> held = OleObjectOf(object.Get());
        ASSERT_TRUE(DrawsQuadrants(held.Get()));

        Kill(true);
        host_->SetVariable(L"Picture", mirrored);
        const std::wstring newContent = named.type == rv::ctFile ? mirrored : L"PICTURE";
        {
            rvtest::CountedClass counted(picture_server::kClsidPicture);
            ASSERT_EQ(S_OK, counted.Registered());
            object->SetStringContent(newContent);
            EXPECT_EQ(0, counted.factory.created) << "the killed class's server was asked for an object";
        }
        EXPECT_EQ(newContent, object->GetStringContent());
        EXPECT_EQ(held.Get(), OleObjectOf(object.Get()).Get());
        EXPECT_TRUE(object->ContentProvided());
        EXPECT_TRUE(SinkIsTheObject(object.Get()));
        EXPECT_TRUE(DrawsQuadrants(held.Get()));

        Kill(false);
        object->SetStringContent(newContent);
        EXPECT_NE(held.Get(), OleObjectOf(object.Get()).Get());
        EXPECT_TRUE(DrawsQuadrants(OleObjectOf(object.Get()).Get(), kMirroredQuadrants));
    }
}

// A stored object whose file (named by name or by formula) is of a killed
// class keeps its snapshot: drawn, and written back as it was stored.
// Allowed again, the object is made anew from the file at the next load.
TEST_F(KilledFileClass, AStoredFileOfAKilledClassKeepsItsSnapshot) {
    const std::string snapshot = rvtest::Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 40, 30));
    for (const NamedFile& named : kNamedFiles) {
        SCOPED_TRACE(named.what);
        const std::string content =
            named.type == rv::ctFile ? rv::ToAnsiWithBestFit(DataFile(L"quadrants.bmp")) : "PICTURE";
        const std::string stored = rvtest::Record({"2", "1", "1", named.typeText, content}) + snapshot;

        Kill(true);
        ObjectPtr object = FormulaObject();
        {
            rvtest::CountedClass counted(picture_server::kClsidPicture);
            ASSERT_EQ(S_OK, counted.Registered());
            ASSERT_EQ(S_OK, object->SetParameters(rvtest::StreamOf(stored).Get()));
            EXPECT_EQ(0, counted.factory.created) << "the killed class's server was asked for an object";
        }
        ComPtr<IOleObject> held = OleObjectOf(object.Get());
        ASSERT_TRUE(held) << "the snapshot was not loaded";
        CLSID clsid = CLSID_NULL;
        held->GetUserClassID(&clsid);
        EXPECT_TRUE(IsEqualCLSID(rvtest::kUnregisteredClass, clsid));
        rvtest::DibCanvas canvas(40, 30);
        ASSERT_EQ(S_OK, DrawInto(held.Get(), canvas, {0, 0, 40, 30}));
        EXPECT_TRUE(rvtest::SameColour(RGB(0xC0, 0x30, 0x20), canvas.Pixel(5, 15))) << "the snapshot's first band";
        auto saved = rvtest::StreamOf("");
        ASSERT_EQ(S_OK, object->GetParameters(saved.Get()));
        EXPECT_TRUE(stored == rvtest::BytesOf(saved.Get())) << "the snapshot is written back as it was stored";

        Kill(false);
        ObjectPtr allowed = FormulaObject();
        ASSERT_EQ(S_OK, allowed->SetParameters(rvtest::StreamOf(stored).Get()));
        EXPECT_TRUE(DrawsQuadrants(OleObjectOf(allowed.Get()).Get())) << "not made anew from the file";
    }
}

// A copy of an object whose class was killed since the object was made gets
// no new object of the class: it keeps the object's stored form, written back
// on save, from which the picture comes back once the class is allowed.
TEST_F(KilledFileClass, ACopyOfAnObjectOfAKilledClassKeepsItsStoredForm) {
    ObjectPtr original = PictureObject();
    original->SetContentType(rv::ctObject);  // the stored form alone brings the picture back
    ASSERT_TRUE(DrawsQuadrants(OleObjectOf(original.Get()).Get()));

    Kill(true);
    rv::IRvXObject* copied = nullptr;
    {
        rvtest::CountedClass counted(picture_server::kClsidPicture);
        ASSERT_EQ(S_OK, counted.Registered());
        ASSERT_EQ(S_OK, original->Clone(&copied));
        EXPECT_EQ(0, counted.factory.created) << "the killed class's server was asked for an object";
    }
    ObjectPtr copy = rvtest::Adopt(static_cast<RvXOleContainerObject*>(copied));
    EXPECT_EQ(nullptr, OleObjectOf(copy.Get()));
    EXPECT_TRUE(copy->ContentProvided());
    auto saved = rvtest::StreamOf("");
    ASSERT_EQ(S_OK, copy->GetParameters(saved.Get()));

    Kill(false);
    ObjectPtr reloaded = NewObject();
    ASSERT_EQ(S_OK, reloaded->SetParameters(rvtest::StreamOf(rvtest::BytesOf(saved.Get())).Get()));
    EXPECT_TRUE(DrawsQuadrants(OleObjectOf(reloaded.Get()).Get())) << "the copy's stored form lost the picture";
}

// ---- Files of a class that is no OLE object class ------------------------------------

// {6A3E9D10-2B7C-4F58-9E41-0C8D7B6A5F32}: a component the test registers,
// with the recording server and no mark of an OLE object.
const CLSID kComponentClass = {0x6a3e9d10, 0x2b7c, 0x4f58, {0x9e, 0x41, 0x0c, 0x8d, 0x7b, 0x6a, 0x5f, 0x32}};

// A file whose extension names a registered component that is no OLE object
// class is never given to the component's server: a new object holds
// nothing, and an object holding a picture keeps it.
TEST_F(Content, AFileOfAClassThatIsNoOleObjectClassIsNotMade) {
    ScratchFolder scratch;
    const std::wstring file = scratch.File(L"component.rvtestcontent");
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    CloseHandle(handle);
    rvtest::LoadRecord record(scratch.File(L"loaded.txt"));
    rvtest::RegisteredTestClass component(kComponentClass, L"InprocServer32");
    ASSERT_EQ(ERROR_SUCCESS, component.Status());
    ASSERT_EQ(ERROR_SUCCESS, component.MapExtension(L".rvtestcontent", L"RvTest.ContentComponent"));
    rv::ForgetClassRefusals();

    ObjectPtr fresh = NewObject();
    fresh->SetContentType(rv::ctFile);
    fresh->SetStringContent(file);
    EXPECT_EQ(nullptr, OleObjectOf(fresh.Get()));
    EXPECT_FALSE(fresh->ContentProvided());

    ObjectPtr picture = PictureObject();
    const ComPtr<IOleObject> held = OleObjectOf(picture.Get());
    ASSERT_TRUE(DrawsQuadrants(held.Get()));
    picture->SetStringContent(file);
    EXPECT_EQ(file, picture->GetStringContent());
    EXPECT_EQ(held.Get(), OleObjectOf(picture.Get()).Get());
    EXPECT_TRUE(picture->ContentProvided());
    EXPECT_TRUE(DrawsQuadrants(held.Get()));

    EXPECT_FALSE(record.Loaded()) << "the component's server was loaded";
    rv::ForgetClassRefusals();
}

// A copy of an object whose class is no OLE object class since the object
// was made gets no new object of the class: it keeps the object's stored
// form, written back on save, as a load would keep it.
TEST_F(Content, ACopyOfAnObjectWhoseClassIsNoOleObjectClassKeepsItsStoredForm) {
    rvtest::ObjectScript script;
    script.clsid = kComponentClass;
    script.persistable = true;
    auto scripted = rvtest::ScriptedOleObject::Create(script);
    ObjectPtr original = NewObject();
    ASSERT_EQ(S_OK, HoldScripted(original.Get(), scripted.Get()));
    original->SetContentProvided(true);

    rvtest::RegisteredTestClass component(kComponentClass, L"InprocServer32");
    ASSERT_EQ(ERROR_SUCCESS, component.Status());
    rv::ForgetClassRefusals();
    rv::IRvXObject* copied = nullptr;
    {
        rvtest::CountedClass counted(kComponentClass);
        ASSERT_EQ(S_OK, counted.Registered());
        ASSERT_EQ(S_OK, original->Clone(&copied));
        EXPECT_EQ(0, counted.factory.created) << "an object of the class was asked for";
    }
    ObjectPtr copy = rvtest::Adopt(static_cast<RvXOleContainerObject*>(copied));
    EXPECT_EQ(nullptr, OleObjectOf(copy.Get()));
    EXPECT_TRUE(copy->ContentProvided());
    auto saved = rvtest::StreamOf("");
    ASSERT_EQ(S_OK, copy->GetParameters(saved.Get()));
    const std::string bytes = rvtest::BytesOf(saved.Get());
    const std::string classBytes(reinterpret_cast<const char*>(&kComponentClass), sizeof kComponentClass);
    EXPECT_NE(std::string::npos, bytes.find(classBytes)) << "the stored form of the object was not kept";
    rv::ForgetClassRefusals();
}

TEST_F(Content, TheProjectPathGivesTheContainerItsCaption) {
    const struct {
        const wchar_t* path;
        const wchar_t* caption;
    } cases[] = {
        {L"C:\\Reports\\2026\\sales.rvp", L"sales.rvp"},
        {L"D:sales.rvp", L"sales.rvp"},
        {L"sales.rvp", L"sales.rvp"},
        {L"\\\\server\\share\\", L""},
    };
    for (const auto& c : cases) {
        ObjectPtr object = NewObject();
        rv::Bstr option(L"ProjectPath"), text(c.path);
        EXPECT_EQ(S_OK, object->SetOptionString(option.Get(), text.Get()));
        ASSERT_NE(nullptr, object->OleContainerIfAny());
        EXPECT_EQ(c.caption, object->OleContainerIfAny()->Caption());
        object.Reset();
    }
}

TEST_F(Content, AnEmptyProjectPathOrAnotherNameMakesNoContainer) {
    ObjectPtr object = NewObject();
    rv::Bstr option(L"ProjectPath"), lower(L"projectpath"), empty(L""), path(L"C:\\a.rvp");
    EXPECT_EQ(S_OK, object->SetOptionString(option.Get(), empty.Get()));
    EXPECT_EQ(S_OK, object->SetOptionString(option.Get(), nullptr));
    EXPECT_EQ(S_OK, object->SetOptionString(lower.Get(), path.Get()));
    EXPECT_EQ(nullptr, object->OleContainerIfAny());
}

TEST_F(Content, ANewContainerIsCaptionedRavelinAndShowsContent) {
    ObjectPtr object = NewObject();
    TOleContainer* container = object->GetOleContainer();
    ASSERT_NE(nullptr, container);
    EXPECT_EQ(L"Ravelin", container->Caption());
    EXPECT_FALSE(container->Iconic());
    EXPECT_EQ(container, object->GetOleContainer());
}

// ---- Clone ------------------------------------------------------------------------------

TEST_F(Content, ACloneWithContentDrawsAfterTheOriginalIsReleased) {
    ObjectPtr original = PictureObject();
    rv::IRvXObject* copied = nullptr;
    ASSERT_EQ(S_OK, original->Clone(&copied));
    ObjectPtr copy = rvtest::Adopt(static_cast<RvXOleContainerObject*>(copied));
    ComPtr<IOleObject> originalOle = OleObjectOf(original.Get());
    EXPECT_NE(originalOle.Get(), OleObjectOf(copy.Get()).Get());
    originalOle.Reset();
    EXPECT_EQ(0u, original.Detach()->Release());

    EXPECT_EQ(rv::ctFile, copy->ContentType());
    EXPECT_TRUE(copy->ContentProvided());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(i == 0 ? L"2" : Field(copy.Get(), i), Field(copy.Get(), i));
    EXPECT_EQ(DataFile(L"quadrants.bmp"), copy->GetStringContent());
    EXPECT_TRUE(copy->AdviseSinkSet());
    EXPECT_TRUE(SinkIsTheObject(copy.Get()));
    EXPECT_TRUE(DrawsQuadrants(OleObjectOf(copy.Get()).Get()));
    EXPECT_EQ(0u, copy.Detach()->Release());
}

// The copy of an object without content takes Base's type too, so that its
// record and its type agree.
TEST_F(Content, ACloneWithoutContentKeepsTheContentType) {
    ObjectPtr original = NewObject();
    original->SetContentType(rv::ctFormula);
    original->SetStringContent(L"Picture");
    rv::IRvXObject* copied = nullptr;
    ASSERT_EQ(S_OK, original->Clone(&copied));
    ObjectPtr copy = rvtest::Adopt(static_cast<RvXOleContainerObject*>(copied));
    EXPECT_EQ(rv::ctFormula, copy->ContentType());
    EXPECT_EQ(L"2", Field(copy.Get(), 3));
    EXPECT_FALSE(copy->ContentProvided());
    EXPECT_EQ(nullptr, copy->OleContainerIfAny());
}

// Every allocation of a Clone with content failing in turn: the copy fails
// with E_FAIL and gives back all it took, Base's reference included, or
// it absorbs the failure and succeeds.
TEST_F(Content, ACloneThatFailsGivesBackAllItTook) {
    ObjectPtr original = PictureObject();
    const LONG objects = Outstanding();
    const LONG blocks = LiveBlocks();
    for (LONG nth = 1;; ++nth) {
        rv::IRvXObject* copied = reinterpret_cast<rv::IRvXObject*>(0x1234);
        HRESULT hr;
        bool fired;
        {
            rvtest::FailAllocation fail(nth);
            hr = original->Clone(&copied);
            fired = fail.Fired();
        }
        if (!fired) {
            ASSERT_EQ(S_OK, hr);
        }
        if (hr == S_OK) {  // the failure was absorbed (a host name left empty, say)
            copied->Release();
            if (!fired) break;
            continue;
        }
        ASSERT_EQ(E_FAIL, hr) << "allocation " << nth;
        EXPECT_EQ(reinterpret_cast<rv::IRvXObject*>(0x1234), copied);
        EXPECT_EQ(objects, Outstanding()) << "allocation " << nth;
        EXPECT_EQ(blocks, LiveBlocks()) << "allocation " << nth;
    }
    EXPECT_TRUE(DrawsQuadrants(OleObjectOf(original.Get()).Get()));
}

TEST_F(Content, CloneRefusesANullOutPointer) {
    ObjectPtr object = PictureObject();
    EXPECT_EQ(E_POINTER, object->Clone(nullptr));
}

// ---- Texts of the content ------------------------------------------------------------

TEST(ContentText, AFormulaValueGivesItsTextOrNothing) {
    VARIANT v;
    VariantInit(&v);
    const auto text = [&](VARTYPE type, auto set) {
        VariantInit(&v);
        v.vt = type;
        set(v);
        std::wstring result = rv::VariantText(v);
        VariantClear(&v);
        return result;
    };
    EXPECT_EQ(L"42", text(VT_I4, [](VARIANT& x) { x.lVal = 42; }));
    EXPECT_EQ(L"-7", text(VT_I2, [](VARIANT& x) { x.iVal = -7; }));
    EXPECT_EQ(L"C:\\a.bmp", text(VT_BSTR, [](VARIANT& x) { x.bstrVal = SysAllocString(L"C:\\a.bmp"); }));
    EXPECT_EQ(L"", text(VT_BSTR, [](VARIANT& x) { x.bstrVal = nullptr; }));
    EXPECT_EQ(L"", text(VT_EMPTY, [](VARIANT&) {}));
    EXPECT_EQ(L"", text(VT_NULL, [](VARIANT&) {}));
    EXPECT_EQ(L"", text(VT_ERROR, [](VARIANT& x) { x.scode = E_FAIL; }));
    EXPECT_EQ(L"", text(VT_DISPATCH, [](VARIANT& x) { x.pdispVal = nullptr; }));
    EXPECT_EQ(L"", text(VT_UNKNOWN, [](VARIANT& x) { x.punkVal = nullptr; }));
    EXPECT_EQ(L"", text(VT_ARRAY | VT_I4, [](VARIANT& x) { x.parray = SafeArrayCreateVector(VT_I4, 0, 2); }));
    EXPECT_EQ(L"", text(VT_BYREF | VT_I4, [](VARIANT& x) { static LONG value = 1; x.plVal = &value; }));
}

TEST(ContentText, OnlyFilesOnADiskExist) {
    ScratchFolder scratch;
    CreateDirectoryW(scratch.File(L"folder").c_str(), nullptr);
    EXPECT_TRUE(rv::FileExists(DataFile(L"quadrants.bmp")));
    for (const std::wstring& name : {std::wstring(L""), DataFile(L"missing.bmp"), scratch.File(L"folder"),
                                     std::wstring(L"CON"), std::wstring(L"NUL"), std::wstring(L"\\\\.\\NUL"),
                                     std::wstring(L"\\\\.\\C:"), DataFile(std::wstring(MAX_PATH * 2, L'y').c_str())}) {
        EXPECT_FALSE(rv::FileExists(name)) << std::string(name.begin(), name.begin() + std::min<size_t>(name.size(), 60));
    }
    RemoveDirectoryW(scratch.File(L"folder").c_str());
}

}  // namespace
