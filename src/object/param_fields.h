// Fields of a stored parameter text: values separated by U+0017, read by
// field number from 1.
#pragma once

#include <string>
#include <string_view>

namespace rv {

// Ends each stored value.
inline constexpr wchar_t kFieldSeparator = L'\x17';
inline constexpr char kFieldSeparatorByte = '\x17';
// Ends the stored text.
inline constexpr char kTextTerminatorByte = '\0';
// What a field the text does not have reads as.
inline constexpr wchar_t kEndMarker[] = L"<@EOF@>";

// `text` without U+0017 and U+0000, which would end a field or the record:
// what a value may hold to be stored as one field.
std::wstring StorableText(std::wstring text);

// Field `n` of `text`: a number below 1 counts as 1; field n begins after the
// (n - 1)-th separator and runs up to the next separator or the end of the
// text. An empty text, a text with fewer than n - 1 separators and any failure
// give the end marker.
std::wstring GetString(std::wstring_view text, int n) noexcept;

// How many values `text` holds: one per separator, and one more for a last
// value that has none after it. The fields after them read as the empty text
// (the one right after a final separator) or the end marker.
int StoredValueCount(std::wstring_view text) noexcept;

}  // namespace rv
