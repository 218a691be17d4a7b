// What the picture server's tests share: the server loaded and registered in
// the build's Wine prefix for the whole test program, the sample pictures,
// a scratch folder, and objects made the way a container makes them.
#pragma once

#include <gtest/gtest.h>
#include <ole2.h>
#include "picture_server/picture_server_ids.h"
#include <wrl/client.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/holders.h"
#include "common/module_function.h"
#include "support/dib_canvas.h"
#include "support/memory_storage.h"
#include "support/test_support.h"

namespace servertest {

using Microsoft::WRL::ComPtr;

// A sample picture copied beside the test executables (tests/data).
inline std::wstring DataFile(const wchar_t* name) { return rvtest::BesideExe((std::wstring(L"data\\") + name).c_str()); }

// The server DLL, loaded as regsvr32 loads it.
class ServerDll {
public:
    ServerDll() : m_module(LoadLibraryW(rvtest::BesideExe(picture_server::kDllFile).c_str())) {}
    explicit operator bool() const { return bool(m_module); }
    HRESULT Register() const { return Call("DllRegisterServer"); }
    HRESULT Unregister() const { return Call("DllUnregisterServer"); }

private:
    HRESULT Call(const char* name) const {
        using Export = HRESULT(STDAPICALLTYPE*)();
        auto function = rv::ModuleFunction<Export>(m_module.Get(), name);
        return function ? function() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    rv::UniqueModule m_module;
};

// A folder of the test's own under the temporary folder, removed (with its
// files) at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"picture_server_test_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((m_path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(File(found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(m_path.c_str());
    }
    std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// OLE started, and the server loaded and registered, for the whole test
// program; unregistered at its end.
class PictureServerTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_ole.emplace();
        ASSERT_EQ(S_OK, s_ole->Result());
        s_server = new ServerDll();
        ASSERT_TRUE(*s_server) << "cannot load " << "picture_server.dll";
        ASSERT_EQ(S_OK, s_server->Register());
    }
    static void TearDownTestSuite() {
        if (s_server) {
            EXPECT_EQ(S_OK, s_server->Unregister());
        }
        delete s_server;
        s_server = nullptr;
        CoFreeUnusedLibraries();
        s_ole.reset();
    }

protected:
    static ServerDll& Server() { return *s_server; }

private:
    static inline std::optional<rvtest::ScopedOleInitialization> s_ole;
    static inline ServerDll* s_server = nullptr;
};

using rvtest::MemoryStorage;

// An object embedded from `file` by OleCreateFromFile, drawn as the container
// asks (`render`, with `format` for OLERENDER_FORMAT).
struct Embedded {
    HRESULT hr = E_FAIL;
    ComPtr<IStorage> storage;
    ComPtr<IOleObject> object;
};

inline Embedded EmbedFile(const std::wstring& file, DWORD render = OLERENDER_DRAW, FORMATETC* format = nullptr) {
    Embedded result;
    result.storage = MemoryStorage();
    if (!result.storage) return result;
    result.hr = OleCreateFromFile(CLSID_NULL, file.c_str(), IID_IOleObject, render, format, nullptr,
                                  result.storage.Get(), reinterpret_cast<void**>(result.object.GetAddressOf()));
    return result;
}

// Draws `aspect` of `object` into `bounds` of `canvas` through IViewObject2.
inline HRESULT DrawInto(IUnknown* object, rvtest::DibCanvas& canvas, RECTL bounds, DWORD aspect = DVASPECT_CONTENT) {
    ComPtr<IViewObject2> view;
    HRESULT hr = object->QueryInterface(IID_PPV_ARGS(&view));
    if (FAILED(hr)) return hr;
    return view->Draw(aspect, -1, nullptr, nullptr, nullptr, canvas.Dc(), &bounds, nullptr, nullptr, 0);
}

// The colours of the sample pictures' quadrants.
struct Quadrants {
    COLORREF topLeft, topRight, bottomLeft, bottomRight;
};
inline constexpr Quadrants kQuadrants = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
inline constexpr Quadrants kMirroredQuadrants = {RGB(0, 255, 0), RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 0, 255)};
// Pixel size of the quadrant pictures.
inline constexpr int kPictureWidth = 64;
inline constexpr int kPictureHeight = 48;

// Checks the centre of each quadrant of `bounds` on `canvas`.
inline ::testing::AssertionResult ShowsQuadrants(const rvtest::DibCanvas& canvas, RECT bounds, Quadrants expected,
                                                 int tolerance = 0) {
    const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    const struct {
        const char* name;
        int x, y;
        COLORREF colour;
    } points[] = {
        {"top left", bounds.left + w / 4, bounds.top + h / 4, expected.topLeft},
        {"top right", bounds.left + 3 * w / 4, bounds.top + h / 4, expected.topRight},
        {"bottom left", bounds.left + w / 4, bounds.top + 3 * h / 4, expected.bottomLeft},
        {"bottom right", bounds.left + 3 * w / 4, bounds.top + 3 * h / 4, expected.bottomRight},
    };
    for (const auto& point : points) {
        const COLORREF found = canvas.Pixel(point.x, point.y);
        if (!rvtest::SameColour(found, point.colour, tolerance)) {
            char text[160];
            snprintf(text, sizeof text, "%s quadrant at (%d,%d) is RGB(%d,%d,%d), expected RGB(%d,%d,%d)", point.name,
                     point.x, point.y, GetRValue(found), GetGValue(found), GetBValue(found), GetRValue(point.colour),
                     GetGValue(point.colour), GetBValue(point.colour));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace servertest

namespace servertest {

// The server unregistered for the holder's lifetime, registered again after.
class Unregistered {
public:
    explicit Unregistered(ServerDll& server) : m_server(server) { m_hr = m_server.Unregister(); }
    Unregistered(const Unregistered&) = delete;
    Unregistered& operator=(const Unregistered&) = delete;
    ~Unregistered() { EXPECT_EQ(S_OK, m_server.Register()); }
    HRESULT Result() const { return m_hr; }

private:
    ServerDll& m_server;
    HRESULT m_hr;
};

// Saves `object` into its own storage as a container does.
inline HRESULT SaveObject(IOleObject* object, IStorage* storage) {
    ComPtr<IPersistStorage> persist;
    HRESULT hr = object->QueryInterface(IID_PPV_ARGS(&persist));
    if (SUCCEEDED(hr)) hr = OleSave(persist.Get(), storage, TRUE);
    if (SUCCEEDED(hr)) hr = persist->SaveCompleted(nullptr);
    return hr;
}

inline ComPtr<IOleObject> LoadObject(IStorage* storage, HRESULT& hr) {
    ComPtr<IOleObject> object;
    hr = OleLoad(storage, IID_IOleObject, nullptr, reinterpret_cast<void**>(object.GetAddressOf()));
    return object;
}

inline FORMATETC PictureFormat(CLIPFORMAT format) {
    return {format, nullptr, DVASPECT_CONTENT, -1,
            static_cast<DWORD>(format == CF_METAFILEPICT ? TYMED_MFPICT : TYMED_HGLOBAL)};
}

// What a metafile does: the size of each DIB it stretches, and the stretch
// modes it sets.
struct MetafileRecords {
    std::vector<SIZE> dibs;
    std::vector<int> stretchModes;
};

inline int CALLBACK CollectRecords(HDC, HANDLETABLE*, METARECORD* record, int, LPARAM found) {
    auto* records = reinterpret_cast<MetafileRecords*>(found);
    if (record->rdFunction == META_STRETCHDIB) {
        // Parameters in reverse order: rop (2 words), usage, 8 coordinates, then the DIB.
        const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(&record->rdParm[11]);
        records->dibs.push_back({info->biWidth, info->biHeight});
    } else if (record->rdFunction == META_SETSTRETCHBLTMODE) {
        records->stretchModes.push_back(record->rdParm[0]);
    }
    return 1;
}

}  // namespace servertest
