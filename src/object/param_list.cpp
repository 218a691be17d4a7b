#include "object/param_list.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/com_boundary.h"
#include "common/text_conversions.h"
#include "object/param_fields.h"

namespace rv {

namespace {

// The stream's size: seeking to its end tells it; where that fails, Stat.
HRESULT StreamSize(IStream* stream, ULONGLONG& size) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_END, &end);
    if (SUCCEEDED(hr)) {
        size = end.QuadPart;
        return S_OK;
    }
    STATSTG stat{};
    const HRESULT statHr = stream->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(statHr)) {
        if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
        size = stat.cbSize.QuadPart;
        return S_OK;
    }
    return hr;
}

std::size_t CountSeparators(std::wstring_view text) {
    return std::size_t(std::count(text.begin(), text.end(), kFieldSeparator));
}

// Reads the stored text from the stream's start, as far as the first
// `fields` fields reach: up to the terminator, the stream's end or a failing
// or short Read, or until the text read so far holds `fields` separators.
// `text` receives it decoded. The result is the failure of a Read, or S_OK.
HRESULT ReadText(IStream* stream, ULONGLONG size, INT32 fields, std::wstring& text) {
    std::string bytes;
    ULONGLONG remaining = size;
    ULONG chunk = TParamList::kFirstReadChunk;
    std::size_t separatorBytes = 0;
    HRESULT result = S_OK;
    bool decoded = false;
    while (remaining > 0) {
        const ULONG want = ULONG(std::min<ULONGLONG>(chunk, remaining));
        const std::size_t old = bytes.size();
        bytes.resize(old + want);
        ULONG got = 0;
        const HRESULT hr = stream->Read(bytes.data() + old, want, &got);
        if (FAILED(hr)) {
            result = hr;
            got = 0;  // what a failed Read delivered is not trusted
        }
        got = std::min(got, want);
        bytes.resize(old + got);
        remaining -= got;

        const char* fresh = bytes.data() + old;
        if (const void* zero = std::memchr(fresh, kTextTerminatorByte, got)) {
            bytes.resize(std::size_t(static_cast<const char*>(zero) - bytes.data()));
            break;
        }
        if (FAILED(hr) || got < want) break;

        // A separator byte can be the second byte of a double-byte character,
        // so enough of them in bytes is only a sign; the decoded text decides.
        separatorBytes += std::size_t(std::count(fresh, fresh + got, kFieldSeparatorByte));
        if (separatorBytes >= std::size_t(fields)) {
            text = FromAnsi(bytes);
            if (CountSeparators(text) >= std::size_t(fields)) {
                decoded = true;
                break;
            }
        }
        chunk = std::min(chunk * 2, TParamList::kLargestReadChunk);
    }
    if (!decoded) text = FromAnsi(bytes);
    return result;
}

}  // namespace

void TParamList::SetAt(int index, std::wstring value) {
    if (index < 0) return;
    if (m_entries.size() < std::size_t(index) + 1) m_entries.resize(std::size_t(index) + 1);
    m_entries[std::size_t(index)] = std::move(value);
}

HRESULT TParamList::SaveToStream(IStream* pIStream) const noexcept {
    if (!pIStream) return E_POINTER;
    std::string text;
    const HRESULT built = CatchReturn([&] {
        for (const std::wstring& entry : m_entries) {
            text += ToAnsi(entry);
            text += kFieldSeparatorByte;
        }
        text += kTextTerminatorByte;
        return S_OK;
    });
    if (FAILED(built)) return built;
    if (text.size() > ULONG_MAX) return E_OUTOFMEMORY;
    ULONG written = 0;
    const HRESULT hr = pIStream->Write(text.data(), ULONG(text.size()), &written);
    if (FAILED(hr)) return hr;
    return written == text.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT TParamList::LoadFromStream(IStream* pIStream, INT32 nParams, INT64& nOffset, INT64& nlength) noexcept {
    nOffset = 0;
    nlength = 0;
    if (!pIStream) return E_POINTER;
    // nOffset is set last: when anything throws it stays 0.
    return CatchReturn([&] {
        HRESULT result = S_OK;
        ULONGLONG size = 0;
        std::wstring text;
        const HRESULT sized = StreamSize(pIStream, size);
        if (FAILED(sized)) {
            result = sized;
        } else {
            nlength = INT64(std::min<ULONGLONG>(size, ULONGLONG(LLONG_MAX)));
            LARGE_INTEGER start{};
            const HRESULT rewound = pIStream->Seek(start, STREAM_SEEK_SET, nullptr);
            if (FAILED(rewound))
                result = rewound;
            else if (nParams > 0)
                result = ReadText(pIStream, size, nParams, text);
        }

        std::vector<std::wstring> fields;
        INT64 offset = 0;
        for (INT32 i = 1; i <= nParams; ++i) {
            std::wstring field = GetString(text, i);
            offset += INT64(AnsiLength(field)) + 1;
            fields.push_back(std::move(field));
        }
        offset += 1;
        m_entries.swap(fields);
        nOffset = offset;
        return result;
    });
}

}  // namespace rv
