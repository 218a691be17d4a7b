#include "rvhost/stored_dump.h"

#include <ole2.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "common/holders.h"
#include "common/text_conversions.h"
#include "object/param_fields.h"
#include "object/param_list.h"
#include "object/record_fields.h"

#include "rvhost/error_texts.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

namespace {

constexpr std::uint32_t kBlockSignature = 0x434F4442;
// Three 32-bit numbers: signature, draw aspect and data size. The data follows at once.
constexpr std::size_t kBlockHeader = 12;
// Indexed by field number minus 1, so the order here must be that of the record's fields.
const char* const kFieldMeaning[] = {"record version", "content provided", "fit to frame", "content type",
                                     "string content"};
static_assert(std::size(kFieldMeaning) == rv::kRecordFields, "one meaning per field of the record");

// Does no bounds check: the caller must know that four bytes exist at `at`. PrintStoredObject
// makes sure of it by comparing the block with the header size first.
std::uint32_t Le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

const char* AspectName(std::uint32_t aspect) {
    switch (aspect) {
        case DVASPECT_CONTENT: return "content";
        case DVASPECT_ICON: return "icon";
        default: return "unknown";
    }
}

// The class stored in the compound file, which is copied once, into the
// memory its storage reads.
HRESULT StoredClass(std::string_view file, CLSID* clsid) {
    ComPtr<ILockBytes> bytes;
    HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    if (FAILED(hr)) return hr;
    ULONG written = 0;
    hr = bytes->WriteAt(ULARGE_INTEGER{}, file.data(), ULONG(file.size()), &written);
    if (FAILED(hr)) return hr;
    if (StgIsStorageILockBytes(bytes.Get()) != S_OK) return STG_E_INVALIDHEADER;
    ComPtr<IStorage> storage;
    hr = StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage);
    if (FAILED(hr)) return hr;
    return ReadClassStg(storage.Get(), clsid);
}

void PrintClass(std::string_view file) {
    CLSID clsid = CLSID_NULL;
    const HRESULT hr = StoredClass(file, &clsid);
    if (FAILED(hr)) {
        std::printf("    stored class     none: the data is no compound file (%s)\n", rv::ToUtf8(HrText(hr)).c_str());
        return;
    }
    wchar_t guid[40] = {};
    StringFromGUID2(clsid, guid, 40);
    rv::UniqueCoTaskMemText progId;
    std::string name = "not registered here";
    if (SUCCEEDED(ProgIDFromCLSID(clsid, progId.Put())) && progId) name = rv::ToUtf8(progId.Get());
    std::printf("    stored class     %s (%s)\n", rv::ToUtf8(guid).c_str(), name.c_str());
}

}  // namespace

void PrintStoredObject(const std::string& stream) {
    std::printf("  stream           %zu bytes\n", stream.size());
    // The fields and the block as the module reads them: the text up to the
    // first 0x00 decoded, the block from the byte after it.
    const std::size_t terminator = stream.find(rv::kTextTerminatorByte);
    const std::wstring text = rv::DecodeStoredText(stream);
    const int fields = rv::StoredValueCount(text);
    std::printf("  record           %d fields, %zu bytes%s\n", fields,
                terminator == std::string::npos ? stream.size() : terminator + 1,
                terminator == std::string::npos ? " (no terminator)" : "");
    // One pass over the text, field after field: asking for each field by
    // its number would walk the text from its start every time.
    std::size_t start = 0;
    for (int n = 1; n <= fields; ++n) {
        const std::size_t end = std::min(text.find(rv::kFieldSeparator, start), text.size());
        std::printf("    field %d %-17s \"%s\"\n", n, std::size_t(n) <= std::size(kFieldMeaning) ? kFieldMeaning[n - 1] : "(not used)",
                    rv::ToUtf8(std::wstring_view(text).substr(start, end - start)).c_str());
        start = end + 1;
    }

    if (terminator == std::string::npos || terminator + 1 >= stream.size()) {
        std::printf("  embedded block   none\n");
        return;
    }
    const std::size_t at = terminator + 1;
    const std::size_t size = stream.size() - at;
    std::printf("  embedded block   %zu bytes at offset %zu\n", size, at);
    if (size < kBlockHeader) {
        std::printf("    shorter than a block header\n");
        return;
    }
    const std::uint32_t signature = Le32(stream, at);
    const std::uint32_t aspect = Le32(stream, at + 4);
    const std::uint32_t dataSize = Le32(stream, at + 8);
    std::printf("    signature        0x%08lX (%s)\n", static_cast<unsigned long>(signature),
                signature == kBlockSignature ? "OLE container" : "foreign");
    std::printf("    draw aspect      %lu (%s)\n", static_cast<unsigned long>(aspect), AspectName(aspect));
    std::printf("    data size        %lu bytes (%s)\n", static_cast<unsigned long>(dataSize),
                dataSize == size - kBlockHeader ? "all there"
                : dataSize < size - kBlockHeader ? "less than there is"
                                                 : "more than there is");
    if (signature == kBlockSignature && dataSize <= size - kBlockHeader)
        PrintClass(std::string_view(stream).substr(at + kBlockHeader, dataSize));
}

}  // namespace rvhost
