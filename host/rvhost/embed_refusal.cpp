/*
 * Repeats the making of an OLE object from a file, only to get the HRESULT that explains a
 * refusal. The file's class is looked up first, then a compound file in memory is set up to hold
 * the object, then OLE makes the object in it. The first step to fail decides the text, and the
 * object is dropped unsaved.
 */
#include "rvhost/embed_refusal.h"

#include <ole2.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "rvhost/error_texts.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kNoServer[] = L"no OLE server on this machine makes an object of it";

// The imaging codecs' errors share one facility.
bool ImagingError(HRESULT hr) { return HRESULT_FACILITY(hr) == 0x898; }

// The reason for a server's answer `hr` to making an object of a file.
std::wstring EmbedRefusalText(HRESULT hr) {
    switch (hr) {
        // This code belongs to the imaging facility too, so it must be matched before ImagingError
        // is asked, or a too large picture would be called damaged.
        case WINCODEC_ERR_IMAGESIZEOUTOFRANGE: return L"the picture is larger than its OLE server takes";
        case E_OUTOFMEMORY: return L"there is not enough memory for its OLE server to take it";
        case MK_E_INVALIDEXTENSION:
        case REGDB_E_CLASSNOTREG:
        case CO_E_DLLNOTFOUND:
        case CO_E_ERRORINDLL:
        case CO_E_APPNOTFOUND: return kNoServer;
        default: break;
    }
    if (SUCCEEDED(hr)) return L"the module did not take the object its OLE server makes of it (is its class disabled here?)";
    if (ImagingError(hr)) return L"the file is damaged or not a picture";
    return L"its OLE server refused it (" + HrText(hr) + L")";
}

}  // namespace

std::wstring EmbedRefusal(const std::wstring& path) {
    CLSID server{};
    if (FAILED(GetClassFile(path.c_str(), &server))) return kNoServer;
    ComPtr<ILockBytes> bytes;
    ComPtr<IStorage> storage;
    ComPtr<IOleObject> object;
    // TRUE hands the memory to the ILockBytes, which frees it on its last release.
    HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    if (SUCCEEDED(hr))
        hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
    if (SUCCEEDED(hr))
        hr = OleCreateFromFile(CLSID_NULL, path.c_str(), IID_IOleObject, OLERENDER_NONE, nullptr, nullptr,
                               storage.Get(), reinterpret_cast<void**>(object.GetAddressOf()));
    if (object) object->Close(OLECLOSE_NOSAVE);
    return EmbedRefusalText(hr);
}

}  // namespace rvhost
