// The report object's parameter record: an ordered list of texts addressed by
// index from 0. Never sorted; duplicates allowed.
//
// Stored form: each value in the system's ANSI code page followed by the byte
// 0x17, then one 0x00 byte. No header, count or escaping: a value holding
// U+0017 reads back as two fields, one holding U+0000 ends the text there.
// This is the one reader and writer of that form; the fields are taken with
// GetString (param_fields.h).
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

// Where the stored text at the start of a stream ends.
struct StoredTextExtent {
    // The byte after the text's terminator, its first 0x00: where the data
    // written after the list begins, whatever the fields decode to. The
    // stream's size when the text has no terminator.
    std::uint64_t textEnd = 0;
    // The stream's size, as LoadFromStream's nlength.
    std::uint64_t streamSize = 0;
};

class TParamList {
public:
    int Count() const noexcept { return int(m_entries.size()); }
    // Entry `index`, 0 <= index < Count().
    const std::wstring& operator[](int index) const { return m_entries[std::size_t(index)]; }

    void Add(std::wstring value) { m_entries.push_back(std::move(value)); }
    void Clear() noexcept { m_entries.clear(); }

    // Makes entry `index` equal to `value`, first appending empty entries until
    // the list has index + 1 entries. A negative index changes nothing.
    void SetAt(int index, std::wstring value);

    // The stored form's bytes, terminator included. Throws std::bad_alloc.
    std::string StoredForm() const;

    // Writes the stored form at the stream's current position in one Write.
    // S_OK when every byte was written; the stream's failure, or
    // STG_E_MEDIUMFULL when it took fewer bytes; E_POINTER for no stream;
    // E_OUTOFMEMORY when the text could not be made (nothing is written).
    HRESULT SaveToStream(IStream* pIStream) const noexcept;

    // Replaces the list by fields 1 to nParams of the text stored at the start
    // of the stream (fields the text does not have read as the end marker, see
    // GetString). nOffset receives the byte position after the fields read,
    // their separators and the terminator: where the data after the list
    // begins when the text holds exactly nParams values. nlength receives the
    // size of the whole stream (from seeking to its end, or from Stat when
    // seeking fails; 0 when neither tells).
    //
    // The stream is read from position 0 in chunks, only as far as the last
    // field asked for (or the text's terminator), never past its size; what
    // follows the list is not read. The stream is left wherever the reading
    // stopped. The results are those of reading the whole stream and taking
    // the fields of the text up to its first 0x00 byte.
    //
    // A stream call that fails or a Read that comes up short ends the data
    // there; fields beyond it read as missing and the failure is returned,
    // S_OK otherwise. No stream: E_POINTER, the list unchanged, both outs 0.
    // Out of memory: E_OUTOFMEMORY, the list unchanged, nOffset 0.
    HRESULT LoadFromStream(IStream* pIStream, INT32 nParams, INT64& nOffset, INT64& nlength) noexcept;

    // As LoadFromStream, but reads the text as far as its terminator however
    // many fields are asked for, and tells where it ends. Failing stream calls
    // read as the end of the data; no stream reads as an empty one. Throws
    // std::bad_alloc when the text cannot be held; the list is then unchanged.
    StoredTextExtent LoadFromStreamToTerminator(IStream* pIStream, INT32 nParams);

    // The first Read asks for this many bytes, each further one for twice as
    // many as the one before, up to the largest.
    static constexpr ULONG kFirstReadChunk = 256;
    static constexpr ULONG kLargestReadChunk = 64 * 1024;

private:
    // Makes fields 1 to nParams of `text` the list's entries; the nOffset of
    // LoadFromStream.
    INT64 ReplaceByFields(std::wstring_view text, INT32 nParams);

    std::vector<std::wstring> m_entries;
};

// The stored text at the start of `stored`, up to its first 0x00 byte,
// decoded from the ANSI code page: what the fields are taken from. Throws
// std::bad_alloc.
std::wstring DecodeStoredText(std::string_view stored);

}  // namespace rv
