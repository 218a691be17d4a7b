// Conversions between UTF-16 and the system's ANSI code page, with the
// system's own rules: characters the code page cannot represent become its
// default character; bytes it cannot decode become whatever the system makes
// of them. Each throws std::bad_alloc when memory runs out.
#pragma once

#include <string>
#include <string_view>

namespace rv {

std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);
// The number of bytes ToAnsi(text) takes, without making it.
std::size_t AnsiLength(std::wstring_view text);

}  // namespace rv
