// What the report object's tests share: the host's names and numbers for the
// object, readers of what the object hands out, and a fixture that makes new
// objects from the module's enumerator.
#pragma once

#include <ocidl.h>
#include <oleidl.h>
#include <zadi20.h>

#include <climits>
#include <string>
#include <vector>

#include "common/com_object.h"
#include "support/test_support.h"

namespace rvtest::report_object {

using rv::Bstr;
using Microsoft::WRL::ComPtr;
using rv::IRvXObject;
using rvhost::HostEngine;
using rvhost::ObjectSink;

// What the host's resource module holds for this object type.
inline constexpr UINT kDescriptionString = 2201;
inline constexpr UINT kTooltipString = 2203;
inline constexpr char kObjectIcon[] = "OLE_CONT_OBJICON";
inline constexpr char kAlternateObjectIcon[] = "OLE_CONT_SAPOBJICON";
inline constexpr char kRibbonSmall[] = "OLE_CONT_RIBBON_SMALL";
inline constexpr char kRibbonLarge[] = "OLE_CONT_RIBBON_LARGE";

// Option numbers the host uses.
inline constexpr INT32 kOptionUsableInCell = 4;
inline constexpr INT32 kOptionUsableAsObject = 5;
inline constexpr INT32 kOptionResourceModule = 7;
inline constexpr INT32 kOptionHelpContext = 11;
inline constexpr INT32 kOptionRibbonSmall = 38;
inline constexpr INT32 kOptionRibbonLarge = 39;


inline std::wstring Text(const Bstr& s) { return std::wstring(s.Get() ? s.Get() : L"", s.Length()); }

// String `id` of `module` as the platform holds it, read in place (no buffer
// of ours, so no cut).
inline std::wstring ResourceString(HMODULE module, UINT id) {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, length) : std::wstring();
}

// A shared image of the resource module, as the platform hands it out.
inline HANDLE SharedImage(HMODULE module, const char* name, UINT type, int size) {
    return LoadImageA(module, name, type, size, size, LR_SHARED);
}

inline SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) return {-1, -1};
    return {info.bmWidth, info.bmHeight};
}

// Size of an icon from its bitmaps. The bitmaps GetIconInfo makes are ours
// to delete; the icon itself is not.
inline SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {-1, -1};
    rv::UniqueBitmap color(info.hbmColor);
    rv::UniqueBitmap mask(info.hbmMask);
    if (color) return BitmapSize(info.hbmColor);
    SIZE size = BitmapSize(info.hbmMask);  // monochrome: AND and XOR masks stacked
    size.cy /= 2;
    return size;
}

inline bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

// The pixels of a bitmap as 32-bit values, top row first; empty when it
// cannot be read.
inline std::vector<DWORD> Pixels(HBITMAP bitmap) {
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
class CountingDataObject final : public rv::ComObject<CountingDataObject, rv::OwnedByReferences<>, IDataObject> {
public:
    static ComPtr<CountingDataObject> Create() { return ComPtr<CountingDataObject>(new CountingDataObject()); }
    int DataCalls() const { return m_dataCalls; }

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

inline std::vector<ForeignModule> ForeignModules() {
    return {
        {"no module", nullptr},
        {"utility library", GetModuleHandleW(L"NVUT20.DLL")},
        {"kernel32", GetModuleHandleW(L"kernel32.dll")},
        {"handle into no module", reinterpret_cast<HMODULE>(INT_PTR(0x7FFE1230))},
        {"handle into unmapped memory", reinterpret_cast<HMODULE>(INT_PTR(0x13570000))},
    };
}

inline std::wstring Descr(IRvXObject* object) {
    Bstr descr;
    EXPECT_EQ(S_OK, object->GetDescr(descr.Put()));
    return Text(descr);
}

inline std::wstring Tooltip(IRvXObject* object) {
    Bstr name(L"TooltipDescr");
    Bstr tooltip;
    EXPECT_EQ(S_OK, object->GetOptionString(name.Get(), tooltip.Put()));
    return Text(tooltip);
}

inline std::wstring Name(IRvXObject* object) {
    Bstr name;
    EXPECT_EQ(S_OK, object->GetName(name.Put()));
    return Text(name);
}

inline HICON Icon(IRvXObject* object) {
    HICON icon = Sentinel<HICON__>();
    EXPECT_EQ(S_OK, object->GetIcon(&icon));
    return icon;
}

inline INT_PTR OptionValue(IRvXObject* object, INT32 number) {
    INT_PTR value = kSentinelValue;
    EXPECT_EQ(S_OK, object->GetOption(number, &value)) << "option " << number;
    return value;
}

}  // namespace rvtest::report_object
