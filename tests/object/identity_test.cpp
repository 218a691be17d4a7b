// The report object as the host drives it through the module's exports:
// interface identity, name, description and icon, options, the fixed answers,
// binding to a host job and a notification sink, copying and release.
#include <ocidl.h>
#include <oleidl.h>
#include <zadi20.h>

#include <climits>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using rv::Bstr;
using Microsoft::WRL::ComPtr;
using rv::IRvXObject;
using rvhost::HostEngine;
using rvhost::ObjectSink;

// What the host's resource module holds for this object type.
constexpr UINT kDescriptionString = 2201;
constexpr UINT kTooltipString = 2203;
constexpr char kObjectIcon[] = "OLE_CONT_OBJICON";
constexpr char kAlternateObjectIcon[] = "OLE_CONT_SAPOBJICON";
constexpr char kRibbonSmall[] = "OLE_CONT_RIBBON_SMALL";
constexpr char kRibbonLarge[] = "OLE_CONT_RIBBON_LARGE";

// Option numbers the host uses.
constexpr INT32 kOptionUsableInCell = 4;
constexpr INT32 kOptionUsableAsObject = 5;
constexpr INT32 kOptionResourceModule = 7;
constexpr INT32 kOptionHelpContext = 11;
constexpr INT32 kOptionRibbonSmall = 38;
constexpr INT32 kOptionRibbonLarge = 39;

constexpr INT_PTR kSentinelValue = 0x5E7713E0;
constexpr INT32 kJob = 5;

template <class T>
T* Sentinel() {
    return reinterpret_cast<T*>(kSentinelValue);
}

// The reference count of `p`, read from what AddRef and Release answer.
ULONG References(IUnknown* p) {
    const ULONG up = p->AddRef();
    const ULONG down = p->Release();
    EXPECT_EQ(up, down + 1) << "AddRef and Release disagree";
    return down;
}

std::wstring Text(const Bstr& s) { return std::wstring(s.Get() ? s.Get() : L"", s.Length()); }

// String `id` of `module` as the platform holds it, read in place (no buffer
// of ours, so no cut).
std::wstring ResourceString(HMODULE module, UINT id) {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, length) : std::wstring();
}

// A shared image of the resource module, as the platform hands it out.
HANDLE SharedImage(HMODULE module, const char* name, UINT type, int size) {
    return LoadImageA(module, name, type, size, size, LR_SHARED);
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) return {-1, -1};
    return {info.bmWidth, info.bmHeight};
}

// Size of an icon from its bitmaps. The bitmaps GetIconInfo makes are ours
// to delete; the icon itself is not.
SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {-1, -1};
    rv::UniqueGdiObject color(info.hbmColor);
    rv::UniqueGdiObject mask(info.hbmMask);
    if (color) return BitmapSize(info.hbmColor);
    SIZE size = BitmapSize(info.hbmMask);  // monochrome: AND and XOR masks stacked
    size.cy /= 2;
    return size;
}

bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

// The pixels of a bitmap as 32-bit values, top row first; empty when it
// cannot be read.
std::vector<DWORD> Pixels(HBITMAP bitmap) {
    const SIZE size = BitmapSize(bitmap);
    if (size.cx <= 0 || size.cy <= 0) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(size_t(size.cx) * size_t(size.cy));
    rv::UniqueDC dc(CreateCompatibleDC(nullptr));
    if (!dc || GetDIBits(dc.Get(), bitmap, 0, UINT(size.cy), pixels.data(), &info, DIB_RGB_COLORS) != size.cy)
        return {};
    return pixels;
}

// Sets the controls library's display mode for as long as it lives.
class DialogboxMode {
public:
    explicit DialogboxMode(DWORD mode) { CtlTestSetDialogboxMode(mode); }
    DialogboxMode(const DialogboxMode&) = delete;
    DialogboxMode& operator=(const DialogboxMode&) = delete;
    ~DialogboxMode() { CtlTestSetDialogboxMode(0); }
};

// A data object that only counts references; every data operation fails.
class CountingDataObject final : public IDataObject {
public:
    static ComPtr<CountingDataObject> Create() { return ComPtr<CountingDataObject>(new CountingDataObject()); }
    LONG References() const { return m_nRef; }
    int DataCalls() const { return m_dataCalls; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
        if (!obj) return E_POINTER;
        *obj = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDataObject) return E_NOINTERFACE;
        *obj = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG r = InterlockedDecrement(&m_nRef);
        if (r == 0) delete this;
        return ULONG(r);
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return Refuse(); }

private:
    CountingDataObject() = default;
    HRESULT Refuse() {
        ++m_dataCalls;
        return E_NOTIMPL;
    }
    LONG m_nRef = 0;
    int m_dataCalls = 0;
};

class ReportObject : public rvtest::ModuleTest {
protected:
    void SetUp() override {
        m_resources.Reset(LoadLibraryW(rvtest::BesideExe(rvtest::kResourceFile).c_str()));
        ASSERT_TRUE(m_resources) << "cannot load the host's resource module";
    }

    HMODULE Resources() const { return m_resources.Get(); }

    // A new object from the module's enumerator, held once by the test.
    ComPtr<IRvXObject> NewObject() {
        HRESULT hr = E_UNEXPECTED;
        ComPtr<IRvXObject> object = Module().NewObject(&hr);
        EXPECT_EQ(S_OK, hr);
        EXPECT_TRUE(object);
        return object;
    }

    // A new object reading from the host's resource module.
    ComPtr<IRvXObject> NewObjectWithResources() {
        ComPtr<IRvXObject> object = NewObject();
        if (object) {
            EXPECT_EQ(S_OK, object->SetOption(kOptionResourceModule, INT_PTR(Resources())));
        }
        return object;
    }

private:
    rv::UniqueModule m_resources;
};

// Modules that hold none of the object's resources, and a handle that is no
// module at all.
struct ForeignModule {
    const char* name;
    HMODULE handle;
};

std::vector<ForeignModule> ForeignModules() {
    return {
        {"no module", nullptr},
        {"utility library", GetModuleHandleW(L"NVUT20.DLL")},
        {"kernel32", GetModuleHandleW(L"kernel32.dll")},
        {"handle into no module", reinterpret_cast<HMODULE>(INT_PTR(0x7FFE1230))},
        {"handle into unmapped memory", reinterpret_cast<HMODULE>(INT_PTR(0x13570000))},
    };
}

std::wstring Descr(IRvXObject* object) {
    Bstr descr;
    EXPECT_EQ(S_OK, object->GetDescr(descr.Put()));
    return Text(descr);
}

std::wstring Tooltip(IRvXObject* object) {
    Bstr name(L"TooltipDescr");
    Bstr tooltip;
    EXPECT_EQ(S_OK, object->GetOptionString(name.Get(), tooltip.Put()));
    return Text(tooltip);
}

std::wstring Name(IRvXObject* object) {
    Bstr name;
    EXPECT_EQ(S_OK, object->GetName(name.Put()));
    return Text(name);
}

HICON Icon(IRvXObject* object) {
    HICON icon = Sentinel<HICON__>();
    EXPECT_EQ(S_OK, object->GetIcon(&icon));
    return icon;
}

INT_PTR OptionValue(IRvXObject* object, INT32 number) {
    INT_PTR value = kSentinelValue;
    EXPECT_EQ(S_OK, object->GetOption(number, &value)) << "option " << number;
    return value;
}

// ---- Identity ----------------------------------------------------------------

TEST_F(ReportObject, UnknownAndAdviseSinkShareOnePointerReportObjectAnother) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(1u, References(object.Get()));

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, &unknown));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(2u, References(object.Get()));

    ComPtr<IAdviseSink> sink;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IAdviseSink, &sink));
    ASSERT_TRUE(sink);
    EXPECT_EQ(3u, References(object.Get()));
    EXPECT_EQ(static_cast<IUnknown*>(sink.Get()), unknown.Get());
    EXPECT_NE(static_cast<IUnknown*>(object.Get()), unknown.Get());

    // From the advise sink back to the report object interface: the pointer
    // the enumerator handed out.
    ComPtr<IRvXObject> again;
    ASSERT_EQ(S_OK, sink->QueryInterface(__uuidof(rv::IRvXObject), &again));
    EXPECT_EQ(object.Get(), again.Get());
    EXPECT_EQ(4u, References(object.Get()));

    ComPtr<IUnknown> unknownFromSink;
    ASSERT_EQ(S_OK, sink->QueryInterface(IID_IUnknown, &unknownFromSink));
    EXPECT_EQ(unknown.Get(), unknownFromSink.Get());
    EXPECT_EQ(5u, References(object.Get()));

    // Each reference handed out is released by its holder.
    unknown.Reset();
    unknownFromSink.Reset();
    sink.Reset();
    again.Reset();
    EXPECT_EQ(1u, References(object.Get()));
}

TEST_F(ReportObject, OtherInterfacesRefusedWithNullOut) {
    const IID* const refused[] = {&IID_IDispatch,          &IID_IClassFactory,    &IID_IDataObject,
                                  &IID_IOleObject,         &IID_IViewObject2,     &IID_IPersistStream,
                                  &IID_IMarshal,           &IID_IAdviseSink2,     &__uuidof(rv::IRvXInterface),
                                  &__uuidof(rv::IRvXEnumObjects), &__uuidof(rv::IRvBase),     &__uuidof(rv::IRvXObjectNtfySink),
                                  &GUID_NULL};
    auto object = NewObject();
    ASSERT_TRUE(object);
    ComPtr<IAdviseSink> sink;
    ASSERT_EQ(S_OK, object.As(&sink));
    ASSERT_TRUE(sink);
    for (const IID* iid : refused) {
        for (IUnknown* through : {static_cast<IUnknown*>(object.Get()), static_cast<IUnknown*>(sink.Get())}) {
            SCOPED_TRACE(testing::Message() << "interface " << std::hex << iid->Data1 << ", asked through "
                                            << (through == sink.Get() ? "the advise sink" : "the report object"));
            void* raw = Sentinel<void>();
            EXPECT_EQ(E_NOINTERFACE, through->QueryInterface(*iid, &raw));
            EXPECT_EQ(nullptr, raw);
            ComPtr<IUnknown> leaked =
                rvtest::Adopt(raw == Sentinel<void>() ? nullptr : static_cast<IUnknown*>(raw));
            EXPECT_EQ(2u, References(object.Get()));
        }
    }
    for (const IID* iid : {&IID_IUnknown, &IID_IAdviseSink, &__uuidof(rv::IRvXObject)})
        EXPECT_EQ(E_POINTER, object->QueryInterface(*iid, nullptr));
    EXPECT_EQ(2u, References(object.Get()));
}

// ---- Name, description, tooltip -----------------------------------------------

TEST_F(ReportObject, NameIsOleContWithOrWithoutResources) {
    auto plain = NewObject();
    auto withResources = NewObjectWithResources();
    ASSERT_TRUE(plain && withResources);
    EXPECT_EQ(L"OLECONT", Name(plain.Get()));
    EXPECT_EQ(L"OLECONT", Name(withResources.Get()));
    EXPECT_EQ(E_POINTER, plain->GetName(nullptr));
}

TEST_F(ReportObject, DescriptionAndTooltipComeFromTheResourceModule) {
    const std::wstring description = ResourceString(Resources(), kDescriptionString);
    const std::wstring tooltip = ResourceString(Resources(), kTooltipString);
    ASSERT_FALSE(description.empty());
    ASSERT_FALSE(tooltip.empty());
    ASSERT_NE(description, tooltip);

    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    EXPECT_EQ(description, Descr(object.Get()));
    EXPECT_EQ(tooltip, Tooltip(object.Get()));

    // The latest module handed in is the one read.
    ASSERT_EQ(S_OK, object->SetOption(kOptionResourceModule, 0));
    EXPECT_EQ(L"", Descr(object.Get()));
    ASSERT_EQ(S_OK, object->SetOption(kOptionResourceModule, INT_PTR(Resources())));
    EXPECT_EQ(description, Descr(object.Get()));

    EXPECT_EQ(E_POINTER, object->GetDescr(nullptr));
    Bstr name(L"TooltipDescr");
    EXPECT_EQ(E_POINTER, object->GetOptionString(name.Get(), nullptr));
}

TEST_F(ReportObject, DescriptionAndTooltipEmptyWhereTheStringsAreMissing) {
    for (const ForeignModule& module : ForeignModules()) {
        SCOPED_TRACE(module.name);
        if (module.handle) {
            ASSERT_EQ(L"", ResourceString(module.handle, kDescriptionString)) << "module has the string after all";
            ASSERT_EQ(L"", ResourceString(module.handle, kTooltipString)) << "module has the string after all";
        }
        auto object = NewObject();
        ASSERT_TRUE(object);
        ASSERT_EQ(S_OK, object->SetOption(kOptionResourceModule, INT_PTR(module.handle)));

        BSTR raw = Sentinel<OLECHAR>();
        EXPECT_EQ(S_OK, object->GetDescr(&raw));
        EXPECT_NE(Sentinel<OLECHAR>(), raw) << "description not written";
        Bstr descr;
        *descr.Put() = raw == Sentinel<OLECHAR>() ? nullptr : raw;
        EXPECT_EQ(0u, descr.Length());

        EXPECT_EQ(L"", Tooltip(object.Get()));
    }
}

TEST_F(ReportObject, OtherOptionNamesLeaveTheOutStringAlone) {
    struct Case {
        const char* what;
        const wchar_t* text;
        UINT length;
    };
    const Case cases[] = {
        {"null name", nullptr, 0},
        {"empty name", L"", 0},
        {"lower case", L"tooltipdescr", 12},
        {"upper case", L"TOOLTIPDESCR", 12},
        {"prefix", L"Tooltip", 7},
        {"longer", L"TooltipDescrX", 13},
        {"leading blank", L" TooltipDescr", 13},
        {"embedded zero after the name", L"TooltipDescr\0X", 14},
        {"another option name", L"ProjectPath", 11},
    };
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    const Bstr unchanged(L"unchanged");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bstr name;
        if (c.text) name = Bstr(c.text, c.length);
        BSTR out = unchanged.Get();
        EXPECT_EQ(S_OK, object->GetOptionString(name.Get(), &out));
        EXPECT_EQ(unchanged.Get(), out);
        Bstr written;
        if (out != unchanged.Get()) *written.Put() = out;
        EXPECT_EQ(E_POINTER, object->GetOptionString(name.Get(), nullptr)) << "a null out pointer, whatever the name";
    }
}

TEST_F(ReportObject, SetOptionStringAnswersOkForAnyName) {
    struct Case {
        const wchar_t* option;
        const wchar_t* text;
    };
    const Case cases[] = {
        {nullptr, nullptr},
        {L"ProjectPath", nullptr},
        {L"ProjectPath", L""},
        {L"ProjectPath", L"C:\\reports\\sales\\2024\\summary.rvp"},
        {L"ProjectPath", L"D:summary.rvp"},
        {L"projectpath", L"C:\\x.rvp"},
        {L"TooltipDescr", L"other text"},
    };
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    const std::wstring tooltip = Tooltip(object.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.option ? c.option : L"(null)") << " = "
                                        << (c.text ? c.text : L"(null)"));
        Bstr option, text;
        if (c.option) option = Bstr(c.option);
        if (c.text) text = Bstr(c.text);
        EXPECT_EQ(S_OK, object->SetOptionString(option.Get(), text.Get()));
    }
    // None of them changes what the object tells about itself.
    EXPECT_EQ(tooltip, Tooltip(object.Get()));
    EXPECT_EQ(L"OLECONT", Name(object.Get()));
}

// ---- Icon ----------------------------------------------------------------------

TEST_F(ReportObject, IconIsASharedSmallIcon) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    const HICON icon = Icon(object.Get());
    ASSERT_NE(nullptr, icon);
    ASSERT_NE(Sentinel<HICON__>(), icon);
    EXPECT_TRUE(SameSize(SIZE{16, 16}, IconSize(icon)));
    // Shared: a second call, and a second object, get the same handle.
    EXPECT_EQ(icon, Icon(object.Get()));
    auto other = NewObjectWithResources();
    ASSERT_TRUE(other);
    EXPECT_EQ(icon, Icon(other.Get()));
    EXPECT_EQ(E_POINTER, object->GetIcon(nullptr));
}

TEST_F(ReportObject, DisplayModeStyleOneSelectsTheAlternateIcon) {
    const HANDLE plainIcon = SharedImage(Resources(), kObjectIcon, IMAGE_ICON, 16);
    const HANDLE alternateIcon = SharedImage(Resources(), kAlternateObjectIcon, IMAGE_ICON, 16);
    ASSERT_NE(nullptr, plainIcon);
    ASSERT_NE(nullptr, alternateIcon);
    ASSERT_NE(plainIcon, alternateIcon);

    struct Case {
        DWORD mode;
        bool alternate;
    };
    const Case cases[] = {
        {0x00000000, false}, {0x00010000, true},  {0x00020000, false}, {0x000F0000, false},
        {0x001F0000, false}, {0x00110000, true},  {0xFFF1FFFF, true},  {0x0000FFFF, false},
        {0x00100000, false}, {0x00000001, false}, {0x01010000, true},  {0xFFFEFFFF, false},
    };
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
        DialogboxMode mode(c.mode);
        EXPECT_EQ(c.alternate ? alternateIcon : plainIcon, HANDLE(Icon(object.Get())));
    }
    EXPECT_EQ(0u, CtlGetDialogboxMode());
}

TEST_F(ReportObject, IconIsNullWhereTheModuleHasNone) {
    for (const ForeignModule& module : ForeignModules()) {
        SCOPED_TRACE(module.name);
        auto object = NewObject();
        ASSERT_TRUE(object);
        ASSERT_EQ(S_OK, object->SetOption(kOptionResourceModule, INT_PTR(module.handle)));
        EXPECT_EQ(nullptr, Icon(object.Get()));
        DialogboxMode alternate(0x00010000);
        EXPECT_EQ(nullptr, Icon(object.Get()));
    }
}

// ---- Options -------------------------------------------------------------------

TEST_F(ReportObject, OptionTable) {
    struct Case {
        INT32 number;
        bool settable;
        bool readable;
        bool writesValue;  // when readable
        INT_PTR value;     // when readable and written
    };
    const Case cases[] = {
        {1, true, false, false, 0},    // language
        {2, true, false, false, 0},    // debug setting
        {3, true, false, false, 0},    // catch width
        {6, true, false, false, 0},    // placement
        {7, true, false, false, 0},    // resource module
        {13, true, false, false, 0},   // device context
        {4, false, true, true, 1},     // usable in a cell
        {5, false, true, true, 1},     // usable as an object
        {11, false, true, true, 673},  // help context
        {18, false, true, false, 0},   // answered without a value
        {26, false, true, true, 1},
        {38, false, true, true, 0},  // small ribbon bitmap: null without a module
        {39, false, true, true, 0},  // large ribbon bitmap: null without a module
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.number);
        auto object = NewObject();
        ASSERT_TRUE(object);
        auto expectAnswer = [&] {
            INT_PTR value = kSentinelValue;
            const HRESULT hr = object->GetOption(c.number, &value);
            if (!c.readable) {
                EXPECT_EQ(E_NOTIMPL, hr);
                EXPECT_EQ(kSentinelValue, value);
            } else {
                EXPECT_EQ(S_OK, hr);
                EXPECT_EQ(c.writesValue ? c.value : kSentinelValue, value);
            }
        };
        expectAnswer();
        // Values a host may send; the resource module's is a harmless handle.
        const INT_PTR sent = c.number == kOptionResourceModule ? INT_PTR(0) : INT_PTR(0x77);
        EXPECT_EQ(c.settable ? S_OK : E_NOTIMPL, object->SetOption(c.number, sent));
        expectAnswer();
        EXPECT_EQ(c.settable ? S_OK : E_NOTIMPL, object->SetOption(c.number, 0));
        expectAnswer();
    }
}

TEST_F(ReportObject, UnknownOptionNumbersNotImplemented) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    auto known = [](INT32 n) {
        for (INT32 k : {1, 2, 3, 4, 5, 6, 7, 11, 13, 18, 26, 38, 39})
            if (n == k) return true;
        return false;
    };
    std::vector<INT32> numbers = {1000, 0x10007, -7, INT_MIN, INT_MAX};
    for (INT32 n = -1; n <= 45; ++n)
        if (!known(n)) numbers.push_back(n);
    for (INT32 n : numbers) {
        SCOPED_TRACE(testing::Message() << "option " << n);
        INT_PTR value = kSentinelValue;
        EXPECT_EQ(E_NOTIMPL, object->GetOption(n, &value));
        EXPECT_EQ(kSentinelValue, value);
        EXPECT_EQ(E_NOTIMPL, object->SetOption(n, 1));
    }
    // Nothing of the known options moved.
    EXPECT_EQ(1, OptionValue(object.Get(), kOptionUsableInCell));
    EXPECT_EQ(1, OptionValue(object.Get(), kOptionUsableAsObject));
    EXPECT_EQ(673, OptionValue(object.Get(), kOptionHelpContext));
    EXPECT_EQ(ResourceString(Resources(), kDescriptionString), Descr(object.Get()));
}

TEST_F(ReportObject, RibbonBitmapsComeSizedFromTheResourceModule) {
    struct Case {
        INT32 option;
        const char* name;
        int size;
    };
    const Case cases[] = {{kOptionRibbonSmall, kRibbonSmall, 16}, {kOptionRibbonLarge, kRibbonLarge, 32}};
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The platform may or may not hand out one handle for every load of
        // a shared bitmap, so the bitmaps are compared by their pixels.
        const auto expected = static_cast<HBITMAP>(SharedImage(Resources(), c.name, IMAGE_BITMAP, c.size));
        ASSERT_NE(nullptr, expected);
        const std::vector<DWORD> expectedPixels = Pixels(expected);
        ASSERT_EQ(size_t(c.size * c.size), expectedPixels.size());

        const auto bitmap = reinterpret_cast<HBITMAP>(OptionValue(object.Get(), c.option));
        ASSERT_NE(nullptr, bitmap);
        EXPECT_EQ(OBJ_BITMAP, DWORD(GetObjectType(bitmap)));
        EXPECT_TRUE(SameSize(SIZE{c.size, c.size}, BitmapSize(bitmap)));
        EXPECT_EQ(expectedPixels, Pixels(bitmap));
    }

    for (const ForeignModule& module : ForeignModules()) {
        SCOPED_TRACE(module.name);
        auto bare = NewObject();
        ASSERT_TRUE(bare);
        ASSERT_EQ(S_OK, bare->SetOption(kOptionResourceModule, INT_PTR(module.handle)));
        for (const Case& c : cases) EXPECT_EQ(0, OptionValue(bare.Get(), c.option)) << c.name;
    }
}

// A host may ask for the ribbon bitmaps on every repaint: every answer is the
// same handle, whichever object of the module is asked.
TEST_F(ReportObject, RibbonBitmapsAreLoadedOncePerModule) {
    auto first = NewObjectWithResources();
    auto second = NewObjectWithResources();
    ASSERT_TRUE(first && second);
    for (INT32 option : {kOptionRibbonSmall, kOptionRibbonLarge}) {
        SCOPED_TRACE(option);
        const INT_PTR handle = OptionValue(first.Get(), option);
        ASSERT_NE(0, handle);
        EXPECT_EQ(handle, OptionValue(first.Get(), option));
        EXPECT_EQ(handle, OptionValue(second.Get(), option));
    }
    EXPECT_NE(OptionValue(first.Get(), kOptionRibbonSmall), OptionValue(first.Get(), kOptionRibbonLarge));
}

TEST_F(ReportObject, AnsweredOptionsWithNullOutGetEPointer) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    for (INT32 n : {kOptionUsableInCell, kOptionUsableAsObject, kOptionHelpContext, 26, kOptionRibbonSmall,
                    kOptionRibbonLarge})
        EXPECT_EQ(E_POINTER, object->GetOption(n, nullptr)) << "option " << n;
}

// ---- Fixed answers ---------------------------------------------------------------

TEST_F(ReportObject, FixedAnswers) {
    auto object = NewObject();
    ASSERT_TRUE(object);

    for (INT32 type : {0, 1, 2, 3, 7, -1, 1000, INT_MIN, INT_MAX}) {
        bool supported = false;
        EXPECT_EQ(S_OK, object->IsProjectSupported(type, &supported)) << "type " << type;
        EXPECT_TRUE(supported) << "type " << type;
    }
    EXPECT_EQ(E_POINTER, object->IsProjectSupported(0, nullptr));

    bool fontSupported = true;
    EXPECT_EQ(S_OK, object->IsSetFontSupported(&fontSupported));
    EXPECT_FALSE(fontSupported);
    EXPECT_EQ(E_POINTER, object->IsSetFontSupported(nullptr));

    LOGFONTW font{};
    font.lfHeight = -12;
    wcscpy(font.lfFaceName, L"Arial");
    EXPECT_EQ(E_NOTIMPL, object->SetFont(&font, 12, RGB(255, 0, 0)));
    EXPECT_EQ(E_NOTIMPL, object->SetFont(nullptr, 0, 0));

    EXPECT_EQ(S_OK, object->GetErrorcode());
    EXPECT_EQ(S_FALSE, object->AllowPageBreak());

    Bstr table(L"Orders");
    EXPECT_EQ(S_FALSE, object->OnDeclareChartRow(table.Get()));
    EXPECT_EQ(S_FALSE, object->OnDeclareChartRow(nullptr));

    Bstr variable(L"Orders.Picture");
    const RECT marker{10, 20, 30, 40};
    RECT create = marker;
    EXPECT_EQ(S_FALSE, object->CanCreateObjectFromType(5, variable.Get(), &create));
    EXPECT_TRUE(EqualRect(&create, &marker));
    EXPECT_EQ(S_FALSE, object->CanCreateObjectFromType(0, nullptr, nullptr));
}

TEST_F(ReportObject, NewObjectIsWaitingToPrint) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    auto expectWaiting = [&] {
        EXPECT_EQ(S_OK, object->PrintWaiting());
        EXPECT_EQ(S_FALSE, object->PrintUnfinished());
        EXPECT_EQ(S_FALSE, object->PrintFinished());
        EXPECT_EQ(S_FALSE, object->PrintPastFinished());
    };
    expectWaiting();
    EXPECT_EQ(S_OK, object->ResetPrintState());
    expectWaiting();
    EXPECT_EQ(S_OK, object->ForceResetPrintState());
    expectWaiting();
}

TEST_F(ReportObject, SizingAnswersLeaveTheirOutputsAlone) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    const RECT marker{1, 2, 300, 400};

    RECT trueRect = marker;
    EXPECT_EQ(S_OK, object->GetTrueRec(&trueRect));
    EXPECT_TRUE(EqualRect(&trueRect, &marker));

    for (bool forNew : {true, false}) {
        SIZE minSize{-3, -4};
        EXPECT_EQ(E_NOTIMPL, object->GetMinDimensionsSCM(forNew, &minSize));
        EXPECT_EQ(-3, minSize.cx);
        EXPECT_EQ(-4, minSize.cy);
    }

    rv::UniqueDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    RECT space = marker;
    INT32 minHeight = -5, idealHeight = -6;
    EXPECT_EQ(E_NOTIMPL, object->GetVarSizeInfo(dc.Get(), &space, &minHeight, &idealHeight));
    EXPECT_TRUE(EqualRect(&space, &marker));
    EXPECT_EQ(-5, minHeight);
    EXPECT_EQ(-6, idealHeight);
}

TEST_F(ReportObject, EditingAnswersLeaveTheirOutputsAlone) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    const POINT mouse{15, 25};

    EXPECT_EQ(S_OK, object->ClearEditPartInfo());
    EXPECT_EQ(S_OK, object->CancelEditPart());

    HMENU menu = Sentinel<HMENU__>();
    EXPECT_EQ(E_NOTIMPL, object->CanEditPart(mouse, &menu));
    EXPECT_EQ(Sentinel<HMENU__>(), menu);

    rv::UniqueDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    UINT32 distance = 0xDEADBEEF;
    EXPECT_EQ(E_NOTIMPL, object->CalcDistanceToFrame(dc.Get(), mouse, &distance));
    EXPECT_EQ(0xDEADBEEFu, distance);

    EXPECT_EQ(S_FALSE, object->OnMouseLButton(dc.Get(), mouse, nullptr));
    EXPECT_EQ(S_FALSE, object->OnMouseLButton(nullptr, mouse, nullptr));

    UINT32 effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    EXPECT_EQ(E_NOTIMPL, object->OnDragDrop(nullptr, MK_LBUTTON, mouse, &effect, true));
    EXPECT_EQ(UINT32(DROPEFFECT_COPY | DROPEFFECT_LINK), effect);
}

TEST_F(ReportObject, DragDropHoldsTheDataObjectOnlyDuringTheCall) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    auto data = CountingDataObject::Create();
    ASSERT_EQ(1, data->References());
    for (bool query : {true, false}) {
        SCOPED_TRACE(query ? "query" : "drop");
        UINT32 effect = DROPEFFECT_MOVE;
        EXPECT_EQ(E_NOTIMPL, object->OnDragDrop(data.Get(), MK_LBUTTON, POINT{3, 4}, &effect, query));
        EXPECT_EQ(UINT32(DROPEFFECT_MOVE), effect);
        EXPECT_EQ(1, data->References());
    }
    object.Reset();
    EXPECT_EQ(1, data->References());
}

// ---- Job and sink binding --------------------------------------------------------

TEST_F(ReportObject, JobBindingHoldsOneReferenceOnTheEngine) {
    auto engine = HostEngine::Create();
    auto object = NewObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(1, engine->References());

    EXPECT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
    EXPECT_EQ(2, engine->References());
    // Binding the same engine again keeps one reference.
    EXPECT_EQ(S_OK, object->SetRVJob(kJob + 1, engine.Get()));
    EXPECT_EQ(2, engine->References());

    EXPECT_EQ(E_FAIL, object->SetRVJob(0, nullptr));
    EXPECT_EQ(1, engine->References());
    // A job number without a base interface is stored, and still fails.
    EXPECT_EQ(E_FAIL, object->SetRVJob(kJob, nullptr));
    EXPECT_EQ(1, engine->References());

    EXPECT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
    EXPECT_EQ(2, engine->References());
    object.Reset();
    EXPECT_EQ(1, engine->References());
}

TEST_F(ReportObject, RebindingReleasesTheOldEngine) {
    auto first = HostEngine::Create();
    auto second = HostEngine::Create();
    auto object = NewObject();
    ASSERT_TRUE(object);

    ASSERT_EQ(S_OK, object->SetRVJob(kJob, first.Get()));
    EXPECT_EQ(2, first->References());
    EXPECT_EQ(S_OK, object->SetRVJob(kJob, second.Get()));
    EXPECT_EQ(1, first->References());
    EXPECT_EQ(2, second->References());
    EXPECT_EQ(S_OK, object->SetRVJob(kJob + 1, first.Get()));
    EXPECT_EQ(2, first->References());
    EXPECT_EQ(1, second->References());

    object.Reset();
    EXPECT_EQ(1, first->References());
    EXPECT_EQ(1, second->References());
}

TEST_F(ReportObject, NotificationSinkHoldsOneReference) {
    auto first = ObjectSink::Create();
    auto second = ObjectSink::Create();
    auto object = NewObject();
    ASSERT_TRUE(object);

    EXPECT_EQ(S_OK, object->SetNtfySink(first.Get()));
    EXPECT_EQ(2, first->References());
    EXPECT_EQ(S_OK, object->SetNtfySink(first.Get()));
    EXPECT_EQ(2, first->References());
    EXPECT_EQ(S_OK, object->SetNtfySink(second.Get()));
    EXPECT_EQ(1, first->References());
    EXPECT_EQ(2, second->References());
    EXPECT_EQ(S_OK, object->SetNtfySink(nullptr));
    EXPECT_EQ(1, second->References());

    EXPECT_EQ(S_OK, object->SetNtfySink(second.Get()));
    EXPECT_EQ(2, second->References());
    object.Reset();
    EXPECT_EQ(1, first->References());
    EXPECT_EQ(1, second->References());
    // Identity, options and drawing never talk to the sink.
    EXPECT_EQ(0, first->UpdateViews());
    EXPECT_EQ(0, second->UpdateViews());
}

TEST_F(ReportObject, KeepsNoHostInterfaceBeyondTheBoundOne) {
    auto engine = HostEngine::Create();
    engine->OfferAll();
    auto sink = ObjectSink::Create();
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
    ASSERT_EQ(S_OK, object->SetNtfySink(sink.Get()));

    // A host's round of questions about a bound object.
    EXPECT_EQ(L"OLECONT", Name(object.Get()));
    EXPECT_FALSE(Descr(object.Get()).empty());
    EXPECT_FALSE(Tooltip(object.Get()).empty());
    EXPECT_NE(nullptr, Icon(object.Get()));
    for (INT32 n : {4, 5, 11, 26, 38, 39}) OptionValue(object.Get(), n);
    bool flag = false;
    object->IsProjectSupported(1, &flag);
    object->IsSetFontSupported(&flag);
    object->ResetPrintState();
    object->PrintWaiting();
    object->AllowPageBreak();
    object->GetErrorcode();
    RECT rect{0, 0, 100, 100};
    object->GetTrueRec(&rect);
    {
        ComPtr<IRvXObject> copy;
        ASSERT_EQ(S_OK, object->Clone(&copy));
    }

    EXPECT_EQ(2, engine->References()) << "the test's and the object's";
    EXPECT_EQ(2, sink->References()) << "the test's and the object's";
    object.Reset();
    EXPECT_EQ(1, engine->References());
    EXPECT_EQ(1, sink->References());
}

// ---- Copies -------------------------------------------------------------------

TEST_F(ReportObject, CloneIsADistinctObjectHeldOnce) {
    auto object = NewObject();
    ASSERT_TRUE(object);
    IRvXObject* raw = Sentinel<IRvXObject>();
    ASSERT_EQ(S_OK, object->Clone(&raw));
    ASSERT_NE(Sentinel<IRvXObject>(), raw);
    ComPtr<IRvXObject> copy = rvtest::Adopt(raw);
    ASSERT_TRUE(copy);

    EXPECT_NE(object.Get(), copy.Get());
    EXPECT_EQ(1u, References(copy.Get()));
    EXPECT_EQ(1u, References(object.Get()));
    ComPtr<IUnknown> originalIdentity, copyIdentity;
    ASSERT_EQ(S_OK, object.As(&originalIdentity));
    ASSERT_EQ(S_OK, copy.As(&copyIdentity));
    ASSERT_TRUE(originalIdentity && copyIdentity);
    EXPECT_NE(originalIdentity.Get(), copyIdentity.Get());
    // The copy answers for itself: its IRvXObject is the one handed out.
    ComPtr<IRvXObject> copyAgain;
    EXPECT_EQ(S_OK, copyIdentity.As(&copyAgain));
    EXPECT_EQ(copy.Get(), copyAgain.Get());

    EXPECT_EQ(E_POINTER, object->Clone(nullptr));
}

TEST_F(ReportObject, CloneTakesOverResourceModuleAndOptions) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    ComPtr<IRvXObject> copy;
    ASSERT_EQ(S_OK, object->Clone(&copy));
    ASSERT_TRUE(copy);

    EXPECT_EQ(L"OLECONT", Name(copy.Get()));
    EXPECT_EQ(ResourceString(Resources(), kDescriptionString), Descr(copy.Get()));
    EXPECT_EQ(Tooltip(object.Get()), Tooltip(copy.Get()));
    EXPECT_EQ(Icon(object.Get()), Icon(copy.Get()));
    for (INT32 n : {4, 5, 11, 26}) {
        SCOPED_TRACE(testing::Message() << "option " << n);
        EXPECT_EQ(OptionValue(object.Get(), n), OptionValue(copy.Get(), n));
    }
    for (INT32 n : {kOptionRibbonSmall, kOptionRibbonLarge}) {
        SCOPED_TRACE(testing::Message() << "option " << n);
        const std::vector<DWORD> original = Pixels(reinterpret_cast<HBITMAP>(OptionValue(object.Get(), n)));
        EXPECT_FALSE(original.empty());
        EXPECT_EQ(original, Pixels(reinterpret_cast<HBITMAP>(OptionValue(copy.Get(), n))));
    }
    INT_PTR value = kSentinelValue;
    EXPECT_EQ(S_OK, copy->GetOption(18, &value));
    EXPECT_EQ(kSentinelValue, value);
    for (INT32 n : {1, 2, 3, 6, 7, 13, 0, 40}) {
        EXPECT_EQ(E_NOTIMPL, copy->GetOption(n, &value)) << "option " << n;
        EXPECT_EQ(kSentinelValue, value);
    }
    EXPECT_EQ(S_OK, copy->PrintWaiting());
    EXPECT_EQ(S_FALSE, copy->PrintFinished());
}

TEST_F(ReportObject, CloneHasNoHostBindings) {
    auto engine = HostEngine::Create();
    engine->OfferAll();
    auto sink = ObjectSink::Create();
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
    ASSERT_EQ(S_OK, object->SetNtfySink(sink.Get()));

    ComPtr<IRvXObject> copy;
    ASSERT_EQ(S_OK, object->Clone(&copy));
    ASSERT_TRUE(copy);
    EXPECT_EQ(2, engine->References()) << "the copy took a base interface";
    EXPECT_EQ(2, sink->References()) << "the copy took the notification sink";

    object.Reset();
    EXPECT_EQ(1, engine->References());
    EXPECT_EQ(1, sink->References());
    EXPECT_EQ(ResourceString(Resources(), kDescriptionString), Descr(copy.Get()));

    // Bound on its own, the copy holds its own reference and gives it back.
    EXPECT_EQ(S_OK, copy->SetRVJob(kJob, engine.Get()));
    EXPECT_EQ(2, engine->References());
    copy.Reset();
    EXPECT_EQ(1, engine->References());
}

TEST_F(ReportObject, CopiesOfCopiesLiveIndependently) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    ComPtr<IRvXObject> copy, copyOfCopy;
    ASSERT_EQ(S_OK, object->Clone(&copy));
    ASSERT_TRUE(copy);
    ASSERT_EQ(S_OK, copy->Clone(&copyOfCopy));
    ASSERT_TRUE(copyOfCopy);
    EXPECT_NE(copy.Get(), copyOfCopy.Get());
    EXPECT_NE(object.Get(), copyOfCopy.Get());
    EXPECT_EQ(1u, References(copy.Get()));
    EXPECT_EQ(1u, References(copyOfCopy.Get()));

    // The original goes first; the copies go on answering.
    const std::wstring description = ResourceString(Resources(), kDescriptionString);
    object.Reset();
    EXPECT_EQ(description, Descr(copy.Get()));
    EXPECT_EQ(description, Descr(copyOfCopy.Get()));

    // A setting of one copy does not reach the other.
    ASSERT_EQ(S_OK, copy->SetOption(kOptionResourceModule, 0));
    EXPECT_EQ(L"", Descr(copy.Get()));
    EXPECT_EQ(description, Descr(copyOfCopy.Get()));
    EXPECT_EQ(L"OLECONT", Name(copyOfCopy.Get()));
}

}  // namespace
