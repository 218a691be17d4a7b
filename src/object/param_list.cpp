#include "object/param_list.h"

#include <algorithm>
#include <climits>

#include "common/com_boundary.h"
#include "common/stream_writing.h"
#include "common/text_conversions.h"
#include "object/param_fields.h"
#include "object/record_split.h"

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

// How far a read of the stored text goes.
enum class ReadUpTo {
    Fields,      // as far as the fields asked for reach, or the terminator
    Terminator,  // as far as the terminator, whatever the fields
};

// The stored text at the start of a stream, as far as a read took it.
struct StoredText {
    std::wstring text;        // decoded
    ULONGLONG size = 0;       // the stream's
    bool terminated = false;  // the terminator was read
    std::size_t bytes = 0;    // the text's length in bytes, terminator not counted
    HRESULT result = S_OK;    // the first stream call that failed, or S_OK
};

// Reads the stored text from the stream's start: up to the terminator, the
// stream's end or a failing or short Read, or (ReadUpTo::Fields) until the
// text read so far holds `fields` separators. Throws std::bad_alloc.
StoredText ReadStoredText(IStream* stream, INT32 fields, ReadUpTo upTo) {
    StoredText stored;
    if (!stream) {
        stored.result = E_POINTER;
        return stored;
    }
    stored.result = StreamSize(stream, stored.size);
    if (FAILED(stored.result)) return stored;
    stored.result = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    if (FAILED(stored.result) || (upTo == ReadUpTo::Fields && fields <= 0)) return stored;

    std::string bytes;
    ULONGLONG remaining = stored.size;
    ULONG chunk = TParamList::kFirstReadChunk;
    std::size_t separatorBytes = 0;
    bool decoded = false;
    while (remaining > 0) {
        const ULONG want = ULONG(std::min<ULONGLONG>(chunk, remaining));
        const std::size_t old = bytes.size();
        bytes.resize(old + want);
        ULONG got = 0;
        const HRESULT hr = stream->Read(bytes.data() + old, want, &got);
        if (FAILED(hr)) {
            stored.result = hr;
            got = 0;  // what a failed Read delivered is not trusted
        }
        got = std::min(got, want);
        bytes.resize(old + got);
        remaining -= got;

        const char* fresh = bytes.data() + old;
        if (const RecordSplit split = SplitAtTerminator({fresh, got}); split.terminated) {
            bytes.resize(old + split.text.size());
            stored.terminated = true;
            break;
        }
        if (FAILED(hr) || got < want) break;

        if (upTo == ReadUpTo::Fields) {
            // A separator byte can be the second byte of a double-byte
            // character, so enough of them in bytes is only a sign; the
            // decoded text decides.
            separatorBytes += std::size_t(std::count(fresh, fresh + got, kFieldSeparatorByte));
            if (separatorBytes >= std::size_t(fields)) {
                stored.text = DecodeStoredText(bytes);
                if (CountSeparators(stored.text) >= std::size_t(fields)) {
                    decoded = true;
                    break;
                }
            }
        }
        chunk = std::min(chunk * 2, TParamList::kLargestReadChunk);
    }
    stored.bytes = bytes.size();
    if (!decoded) stored.text = DecodeStoredText(bytes);
    return stored;
}

}  // namespace

std::wstring DecodeStoredText(std::string_view stored) {
    return FromAnsi(SplitAtTerminator(stored).text);
}

void TParamList::SetAt(int index, std::wstring value) {
    if (index < 0) return;
    if (m_entries.size() < std::size_t(index) + 1) m_entries.resize(std::size_t(index) + 1);
    m_entries[std::size_t(index)] = std::move(value);
}

std::string TParamList::StoredForm() const {
    std::string text;
    for (const std::wstring& entry : m_entries) {
        text += ToAnsi(entry);
        text += kFieldSeparatorByte;
    }
    text += kTextTerminatorByte;
    return text;
}

HRESULT TParamList::SaveToStream(IStream* pIStream) const noexcept {
    if (!pIStream) return E_POINTER;
    std::string text;
    const HRESULT built = CatchReturn([&] {
        text = StoredForm();
        return S_OK;
    });
    if (FAILED(built)) return built;
    if (text.size() > ULONG_MAX) return E_OUTOFMEMORY;
    return WriteWhole(pIStream, text.data(), text.size());
}

INT64 TParamList::ReplaceByFields(std::wstring_view text, INT32 nParams) {
    std::vector<std::wstring> fields;
    INT64 offset = 0;
    for (INT32 i = 1; i <= nParams; ++i) {
        std::wstring field = GetString(text, i);
        offset += INT64(AnsiLength(field)) + 1;
        fields.push_back(std::move(field));
    }
    offset += 1;
    m_entries.swap(fields);
    return offset;
}

HRESULT TParamList::LoadFromStream(IStream* pIStream, INT32 nParams, INT64& nOffset, INT64& nlength) noexcept {
    nOffset = 0;
    nlength = 0;
    if (!pIStream) return E_POINTER;
    // nOffset is set last: when anything throws it stays 0.
    return CatchReturn([&] {
        const StoredText stored = ReadStoredText(pIStream, nParams, ReadUpTo::Fields);
        nlength = INT64(std::min<ULONGLONG>(stored.size, ULONGLONG(LLONG_MAX)));
        nOffset = ReplaceByFields(stored.text, nParams);
        return stored.result;
    });
}

StoredTextExtent TParamList::LoadFromStreamToTerminator(IStream* pIStream, INT32 nParams) {
    const StoredText stored = ReadStoredText(pIStream, nParams, ReadUpTo::Terminator);
    ReplaceByFields(stored.text, nParams);
    return {stored.terminated ? stored.bytes + 1 : stored.size, stored.size};
}

}  // namespace rv
