/*
 * Converts between UTF-16 and the ANSI code page in two passes: one call measures, the next fills
 * a string of that size. Lengths are passed explicitly, so no terminator is needed or counted.
 */
#include "object/ansi_text.h"

#include <windows.h>

#include <climits>
#include <new>

namespace rv {

namespace {

// The platform's conversions count in int.
int CheckedLength(std::size_t length) {
    // A larger length would not survive the cast to int, and -1 would make the platform look for a
    // terminator.
    if (length > std::size_t(INT_MAX)) throw std::bad_alloc();
    return int(length);
}

}  // namespace

std::string ToAnsi(std::wstring_view text) {
    std::string out;
    // The platform calls reject a length of 0, so empty text is answered here.
    if (text.empty()) return out;
    const int length = CheckedLength(text.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return out;
    out.resize(std::size_t(size));
    const int written = WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    out.resize(std::size_t(written > 0 ? written : 0));
    return out;
}

std::wstring FromAnsi(std::string_view bytes) {
    std::wstring out;
    if (bytes.empty()) return out;
    const int length = CheckedLength(bytes.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) return out;
    out.resize(std::size_t(size));
    const int written = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, out.data(), size);
    // A failed second call returns 0, which gives an empty string instead of one filled with
    // zeros.
    out.resize(std::size_t(written > 0 ? written : 0));
    return out;
}

std::size_t AnsiLength(std::wstring_view text) {
    if (text.empty()) return 0;
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), CheckedLength(text.size()), nullptr, 0, nullptr, nullptr);
    return std::size_t(size > 0 ? size : 0);
}

}  // namespace rv
