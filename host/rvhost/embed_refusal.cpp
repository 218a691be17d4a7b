#include "rvhost/embed_refusal.h"

#include <ole2.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>

#include "common/holders.h"
#include "container/refused_classes.h"
#include "object/block_header.h"
#include "object/compound_file_check.h"
#include "object/param_fields.h"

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
        case WINCODEC_ERR_IMAGESIZEOUTOFRANGE: return L"the picture is larger than its OLE server takes";
        case E_OUTOFMEMORY: return L"there is not enough memory for its OLE server to take it";
        case MK_E_INVALIDEXTENSION:
        case REGDB_E_CLASSNOTREG:
        case CO_E_DLLNOTFOUND:
        case CO_E_ERRORINDLL:
        case CO_E_APPNOTFOUND: return kNoServer;
        default: break;
    }
    if (SUCCEEDED(hr)) return L"the module did not take the object its OLE server makes of it";
    if (ImagingError(hr)) return L"the file is damaged or not a picture";
    return L"its OLE server refused it (" + HrText(hr) + L")";
}

// The class as a user knows it: its ProgID where it has one, and its GUID.
std::wstring ClassName(REFCLSID clsid) {
    wchar_t guid[40] = {};
    StringFromGUID2(clsid, guid, 40);
    rv::UniqueCoTaskMemText progId;
    if (FAILED(ProgIDFromCLSID(clsid, progId.Put())) || !progId.Get()) return guid;
    return std::wstring(progId.Get()) + L" " + guid;
}

// The reason the module's check gives for the class; empty when it allows it.
std::wstring ClassRefusalText(REFCLSID clsid) {
    switch (rv::RefusalOfClass(clsid)) {
        case rv::ClassRefusal::None: return {};
        case rv::ClassRefusal::Killed:
            return ClassName(clsid) +
                   L" is disabled on this machine (marked as killed), so the module makes no object of it";
        case rv::ClassRefusal::NotOleObject:
            return ClassName(clsid) +
                   L" is not an OLE object class (registered without any mark of one), so the module makes no "
                   L"object of it";
    }
    return {};
}

// What the file's server answers to making an object of it in a storage in
// memory; the object made, if any, is closed at once.
HRESULT TryEmbedding(const std::wstring& path) {
    ComPtr<ILockBytes> bytes;
    HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    if (FAILED(hr)) return hr;
    ComPtr<IStorage> storage;
    hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
    if (FAILED(hr)) return hr;
    ComPtr<IOleObject> object;
    hr = OleCreateFromFile(CLSID_NULL, path.c_str(), IID_IOleObject, OLERENDER_NONE, nullptr, nullptr, storage.Get(),
                           reinterpret_cast<void**>(object.GetAddressOf()));
    if (object) object->Close(OLECLOSE_NOSAVE);
    return hr;
}

}  // namespace

std::wstring EmbedRefusal(const std::wstring& path) {
    CLSID server{};
    if (FAILED(GetClassFile(path.c_str(), &server))) return kNoServer;
    if (std::wstring refused = ClassRefusalText(server); !refused.empty()) return L"its class " + refused;
    return EmbedRefusalText(TryEmbedding(path));
}

std::wstring StoredObjectRefusal(const std::string& stream) {
    // The block follows the record's first terminating byte.
    const std::size_t terminator = stream.find(rv::kTextTerminatorByte);
    if (terminator == std::string::npos) return {};
    const auto* block = reinterpret_cast<const std::uint8_t*>(stream.data()) + terminator + 1;
    const std::size_t available = stream.size() - terminator - 1;
    rv::EmbeddedBlockHeader header;
    if (rv::CheckBlockHeader(block, available, &header) != rv::BlockCheck::Loadable) return {};
    rv::ClassId root{};
    if (!rv::CompoundFileIsSound(block + rv::kBlockHeaderSize, header.dataSize, &root)) return {};
    CLSID clsid{};
    static_assert(sizeof root.bytes == sizeof clsid);
    std::memcpy(&clsid, root.bytes, sizeof clsid);
    const std::wstring refused = ClassRefusalText(clsid);
    return refused.empty() ? refused : L"the stored object's class " + refused;
}

}  // namespace rvhost
