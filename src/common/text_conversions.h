// Conversions between UTF-16 and the 8-bit texts of the system: the ANSI code
// page (stored records, texts handed to the host) and UTF-8 (what rvhost
// prints and keeps in its project files). Each throws std::bad_alloc when
// memory runs out or a text is too long for the system's conversion.
#pragma once

#include <string>
#include <string_view>

namespace rv {

// `text` in the ANSI code page, as it is stored and handed to the host. A
// character the code page lacks becomes the code page's default character
// ("?"), never a look-alike: under 1252 the full-width U+FF3C does not turn
// into a path separator, nor under 932 the yen sign U+00A5.
std::string ToAnsi(std::wstring_view text);
// The number of bytes ToAnsi(text) takes, without making it.
std::size_t AnsiLength(std::wstring_view text);
// `bytes` decoded from the ANSI code page; bytes the code page cannot decode
// become whatever the system makes of them.
std::wstring FromAnsi(std::string_view bytes);

// Not for stored text: `text` as the system's own ANSI functions convert it
// (GetWindowTextA, the ANSI dialogs), look-alikes included, so that a text the
// system converted can be recognised as the conversion of a wide one.
std::string ToAnsiWithBestFit(std::wstring_view text);

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes);

}  // namespace rv
