/*
 * Reads strings, bitmaps, icons and option values from the platform and from an IRvXObject, so
 * that a test can compare the two. The readers that take an object record a failed expectation and
 * carry on, so the caller still gets a value; the size readers answer {-1, -1} and the pixel
 * reader an empty vector instead. SetUp has to load the resource module before
 * NewObjectWithResources hands its handle to a new object.
 */
#include "object/report_object_fixture.h"

namespace rvtest::report_object {

std::wstring ResourceString(HMODULE module, UINT id) {
    const wchar_t* text = nullptr;
    // A buffer size of 0 makes LoadStringW store a pointer to the string inside the loaded module,
    // hence the cast of `text`. That string need not end in a null, so the returned length bounds
    // the copy.
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, length) : std::wstring();
}

HANDLE SharedImage(HMODULE module, const char* name, UINT type, int size) {
    return LoadImageA(module, name, type, size, size, LR_SHARED);
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) return {-1, -1};
    return {info.bmWidth, info.bmHeight};
}

SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {-1, -1};
    rv::UniqueBitmap color(info.hbmColor);
    rv::UniqueBitmap mask(info.hbmMask);
    if (color) return BitmapSize(info.hbmColor);
    SIZE size = BitmapSize(info.hbmMask);  // monochrome: AND and XOR masks stacked
    // A 32 x 32 monochrome icon has a 32 x 64 mask, so 64 / 2 gives 32.
    size.cy /= 2;
    return size;
}

std::vector<DWORD> Pixels(HBITMAP bitmap) {
    const SIZE size = BitmapSize(bitmap);
    if (size.cx <= 0 || size.cy <= 0) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // A negative height asks for rows from the top down. Rows of 32-bit pixels need no padding, so
    // width times height values hold the whole picture.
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

HRESULT CountingDataObject::Refuse() {
    ++m_dataCalls;
    return E_NOTIMPL;
}

void ReportObject::SetUp() {
    m_resources.Reset(LoadLibraryW(rvtest::BesideExe(rvtest::kResourceFile).c_str()));
    ASSERT_TRUE(m_resources) << "cannot load the host's resource module";
}

ComPtr<IRvXObject> ReportObject::NewObject() {
    HRESULT hr = E_UNEXPECTED;
    ComPtr<IRvXObject> object = Module().NewObject(&hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_TRUE(object);
    return object;
}

ComPtr<IRvXObject> ReportObject::NewObjectWithResources() {
    ComPtr<IRvXObject> object = NewObject();
    if (object) {
        EXPECT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, INT_PTR(Resources())));
    }
    return object;
}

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
    // Starts from a marker, so an object that answers S_OK without writing an icon does not pass
    // for one that wrote null.
    HICON icon = Sentinel<HICON__>();
    EXPECT_EQ(S_OK, object->GetIcon(&icon));
    return icon;
}

INT_PTR OptionValue(IRvXObject* object, INT32 number) {
    INT_PTR value = kSentinelValue;
    EXPECT_EQ(S_OK, object->GetOption(number, &value)) << "option " << number;
    return value;
}
}  // namespace rvtest::report_object
