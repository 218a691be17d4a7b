/*
 * Writes and reads the text record at the head of a stream. EncodeRecordText joins values into
 * bytes, ReadStoredRecord gathers bytes up to the first terminator and decodes them, and
 * RecordField then cuts single fields out of the decoded text.
 */
#include "object/stored_record.h"

#include <cstring>
#include <new>

#include "common/text_conversions.h"

namespace rv {

namespace {

constexpr ULONG kRecordChunk = 512;
constexpr wchar_t kSeparatorChar = L'\x17';

// Seeking to the end moves the stream position, so the reader must seek back to 0 afterwards. Size
// 0 means neither call succeeded.
std::uint64_t StreamSize(IStream* stream) {
    ULARGE_INTEGER end{};
    if (SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &end))) return end.QuadPart;
    STATSTG stat{};
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) return stat.cbSize.QuadPart;
    return 0;
}

}  // namespace

std::string EncodeRecordText(const TParamList& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        out += ToAnsi(list[i]);
        out += kRecordSeparator;
    }
    out += kRecordTerminator;
    return out;
}

// In the text A, 0x17, B, 0x17, field 2 is B, field 3 is empty because it starts right after the
// last separator, and field 4 gives the end marker.
std::wstring RecordField(std::wstring_view text, int n) {
    if (text.empty()) return kEndMarker;
    if (n < 1) n = 1;
    std::size_t begin = 0;
    for (int skipped = 0; skipped < n - 1; ++skipped) {
        const std::size_t separator = text.find(kSeparatorChar, begin);
        if (separator == std::wstring_view::npos) return kEndMarker;
        begin = separator + 1;
    }
    const std::size_t end = text.find(kSeparatorChar, begin);
    return std::wstring(text.substr(begin, end == std::wstring_view::npos ? std::wstring_view::npos : end - begin));
}

StoredRecordText ReadStoredRecord(IStream* stream) {
    StoredRecordText record{{}, 0, StreamSize(stream)};
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);

    std::string bytes;
    char chunk[kRecordChunk];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(chunk, kRecordChunk, &read);
        if (FAILED(hr) || read > kRecordChunk) read = 0;
        const void* terminator = std::memchr(chunk, kRecordTerminator, read);
        if (terminator) {
            const std::size_t used = std::size_t(static_cast<const char*>(terminator) - chunk);
            bytes.append(chunk, used);
            // The last chunk may reach past the terminator, so the block is found by this offset
            // and not by the stream's position.
            record.blockOffset = bytes.size() + 1;
            break;
        }
        bytes.append(chunk, read);
        if (read < kRecordChunk) {
            // The larger number wins, as the reported size may be 0 or too small.
            record.blockOffset = record.streamSize > bytes.size() ? record.streamSize : bytes.size();
            break;
        }
    }
    record.text = FromAnsi(bytes);
    return record;
}

}  // namespace rv
