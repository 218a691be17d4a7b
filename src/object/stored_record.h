// The parameter record as it is stored in the host's project stream: each
// value in the ANSI code page followed by 0x17, then one 0x00. The embedded
// block, when there is one, begins at the byte after that first 0x00.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "object/param_list.h"

namespace rv {

inline constexpr char kRecordSeparator = '\x17';
inline constexpr char kRecordTerminator = '\0';
// What a field that the record does not have reads as.
inline constexpr wchar_t kEndMarker[] = L"<@EOF@>";

// Record versions and how many fields each stores.
inline constexpr INT32 kRecordVersion1 = 1;
inline constexpr int kVersion1Fields = 3;
inline constexpr int kVersion2Fields = 5;

// The record's bytes, terminator included.
std::string EncodeRecordText(const TParamList& list);

// Field `n` (from 1) of a decoded record text, or the end marker when the
// text has no such field. A number below 1 counts as 1; an empty text has no
// field at all.
std::wstring RecordField(std::wstring_view text, int n);

// The record at the start of a stream, read in small pieces up to its first
// 0x00 (or the end of the stream).
struct StoredRecordText {
    std::wstring text;           // decoded from the ANSI code page
    std::uint64_t blockOffset;   // byte after the terminator; the stream's size when there is none
    std::uint64_t streamSize;    // as the stream's Seek to its end tells
};

// Reads the record from position 0 of `stream`. Failing stream calls read as
// the end of the data. Throws std::bad_alloc when the text cannot be held.
StoredRecordText ReadStoredRecord(IStream* stream);

}  // namespace rv
