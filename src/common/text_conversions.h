// Conversions between UTF-16 and the 8-bit texts of the system: the ANSI code
// page (stored records, texts handed to the host) and UTF-8 (what rvhost
// prints and keeps in its project files). Each throws std::bad_alloc when
// memory runs out or a text is too long for the system's conversion.
#pragma once

#include <string>
#include <string_view>

namespace rv {

// `text` in the ANSI code page, with the system's own rules: a character the
// code page cannot represent becomes its default character.
std::string ToAnsi(std::wstring_view text);
// The number of bytes ToAnsi(text) takes, without making it.
std::size_t AnsiLength(std::wstring_view text);
// `bytes` decoded from the ANSI code page; bytes the code page cannot decode
// become whatever the system makes of them.
std::wstring FromAnsi(std::string_view bytes);

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes);

}  // namespace rv
